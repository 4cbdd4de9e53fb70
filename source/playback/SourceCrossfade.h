#pragma once

#include "AudioFileDecoder.h"

#include <array>
#include <vector>

namespace zarnquill
{
// The crossfade at a jump of the playhead (a slice change, a wrap at a region's
// end), shared by both render paths. The material the playhead left is read on from
// where it left, at the step it was read at, and faded out under the new material.
// Where that old side runs off the data there is nothing real to fade out: the new
// material plays alone and only the step between where the old would have gone on
// and the new is smoothed away (a splice).
class SourceCrossfade
{
public:
    void prepare (double newSampleRate, int lengthInSamples) noexcept;
    void setLength (int lengthInSamples) noexcept { length = lengthInSamples; }
    int getLength() const noexcept { return length; }

    // Stops a running fade.
    void reset() noexcept;
    bool isActive() const noexcept { return active; }

    // A fade, equal power and of the configured length, away from the material at
    // `fromPosition`, which goes on only inside [regionStart, regionEnd): a loop
    // window's end is as much an end as the data's.
    // `toPosition` is where the new material starts.
    void start (double fromPosition, double toPosition, double regionStart, double regionEnd) noexcept;
    void start (double from) noexcept { start (from, from, 0.0, std::numeric_limits<double>::max()); }
    // Into a slice that the look-ahead has already faded in under the old one: the
    // rest is short and linear.
    void shortenAfterLookAhead() noexcept;
    // A jump to where the song says the pad is (a locate, the host's loop going round,
    // a reset): the new material plays from its exact sample at full level and only
    // the step from the old is smoothed away, as at a splice. Crossfaded, a hit the
    // jump lands on would come soft, and the same material on both sides (a loop
    // that goes round onto itself) would double.
    void makeSplice() noexcept { forcedSplice = true; }

    // Lays the running fade over `frames` frames of new material, one pointer per
    // channel in `source` and `dest`. `oldStep` is how far the old side moves per
    // frame. Past the fade's end the frames are left as they are.
    // `hits` (the sample's, in order; may be null) tells a new side that starts on a
    // hit, which then keeps its attack whatever the material around it.
    void apply (const float* const* source, int total, float* const* dest, int channels, int frames, double oldStep,
        const std::vector<int>* hits = nullptr) noexcept;

private:
    static constexpr double spliceSmoothingSeconds = 0.002;

    void begin (int total, double oldStep, const std::vector<int>* hits) noexcept;
    float fadeFrame (const float* samples, int total, int channel, int at, double oldStep, float frame) noexcept;
    static float roughnessBefore (const float* samples, int total, double at) noexcept;
    // Where the old side would have gone on at `at`, a straight line past its region.
    float continuedOld (const float* samples, int total, double at) const noexcept;

    double sampleRate = 44100.0;
    int length = 882; // configured length in samples
    int currentLength = 882; // length of the running fade
    bool active = false;
    int progress = 0;
    double fromPosition = 0.0;
    double oldRegionStart = 0.0, oldRegionEnd = 0.0;
    double toPosition = 0.0;
    bool linear = false;
    // The old side runs off the data: no crossfade, the step between where the old
    // would have gone on and the new is smoothed.
    bool smoothsStep = false;
    bool forcedSplice = false;
    bool landsOnHit = false; // the new side starts on one of the sample's hits
    std::array<float, AudioFileDecoder::maxDecodableChannels> stepAtSplice {};
    std::array<bool, AudioFileDecoder::maxDecodableChannels> keepsNew {};
};
} // namespace zarnquill
