#include "TransitionFade.h"

#include "realtime/TouchPages.h"

#include "CrossfadeLaw.h"

namespace zarnquill
{
void TransitionFade::prepare (double sampleRate)
{
    ringSize = static_cast<int> (std::floor (juce::jmax (0.0, sampleRate) * 0.1)) + 1;
    stretchOutputRing.setSize (2, ringSize, false, true, false);
    fadeTail.setSize (2, ringSize, false, true, false);
    touchEveryPage (stretchOutputRing);
    touchEveryPage (fadeTail);
    reset();
}

void TransitionFade::reset() noexcept
{
    ringWritePos = 0;
    ringFill = 0;
    cancelFade();
}

void TransitionFade::cancelFade() noexcept
{
    active = false;
    fadeTailLength = 0;
    fadeTailPos = 0;
}

int TransitionFade::lengthFor (double sampleRate, double speed, double stretch, double pitchSemitones) noexcept
{
    double pitchFactor = 1.0;
    if (std::abs (pitchSemitones) > 1e-6)
        pitchFactor = juce::jmax (1.0, std::pow (2.0, std::abs (pitchSemitones) / 12.0));

    const double fadeMs = juce::jlimit (20.0, 80.0, 20.0 * juce::jmax (1.0, std::abs (speed)) * juce::jmax (1.0, stretch) * pitchFactor);
    return juce::jmax (1, static_cast<int> (sampleRate * fadeMs / 1000.0));
}

void TransitionFade::begin (int numSamples) noexcept
{
    const int count = juce::jmin (numSamples, ringFill, fadeTail.getNumSamples());
    if (count < 1 || ringSize < 1)
    {
        active = false;
        return;
    }

    // Replayed backwards from the newest sample: the fading tail then starts exactly
    // where the output stopped. Replayed forwards it would start from the sample n
    // before, a step at the switch for anything but silence.
    const int channels = juce::jmin (stretchOutputRing.getNumChannels(), fadeTail.getNumChannels());
    for (int channel = 0; channel < channels; ++channel)
    {
        const auto* ring = stretchOutputRing.getReadPointer (channel);
        auto* tail = fadeTail.getWritePointer (channel);
        for (int i = 0; i < count; ++i)
            tail[i] = ring[(ringWritePos - 1 - i + 2 * ringSize) % ringSize];
    }

    fadeTailLength = count;
    fadeTailPos = 0;
    active = true;
}

void TransitionFade::apply (juce::AudioBuffer<float>& out) noexcept
{
    if (!active || fadeTailLength <= 0)
        return;

    const int count = juce::jmin (fadeTailLength - fadeTailPos, out.getNumSamples());
    const int channels = juce::jmin (out.getNumChannels(), fadeTail.getNumChannels());

    for (int channel = 0; channel < channels; ++channel)
    {
        auto* dest = out.getWritePointer (channel);
        const auto* tail = fadeTail.getReadPointer (channel) + fadeTailPos;
        for (int i = 0; i < count; ++i)
        {
            const auto gains = CrossfadeGains::equalPower (static_cast<double> (fadeTailPos + i) / fadeTailLength);
            dest[i] = gains.mix (tail[i], dest[i]);
        }
    }

    fadeTailPos += count;
    if (fadeTailPos >= fadeTailLength)
        cancelFade();
}

void TransitionFade::write (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (numSamples <= 0 || ringSize <= 0)
        return;

    const int count = juce::jmin (numSamples, ringSize);
    const int sourceStart = numSamples - count;
    const int channels = juce::jmin (stretchOutputRing.getNumChannels(), buffer.getNumChannels());

    for (int channel = 0; channel < channels; ++channel)
    {
        const auto* source = buffer.getReadPointer (channel) + sourceStart;
        auto* ring = stretchOutputRing.getWritePointer (channel);
        const int firstPart = juce::jmin (count, ringSize - ringWritePos);
        std::copy (source, source + firstPart, ring + ringWritePos);
        std::copy (source + firstPart, source + count, ring);
    }

    ringWritePos = (ringWritePos + count) % ringSize;
    ringFill = juce::jmin (ringSize, ringFill + count);
}
} // namespace zarnquill
