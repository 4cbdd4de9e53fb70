#include "ChannelStripSettings.h"

namespace zarnquill
{
namespace
{
using S = ChannelStripSettings;

// In their saved order, with their defaults and the ranges a saved value is clamped
// to. The ranges hold everything the modifiers and the envelopes produce and keep
// damaged or hostile data inside what the chain handles (filter cutoffs in the
// audible band, delay and grain times the lines hold).
constexpr std::array<saved::Field<ChannelStripSettings>, S::numSavedFields> fields { {
    saved::flagField<&S::fxDelay> ("fxDelay", false),
    saved::flagField<&S::fxReverb> ("fxReverb", false),
    saved::flagField<&S::fxLpf> ("fxLpf", false),
    saved::flagField<&S::fxHpf> ("fxHpf", false),
    saved::flagField<&S::fxTrem> ("fxTrem", false),
    saved::flagField<&S::fxChorus> ("fxChorus", false),
    saved::flagField<&S::fxPan> ("fxPan", false),
    saved::flagField<&S::fxVolRamp> ("fxVolRamp", false),
    saved::flagField<&S::fxShLpf> ("fxShLpf", false),
    saved::flagField<&S::fxShHpf> ("fxShHpf", false),
    saved::flagField<&S::fxGran> ("fxGran", false),
    saved::realField<&S::revWet> ("revWet", 0.0, 0.0, 1.0), // 0..1
    saved::realField<&S::revPdMs> ("revPdMs", 0.0, 0.0, 60.0), // pre-delay, 0..60 ms used
    saved::realField<&S::dlyFb> ("dlyFb", 0.0, 0.0, 0.95), // 0..0.95 used
    saved::realField<&S::dlyMs> ("dlyMs", 400.0, 1.0, 2000.0), // used when no tap list is set
    saved::realField<&S::dlyWet> ("dlyWet", 0.35, 0.0, 1.0), // 0..1
    saved::flagField<&S::dlyPP> ("dlyPP", false), // each channel reads the other channel's line
    saved::realField<&S::dlyHiCut> ("dlyHiCut", 6000.0, 20.0, 20000.0), // 1000..12000 Hz used
    saved::realField<&S::dlyDrv> ("dlyDrv", 1.0, 0.0, 9.0), // below 1 counts as 1
    saved::flagField<&S::duckOn> ("duckOn", true), // duck the delay and reverb wet by the pad's own level
    saved::realField<&S::duckAmt> ("duckAmt", 0.5, 0.0, 1.0),
    saved::realField<&S::duckRel> ("duckRel", 250.0, 5.0, 2000.0), // 5..2000 ms used
    saved::flagField<&S::wfOn> ("wfOn", false), // wow and flutter on the delay
    saved::realField<&S::wowDMs> ("wowDMs", 3.0, 0.0, 100.0),
    saved::realField<&S::wowHz> ("wowHz", 0.35, 0.0, 100.0),
    saved::realField<&S::fluDMs> ("fluDMs", 0.8, 0.0, 100.0),
    saved::realField<&S::fluHz> ("fluHz", 6.0, 0.0, 100.0),
    saved::realField<&S::wowBars> ("wowBars", 0.0, 0.0, 64.0), // tempo-locked wow period, 0 = 4 bars
    saved::realField<&S::fluBars> ("fluBars", 0.0, 0.0, 64.0), // tempo-locked flutter period, 0 = 1 bar
    saved::realField<&S::lpfCut> ("lpfCut", 20000.0, 20.0, 20000.0),
    saved::realField<&S::hpfCut> ("hpfCut", 20.0, 20.0, 20000.0),
    saved::realField<&S::tremD> ("tremD", 0.0, 0.0, 1.0), // 0..1
    saved::realField<&S::tremHz> ("tremHz", 4.0, 0.0, 100.0),
    saved::realField<&S::chDep> ("chDep", 0.5, 0.0, 1.0), // x 5 ms of modulation
    saved::realField<&S::chHz> ("chHz", 1.0, 0.0, 100.0),
    saved::realField<&S::chMix> ("chMix", 0.5, 0.0, 1.0),
    saved::realField<&S::chDlyMs> ("chDlyMs", 7.0, 0.0, 30.0),
    saved::realField<&S::panHz> ("panHz", 2.0, 0.0, 100.0),
    saved::realField<&S::panDep> ("panDep", 1.0, 0.0, 1.0),
    saved::realField<&S::panMix> ("panMix", 0.5, 0.0, 1.0),
    saved::realField<&S::panBars> ("panBars", 0.0, 0.0, 64.0), // tempo-locked pan period, 0 = not locked
    saved::realField<&S::volGain> ("volGain", 1.0, 0.0, 1.0),
    saved::realField<&S::shLpfCut> ("shLpfCut", 4000.0, 20.0, 20000.0),
    saved::realField<&S::shLpfQ> ("shLpfQ", 1.0, 0.1, 10.0),
    saved::realField<&S::shHpfCut> ("shHpfCut", 200.0, 20.0, 20000.0),
    saved::realField<&S::shHpfQ> ("shHpfQ", 1.0, 0.1, 10.0),
    saved::realField<&S::shDivBars> ("shDivBars", 0.25, 0.001, 64.0), // sample-and-hold period in bars
    saved::realField<&S::grDenHz> ("grDenHz", 4.0, 0.5, 1000.0), // grains per second
    saved::realField<&S::grSzMs> ("grSzMs", 150.0, 1.0, 2000.0),
    saved::realField<&S::grPtSp> ("grPtSp", 0.0, 0.0, 48.0), // pitch spread in semitones
    saved::realField<&S::grMix> ("grMix", 0.0, 0.0, 1.0),
    saved::realField<&S::grTex> ("grTex", 0.3, 0.0, 1.0), // window texture 0..1
} };
} // namespace

const std::array<saved::Field<ChannelStripSettings>, ChannelStripSettings::numSavedFields>& ChannelStripSettings::savedFields() noexcept
{
    return fields;
}
} // namespace zarnquill
