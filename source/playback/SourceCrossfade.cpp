#include "SourceCrossfade.h"

#include "CrossfadeLaw.h"
#include "SampleReading.h"

namespace zarnquill
{
void SourceCrossfade::prepare (double newSampleRate, int lengthInSamples) noexcept
{
    sampleRate = newSampleRate;
    length = lengthInSamples;
    currentLength = lengthInSamples;
}

void SourceCrossfade::reset() noexcept
{
    active = false;
    progress = 0;
    currentLength = length;
    linear = false;
    smoothsStep = false;
}

void SourceCrossfade::start (double newFromPosition) noexcept
{
    reset();
    fromPosition = newFromPosition;
    active = true;
}

void SourceCrossfade::shortenAfterLookAhead() noexcept
{
    currentLength = juce::jmax (64, length / 2);
    linear = true;
}

void SourceCrossfade::apply (const float* const* source, int total, float* const* dest, int channels, int frames, double oldStep) noexcept
{
    if (!active)
        return;
    const int fadeLength = juce::jmax (1, currentLength);
    const int count = juce::jmin (fadeLength - progress, frames);
    if (count >= 1)
    {
        if (progress == 0)
            begin (total, oldStep);
        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < count; ++i)
                dest[channel][i] = fadeFrame (source[channel], total, channel, progress + i, oldStep, dest[channel][i]);
        progress += count;
    }
    if (progress >= fadeLength)
        reset();
}

void SourceCrossfade::begin (int total, double oldStep) noexcept
{
    // A wrap at the data's end (or, backwards, its start) leaves no old material to
    // fade out: read on, the old side holds the last sample and the crossfade turns
    // into a fade-in from silence, a dip at every wrap of a seamless loop. Such a
    // splice plays the new material alone and smooths away only the step between
    // where the old would have gone on and the new.
    const double oldEnd = fromPosition + juce::jmax (1, currentLength) * oldStep;
    const auto inData = [total] (double p) { return p >= 0.0 && p <= static_cast<double> (total - 1); };
    smoothsStep = !inData (fromPosition) || !inData (oldEnd);
}

float SourceCrossfade::roughnessBefore (const float* samples, int total, double at) noexcept
{
    // The RMS of the sample-to-sample steps over the last few dozen frames.
    constexpr int span = 32;
    const int end = juce::jlimit (0, total - 1, static_cast<int> (at));
    const int first = juce::jmax (1, end - span + 1);
    double sum = 0.0;
    for (int i = first; i <= end; ++i)
    {
        const double difference = static_cast<double> (samples[i]) - static_cast<double> (samples[i - 1]);
        sum += difference * difference;
    }
    return end >= first ? static_cast<float> (std::sqrt (sum / (end - first + 1))) : 0.0f;
}

float SourceCrossfade::fadeFrame (const float* samples, int total, int channel, int at, double oldStep, float frame) noexcept
{
    const int fadeLength = juce::jmax (1, currentLength);
    if (smoothsStep)
    {
        // Where the old would have gone on is a guess: a straight line from its last
        // two samples suits a tone but overshoots on noise (a drum loop's cymbal
        // tail). A seam no rougher than the material before it is left as it is,
        // as noise jumps that far anyway; otherwise the smaller of the straight
        // line's and the held sample's step is smoothed away over a declick's length.
        auto& step = stepAtSplice[static_cast<size_t> (channel)];
        if (at == 0)
        {
            const float continued = readContinued (samples, total, fromPosition) - frame;
            const float held = readLinear (samples, total, fromPosition) - frame;
            step = std::abs (continued) < std::abs (held) ? continued : held;
            if (std::abs (step) <= 3.0f * roughnessBefore (samples, total, fromPosition))
                step = 0.0f;
        }
        const int smoothing = juce::jmin (fadeLength, juce::jmax (1, static_cast<int> (sampleRate * spliceSmoothingSeconds)));
        if (at >= smoothing)
            return frame;
        const double smoothed = static_cast<double> (at) / smoothing;
        return frame + static_cast<float> (static_cast<double> (step) * (0.5 + 0.5 * std::cos (smoothed * juce::MathConstants<double>::pi)));
    }
    const double progressed = static_cast<double> (at) / fadeLength;
    const auto gains = linear ? CrossfadeGains::linearFromHalf (progressed) : CrossfadeGains::equalPower (progressed);
    return gains.mix (readLinear (samples, total, fromPosition + at * oldStep), frame);
}
} // namespace zarnquill
