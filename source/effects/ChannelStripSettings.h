#pragma once

#include "modifiers/SavedFields.h"

#include <array>

namespace zarnquill
{
// The switches and values of one pad's effect chain. Modifiers write them, the bar
// envelopes move them and modifier presets copy them whole, always on the audio
// thread between two renders, so they are plain fields. Their defaults, ranges and
// the keys presets save them under are declared once, in savedFields().
struct ChannelStripSettings
{
    ChannelStripSettings() noexcept { saved::resetAll (savedFields(), *this); }

    bool fxDelay;
    bool fxReverb;
    bool fxLpf;
    bool fxHpf;
    bool fxTrem;
    bool fxChorus;
    bool fxPan;
    bool fxVolRamp;
    bool fxShLpf;
    bool fxShHpf;
    bool fxGran;
    float revWet;
    float revPdMs;
    float dlyFb;
    float dlyMs;
    float dlyWet;
    bool dlyPP;
    float dlyHiCut;
    float dlyDrv;
    bool duckOn;
    float duckAmt;
    float duckRel;
    bool wfOn;
    float wowDMs;
    float wowHz;
    float fluDMs;
    float fluHz;
    float wowBars;
    float fluBars;
    float lpfCut;
    float hpfCut;
    float tremD;
    float tremHz;
    float chDep;
    float chHz;
    float chMix;
    float chDlyMs;
    float panHz;
    float panDep;
    float panMix;
    float panBars;
    float volGain;
    float shLpfCut;
    float shLpfQ;
    float shHpfCut;
    float shHpfQ;
    float shDivBars;
    float grDenHz;
    float grSzMs;
    float grPtSp;
    float grMix;
    float grTex;

    static constexpr size_t numSavedFields = 52;
    static const std::array<saved::Field<ChannelStripSettings>, numSavedFields>& savedFields() noexcept;

    bool operator== (const ChannelStripSettings& other) const noexcept { return saved::allEqual (savedFields(), *this, other); }
    bool operator!= (const ChannelStripSettings& other) const noexcept { return !operator== (other); }
};
} // namespace zarnquill
