#pragma once

#include "OfflineRender.h"

#include <cstdio>

namespace zarnquill
{
// The render's progress on a terminal: one line, rewritten in place, with the bars
// done of the total and the real-time factor so far. It shows only on a terminal
// (never in a pipe or a file, where the carriage returns would be noise), only for
// renders long enough to wait for, and at most a few times a second.
class ProgressLine
{
public:
    // stderr when it is a terminal, else stdout when that is one; null for neither.
    static std::FILE* terminal();

    // Silent when `stream` is null.
    explicit ProgressLine (std::FILE* stream);

    void update (const RenderProgress& progress);
    // Draws the final state (when anything was drawn) and ends the line.
    void finish();

    // Renders of less audio than this are over before a line would help.
    static constexpr double minimumAudioSeconds = 5.0;
    static constexpr double secondsBetweenUpdates = 0.25;

    // "5 of 16 bars done, 23.4x real time"
    static juce::String describe (const RenderProgress& progress);

private:
    void draw (const RenderProgress& progress);

    std::FILE* stream;
    RenderProgress last;
    double lastDrawnAt = 0.0;
    size_t lastLength = 0;
    bool drawn = false;
};
} // namespace zarnquill
