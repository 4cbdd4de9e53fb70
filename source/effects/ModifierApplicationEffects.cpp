// The channel-effect modifiers: each switches an effect of the target strips on and
// sets its values, mostly through the strip's bar envelopes.
#include "ModifierApplication.h"

#include <cmath>
#include <cstring>

namespace zarnquill
{
namespace
{
float toFloat (double value) noexcept { return static_cast<float> (value); }

// An envelope of the value to the target over the fade, or the target at once when
// there is no fade.
void fadeTo (FxEnvelope& envelope, float& value, float target, float fadeBars) noexcept
{
    if (fadeBars > 0.0f)
        envelope.arm (value, target, fadeBars);
    else
    {
        // An envelope still armed from an earlier fade could carry the value away again, so it is
        // stopped before the direct write.
        envelope.stop();
        value = target;
    }
}

// Gives a division's length as a multiple of one beat: with a 500 ms beat, "1/8D" yields 0.75 and
// so a 375 ms tap, "1/8T" about 167 ms. An unknown name counts as a whole beat instead of failing.
float delayTapFactor (const char* name) noexcept
{
    if (std::strcmp (name, "1/4") == 0)
        return 1.0f;
    if (std::strcmp (name, "1/8") == 0)
        return 0.5f;
    if (std::strcmp (name, "1/8D") == 0)
        return 0.75f;
    if (std::strcmp (name, "1/8T") == 0)
        return 1.0f / 3.0f;
    return 1.0f;
}
} // namespace

void ModifierApplication::applyBufferReverbOn (const ModifierDescriptor& d, const juce::Array<int>& targets) noexcept
{
    const float wet = toFloat (d.reverbWet.value_or (0.75));
    const float fade = toFloat (d.fadeBars.value_or (1.0));
    for (int index : targets)
        if (auto* s = strip (index))
        {
            s->fxReverb = true;
            fadeTo (s->revWetEnv, s->revWet, wet, fade);
            // revPdMs glides to 20 over half a bar whatever the fade is, starting from its current
            // value limited to 0 to 60.
            s->revPdEnv.arm (juce::jlimit (0.0f, 60.0f, s->revPdMs), 20.0f, 0.5f);
        }
}

void ModifierApplication::applyBufferDelayOn (const ModifierDescriptor& d, const juce::Array<int>& targets) noexcept
{
    const float fade = toFloat (d.fadeBars.value_or (0.0));
    for (int index : targets)
        if (auto* s = strip (index))
        {
            // A level the descriptor leaves out is taken from the strip, so it stays where it is
            // apart from the limits. Feedback stops at 0.95 because a loop gain of 1 or more would
            // never die away.
            const float wet = juce::jlimit (0.0f, 1.0f, d.delayWet.has_value() ? toFloat (*d.delayWet) : s->dlyWet);
            const float feedback = juce::jlimit (0.0f, 0.95f, d.delayFeedback.has_value() ? toFloat (*d.delayFeedback) : s->dlyFb);
            s->fxDelay = true;
            fadeTo (s->dlyWetEnv, s->dlyWet, wet, fade);
            fadeTo (s->dlyFbEnv, s->dlyFb, feedback, fade);
            if (d.delayPingPong.has_value())
                s->dlyPP = *d.delayPingPong;
            if (d.delayWowFlutter.has_value())
                s->wfOn = *d.delayWowFlutter;
        }
}

void ModifierApplication::applyBufferDelayDubBurst (const ModifierDescriptor& d, const juce::Array<int>& targets) noexcept
{
    const float beatMs = toFloat (secondsPerBeat() * 1000.0);
    float taps[DelayDivisionList::maxEntries] {};
    int numTaps = 0;
    // The choices win over the single division, and with neither there is one tap of three
    // quarters of a beat, 375 ms when a beat lasts 500 ms. The limits match the range StripDelay
    // accepts, so a slow tempo shortens a long tap instead of losing it.
    if (!d.delayDivisionChoices.isEmpty())
    {
        for (const auto& name : d.delayDivisionChoices)
            taps[numTaps++] = juce::jlimit (1.0f, 2000.0f, beatMs * delayTapFactor (name.c_str()));
    }
    else if (!d.delayDivision.isEmpty())
        taps[numTaps++] = juce::jlimit (1.0f, 2000.0f, beatMs * delayTapFactor (d.delayDivision.c_str()));
    else
        taps[numTaps++] = juce::jlimit (1.0f, 2000.0f, 0.75f * beatMs);

    // Dividing by the square root of the target count keeps several pads bursting together from
    // adding up to a much louder echo: the default 0.8 becomes 0.4 with four targets. Counting at
    // least one avoids a division by zero for an empty list.
    const int n = std::max (1, targets.size());
    const float wet = juce::jlimit (0.0f, 1.0f, toFloat (d.delayWet.value_or (0.8)) / std::sqrt (static_cast<float> (n)));
    const float feedback = juce::jlimit (0.0f, 0.95f, toFloat (d.delayFeedback.value_or (0.88)));

    for (int index : targets)
        if (auto* s = strip (index))
        {
            s->fxDelay = true;
            s->setDelayTapTimesMs (taps, numTaps);
            // The wet level jumps at once, while feedback climbs over half a bar. Setting falling
            // to false also restarts a burst that was already on its way down.
            s->dlyWetEnv.stop();
            s->dlyWet = wet;
            s->dlyPP = true;
            s->dlyHiCut = 3500.0f;
            s->dlyDrv = 1.8f;
            s->dlyFbEnv.arm (s->dlyFb, feedback, 0.5f);
            s->dubBurst.active = true;
            s->dubBurst.falling = false;
        }
}

void ModifierApplication::applyBufferVolumeRampDown (const ModifierDescriptor& d, const juce::Array<int>& targets) noexcept
{
    static constexpr float lengths[] = { 1.0f, 2.0f, 4.0f };
    // Both values are drawn before the loop, so all targets share one hold and one ramp length. A
    // given fadeBars skips the first draw, which shifts what later modifiers get from the same
    // seed.
    const float ramp = d.fadeBars.has_value() ? toFloat (*d.fadeBars) : lengths[random.nextInt (3)];
    const float hold = static_cast<float> (1 + random.nextInt (4));
    for (int index : targets)
        if (auto* s = strip (index))
        {
            s->fxVolRamp = true;
            s->volRamp.arm (hold, ramp, s->volGain);
            s->volEnv.arm (s->volGain, 0.0f, ramp);
        }
}

void ModifierApplication::applyBufferChorusOn (const ModifierDescriptor& d, const juce::Array<int>& targets) noexcept
{
    for (int index : targets)
        if (auto* s = strip (index))
        {
            s->fxChorus = true;
            s->chDep = toFloat (d.chorusDepth.value_or (0.5));
            s->chHz = toFloat (d.chorusRateHz.value_or (1.0));
            fadeTo (s->chMixEnv, s->chMix, toFloat (d.chorusMix.value_or (0.5)), toFloat (d.fadeBars.value_or (1.0)));
        }
}

void ModifierApplication::applyBufferAutoPan (const ModifierDescriptor& d, const juce::Array<int>& targets) noexcept
{
    const double barSeconds = secondsPerBar();
    for (int index : targets)
        if (auto* s = strip (index))
        {
            s->fxPan = true;
            s->panHz = toFloat (d.panRateHz.value_or (2.0));
            s->panDep = toFloat (d.panDepth.value_or (1.0));
            // panBars is the length of one pan cycle in bars: a bar of 2 seconds at 2 Hz gives 1 /
            // (2 * 2) = 0.25. Without a positive bar length and rate the old value stays, which
            // avoids dividing by zero.
            if (barSeconds > 0.0 && s->panHz > 0.0f)
                s->panBars = toFloat (1.0 / (barSeconds * static_cast<double> (s->panHz)));
            fadeTo (s->panMixEnv, s->panMix, toFloat (d.panMix.value_or (0.5)), toFloat (d.fadeBars.value_or (1.0)));
        }
}

namespace
{
// Both granular modifiers share these defaults. The grain size falls back to 150 ms here, not to
// the 80 ms of a preset snapshot.
void setGrainSettings (ChannelStrip& s, const ModifierDescriptor& d) noexcept
{
    s.grDenHz = toFloat (d.grainDensity.value_or (8.0));
    s.grSzMs = toFloat (d.grainSizeMs.value_or (150.0));
    s.grPtSp = toFloat (d.grainPitchSpread.value_or (0.0));
    s.grTex = toFloat (d.grainTexture.value_or (0.3));
}
} // namespace

void ModifierApplication::applyBufferGranularOn (const ModifierDescriptor& d, const juce::Array<int>& targets) noexcept
{
    for (int index : targets)
        if (auto* s = strip (index))
        {
            s->fxGran = true;
            setGrainSettings (*s, d);
            fadeTo (s->grMixEnv, s->grMix, toFloat (d.grainMix.value_or (0.75)), toFloat (d.fadeBars.value_or (1.0)));
        }
}

void ModifierApplication::applyBufferGranularMomentary (const ModifierDescriptor& d, const juce::Array<int>& targets) noexcept
{
    // Half the length is for the rise and half for the fall, so the default 4 bars give 2 and 2.
    // The floor keeps both above zero when the fade is zero.
    const float half = std::max (toFloat (d.fadeBars.value_or (4.0)) * 0.5f, 0.0001f);
    for (int index : targets)
        if (auto* s = strip (index))
        {
            // The burst needs granular on to be heard; its fall switches it off again.
            s->fxGran = true;
            setGrainSettings (*s, d);
            s->grMixEnv.arm (s->grMix, toFloat (d.grainMix.value_or (0.75)), half);
            s->grBurst.active = true;
            s->grBurst.falling = false;
            s->grBurst.fallBars = half;
        }
}

void ModifierApplication::applyFilterSweep (bool lowPass, const juce::Array<int>& targets) noexcept
{
    for (int index : targets)
        if (auto* s = strip (index))
        {
            if (lowPass)
            {
                s->fxLpf = true;
                s->lpfEnv.arm (s->lpfCut, 4000.0f, 1.0f);
            }
            else
            {
                s->fxHpf = true;
                s->hpfEnv.arm (s->hpfCut, 120.0f, 1.0f);
            }
        }
}

void ModifierApplication::applyTremolo (const juce::Array<int>& targets) noexcept
{
    const double beat = secondsPerBeat();
    // Two cycles per beat, so 4 Hz for a beat of 0.5 seconds; the same 4 Hz stands in when the
    // beat length is not positive.
    const float rate = beat > 0.0 ? toFloat (2.0 / beat) : 4.0f;
    for (int index : targets)
        if (auto* s = strip (index))
        {
            s->fxTrem = true;
            s->tremDepthEnv.arm (s->tremD, 0.5f, 2.0f);
            s->tremHz = rate;
        }
}

void ModifierApplication::applySampleHold (bool lowPass, const ModifierDescriptor& d, const juce::Array<int>& targets) noexcept
{
    const float division = toFloat (d.sampleHoldDivision.value_or (0.25));
    for (int index : targets)
        if (auto* s = strip (index))
        {
            s->shDivBars = division;
            // Drawn inside the loop, so each strip gets its own cutoff and Q, and before the
            // branch, so a seeded run uses two draws per strip for either filter. A draw of 0.5
            // gives a low-pass cutoff of 4100 or a high-pass cutoff of 430, each with a Q of 2.25.
            const float cutoffDraw = random.nextFloat();
            const float qDraw = random.nextFloat();
            if (lowPass)
            {
                s->fxShLpf = true;
                s->shLpfCut = 200.0f + 7800.0f * cutoffDraw;
                s->shLpfQ = 0.5f + 3.5f * qDraw;
            }
            else
            {
                s->fxShHpf = true;
                s->shHpfCut = 60.0f + 740.0f * cutoffDraw;
                s->shHpfQ = 0.5f + 3.5f * qDraw;
            }
        }
}

// Works on every existing strip instead of a target list. From a cutoff of 8000, a low-pass sweep
// with the default 4 bars glides to 1200 over 2 bars and arms a 2-bar return to 8000; with a jump
// it sets 1200 at once and glides to 8000 over all 4.
void ModifierApplication::applyMasterFilter (bool lowPass, const ModifierDescriptor& d) noexcept
{
    const float frequency = lowPass ? 1200.0f : 180.0f;
    const float length = toFloat (d.fadeBars.value_or (4.0));
    const float half = std::max (length * 0.5f, 0.0001f);
    const bool jump = d.masterFilterJump.value_or (false);

    for (auto& owned : strips)
    {
        auto* s = owned.get();
        if (s == nullptr)
            continue;
        bool& on = lowPass ? s->fxLpf : s->fxHpf;
        float& cutoff = lowPass ? s->lpfCut : s->hpfCut;
        auto& envelope = lowPass ? s->lpfEnv : s->hpfEnv;
        auto& glideBack = lowPass ? s->lpfReturn : s->hpfReturn;

        on = true;
        // Must be read before a jump overwrites the cutoff, since both forms return to this value.
        const float previous = cutoff;
        if (jump)
        {
            // A jump replaces any glide-back still armed from an earlier sweep.
            glideBack = MasterFilterReturn();
            cutoff = frequency;
            envelope.arm (frequency, previous, length);
        }
        else
        {
            envelope.arm (previous, frequency, half);
            glideBack.arm (previous, half);
        }
    }
}
} // namespace zarnquill
