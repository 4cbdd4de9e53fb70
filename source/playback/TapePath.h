#pragma once

#include "AudioFileDecoder.h"
#include "PadSourceCursor.h"
#include "SourceCrossfade.h"

namespace zarnquill
{
// The tape-style path: the sample is read straight at a variable rate, so pitch and
// duration change together. It reads the source span by span from the cursor, so
// the per-sample work is plain interpolation.
class TapePath
{
public:
    TapePath() noexcept;

    void prepare (double newSampleRate) noexcept;
    // The rate to head for: speed times tempo. `jump` sets it at once, for a block
    // that follows the stretch path, whose own smoothing already got there.
    void setTargetRate (double rate, bool jump) noexcept;

    void render (juce::AudioBuffer<float>& out, const LoadedAudioData& data, PadSourceCursor& cursor, SourceCrossfade& fade,
        double tempoMultiplier) noexcept;

private:
    juce::LinearSmoothedValue<double> rateSmoother;
    double sampleRate = 44100.0;
};
} // namespace zarnquill
