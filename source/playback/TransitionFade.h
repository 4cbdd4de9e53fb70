#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace zarnquill
{
// Hides a break in a pad's output (a change of render path, a fresh start of the
// stretcher, the pad falling silent before bar 1): the old path's continuation, what
// it would have played next, is rendered into the tail and crossfaded (equal power)
// into the new output. The old material carries on where the output left it, so a
// transient on the very sample of the change is heard at full level.
class TransitionFade
{
public:
    // Sizes the tail for the longest fade (80 ms plus one sample).
    void prepare (double sampleRate);

    void reset() noexcept { cancelFade(); }
    void cancelFade() noexcept;

    // The caller renders the old side's continuation into this, then calls begin with
    // how many frames of it to fade out.
    juce::AudioBuffer<float>& getTail() noexcept { return tail; }
    int getTailCapacity() const noexcept { return tail.getNumSamples(); }
    void begin (int numSamples) noexcept;
    void apply (juce::AudioBuffer<float>& out) noexcept;

    bool isActive() const noexcept { return active; }
    int getFadeLength() const noexcept { return fadeTailLength; }

    // Length of the fade for a block rendered with these settings, in samples.
    static int lengthFor (double sampleRate, double speed, double stretch, double pitchSemitones) noexcept;

private:
    juce::AudioBuffer<float> tail;
    int fadeTailLength = 0;
    int fadeTailPos = 0;
    bool active = false;
};
} // namespace zarnquill
