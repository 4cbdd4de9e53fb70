#pragma once

#include <cmath>

namespace zarnquill
{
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

// sin of a phase that advances by a fixed step per sample, by rotating a phasor
// instead of calling sin for every sample. Started afresh from the exact phase at
// each block, so its error stays around 1e-13 and never accumulates across blocks.
class SineRotor
{
public:
    SineRotor (double phase, double increment) noexcept
        : s (std::sin (phase)),
          c (std::cos (phase)),
          stepSin (std::sin (increment)),
          stepCos (std::cos (increment))
    {
    }

    double sine() const noexcept { return s; }

    void advance() noexcept
    {
        const double nextSin = s * stepCos + c * stepSin;
        c = c * stepCos - s * stepSin;
        s = nextSin;
    }

private:
    double s, c, stepSin, stepCos;
};
} // namespace stripdsp
} // namespace zarnquill
