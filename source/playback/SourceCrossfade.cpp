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
    forcedSplice = false;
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

void SourceCrossfade::apply (const float* const* source, int total, float* const* dest, int channels, int frames, double oldStep,
    const std::vector<int>* hits) noexcept
{
    if (!active)
        return;
    const int fadeLength = juce::jmax (1, currentLength);
    const int count = juce::jmin (fadeLength - progress, frames);
    if (count >= 1)
    {
        if (progress == 0)
            begin (total, oldStep, hits);
        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < count; ++i)
                dest[channel][i] = fadeFrame (source[channel], total, channel, progress + i, oldStep, dest[channel][i]);
        progress += count;
    }
    if (progress >= fadeLength)
        reset();
}

void SourceCrossfade::begin (int total, double oldStep, const std::vector<int>* hits) noexcept
{
    // A hit within a millisecond of where the new side starts, in its direction (a
    // loop that starts on its downbeat, going round).
    landsOnHit = false;
    if (hits != nullptr && !hits->empty())
    {
        const double reach = 0.001 * sampleRate * (oldStep < 0.0 ? -1.0 : 1.0);
        const double lower = juce::jmin (toPosition - 1.0, toPosition + reach), upper = juce::jmax (toPosition + 1.0, toPosition + reach);
        const auto at = std::lower_bound (hits->begin(), hits->end(), static_cast<int> (std::ceil (lower)));
        landsOnHit = at != hits->end() && *at <= upper;
    }

    // A wrap at the data's end (or, backwards, its start) leaves no old material to
    // fade out: read on, the old side holds the last sample and the crossfade turns
    // into a fade-in from silence, a dip at every wrap of a seamless loop. Such a
    // splice plays the new material alone and smooths away only the step between
    // where the old would have gone on and the new.
    const double oldEnd = fromPosition + juce::jmax (1, currentLength) * oldStep;
    const double lower = juce::jmax (0.0, oldRegionStart);
    const double upper = juce::jmin (static_cast<double> (total), oldRegionEnd) - 1.0;
    const auto inRegion = [lower, upper] (double p) { return p >= lower && p <= upper; };
    smoothsStep = forcedSplice || !inRegion (fromPosition) || !inRegion (oldEnd);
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
        // hit makes (smoothed, the hit would be lost on every pass), and so is one
        // onto a hit the sample was found to have, however smooth its rise. Otherwise the
        // smaller of the straight line's and the held sample's step is smoothed away
        // over a declick's length.
        auto& step = stepAtSplice[static_cast<size_t> (channel)];
        if (at == 0)
        {
            float continued = continuedOld (samples, total, fromPosition) - frame;
            const double heldAt = juce::jlimit (juce::jmax (0.0, oldRegionStart), juce::jmin (static_cast<double> (total), oldRegionEnd) - 1.0, fromPosition);
            float held = readLinear (samples, total, heldAt) - frame;
            if (forcedSplice)
            {
                // A jump from inside the material: what the old side last played,
                // and the line through its last two frames, not the frame it never
                // reached (which may be a hit of its own).
                const double back = oldStep != 0.0 ? oldStep : 1.0;
                const float last = readLinear (samples, total, juce::jlimit (0.0, static_cast<double> (total - 1), fromPosition - back));
                const float before = readLinear (samples, total, juce::jlimit (0.0, static_cast<double> (total - 1), fromPosition - 2.0 * back));
                held = last - frame;
                continued = last + (last - before) - frame;
            }
            step = std::abs (continued) < std::abs (held) ? continued : held;
            if (landsOnHit || std::abs (step) <= 3.0f * roughnessBefore (samples, total, fromPosition)
                || std::abs (step) <= 8.0f * roughnessFrom (samples, total, toPosition, oldStep))
                step = 0.0f;
        }
        const int smoothing = juce::jmin (fadeLength, juce::jmax (1, static_cast<int> (sampleRate * spliceSmoothingSeconds)));
        if (at >= smoothing)
            return frame;
        const double smoothed = static_cast<double> (at) / smoothing;
        return frame + static_cast<float> (static_cast<double> (step) * (0.5 + 0.5 * std::cos (smoothed * juce::MathConstants<double>::pi)));
    }
    // Material that starts where it lands with a step of its own (a drum hit on the
    // beat a locate lands on, a slice that starts with its hit) plays at full level
    // from its first frame, and only the old side fades out: faded in, the hit would
    // come late and soft. Anything else (a tone in mid-swing) fades in as well.
    auto& keeps = keepsNew[static_cast<size_t> (channel)];
    if (at == 0)
        keeps = !linear && (landsOnHit || std::abs (frame) <= 8.0f * roughnessFrom (samples, total, toPosition, oldStep) + 1.0e-4f);
    const double progressed = static_cast<double> (at) / fadeLength;
    const auto gains = linear ? CrossfadeGains::linearFromHalf (progressed) : CrossfadeGains::equalPower (progressed);
    const float old = readLinear (samples, total, fromPosition + at * oldStep);
    if (keeps)
        return frame + static_cast<float> (gains.outgoing) * old;
    return gains.mix (old, frame);
}
} // namespace zarnquill
