#include "ChannelStrip.h"

#include <cmath>

namespace zarnquill
{
namespace
{
constexpr float silentLevel = 0.0001f;
} // namespace

void ChannelStrip::advanceEnvelopes (float bars) noexcept
{
    if (!(bars >= 0.0f) || !std::isfinite (bars))
        return; // time never runs backwards or jumps to infinity

    // Reverb: fades in (or out) and switches itself off once silent.
    revWetEnv.step (bars, revWet);
    revPdEnv.step (bars, revPdMs);
    if (fxReverb && !revWetEnv.isRunning() && revWet <= silentLevel)
        fxReverb = false;

    // Delay, with the dub burst's fall chained onto its feedback rise.
    dlyWetEnv.step (bars, dlyWet);
    dlyFbEnv.step (bars, dlyFb);
    if (dubBurst.active && !dubBurst.falling && !dlyFbEnv.isRunning())
    {
        dlyFbEnv.arm (dlyFb, DubBurstSequence::fallTarget, DubBurstSequence::fallBars);
        dubBurst.falling = true;
    }
    if (fxDelay && !dlyFbEnv.isRunning() && dlyFb <= silentLevel)
    {
        fxDelay = false;
        dubBurst.active = false;
    }

    // Master filters glide to their frequency, then back.
    lpfEnv.step (bars, lpfCut);
    if (lpfReturn.pending && !lpfReturn.done && !lpfEnv.isRunning())
    {
        lpfEnv.arm (lpfCut, lpfReturn.targetHz, lpfReturn.lengthBars);
        lpfReturn.done = true;
    }
    hpfEnv.step (bars, hpfCut);
    if (hpfReturn.pending && !hpfReturn.done && !hpfEnv.isRunning())
    {
        hpfEnv.arm (hpfCut, hpfReturn.targetHz, hpfReturn.lengthBars);
        hpfReturn.done = true;
    }

    tremDepthEnv.step (bars, tremD);

    chMixEnv.step (bars, chMix);
    if (fxChorus && !chMixEnv.isRunning() && chMix <= silentLevel)
        fxChorus = false;

    panMixEnv.step (bars, panMix);
    if (fxPan && !panMixEnv.isRunning() && panMix <= silentLevel)
        fxPan = false;

    // Volume ramp: down, hold, back up, off.
    volEnv.step (bars, volGain);
    if (volRamp.active)
    {
        if (!volEnv.isRunning() && !volRamp.holdStarted)
        {
            volRamp.holdStarted = true;
            if (volRamp.holdBars > 0.0f)
                volEnv.arm (volRamp.holdLevel, volRamp.holdLevel, volRamp.holdBars);
        }
        if (!volRamp.rampUpStarted && !volEnv.isRunning())
        {
            volRamp.rampUpStarted = true;
            volEnv.arm (volGain, volRamp.restoreGain, volRamp.rampUpBars);
        }
        if (volRamp.rampUpStarted && !volEnv.isRunning())
        {
            fxVolRamp = false;
            volRamp.active = false;
        }
    }

    // Granular, with the burst's fall chained onto its rise.
    grMixEnv.step (bars, grMix);
    if (grBurst.active && !grBurst.falling && !grMixEnv.isRunning())
    {
        grMixEnv.arm (grMix, GranularBurstSequence::fallTarget, grBurst.fallBars);
        grBurst.falling = true;
    }
    if (fxGran && !grMixEnv.isRunning() && grMix <= silentLevel)
    {
        fxGran = false;
        grBurst = GranularBurstSequence();
    }

    // Sample and hold: a fresh cutoff and Q every period.
    if (fxShLpf || fxShHpf)
    {
        shPhaseBars += bars;
        const float period = std::max (shDivBars, 0.001f);
        if (shPhaseBars >= period)
        {
            shPhaseBars -= period;
            if (shPhaseBars > period)
                shPhaseBars = 0.0f;
            if (fxShLpf)
            {
                shLpfCut = 200.0f + 7800.0f * random.nextFloat();
                shLpfQ = 0.5f + 3.5f * random.nextFloat();
            }
            if (fxShHpf)
            {
                shHpfCut = 60.0f + 740.0f * random.nextFloat();
                shHpfQ = 0.5f + 3.5f * random.nextFloat();
            }
        }
    }
}
} // namespace zarnquill
