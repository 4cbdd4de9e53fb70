#pragma once

#include <juce_core/juce_core.h>

namespace zarnquill
{
// Linear interpolation of a sample at a fractional position, clamped to the data.
// Between the last frame and the data's end the material runs on into frame
// `afterLast`: a loop over the data's end goes on into its first frame there, so a
// playhead that wrapped to just before the end reads the seam, not a held frame.
inline float readLinear (const float* samples, int total, double at, int afterLast) noexcept
{
    const double clamped = juce::jlimit (0.0, static_cast<double> (total), at);
    const int frame = juce::jmin (static_cast<int> (clamped), total - 1);
    const int next = frame + 1 < total ? frame + 1 : afterLast;
    const auto fraction = static_cast<float> (clamped - frame);
    return samples[frame] + (samples[next] - samples[frame]) * fraction;
}

// The same with the last frame held up to the data's end.
inline float readLinear (const float* samples, int total, double at) noexcept
{
    return readLinear (samples, total, at, total - 1);
}

// The sample at a position, continued in a straight line (the slope of the two
// samples at that end) when the position lies just past either end: where the
// material would have gone on had it not run out.
inline float readContinued (const float* samples, int total, double at) noexcept
{
    const auto last = static_cast<double> (total - 1);
    if (total < 2 || (at >= 0.0 && at <= last))
        return readLinear (samples, total, at);
    if (at > last)
        return samples[total - 1] + (samples[total - 1] - samples[total - 2]) * static_cast<float> (at - last);
    return samples[0] + (samples[0] - samples[1]) * static_cast<float> (-at);
}
// The RMS of the sample-to-sample steps over `span` frames from `at`, going the way
// `direction` points: how rough the material is right there.
inline float roughnessFrom (const float* samples, int total, double at, double direction, int span = 32) noexcept
{
    const int from = juce::jlimit (0, total - 1, static_cast<int> (at));
    const int step = direction < 0.0 ? -1 : 1;
    double sum = 0.0;
    int count = 0;
    for (int i = 0; i < span; ++i)
    {
        const int a = from + i * step, b = a + step;
        if (a < 0 || b < 0 || a >= total || b >= total)
            break;
        const double difference = static_cast<double> (samples[b]) - static_cast<double> (samples[a]);
        sum += difference * difference;
        ++count;
    }
    return count > 0 ? static_cast<float> (std::sqrt (sum / count)) : 0.0f;
}
} // namespace zarnquill
