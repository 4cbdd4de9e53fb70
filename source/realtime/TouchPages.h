#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace zarnquill
{
// Writes every sample of a buffer once and leaves it cleared. A buffer sized with
// its extra space cleared can be fresh zeroed memory that the system maps a page at
// a time on first write; the first block that writes far into it (a stretcher being
// primed, a line cleared as its stage switches on) would take dozens of page faults
// on the audio thread. Called where the buffer is sized, off the audio thread.
inline void touchEveryPage (juce::AudioBuffer<float>& buffer) noexcept
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        juce::FloatVectorOperations::clear (buffer.getWritePointer (channel), buffer.getNumSamples());
    buffer.clear();
}
} // namespace zarnquill
