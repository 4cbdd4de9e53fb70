#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace zarnquill
{
// Changes the pitch of the stretcher's output by reading it faster or slower: a
// ratio of 2 takes two frames for every frame it gives (an octave up). Frames are
// pushed in, pass a windowed-sinc low-pass whose cutoff follows the ratio (so that
// reading faster does not fold the top octave back down), wait in a stage and are
// read out with four-point interpolation. Everything is sized in prepare and a new
// ratio only recomputes a fixed set of coefficients: nothing allocates while audio
// runs, where a pitch change inside the stretcher library rebuilt its filters on
// the heap.
class PitchResampler
{
public:
    static constexpr int filterLength = 33;
    static constexpr int filterDelay = filterLength / 2;

    // Off the audio thread: room for `capacityFrames` staged frames of two channels.
    void prepare (int capacityFrames);
    // Forgets every frame and the filter's history.
    void reset() noexcept;
    // Continues seamlessly from audio that reached the output without this
    // resampler: `recent` holds its last `count` frames (oldest first), which fill the
    // filter's history; the filter's delay is then not heard again.
    void continueFrom (const float* const* recent, int count) noexcept;

    void setRatio (double newRatio) noexcept;
    double getRatio() const noexcept { return ratio; }

    // Frames that can still be pushed.
    int getFreeSpace() const noexcept { return capacity - staged; }
    // Frames that must still be pushed before `outFrames` frames can be read.
    int framesNeededFor (int outFrames) const noexcept;
    // Frames waiting in the stage (after the filter).
    int getStagedFrames() const noexcept { return staged; }
    // Which input frame the next output frame stands for, counted from the first
    // frame pushed after the last reset or continueFrom (0); fractional, and negative
    // while the filter's delay after a reset has not been pushed through.
    double inputIndexOfNextOutput() const noexcept { return frontIndex + position; }

    // Pushes up to `frames` frames (as many as fit); returns how many were taken.
    int push (const float* const* in, int frames) noexcept;
    // Reads up to `outFrames` frames; returns how many it could give.
    int pull (float* const* out, int outFrames) noexcept;

private:
    void computeCoefficients() noexcept;
    float filterOne (int channel, float sample) noexcept;
    int readable() const noexcept;

    double ratio = 1.0;
    double coefficientsRatio = 0.0;
    bool passThrough = true; // cutoff at the top: the filter is its delay alone
    std::array<float, filterLength> coefficients {};
    // Each channel's last inputs, written twice so a window is always contiguous.
    std::array<std::array<float, 2 * filterLength>, 2> history {};
    int historyIndex = 0;
    int framesToSkip = 0;

    juce::AudioBuffer<float> stage;
    int capacity = 0;
    int staged = 0;
    double position = 1.0; // read position in the stage; one frame before it stays for the interpolation
    double frontIndex = 0.0; // the input frame the stage's first frame stands for
};
} // namespace zarnquill
