#pragma once

#include <cmath>

// Small numeric helpers shared by the channel strip's stages.
namespace stripdsp
{
constexpr double twoPi = 6.283185307179586476925286766559;
constexpr double halfPi = 1.5707963267948966192313216916398;

// Clamps and maps NaN to the lower bound, so a damaged setting can never reach a
// filter design, a line index or a feedback path.
inline float clampSafe (float value, float lower, float upper) noexcept
{
    return value >= lower ? (value <= upper ? value : upper) : lower;
}

inline double clampSafe (double value, double lower, double upper) noexcept
{
    return value >= lower ? (value <= upper ? value : upper) : lower;
}

// Phase increment per sample for a rate in Hz, kept below half a turn so that a
// single subtraction wraps the phase.
inline double phaseIncrement (float hz, float minimumHz, double sampleRate) noexcept
{
    const double rate = sampleRate > 1.0 ? sampleRate : 1.0;
    return twoPi * clampSafe (static_cast<double> (hz), static_cast<double> (minimumHz), rate * 0.5) / rate;
}

inline void advancePhase (double& phase, double increment) noexcept
{
    phase += increment;
    if (phase >= twoPi)
        phase -= twoPi;
}
} // namespace stripdsp
