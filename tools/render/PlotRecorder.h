#pragma once

#include "ModifierEventLog.h"
#include "PlotData.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace zarnquill
{
// Collects a render's picture while it plays (the buses' levels, the scheduler's
// events, the transport's stops) and writes it as a PNG at the end. The file is
// opened before the render, so that a path that cannot be written fails at once.
class PlotRecorder
{
public:
    // Null, with `error` set, when the file cannot be written.
    static std::unique_ptr<PlotRecorder> open (const juce::File& file, juce::int64 totalSamples, double samplesPerBar, juce::String& error);

    // A block of a bus (0 the mix, 1 + pad a pad) that starts at `startSample`.
    void addBus (int bus, juce::int64 startSample, const juce::AudioBuffer<float>& block);
    // An event the scheduler reported in the block that starts at `blockStart`.
    void addEvent (const ModifierEventLog::Event& event, juce::int64 blockStart);
    void transportChanged (bool playing, juce::int64 sample);
    void setPadName (int pad, const juce::String& name);

    // Draws the picture and writes it; an error message, or empty.
    juce::String finish (const juce::String& caption);

private:
    PlotRecorder (const juce::File& file, std::unique_ptr<juce::FileOutputStream> stream, juce::int64 totalSamples, double samplesPerBar);

    juce::File file;
    std::unique_ptr<juce::FileOutputStream> stream;
    PlotData data;
    std::optional<juce::int64> stoppedSince;
};
} // namespace zarnquill
