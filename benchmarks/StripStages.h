#pragma once

#include "effects/ChannelStrip.h"

namespace zarnquill::bench
{

// Switches a channel strip's stages on for the benchmarks: every stage (granular
// included), all but granular, granular alone, or none.
enum class Stages
{
    all,
    allButGranular,
    granularOnly,
    none
};

inline void switchOn (ChannelStrip& strip, Stages stages)
{
    if (stages == Stages::none)
        return;
    const bool granular = stages != Stages::allButGranular;
    if (stages != Stages::granularOnly)
    {
        strip.fxDelay = strip.fxReverb = strip.fxLpf = strip.fxHpf = strip.fxTrem = strip.fxChorus = true;
        strip.fxPan = strip.fxVolRamp = strip.fxShLpf = strip.fxShHpf = true;
        strip.revWet = 0.5f;
        strip.revPdMs = 20.0f;
        strip.dlyFb = 0.6f;
        strip.dlyPP = true;
        strip.wfOn = true;
        strip.lpfCut = 8000.0f;
        strip.hpfCut = 80.0f;
        strip.tremD = 0.5f;
        strip.volGain = 0.8f;
        const float taps[] = { 180.0f, 270.0f };
        strip.setDelayTapTimesMs (taps, 2);
    }
    strip.fxGran = granular;
    strip.grDenHz = 48.0f;
    strip.grSzMs = 500.0f;
    strip.grPtSp = 12.0f;
    strip.grMix = 0.5f;
}
} // namespace zarnquill::bench
