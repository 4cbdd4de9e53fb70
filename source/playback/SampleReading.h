#pragma once

#include <juce_core/juce_core.h>

// Linear interpolation of a sample at a fractional position, clamped to the data.
inline float readLinear (const float* samples, int total, double at) noexcept
{
    const double clamped = juce::jlimit (0.0, static_cast<double> (total - 1), at);
    const int j = static_cast<int> (clamped);
    const int next = juce::jmin (j + 1, total - 1);
    const auto frac = static_cast<float> (clamped - j);
    return samples[j] + (samples[next] - samples[j]) * frac;
}
