#pragma once

namespace zarnquill
{
// The switches and values of one pad's effect chain. Modifiers write them, the bar
// envelopes move them and modifier presets copy them whole, always on the audio
// thread between two renders, so they are plain fields. The names are also the keys
// under which presets store them.
struct ChannelStripSettings
{
    bool fxDelay = false;
    bool fxReverb = false;
    bool fxLpf = false;
    bool fxHpf = false;
    bool fxTrem = false;
    bool fxChorus = false;
    bool fxPan = false;
    bool fxVolRamp = false;
    bool fxShLpf = false;
    bool fxShHpf = false;
    bool fxGran = false;

    float revWet = 0.0f;     // 0..1
    float revPdMs = 0.0f;    // pre-delay, 0..60 ms used
    float dlyFb = 0.0f;      // 0..0.95 used
    float dlyMs = 400.0f;    // used when no tap list is set
    float dlyWet = 0.35f;    // 0..1
    bool dlyPP = false;      // each channel reads the other channel's line
    float dlyHiCut = 6000.0f; // 1000..12000 Hz used
    float dlyDrv = 1.0f;     // below 1 counts as 1
    bool duckOn = true;      // duck the delay and reverb wet by the pad's own level
    float duckAmt = 0.5f;
    float duckRel = 250.0f;  // 5..2000 ms used
    bool wfOn = false;       // wow and flutter on the delay
    float wowDMs = 3.0f;
    float wowHz = 0.35f;
    float fluDMs = 0.8f;
    float fluHz = 6.0f;
    float wowBars = 0.0f;    // tempo-locked wow period, 0 = 4 bars
    float fluBars = 0.0f;    // tempo-locked flutter period, 0 = 1 bar
    float lpfCut = 20000.0f;
    float hpfCut = 20.0f;
    float tremD = 0.0f;      // 0..1
    float tremHz = 4.0f;
    float chDep = 0.5f;      // x 5 ms of modulation
    float chHz = 1.0f;
    float chMix = 0.5f;
    float chDlyMs = 7.0f;
    float panHz = 2.0f;
    float panDep = 1.0f;
    float panMix = 0.5f;
    float panBars = 0.0f;    // tempo-locked pan period, 0 = not locked
    float volGain = 1.0f;
    float shLpfCut = 4000.0f;
    float shLpfQ = 1.0f;
    float shHpfCut = 200.0f;
    float shHpfQ = 1.0f;
    float shDivBars = 0.25f; // sample-and-hold period in bars
    float grDenHz = 4.0f;    // grains per second
    float grSzMs = 150.0f;
    float grPtSp = 0.0f;     // pitch spread in semitones
    float grMix = 0.0f;
    float grTex = 0.3f;      // window texture 0..1

    bool operator== (const ChannelStripSettings& other) const noexcept
    {
        return fxDelay == other.fxDelay
               && fxReverb == other.fxReverb
               && fxLpf == other.fxLpf
               && fxHpf == other.fxHpf
               && fxTrem == other.fxTrem
               && fxChorus == other.fxChorus
               && fxPan == other.fxPan
               && fxVolRamp == other.fxVolRamp
               && fxShLpf == other.fxShLpf
               && fxShHpf == other.fxShHpf
               && fxGran == other.fxGran
               && revWet == other.revWet
               && revPdMs == other.revPdMs
               && dlyFb == other.dlyFb
               && dlyMs == other.dlyMs
               && dlyWet == other.dlyWet
               && dlyPP == other.dlyPP
               && dlyHiCut == other.dlyHiCut
               && dlyDrv == other.dlyDrv
               && duckOn == other.duckOn
               && duckAmt == other.duckAmt
               && duckRel == other.duckRel
               && wfOn == other.wfOn
               && wowDMs == other.wowDMs
               && wowHz == other.wowHz
               && fluDMs == other.fluDMs
               && fluHz == other.fluHz
               && wowBars == other.wowBars
               && fluBars == other.fluBars
               && lpfCut == other.lpfCut
               && hpfCut == other.hpfCut
               && tremD == other.tremD
               && tremHz == other.tremHz
               && chDep == other.chDep
               && chHz == other.chHz
               && chMix == other.chMix
               && chDlyMs == other.chDlyMs
               && panHz == other.panHz
               && panDep == other.panDep
               && panMix == other.panMix
               && panBars == other.panBars
               && volGain == other.volGain
               && shLpfCut == other.shLpfCut
               && shLpfQ == other.shLpfQ
               && shHpfCut == other.shHpfCut
               && shHpfQ == other.shHpfQ
               && shDivBars == other.shDivBars
               && grDenHz == other.grDenHz
               && grSzMs == other.grSzMs
               && grPtSp == other.grPtSp
               && grMix == other.grMix
               && grTex == other.grTex;
    }
    bool operator!= (const ChannelStripSettings& other) const noexcept { return ! operator== (other); }
};
} // namespace zarnquill
