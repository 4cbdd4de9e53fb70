#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace zarnquill
{
// The render paths ramp their rate, stretch and pitch over 50 ms, so that a changed
// setting never clicks; before prepare they ramp over a fixed number of steps.
struct PathSmoothing
{
    static constexpr int unpreparedSteps = 128;
    static constexpr double seconds = 0.05;

    static void initialise (juce::LinearSmoothedValue<double>& smoother, double value) noexcept
    {
        smoother.reset (unpreparedSteps);
        smoother.setCurrentAndTargetValue (value);
    }

    // Keeps the value the smoother heads for, and lands on it at once.
    static void prepare (juce::LinearSmoothedValue<double>& smoother, double sampleRate) noexcept
    {
        smoother.reset (juce::jmax (1, static_cast<int> (std::floor (sampleRate * seconds))));
        smoother.setCurrentAndTargetValue (smoother.getTargetValue());
    }
};
} // namespace zarnquill
