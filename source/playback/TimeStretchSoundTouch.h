#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <soundtouch/SoundTouch.h>

// SoundTouch configured for pads: fixed sequence, seek and overlap windows (longer
// windows when playing backwards, where transients arrive tail first), and a
// non-interleaved interface over scratch buffers owned by the caller.
class TimeStretchSoundTouch : public soundtouch::SoundTouch
{
public:
    static constexpr int sequenceMs = 60;
    static constexpr int seekWindowMs = 25, seekWindowReverseMs = 35;
    static constexpr int overlapMs = 12, overlapReverseMs = 18;

    void prepare (double sampleRate, int channelCount);
    void setWindowsForReverse (bool reverse);

    // Feeds numIn frames (when numIn >= 1), then takes up to maxOut frames into out
    // (when out is given). Returns the frames written to out.
    int processNonInterleaved (const float* const* in, int numIn, float* const* out, int maxOut, bool flushInput,
                               juce::AudioBuffer<float>& interleaveScratchIn, juce::AudioBuffer<float>& interleaveScratchOut);

    int getNumChannels() const noexcept { return numChannels; }

private:
    int numChannels = 0;
};
