/*
 * Gathers peak and energy per bus and time slice as blocks arrive, and turns the energy into RMS
 * only when slice() is asked. add cuts a block into runs that each stay within one slice, using
 * the boundaries sliceOf defines.
 */
#include "LevelTrace.h"

namespace zarnquill
{
// The clamps keep the divisions by slices and total valid. sums is sized from buses and slices, so
// it must stay declared after them.
LevelTrace::LevelTrace (int numBuses, int numSlices, juce::int64 totalSamples)
    : buses (juce::jmax (0, numBuses)),
      slices (juce::jmax (1, numSlices)),
      total (std::max<juce::int64> (1, totalSamples)),
      sums (static_cast<size_t> (buses) * static_cast<size_t> (slices))
{
}

int LevelTrace::sliceOf (juce::int64 sample) const noexcept
{
    // The longest render the tool allows (10000 bars at 20 BPM and 384 kHz) times a
    // few thousand slices still fits 64 bits.
    const auto index = sample * slices / total;
    // Samples past the expected end count towards the last slice.
    return static_cast<int> (juce::jlimit<juce::int64> (0, slices - 1, index));
}

void LevelTrace::add (int bus, juce::int64 startSample, const juce::AudioBuffer<float>& block)
{
    if (bus < 0 || bus >= buses)
        return;
    auto* busSums = sums.data() + static_cast<size_t> (bus) * static_cast<size_t> (slices);
    const int channels = block.getNumChannels();
    int offset = 0;
    while (offset < block.getNumSamples())
    {
        // The run of the block's samples that falls into one slice.
        const int index = sliceOf (startSample + offset);
        // Rounds up to the first sample of the next slice. With 10 samples in 4 slices the ends
        // are 3, 5, 8 and 10.
        const auto sliceEnd = (static_cast<juce::int64> (index + 1) * total + slices - 1) / slices;
        // At least one sample, so the loop also advances past the expected end.
        const int runLength = static_cast<int> (juce::jlimit<juce::int64> (1, block.getNumSamples() - offset, sliceEnd - (startSample + offset)));
        auto& s = busSums[index];
        for (int channel = 0; channel < channels; ++channel)
        {
            const auto* data = block.getReadPointer (channel, offset);
            for (int i = 0; i < runLength; ++i)
            {
                const float x = data[i];
                if (!std::isfinite (x))
                    continue;
                s.peak = std::max (s.peak, std::abs (x));
                s.squares += static_cast<double> (x) * static_cast<double> (x);
            }
        }
        // Skipped non-finite samples still count here, so they weigh as silence in the RMS.
        s.values += static_cast<juce::int64> (runLength) * channels;
        offset += runLength;
    }
}

LevelTrace::Slice LevelTrace::slice (int bus, int index) const noexcept
{
    if (bus < 0 || bus >= buses || index < 0 || index >= slices)
        return {};
    const auto& s = sums[static_cast<size_t> (bus) * static_cast<size_t> (slices) + static_cast<size_t> (index)];
    return { s.peak, s.values > 0 ? static_cast<float> (std::sqrt (s.squares / static_cast<double> (s.values))) : 0.0f };
}
} // namespace zarnquill
