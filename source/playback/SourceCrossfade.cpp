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

void SourceCrossfade::start (double newFromPosition, double newToPosition, double regionStart, double regionEnd) noexcept
{
    reset();
    fromPosition = newFromPosition;
    toPosition = newToPosition;
    oldRegionStart = regionStart;
    oldRegionEnd = regionEnd;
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
    const double lower = juce::jmax (0.0, oldRegionStart);
    const double upper = juce::jmin (static_cast<double> (total), oldRegionEnd) - 1.0;
    const auto inRegion = [lower, upper] (double p) { return p >= lower && p <= upper; };
    smoothsStep = !inRegion (fromPosition) || !inRegion (oldEnd);
}

float SourceCrossfade::continuedOld (const float* samples, int total, double at) const noexcept
{
    const auto lower = static_cast<int> (std::ceil (juce::jmax (0.0, oldRegionStart)));
    const auto upper = static_cast<int> (juce::jmin (static_cast<double> (total), oldRegionEnd)) - 1;
    if (upper - lower < 1 || (at >= lower && at <= upper))
        return readContinued (samples, total, at);
    if (at > upper)
        return samples[upper] + (samples[upper] - samples[upper - 1]) * static_cast<float> (at - upper);
    return samples[lower] + (samples[lower] - samples[lower + 1]) * static_cast<float> (lower - at);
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

float SourceCrossfade::roughnessAfter (const float* samples, int total, double at, double step) noexcept
{
    // The RMS of the steps over the first few dozen frames the new material plays.
    constexpr int span = 32;
    const int from = juce::jlimit (0, total - 1, static_cast<int> (at));
    const int direction = step < 0.0 ? -1 : 1;
    double sum = 0.0;
    int count = 0;
    for (int i = 0; i < span; ++i)
    {
        const int a = from + i * direction, b = a + direction;
        if (a < 0 || b < 0 || a >= total || b >= total)
            break;
        const double difference = static_cast<double> (samples[b]) - static_cast<double> (samples[a]);
        sum += difference * difference;
        ++count;
    }
    return count > 0 ? static_cast<float> (std::sqrt (sum / count)) : 0.0f;
}

float SourceCrossfade::fadeFrame (const float* samples, int total, int channel, int at, double oldStep, float frame) noexcept
{
    const int fadeLength = juce::jmax (1, currentLength);
    if (smoothsStep)
    {
        // Where the old would have gone on is a guess: a straight line from its last
        // two samples suits a tone but overshoots on noise (a drum loop's cymbal
        // tail). A seam no rougher than the material before it is left as it is, as
        // noise jumps that far anyway; so is one into material that is itself rough
        // right after it: a loop that starts on a drum hit starts with the step the
        // hit makes (smoothed, the hit would be lost on every pass). Otherwise the
        // smaller of the straight line's and the held sample's step is smoothed away
        // over a declick's length.
        auto& step = stepAtSplice[static_cast<size_t> (channel)];
        if (at == 0)
        {
            const float continued = continuedOld (samples, total, fromPosition) - frame;
            const double heldAt = juce::jlimit (juce::jmax (0.0, oldRegionStart), juce::jmin (static_cast<double> (total), oldRegionEnd) - 1.0, fromPosition);
            const float held = readLinear (samples, total, heldAt) - frame;
            step = std::abs (continued) < std::abs (held) ? continued : held;
            if (std::abs (step) <= 3.0f * roughnessBefore (samples, total, fromPosition)
                || std::abs (step) <= 8.0f * roughnessAfter (samples, total, toPosition, oldStep))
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
