#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <vector>

namespace zarnquill
{
// Where a sample's hits begin: the frames at which its level jumps well above what
// sounded just before (a drum hit, a plucked note), found once when the sample is
// loaded; a sample counts as a loop, whose end sounds before its start. The
// stretcher starts each of them afresh, so that every hit is heard on
// its beat instead of wherever the stretcher's own joins put it. For the loader
// thread: finding them allocates.
struct TransientFinder
{
    // A hit rises at least this much above the loudest of the last `lookBackMs`...
    static constexpr float minRise = 2.0f;
    static constexpr double lookBackMs = 20.0;
    // ...by at least this part of the sample's peak, and lies this far from the last.
    static constexpr float minStepOfPeak = 0.05f;
    static constexpr double minSpacingMs = 50.0;

    // The frames, in order, at which hits start in `samples` (stored at `sampleRate`).
    // Gives up (nothing found) once `shouldStop` says so; it is asked every second of
    // audio or so.
    static std::vector<int> find (const juce::AudioBuffer<float>& samples, double sampleRate,
        const std::function<bool()>& shouldStop = {});
};
} // namespace zarnquill
