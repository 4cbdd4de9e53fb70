#pragma once

#include <juce_core/juce_core.h>

namespace zarnquill
{
// The gains of the two sides of a crossfade at `progress`, 0 at its start and 1 at
// its end: the side going out and the side coming in.
struct CrossfadeGains
{
    double outgoing = 1.0;
    double incoming = 0.0;

    // Equal power: two unrelated signals keep their summed level throughout.
    static CrossfadeGains equalPower (double progress) noexcept
    {
        const double angle = progress * juce::MathConstants<double>::halfPi;
        return { std::cos (angle), std::sin (angle) };
    }

    // From half and half to the incoming side alone, in a straight line.
    static CrossfadeGains linearFromHalf (double progress) noexcept
    {
        const double in = 0.5 + 0.5 * progress;
        return { 1.0 - in, in };
    }

    float mix (float outgoingFrame, float incomingFrame) const noexcept
    {
        return static_cast<float> (static_cast<double> (incomingFrame) * incoming + static_cast<double> (outgoingFrame) * outgoing);
    }
};
} // namespace zarnquill
