#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace zarnquill
{
// Hides a change of render path: the pad's recent output is kept in a 100 ms ring,
// and when the path changes the last few milliseconds of it are replayed, newest
// first, and crossfaded (equal power) into the new path's output.
class TransitionFade
{
public:
    // Sizes the ring and the replay buffer to 100 ms plus one sample and clears them.
    void prepare (double sampleRate);

    // Forgets the history and stops a running fade.
    void reset() noexcept;
    // Forgets the history only (the pad went silent).
    void clearHistory() noexcept { ringFill = 0; }
    void cancelFade() noexcept;

    // Starts replaying the last n samples of history, newest first; shortened to what the history
    // holds. Does nothing when there is no history.
    void begin (int numSamples) noexcept;
    void apply (juce::AudioBuffer<float>& out) noexcept;
    void write (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    bool isActive() const noexcept { return active; }
    int getRingSize() const noexcept { return ringSize; }
    int getRingFill() const noexcept { return ringFill; }
    int getFadeLength() const noexcept { return fadeTailLength; }

    // Length of the fade for a block rendered with these settings, in samples.
    static int lengthFor (double sampleRate, double speed, double stretch, double pitchSemitones) noexcept;

private:
    juce::AudioBuffer<float> stretchOutputRing;
    juce::AudioBuffer<float> fadeTail;
    int ringSize = 0;
    int ringWritePos = 0;
    int ringFill = 0;
    int fadeTailLength = 0;
    int fadeTailPos = 0;
    bool active = false;
};
} // namespace zarnquill
