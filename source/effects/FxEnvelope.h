#pragma once

#include <algorithm>

namespace zarnquill
{
// A straight-line movement of one effect value, clocked in bars. It runs while it
// has a length and has not reached it; an idle envelope leaves its value alone.
struct FxEnvelope
{
    float start = 0.0f;
    float target = 0.0f;
    float lengthBars = 0.0f;
    float elapsedBars = 0.0f;

    bool isRunning() const noexcept { return lengthBars > 0.0f && elapsedBars < lengthBars; }

    void arm (float from, float to, float bars) noexcept
    {
        start = from;
        target = to;
        lengthBars = bars;
        elapsedBars = 0.0f;
    }

    void stop() noexcept { *this = FxEnvelope(); }

    // The value the envelope will have written after `bars` more (`current` when it
    // is idle), without moving it.
    float valueAfter (float bars, float current) const noexcept
    {
        if (!isRunning())
            return current;
        const float progress = std::clamp ((elapsedBars + bars) / std::max (lengthBars, 0.0001f), 0.0f, 1.0f);
        return progress >= 1.0f ? target : start + (target - start) * progress;
    }

    // Advances by the given bars and writes the value; the step that completes the
    // envelope writes exactly its target.
    void step (float bars, float& value) noexcept
    {
        if (!isRunning())
            return;
        elapsedBars += bars;
        const float progress = std::clamp (elapsedBars / std::max (lengthBars, 0.0001f), 0.0f, 1.0f);
        value = progress >= 1.0f ? target : start + (target - start) * progress;
    }
};

// After a master filter has glided to its frequency, it glides back.
struct MasterFilterReturn
{
    bool pending = false;
    bool done = false;
    float targetHz = 0.0f;
    float lengthBars = 0.0f;

    void arm (float returnHz, float bars) noexcept
    {
        pending = true;
        done = false;
        targetHz = returnHz;
        lengthBars = bars;
    }
};

// A dub burst's feedback rise is followed by a fall to zero, after which the delay
// switches itself off.
struct DubBurstSequence
{
    static constexpr float fallTarget = 0.0f;
    static constexpr float fallBars = 4.0f;

    bool active = false;
    bool falling = false;
};

// A granular burst's mix rise is followed by a fall of the same length.
struct GranularBurstSequence
{
    static constexpr float fallTarget = 0.0f;

    bool active = false;
    bool falling = false;
    float fallBars = 0.0f;
};

// A volume ramp down is followed by a silent hold, then a ramp back up to the gain
// the pad had before.
struct VolumeRampSequence
{
    bool active = false;
    bool holdStarted = false;
    bool rampUpStarted = false;
    float holdLevel = 0.0f;
    float holdBars = 0.0f;
    float rampUpBars = 0.0f;
    float restoreGain = 1.0f;

    void arm (float holdLengthBars, float rampUpLengthBars, float gainToRestore) noexcept
    {
        active = true;
        holdStarted = false;
        rampUpStarted = false;
        holdLevel = 0.0f;
        holdBars = holdLengthBars;
        rampUpBars = rampUpLengthBars;
        restoreGain = gainToRestore;
    }
};

// Every envelope and one-shot sequence of one channel strip.
struct ChannelStripEnvelopes
{
    FxEnvelope revWetEnv;
    FxEnvelope revPdEnv;
    FxEnvelope dlyWetEnv;
    FxEnvelope dlyFbEnv;
    FxEnvelope lpfEnv;
    FxEnvelope hpfEnv;
    FxEnvelope tremDepthEnv;
    FxEnvelope chMixEnv;
    FxEnvelope panMixEnv;
    FxEnvelope volEnv;
    FxEnvelope grMixEnv;

    MasterFilterReturn lpfReturn;
    MasterFilterReturn hpfReturn;
    DubBurstSequence dubBurst;
    GranularBurstSequence grBurst;
    VolumeRampSequence volRamp;

    float shPhaseBars = 0.0f; // bars since the last sample-and-hold draw
};
} // namespace zarnquill
