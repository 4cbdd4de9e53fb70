#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace zarnquill
{
// The level of a few buses over a render, summarised into a fixed number of equal
// slices of time (one per pixel column of a plot): the peak and the RMS of every
// slice. The memory is reserved up front and does not grow with the render's length.
class LevelTrace
{
public:
    struct Slice
    {
        float peak = 0.0f;
        float rms = 0.0f;
    };

    LevelTrace (int numBuses, int numSlices, juce::int64 totalSamples);

    // A block of one bus that starts at `startSample` of the render.
    void add (int bus, juce::int64 startSample, const juce::AudioBuffer<float>& block);

    Slice slice (int bus, int index) const noexcept;
    int getNumBuses() const noexcept { return buses; }
    int getNumSlices() const noexcept { return slices; }
    juce::int64 getTotalSamples() const noexcept { return total; }

    // The slice a sample of the render falls into.
    int sliceOf (juce::int64 sample) const noexcept;

private:
    struct Sums
    {
        float peak = 0.0f;
        double squares = 0.0;
        juce::int64 values = 0;
    };

    int buses, slices;
    juce::int64 total;
    std::vector<Sums> sums; // bus-major
};
} // namespace zarnquill
