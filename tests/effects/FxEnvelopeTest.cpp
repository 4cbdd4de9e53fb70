/*
 * Checks how a channel strip's timed effect moves follow the session tempo: fades, filter glides,
 * volume ramps, bursts, sample-and-hold redraws and LFO rates. The tests of longer moves set a
 * strip's flags, arm its envelopes and let an EnvelopeClock feed AppState one audio block after
 * another. Envelope lengths are in bars while advanceFxEnvelopes takes seconds, so these runs also
 * exercise the conversion between the two. What happens inside a block shows up at its end, which
 * is why the timing tolerances are counted in blocks.
 */
#include "effects/AppState.h"

#include <gtest/gtest.h>

#include <limits>

namespace fx_envelope_test
{

using namespace zarnquill;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
// One block lasts 512 / 48000 s, about 10.67 ms, so a 2 s bar at 120 bpm takes 187.5 blocks and
// bar lines need not fall on block ends.
constexpr double blockSeconds = block / rate;

// Drives an AppState's envelope clock block by block, as the audio callback does,
// and tells the time in bars.
struct EnvelopeClock
{
    // A bar is taken as four beats, 4 * 60 / bpm seconds: 2 s at 120 bpm and 4 s at 60. The helper
    // leaves the time signature alone, so its bar count agrees with the app's only in four-beat
    // time.
    explicit EnvelopeClock (double bpm) : barSeconds (240.0 / bpm) { app.getSettings().bpm = bpm; }

    // Advances until the given bar, calling probe (time in bars) after each block.
    void runUntil (double bars, const std::function<void (double)>& probe = {})
    {
        // The target is an absolute bar, so a later call carries on from where the last one
        // stopped, and a bar already passed runs nothing. The small allowance keeps rounding in
        // the summed seconds from adding one block too many. A target between block ends is
        // overshot by less than a block.
        while (elapsedSeconds / barSeconds < bars - 1.0e-9)
        {
            app.advanceFxEnvelopes (blockSeconds);
            elapsedSeconds += blockSeconds;
            if (probe)
                probe (elapsedSeconds / barSeconds);
        }
    }

    double barsPerBlock() const { return blockSeconds / barSeconds; }

    AppState app;
    // Refers into the app member above, which must stay declared first so that it exists when this
    // reference is bound. Functions take the clock by reference for the same reason: the strip
    // belongs to that one app.
    ChannelStrip& strip = *app.getStrip (0);
    double barSeconds;
    double elapsedSeconds = 0.0;
};

// The first time (in bars) at which a condition holds after a block.
double firstBarWhen (EnvelopeClock& clock, double untilBar, const std::function<bool()>& condition)
{
    // -1 means the condition never held, which fails the comparisons with expected bars. The clock
    // runs on to untilBar even after a hit, so checks that follow see the state at untilBar and
    // not at the moment found. A condition that is already true is first noticed after the next
    // block.
    double found = -1.0;
    clock.runUntil (untilBar, [&] (double bar) {
        if (found < 0.0 && condition())
            found = bar;
    });
    return found;
}

const double tempos[] = { 120.0, 60.0 };
} // namespace

TEST (FxEnvelope, StepsLinearlyAndEndsExactlyOnItsTarget)
{
    FxEnvelope envelope;
    float value = 0.3f;
    envelope.step (1.0f, value);
    EXPECT_EQ (value, 0.3f) << "an idle envelope leaves its value alone";

    // Seven steps of 0.3 cover 2.1 of the 3 bars, giving 0.1 + 0.6 * 0.7 = 0.52. The next step of
    // 1.0 would land at 3.1 bars, past the end, and must give exactly 0.7 with no overshoot.
    envelope.arm (0.1f, 0.7f, 3.0f);
    for (int i = 0; i < 7; ++i)
        envelope.step (0.3f, value);
    EXPECT_NEAR (value, 0.1f + 0.6f * 2.1f / 3.0f, 1.0e-6f);
    EXPECT_TRUE (envelope.isRunning());
    envelope.step (1.0f, value);
    EXPECT_EQ (value, 0.7f) << "the completing step writes the target itself";
    EXPECT_FALSE (envelope.isRunning());
    value = 0.2f;
    envelope.step (1.0f, value);
    EXPECT_EQ (value, 0.2f) << "and then it is idle";
}

TEST (FxEnvelope, ReverbFadeTakesTwoBarsAtEitherTempoThenHolds)
{
    for (const double bpm : tempos)
    {
        EnvelopeClock clock (bpm);
        clock.strip.fxReverb = true;
        clock.strip.revWetEnv.arm (0.0f, 0.75f, 2.0f);
        // Exact float equality works here because a finishing envelope writes its target itself.
        // The search runs on to bar 4, so the check for holding below looks at the level two bars
        // after the fade ended.
        const double reached = firstBarWhen (clock, 4.0, [&] { return clock.strip.revWet == 0.75f; });
        EXPECT_NEAR (reached, 2.0, clock.barsPerBlock() * 1.01) << bpm << " bpm";
        // The same fade must last 4 s at 120 bpm and 8 s at 60, which shows that its length is
        // tied to bars and not to seconds.
        EXPECT_NEAR (reached * clock.barSeconds, 2.0 * 240.0 / bpm, blockSeconds * 1.01) << "seconds at " << bpm;
        EXPECT_EQ (clock.strip.revWet, 0.75f) << "holds";
        EXPECT_TRUE (clock.strip.fxReverb);

        // Fading out to nothing switches the reverb off at the end of the fade.
        clock.strip.revWetEnv.arm (0.75f, 0.0f, 1.0f);
        // The clock already stands near bar 4, so the switch-off is measured from here.
        const double start = clock.elapsedSeconds / clock.barSeconds;
        const double off = firstBarWhen (clock, start + 2.0, [&] { return !clock.strip.fxReverb; });
        EXPECT_NEAR (off - start, 1.0, clock.barsPerBlock() * 1.01) << bpm;
    }
}

TEST (FxEnvelope, MasterFiltersGlideThereAndBack)
{
    // Pointers to members let one test body drive both filters, one gliding up from 20 Hz and the
    // other down from 20000 Hz.
    struct Case
    {
        const char* name;
        float startHz;
        float targetHz;
        float ChannelStrip::*cutoff;
        FxEnvelope ChannelStrip::*envelope;
        MasterFilterReturn ChannelStrip::*glideBack;
        bool ChannelStrip::*on;
    };
    const Case cases[] = {
        { "master high-pass", 20.0f, 180.0f, &ChannelStrip::hpfCut, &ChannelStrip::hpfEnv, &ChannelStrip::hpfReturn, &ChannelStrip::fxHpf },
        { "master low-pass", 20000.0f, 1200.0f, &ChannelStrip::lpfCut, &ChannelStrip::lpfEnv, &ChannelStrip::lpfReturn, &ChannelStrip::fxLpf },
    };

    for (const double bpm : tempos)
        for (const auto& c : cases)
        {
            // A ramp over eight bars: four there, four back.
            EnvelopeClock clock (bpm);
            auto& strip = clock.strip;
            strip.*c.on = true;
            strip.*c.cutoff = c.startHz;
            (strip.*c.envelope).arm (c.startHz, c.targetHz, 4.0f);
            (strip.*c.glideBack).arm (c.startHz, 4.0f);

            // This search leaves the clock at bar 6, when the cutoff is about half way back. The
            // next search can therefore not mistake the starting value for a finished return.
            const double there = firstBarWhen (clock, 6.0, [&] { return strip.*c.cutoff == c.targetHz; });
            EXPECT_NEAR (there, 4.0, clock.barsPerBlock() * 1.01) << c.name << " at " << bpm;
            // Two blocks of tolerance, one for each leg, because the way back can only begin once
            // the way there has ended.
            const double back = firstBarWhen (clock, 10.0, [&] { return strip.*c.cutoff == c.startHz; });
            EXPECT_NEAR (back, 8.0, clock.barsPerBlock() * 2.01) << c.name << " at " << bpm;
            EXPECT_TRUE (strip.*c.on) << "the filter stays on";
            // Four more bars after the return would expose a glide that was armed a second time.
            clock.runUntil (12.0);
            EXPECT_EQ (strip.*c.cutoff, c.startHz) << "and the glide back happens once";
        }
}

TEST (FxEnvelope, VolumeRampDownHoldsSilentThenComesBack)
{
    for (const double bpm : tempos)
    {
        // Ramp 2 bars, hold 3 bars, ramp back up over 2 bars.
        EnvelopeClock clock (bpm);
        auto& strip = clock.strip;
        strip.fxVolRamp = true;
        // The arguments are the hold in bars, the length of the way back in bars and the level to
        // return to. The ramp down itself is the separate envelope armed on the next line, and the
        // hold follows when that ends.
        strip.volRamp.arm (3.0f, 2.0f, 1.0f);
        strip.volEnv.arm (1.0f, 0.0f, 2.0f);

        float atOneBar = -1.0f;
        double silentFrom = -1.0, silentTo = -1.0, restored = -1.0, off = -1.0;
        // Each chained stage starts on the block after the one before ended: the
        // resolution is a block per stage.
        const double slack = clock.barsPerBlock() * 3.01;
        clock.runUntil (9.0, [&] (double bar) {
            if (atOneBar < 0.0f && bar >= 1.0)
                atOneBar = strip.volGain;
            if (strip.volGain == 0.0f && silentFrom < 0.0)
                silentFrom = bar;
            // Overwritten on each silent block, so it ends up as the last silent bar, while
            // silentFrom keeps the first.
            if (strip.volGain == 0.0f)
                silentTo = bar;
            // Requiring earlier silence keeps the full level from before the ramp from counting as
            // restored.
            if (restored < 0.0 && silentTo > 0.0 && strip.volGain == 1.0f)
                restored = bar;
            if (off < 0.0 && !strip.fxVolRamp)
                off = bar;
        });
        // One bar into a two-bar ramp from 1 to 0 the gain is half. The other marks add up the
        // stages: silent at 2, silent until 2 + 3 = 5, and back at 5 + 2 = 7.
        EXPECT_NEAR (atOneBar, 0.5f, 0.01f) << bpm;
        EXPECT_NEAR (silentFrom, 2.0, slack) << bpm;
        EXPECT_NEAR (silentTo, 5.0, slack) << bpm;
        EXPECT_NEAR (restored, 7.0, slack) << bpm;
        EXPECT_NEAR (off, 7.0, slack) << bpm;
        EXPECT_FALSE (strip.volRamp.active);
        EXPECT_EQ (strip.volGain, 1.0f);
    }
}

TEST (FxEnvelope, BurstsRiseFallAndSwitchThemselvesOff)
{
    struct Case
    {
        const char* name;
        float riseBars;
        float peak;
        double offAtBar;
        std::function<void (ChannelStrip&, float, float)> arm;
        std::function<float (const ChannelStrip&)> level;
        // True while either the effect or its burst flag is set, so a case counts as off only when
        // both have cleared.
        std::function<bool (const ChannelStrip&)> on;
    };
    const Case cases[] = {
        { "dub burst", 0.5f, 0.88f, 4.5,
            [] (ChannelStrip& s, float rise, float peak) {
                s.fxDelay = true;
                s.dlyFbEnv.arm (s.dlyFb, peak, rise);
                // No fall length is set here, so the burst uses its own. The expected switch-off
                // at 4.5 bars, after a rise of 0.5, makes that fall four bars.
                s.dubBurst.active = true;
            },
            [] (const ChannelStrip& s) { return s.dlyFb; }, [] (const ChannelStrip& s) { return s.fxDelay || s.dubBurst.active; } },
        { "granular burst", 2.0f, 0.75f, 4.0,
            [] (ChannelStrip& s, float rise, float peak) {
                s.fxGran = true;
                s.grMixEnv.arm (s.grMix, peak, rise);
                s.grBurst.active = true;
                // The fall is set as long as the rise: two bars up and two down put the switch-off
                // at bar 4.
                s.grBurst.fallBars = rise;
            },
            [] (const ChannelStrip& s) { return s.grMix; }, [] (const ChannelStrip& s) { return s.fxGran || s.grBurst.active; } },
    };

    for (const double bpm : tempos)
        for (const auto& c : cases)
        {
            EnvelopeClock clock (bpm);
            c.arm (clock.strip, c.riseBars, c.peak);
            const double slack = clock.barsPerBlock() * 2.01;
            const double peakAt = firstBarWhen (clock, 8.0, [&] { return c.level (clock.strip) == c.peak; });
            EXPECT_NEAR (peakAt, c.riseBars, slack) << c.name << " at " << bpm;
            // A second clock is needed because the search for the peak has already run the first
            // one to bar 8, past the end of the burst.
            EnvelopeClock probe (bpm);
            c.arm (probe.strip, c.riseBars, c.peak);
            // The midpoint between peak and switch-off, where a straight fall has half the peak
            // left. For the dub burst that is 0.5 * (0.5 + 4.5) = 2.5 bars and a level of 0.44;
            // for the granular burst, 3 bars and 0.375.
            const double fallMiddle = 0.5 * (static_cast<double> (c.riseBars) + c.offAtBar);
            probe.runUntil (fallMiddle);
            EXPECT_NEAR (c.level (probe.strip), c.peak / 2.0f, 0.02f) << c.name << ": half way down at " << bpm;
            const double offAt = firstBarWhen (probe, 8.0, [&] { return !c.on (probe.strip); });
            EXPECT_NEAR (offAt, c.offAtBar, slack) << c.name << " at " << bpm;
            EXPECT_EQ (c.level (probe.strip), 0.0f);
        }
}

TEST (FxEnvelope, FadedOutEffectsSwitchOffButFadedInOnesStay)
{
    struct Case
    {
        const char* name;
        std::function<void (ChannelStrip&, float)> fade; // to the given level over 1 bar
        std::function<bool (const ChannelStrip&)> on;
        // Tells the tremolo apart: a depth of zero leaves it switched on, while the other three
        // switch off when their level reaches zero.
        bool staysOnAtZero;
    };
    const Case cases[] = {
        { "chorus", [] (ChannelStrip& s, float to) { s.fxChorus = true; s.chMixEnv.arm (s.chMix, to, 1.0f); }, [] (const ChannelStrip& s) { return s.fxChorus; }, false },
        { "auto-pan", [] (ChannelStrip& s, float to) { s.fxPan = true; s.panMixEnv.arm (s.panMix, to, 1.0f); }, [] (const ChannelStrip& s) { return s.fxPan; }, false },
        { "delay", [] (ChannelStrip& s, float to) { s.fxDelay = true; s.dlyFb = 0.5f; s.dlyFbEnv.arm (0.5f, to, 1.0f); }, [] (const ChannelStrip& s) { return s.fxDelay; }, false },
        { "tremolo", [] (ChannelStrip& s, float to) { s.fxTrem = true; s.tremD = 0.5f; s.tremDepthEnv.arm (0.5f, to, 1.0f); }, [] (const ChannelStrip& s) { return s.fxTrem; }, true },
    };

    for (const auto& c : cases)
    {
        EnvelopeClock toZero (120.0);
        c.fade (toZero.strip, 0.0f);
        // Bars 0.9 and 1.1 lie either side of the end of the one-bar fade, so the switch must fall
        // between them and not when the fade is armed.
        toZero.runUntil (0.9);
        EXPECT_TRUE (c.on (toZero.strip)) << c.name << " stays on while fading";
        toZero.runUntil (1.1);
        EXPECT_EQ (c.on (toZero.strip), c.staysOnAtZero) << c.name;

        // Ending on a level above zero must leave the flag alone. For delay and tremolo the fade
        // runs from 0.5 to 0.5, so here only the end of the envelope is tested, not a change of
        // level.
        EnvelopeClock toHalf (120.0);
        c.fade (toHalf.strip, 0.5f);
        toHalf.runUntil (2.0);
        EXPECT_TRUE (c.on (toHalf.strip)) << c.name << " faded in stays on";
    }
}

TEST (FxEnvelope, SampleAndHoldRedrawsEveryPeriod)
{
    struct Case
    {
        double bpm;
        float divisionBars;
        bool lowPass;
        bool highPass;
    };
    const Case cases[] = {
        { 120.0, 0.25f, true, false },
        { 60.0, 0.25f, false, true },
        { 120.0, 0.5f, true, true },
    };

    for (const auto& c : cases)
    {
        EnvelopeClock clock (c.bpm);
        auto& strip = clock.strip;
        // A fixed seed makes the drawn values repeatable. Draws are recognised by a changed
        // cutoff, so a redraw that happened to give the same value would go uncounted.
        strip.setRandomSeed (77);
        strip.fxShLpf = c.lowPass;
        strip.fxShHpf = c.highPass;
        strip.shDivBars = c.divisionBars;

        std::vector<double> lowDraws, highDraws;
        float lastLow = strip.shLpfCut, lastHigh = strip.shHpfCut;
        clock.runUntil (4.0, [&] (double bar) {
            if (strip.shLpfCut != lastLow)
                lowDraws.push_back (bar);
            if (strip.shHpfCut != lastHigh)
                highDraws.push_back (bar);
            lastLow = strip.shLpfCut;
            lastHigh = strip.shHpfCut;
            // The ranges are checked after each block for both filters, so the resting values of a
            // filter that is off must lie inside them too. The upper limits are exclusive.
            EXPECT_TRUE (strip.shLpfCut >= 200.0f && strip.shLpfCut < 8000.0f) << strip.shLpfCut;
            EXPECT_TRUE (strip.shLpfQ >= 0.5f && strip.shLpfQ < 4.0f) << strip.shLpfQ;
            EXPECT_TRUE (strip.shHpfCut >= 60.0f && strip.shHpfCut < 800.0f) << strip.shHpfCut;
            EXPECT_TRUE (strip.shHpfQ >= 0.5f && strip.shHpfQ < 4.0f) << strip.shHpfQ;
        });

        // Four bars hold 16 periods of a quarter bar or 8 of half a bar. They are also a whole
        // number of blocks, 750 at 120 bpm and 1500 at 60, so the last draw is due on the final
        // block of the run.
        const auto expectedDraws = static_cast<size_t> (std::lround (4.0 / static_cast<double> (c.divisionBars)));
        EXPECT_EQ (lowDraws.size(), c.lowPass ? expectedDraws : 0u) << c.bpm;
        EXPECT_EQ (highDraws.size(), c.highPass ? expectedDraws : 0u) << c.bpm;
        const auto& draws = c.lowPass ? lowDraws : highDraws;
        // The first draw comes after one full period, hence k + 1. The one-block tolerance stays
        // the same for late draws, so time left over at a draw has to carry into the next period.
        // A quarter bar at 60 bpm is 93.75 blocks; rounding each period up to 94 would be four
        // blocks late by draw 16.
        for (size_t k = 0; k < draws.size(); ++k)
            EXPECT_NEAR (draws[k], static_cast<double> (k + 1) * static_cast<double> (c.divisionBars), clock.barsPerBlock() * 1.01) << "draw " << k;
    }

    EnvelopeClock idle (120.0);
    const float before = idle.strip.shLpfCut;
    idle.runUntil (2.0);
    EXPECT_EQ (idle.strip.shLpfCut, before) << "no draws while both S&H filters are off";
    EXPECT_EQ (idle.strip.shPhaseBars, 0.0f);
}

TEST (FxEnvelope, ClockUsesTheSessionTempoAndIgnoresBadTime)
{
    // Bars are seconds divided by tsNum * 60 / bpm. At 90 bpm in three a bar lasts 2 s, so 2 s
    // make one bar; with the tempo raised to 1, a bar of four lasts 240 s and 2.4 s make 0.01.
    struct Case
    {
        double bpm;
        int tsNum;
        double seconds;
        float expectedBars;
    };
    const Case cases[] = {
        { 120.0, 4, 1.0, 0.5f },
        { 60.0, 4, 1.0, 0.25f },
        { 90.0, 3, 2.0, 1.0f },
        { 0.0, 4, 2.4, 0.01f }, // tempo below 1 counts as 1
        { 120.0, 0, 0.3, 0.3f }, // no usable bar: seconds count as bars
        { 120.0, 4, -1.0, 0.0f },
        { 120.0, 4, std::numeric_limits<double>::quiet_NaN(), 0.0f },
        { 120.0, 4, std::numeric_limits<double>::infinity(), 0.0f },
    };

    for (const auto& c : cases)
    {
        AppState app;
        app.getSettings().bpm = c.bpm;
        app.getSettings().tsNum = c.tsNum;
        // Arming every strip shows that a single call moves all of them by the same amount.
        for (int pad = 0; pad < app.getNumStrips(); ++pad)
            app.getStrip (pad)->tremDepthEnv.arm (0.0f, 100.0f, 100.0f); // value = elapsed bars
        app.advanceFxEnvelopes (c.seconds);
        for (int pad = 0; pad < app.getNumStrips(); ++pad)
            EXPECT_NEAR (app.getStrip (pad)->tremD, c.expectedBars, 1.0e-5f) << c.bpm << " bpm, " << c.seconds << " s, pad " << pad;
    }
}

TEST (TempoLfos, FollowTheHostTempoOnlyWhereLocked)
{
    AppState app;
    auto& settings = app.getSettings();
    auto& tremolo = *app.getStrip (0);
    auto& untouched = *app.getStrip (1);
    auto& panner = *app.getStrip (2);
    auto& unlockedPan = *app.getStrip (3);
    auto& tape = *app.getStrip (4);

    tremolo.fxTrem = true;
    untouched.tremHz = 7.0f;
    panner.fxPan = true;
    // Setting a period in bars is what locks the pan to the tempo. The strip below has its pan on
    // but no period, and must keep its own rate.
    panner.panBars = 1.0f;
    unlockedPan.fxPan = true;
    unlockedPan.panHz = 3.0f;
    tape.wfOn = true;
    tape.fluBars = 0.5f;

    struct Case
    {
        double bpm;
        int tsNum;
        float tremHz, panHz, wowHz, fluHz;
    };
    // Tremolo runs at two cycles per beat, bpm / 30. With a 2 s bar, a one-bar pan gives 0.5 Hz, a
    // half-bar flutter 1 Hz, and 0.125 Hz for wow means a cycle of four bars.
    const Case cases[] = {
        { 120.0, 4, 4.0f, 0.5f, 0.125f, 1.0f },
        { 60.0, 4, 2.0f, 0.25f, 0.0625f, 0.5f }, // half the tempo: rates halve, the pan period in seconds doubles
        { 90.0, 3, 3.0f, 0.5f, 0.125f, 1.0f },
        { 120.0, 0, 4.0f, 2.0f, 0.25f, 0.5f }, // no usable bar: fixed rates, tremolo still by the beat
    };
    for (const auto& c : cases)
    {
        settings.bpm = c.bpm;
        settings.tsNum = c.tsNum;
        // The same strips serve all the cases, so each call has to replace the rates left by the
        // one before. The fixed pan, wow and flutter rates of the last case differ from those left
        // by the third, so keeping old values would fail.
        app.resyncTempoLFOs();
        EXPECT_FLOAT_EQ (tremolo.tremHz, c.tremHz) << c.bpm;
        EXPECT_FLOAT_EQ (panner.panHz, c.panHz) << c.bpm;
        EXPECT_FLOAT_EQ (tape.wowHz, c.wowHz) << c.bpm;
        EXPECT_FLOAT_EQ (tape.fluHz, c.fluHz) << c.bpm;
        EXPECT_EQ (untouched.tremHz, 7.0f) << "tremolo off: not locked";
        EXPECT_EQ (unlockedPan.panHz, 3.0f) << "no pan period: not locked";
    }
}
} // namespace fx_envelope_test
