#pragma once

#include "AudioFileDecoder.h"
#include "PadSourceCursor.h"
#include "SourceCrossfade.h"

namespace zarnquill
{
// The tape-style path: the sample is read straight at a variable rate, so pitch and
// duration change together. It reads the source span by span from the cursor, so
// the per-sample work is plain interpolation.
//
// A change of speed glides over 50 ms like a tape speeding up or slowing down, and
// the glide overshoots the new speed just enough to make up the material a plain
// ramp would lose: after it the pad is exactly where an instant change would have
// put it, so a glide never moves the loop off the grid.
class TapePath
{
public:
    static constexpr double glideSeconds = 0.05;

    void prepare (double newSampleRate) noexcept;
    // The speed to play at (signed; negative plays backwards). `glide` bends there
    // from the speed now; otherwise the speed is set at once.
    void setTargetSpeed (double speed, bool glide) noexcept;
    bool isGliding() const noexcept { return glideRemaining > 0; }
    double getSpeed() const noexcept { return target; }

    // Renders the block. `sourcePerSample` is how many source frames one output
    // sample moves on at speed 1 (the pad's frames per quarter note times the song's
    // quarter notes per sample, with any small correction toward the pad's line).
    void render (juce::AudioBuffer<float>& out, const LoadedAudioData& data, PadSourceCursor& cursor, SourceCrossfade& fade,
        double sourcePerSample) noexcept;

    // What the tape would play next, for a crossfade away from it: read straight on
    // from where the playhead is, inside the region it plays. Changes nothing.
    void renderContinuation (juce::AudioBuffer<float>& dest, int frames, const LoadedAudioData& data, const PadSourceCursor& cursor,
        double sourcePerSample) const noexcept;

private:
    double nextSpeed() noexcept;

    double sampleRate = 44100.0;
    double current = 1.0; // the speed now
    double target = 1.0;
    double glideFrom = 1.0;
    int glideLength = 0, glideRemaining = 0;
};
} // namespace zarnquill
