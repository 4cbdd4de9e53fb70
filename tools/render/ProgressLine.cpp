/*
 * Decides when a progress snapshot is worth showing: update drops those that come too soon or
 * belong to a short render, draw rewrites the line, and finish shows the last snapshot.
 */
#include "ProgressLine.h"

#include <unistd.h>

namespace zarnquill
{
std::FILE* ProgressLine::terminal()
{
    if (isatty (fileno (stderr)) != 0)
        return stderr;
    if (isatty (fileno (stdout)) != 0)
        return stdout;
    return nullptr;
}

ProgressLine::ProgressLine (std::FILE* s)
    : stream (s)
{
}

juce::String ProgressLine::describe (const RenderProgress& progress)
{
    const double bars = progress.samplesPerBar > 0.0 ? static_cast<double> (progress.totalSamples) / progress.samplesPerBar : 0.0;
    // The tiny addend saves a bar when rounding leaves the quotient just under a whole number;
    // 480000 samples at 96000 per bar count as 5.
    const auto barsDone = progress.samplesPerBar > 0.0 ? static_cast<juce::int64> (static_cast<double> (progress.samplesDone) / progress.samplesPerBar + 1.0e-9) : 0;
    const double audioSeconds = progress.sampleRate > 0.0 ? static_cast<double> (progress.samplesDone) / progress.sampleRate : 0.0;
    const double factor = progress.wallSeconds > 0.0 ? audioSeconds / progress.wallSeconds : 0.0;
    const int barDecimals = bars == std::floor (bars) ? 0 : 2;
    return juce::String (barsDone) + " of " + juce::String (bars, barDecimals) + " bars done, " + juce::String (factor, 1) + "x real time";
}

void ProgressLine::update (const RenderProgress& progress)
{
    // Kept before the early returns, so that finish has the end state even if its update was not
    // drawn.
    last = progress;
    if (stream == nullptr || progress.sampleRate <= 0.0)
        return;
    if (static_cast<double> (progress.totalSamples) / progress.sampleRate < minimumAudioSeconds)
        return;
    if (progress.wallSeconds - lastDrawnAt < secondsBetweenUpdates)
        return;
    draw (progress);
}

void ProgressLine::finish()
{
    // With nothing drawn, a newline would leave a blank line.
    if (stream == nullptr || !drawn)
        return;
    draw (last);
    std::fputc ('\n', stream);
    std::fflush (stream);
}

void ProgressLine::draw (const RenderProgress& progress)
{
    const auto text = describe (progress).toStdString();
    // Spaces over what is left of a longer line before.
    const auto padding = lastLength > text.size() ? lastLength - text.size() : 0;
    std::fprintf (stream, "\r%s%s", text.c_str(), std::string (padding, ' ').c_str());
    std::fflush (stream);
    // The length without padding: 36 characters followed by 34 need 2 spaces.
    lastLength = text.size();
    lastDrawnAt = progress.wallSeconds;
    drawn = true;
}
} // namespace zarnquill
