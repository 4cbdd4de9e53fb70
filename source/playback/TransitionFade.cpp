/*
 * Mixes the old sound held in tail into the start of the new output, so a change is crossfaded.
 * The tail must hold the old sound from frame 0 when begin arms the fade; apply then works through
 * it block by block, keeping its place in fadeTailPos, and disarms itself at the end.
 */
#include "TransitionFade.h"

#include "realtime/TouchPages.h"

#include "CrossfadeLaw.h"

namespace zarnquill
{
void TransitionFade::prepare (double sampleRate)
{
    const int capacity = static_cast<int> (std::floor (juce::jmax (0.0, sampleRate) * 0.08)) + 1;
    tail.setSize (2, capacity, false, true, false);
    touchEveryPage (tail);
    reset();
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

    // Speed 1.5 alone gives 30 ms, or 1440 frames at 48000 Hz; speed 2 with 12 semitones up or
    // down reaches the 80 ms limit, which the tail is sized for.
    const double fadeMs = juce::jlimit (20.0, 80.0, 20.0 * juce::jmax (1.0, std::abs (speed)) * juce::jmax (1.0, stretch) * pitchFactor);
    return juce::jmax (1, static_cast<int> (sampleRate * fadeMs / 1000.0));
}

void TransitionFade::begin (int numSamples) noexcept
{
    const int count = juce::jmin (numSamples, tail.getNumSamples());
    if (count < 1)
    {
        cancelFade();
        return;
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
    const int channels = juce::jmin (out.getNumChannels(), tail.getNumChannels());
    for (int channel = 0; channel < channels; ++channel)
    {
        auto* dest = out.getWritePointer (channel);
        const auto* old = tail.getReadPointer (channel) + fadeTailPos;
        for (int i = 0; i < count; ++i)
        {
            // The position counts from the start of the fade, not of the block: a fade of 1000
            // frames takes 512 from one block and 488 from the next.
            const auto gains = CrossfadeGains::equalPower (static_cast<double> (fadeTailPos + i) / fadeTailLength);
            dest[i] = gains.mix (old[i], dest[i]);
        }
    }

    fadeTailPos += count;
    if (fadeTailPos >= fadeTailLength)
        cancelFade();
}
} // namespace zarnquill
