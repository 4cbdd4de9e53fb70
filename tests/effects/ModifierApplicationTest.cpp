// What a fired modifier does to the target pad players and channel strips, driven
// through AppState's listener entry point as the scheduler would.
#include "effects/AppState.h"
#include "modifiers/ModifierVariants.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

namespace modifier_application_test
{

using namespace zarnquill;

namespace
{
// Loads and clocks share this rate, so at 120 BPM a quarter note is 24000 frames and a 4/4 bar is
// 96000; the frame positions expected below rest on that.
constexpr double rate = 48000.0;

// GoogleTest builds a new fixture for each test, so tempo, seed, pads and strips start over every
// time. Within one test the state carries on, which is why the table tests reload, stop or reset
// between rows.
struct ApplicationFixture : public ::testing::Test
{
    ApplicationFixture()
    {
        app.getSettings().bpm = 120.0;
        app.getSettings().tsNum = 4;
        // Some modifiers draw values at random. The fixed seed makes a failing run repeatable,
        // while the tests assert ranges or sets instead of particular draws.
        app.setRandomSeed (11);
        for (int i = 0; i < numPads; ++i)
            pad (i).prepare (rate, 512);
    }

    // Two seconds (one bar at 120 bpm) of a tone on the pad.
    void load (int index, int length = 96000)
    {
        LoadedAudioData::Ptr data (new LoadedAudioData());
        data->samples = testaudio::sine (2, length, rate, 220.0, 0.3f);
        data->fileSampleRate = rate;
        data->fileName = "tone.wav";
        pad (index).setLoadedAudioData (data);
    }

    // Fires synchronously: when this returns, the change has been made and can be asserted at
    // once. The targets are copied into a juce::Array, because that is what the entry point takes.
    void fire (const ModifierDescriptor& d, std::initializer_list<int> targets)
    {
        app.modifierTriggered (d, juce::Array<int> (targets));
    }

    // Leaves every other descriptor field at its default, so a test that sets nothing more is also
    // checking what a missing factor, ratio or fade falls back to.
    static ModifierDescriptor of (ModifierType type)
    {
        ModifierDescriptor d;
        d.type = type;
        return d;
    }

    // Hands out a reference, so a missing pad has to end the run here. GoogleTest's fatal
    // assertions need a void function and can't be used in one that returns a value.
    AudioBuffer& pad (int index)
    {
        auto* p = app.bufferManager.getBuffer (index);
        if (p == nullptr)
            std::abort();
        return *p;
    }

    // Where the pad plays when the song is at `ppq` (120 BPM): the sample its first
    // frame of output comes from.
    double heardAt (int index, double ppq)
    {
        // This is a real render of one frame and not a query: it moves the pad on. The clock's
        // second value is quarter notes per frame, 2 per second at 120 BPM divided by 48000.
        juce::AudioBuffer<float> one (2, 1);
        one.clear();
        pad (index).processBlock (one, PadClock { ppq, 2.0 / rate, false });
        // After the block the heard position stands one step past the frame that was output, so
        // taking the speed off again gives that frame's own position. At speed 1, a reading of
        // 45001 means 45000 was heard.
        return pad (index).heardPosition.load() - pad (index).getSpeed();
    }

    ChannelStrip& strip (int index)
    {
        auto* s = app.getStrip (index);
        if (s == nullptr)
            std::abort();
        return *s;
    }

    AppState app;
};
} // namespace

TEST_F (ApplicationFixture, SpeedModifiersKeepOrFlipDirectionAndStartThePad)
{
    struct Case
    {
        const char* what;
        double speedBefore;
        ModifierType type;
        // Empty means the descriptor carries no factor, which is a different case from an explicit
        // factor of 0.
        std::optional<double> factor;
        double speedAfter;
    };
    // Reverse negates the speed, and a standing pad (0) goes to -1. Speed uses only the magnitude
    // of its factor and keeps the pad's own direction: -0.5 with factor 2 gives -2, and 1 with
    // factor -3 gives 3. A missing or zero factor counts as 1, so -0.5 without a factor becomes
    // -1.
    const Case cases[] = {
        { "reverse at 0.5", 0.5, ModifierType::Reverse, {}, -0.5 },
        { "reverse at 0", 0.0, ModifierType::Reverse, {}, -1.0 },
        { "reverse backwards", -2.0, ModifierType::Reverse, {}, 2.0 },
        { "speed 2 on a reversed pad", -0.5, ModifierType::Speed, 2.0, -2.0 },
        { "speed -3 takes the magnitude", 1.0, ModifierType::Speed, -3.0, 3.0 },
        { "speed without factor", -0.5, ModifierType::Speed, {}, -1.0 },
        { "speed factor 0", 0.5, ModifierType::Speed, 0.0, 1.0 },
    };
    load (2);
    for (const auto& c : cases)
    {
        // Stopped before each row, so that the playing check below can only pass if this firing
        // started the pad.
        pad (2).stop();
        pad (2).setSpeed (c.speedBefore);
        auto d = of (c.type);
        d.speedFactor = c.factor;
        fire (d, { 2 });
        EXPECT_DOUBLE_EQ (pad (2).getSpeed(), c.speedAfter) << c.what;
        EXPECT_TRUE (pad (2).isPlaying()) << c.what;
    }
}

TEST_F (ApplicationFixture, PadsWithoutAudioAndUnknownTargetsAreLeftAlone)
{
    load (0);
    // Pad 1 has no audio, and 9 and -1 are no pads at all. The empty pad comes before the loaded
    // one, so giving up at the first unusable target would leave pad 0 at speed 1 and fail the
    // next check.
    fire (of (ModifierType::Reverse), { 1, 0, 9, -1 });
    EXPECT_DOUBLE_EQ (pad (0).getSpeed(), -1.0);
    EXPECT_DOUBLE_EQ (pad (1).getSpeed(), 1.0);
    EXPECT_FALSE (pad (1).isPlaying());

    auto reverb = of (ModifierType::BufferReverbOn);
    fire (reverb, { 9, -3 }); // ignored without a crash
    // Looks at every strip, which would also catch an unknown index being wrapped or clamped onto
    // a real one.
    for (int i = 0; i < numPads; ++i)
        EXPECT_FALSE (strip (i).fxReverb) << i;
}

TEST_F (ApplicationFixture, StretchAndOctavesFollowThePlayerLimits)
{
    load (3);
    auto stretch = of (ModifierType::Stretch);
    stretch.stretchRatio = 1.5;
    fire (stretch, { 3 });
    EXPECT_DOUBLE_EQ (pad (3).getStretchRatio(), 1.5);
    // A stretch without a ratio isn't a no-op: it takes the pad from 1.5 back to 1.
    fire (of (ModifierType::Stretch), { 3 });
    EXPECT_DOUBLE_EQ (pad (3).getStretchRatio(), 1.0);

    // Starting from 0, each firing adds 12 semitones until the limit of 24 holds the third one.
    const double expectedUp[] = { 12.0, 24.0, 24.0 };
    for (double expected : expectedUp)
    {
        fire (of (ModifierType::PitchUpOctave), { 3 });
        EXPECT_DOUBLE_EQ (pad (3).getPitchSemiTones(), expected);
    }
    // One step down from the limit gives 12. Had the held-back third octave been remembered as 36,
    // this would read 24.
    fire (of (ModifierType::PitchDownOctave), { 3 });
    EXPECT_DOUBLE_EQ (pad (3).getPitchSemiTones(), 12.0);
    EXPECT_TRUE (pad (3).isPlaying());
}

TEST_F (ApplicationFixture, SlicingModifiersSetTheGrid)
{
    // Counts are held between 4 and 64, so "2" gives 4 and "100" gives 64. With empty text the
    // pad's length decides: 192000 frames are 2 bars, 4 x 2 x 2 = 16; 24000 are a quarter of a bar
    // but count as one whole bar, giving 8; 960000 are 10 bars, 80 slices, cut to 64.
    struct Case
    {
        const char* text;
        int padLength;
        int slices;
    };
    // One bar at 120 bpm in 4/4 is 2 s: 4 x 2 x bars slices when the text is unusable.
    const Case cases[] = {
        { "2", 96000, 4 },
        { "16", 96000, 16 },
        { "100", 96000, 64 },
        { "8x", 96000, 8 },
        { "", 192000, 16 },
        { "", 24000, 8 },
        { "", 960000, 64 },
    };
    for (const auto& c : cases)
    {
        // Loaded anew for each row, because the fallback count is worked out from the length of
        // the audio on the pad.
        load (4, c.padLength);
        auto d = of (ModifierType::BeatSliceRandom);
        d.sliceCountText = c.text;
        fire (d, { 4 });
        EXPECT_EQ (pad (4).getParams().numSlices, c.slices) << c.text << " " << c.padLength;
        EXPECT_TRUE (pad (4).getParams().randomSlicing);
        EXPECT_TRUE (pad (4).isPlaying());
    }

    // The pad arrives here with 64 slices and random slicing from the last row, so the values
    // below must come from this firing. A request for 20 steps on a grid of 8 ends as 8 steps
    // played twice over 16 slices.
    auto arp = of (ModifierType::ArpSlice);
    arp.arpSequenceLength = 20;
    arp.arpGridSlices = 8;
    fire (arp, { 4 });
    EXPECT_TRUE (pad (4).getParams().arpActive);
    EXPECT_EQ (pad (4).getParams().numSlices, 16);
    EXPECT_EQ (pad (4).getParams().sliceSequence.size(), 8u);
    EXPECT_EQ (pad (4).getParams().arpRepeats, 2);
}

TEST_F (ApplicationFixture, SliceRepeaterNeverRepeatsLongerThanABarAndTheCutCarriesOver)
{
    load (0, 96000 * 8); // 16 s: one slice of 16 is a whole bar, so one repetition fits
    // A sixteenth of this pad is 6000 frames, and 16 repetitions of that are 96000, exactly one
    // bar, so none has to be cut.
    load (1, 96000);
    auto d = of (ModifierType::SliceRepeater);
    d.repeaterRepetitions = 16;
    // The target order matters. Pad 1 is handled first and still gets the full 16; the cut made
    // for the long pad 0 affects only the targets after it.
    fire (d, { 1, 0 });
    EXPECT_EQ (pad (1).getParams().sliceSequence.size(), 16u) << "16 slices of a one-bar pad fit";
    EXPECT_TRUE (pad (0).getParams().repeaterActive);
    EXPECT_EQ (pad (0).getParams().sliceSequence.size(), 4u) << "cut to 1, then the player's minimum of 4";

    load (2, 96000);
    // The descriptor is passed by const reference and still asks for 16. Pad 2 holds the same
    // one-bar audio that took 16 above, so its 4 can only come from the cut made for pad 0 earlier
    // in this same firing.
    fire (d, { 0, 2 });
    EXPECT_EQ (pad (2).getParams().sliceSequence.size(), 4u) << "the reduced count carries over";
}

TEST_F (ApplicationFixture, PingPongUsesTheGivenOrADrawnDivision)
{
    load (5);
    auto d = of (ModifierType::PingPong);
    d.pingPongDivision = 0.5;
    // Runs the pad backwards to show that the period below stays positive and doesn't depend on
    // the direction.
    pad (5).setSpeed (-1.0);
    fire (d, { 5 });
    EXPECT_TRUE (pad (5).isPingPongOn());
    EXPECT_DOUBLE_EQ (pad (5).getPingPongDivision(), 0.5);
    // 48000 frames x 0.5 s per quarter note x division 0.5 x 4 quarter notes = 48000 frames, half
    // a bar.
    EXPECT_DOUBLE_EQ (pad (5).getPingPongPeriod(), rate * 0.5 * 0.5 * 4.0);

    // These are powers of two, which a double holds exactly, so finding them by plain equality is
    // sound.
    const double allowed[] = { 1.0, 0.5, 0.25, 0.125, 0.0625 };
    // Without a division in the descriptor one is drawn. Twenty firings sample the draw, and
    // testing for membership keeps the test independent of the seed and the order of draws.
    for (int i = 0; i < 20; ++i)
    {
        fire (of (ModifierType::PingPong), { 5 });
        EXPECT_NE (std::find (std::begin (allowed), std::end (allowed), pad (5).getPingPongDivision()), std::end (allowed));
    }
}

TEST_F (ApplicationFixture, ChannelEffectsSwitchOnAndArmTheirEnvelopes)
{
    struct Case
    {
        const char* what;
        // Fills in the whole descriptor, its type included, so that a row is complete in itself.
        std::function<void (ModifierDescriptor&)> setup;
        std::function<void (ChannelStrip&)> check;
    };
    // Some rows depend on the tempo or on a split. Panning at 1 Hz takes 1 s a cycle, half of the
    // 2 s bar, hence 0.5 bars. A granular burst with a 2-bar fade spends 1 bar rising and 1
    // falling.
    const Case cases[] = {
        { "reverb fades in", [] (auto& d) { d.type = ModifierType::BufferReverbOn; d.reverbWet = 0.6; d.fadeBars = 2.0; },
            [] (ChannelStrip& s) {
                EXPECT_TRUE (s.fxReverb);
                EXPECT_FLOAT_EQ (s.revWetEnv.target, 0.6f);
                EXPECT_FLOAT_EQ (s.revWetEnv.lengthBars, 2.0f);
                EXPECT_FLOAT_EQ (s.revPdEnv.target, 20.0f);
                // The pre-delay has its own, shorter envelope: it arrives after half a bar while
                // the wet level takes the 2 bars asked for.
                EXPECT_FLOAT_EQ (s.revPdEnv.lengthBars, 0.5f);
            } },
        { "reverb without fade", [] (auto& d) { d.type = ModifierType::BufferReverbOn; d.fadeBars = 0.0; },
            [] (ChannelStrip& s) { EXPECT_FLOAT_EQ (s.revWet, 0.75f); EXPECT_FALSE (s.revWetEnv.isRunning()); } },
        { "delay at once, clamped", [] (auto& d) { d.type = ModifierType::BufferDelayOn; d.delayWet = 3.0; d.delayFeedback = 2.0; d.delayPingPong = true; },
            [] (ChannelStrip& s) {
                EXPECT_TRUE (s.fxDelay);
                // Wet 3 is cut to 1 and feedback 2 to 0.95. Feedback has to stay below 1, since
                // otherwise the repeats would never die away.
                EXPECT_FLOAT_EQ (s.dlyWet, 1.0f);
                EXPECT_FLOAT_EQ (s.dlyFb, 0.95f);
                EXPECT_TRUE (s.dlyPP);
                EXPECT_FLOAT_EQ (s.dlyMs, 400.0f);
            } },
        { "low-pass sweep", [] (auto& d) { d.type = ModifierType::BufferLowPassOn; },
            [] (ChannelStrip& s) { EXPECT_TRUE (s.fxLpf); EXPECT_FLOAT_EQ (s.lpfEnv.target, 4000.0f); EXPECT_FLOAT_EQ (s.lpfEnv.lengthBars, 1.0f); } },
        { "high-pass sweep", [] (auto& d) { d.type = ModifierType::BufferHighPassOn; },
            [] (ChannelStrip& s) { EXPECT_TRUE (s.fxHpf); EXPECT_FLOAT_EQ (s.hpfEnv.target, 120.0f); } },
        { "tremolo at 120 bpm", [] (auto& d) { d.type = ModifierType::BufferTremoloOn; },
            [] (ChannelStrip& s) { EXPECT_TRUE (s.fxTrem); EXPECT_FLOAT_EQ (s.tremHz, 4.0f); EXPECT_FLOAT_EQ (s.tremDepthEnv.lengthBars, 2.0f); } },
        { "chorus", [] (auto& d) { d.type = ModifierType::BufferChorusOn; d.chorusDepth = 0.2; d.fadeBars = 0.0; d.chorusMix = 0.3; },
            [] (ChannelStrip& s) { EXPECT_TRUE (s.fxChorus); EXPECT_FLOAT_EQ (s.chDep, 0.2f); EXPECT_FLOAT_EQ (s.chMix, 0.3f); } },
        { "auto-pan locks to the bar", [] (auto& d) { d.type = ModifierType::BufferAutoPan; d.panRateHz = 1.0; },
            [] (ChannelStrip& s) { EXPECT_TRUE (s.fxPan); EXPECT_FLOAT_EQ (s.panBars, 0.5f); EXPECT_FLOAT_EQ (s.panMixEnv.target, 0.5f); } },
        { "granular", [] (auto& d) { d.type = ModifierType::BufferGranularOn; d.grainSizeMs = 80.0; },
            [] (ChannelStrip& s) { EXPECT_TRUE (s.fxGran); EXPECT_FLOAT_EQ (s.grSzMs, 80.0f); EXPECT_FLOAT_EQ (s.grDenHz, 8.0f); EXPECT_FLOAT_EQ (s.grMixEnv.target, 0.75f); } },
        { "granular burst", [] (auto& d) { d.type = ModifierType::BufferGranularMomentary; d.fadeBars = 2.0; },
            [] (ChannelStrip& s) { EXPECT_TRUE (s.grBurst.active); EXPECT_FLOAT_EQ (s.grBurst.fallBars, 1.0f); EXPECT_FLOAT_EQ (s.grMixEnv.lengthBars, 1.0f); } },
        { "dub burst: one dotted-eighth tap", [] (auto& d) { d.type = ModifierType::BufferDelayDubBurst; },
            [] (ChannelStrip& s) {
                EXPECT_TRUE (s.fxDelay);
                EXPECT_TRUE (s.dubBurst.active);
                // A fatal check, because tap 0 is read next. It returns from this lambda only, so
                // the loop goes on with the other strip.
                ASSERT_EQ (s.getNumDelayTapTimes(), 1);
                // A quarter note lasts 500 ms at 120 BPM, and a dotted eighth is three quarters of
                // that: 375 ms.
                EXPECT_FLOAT_EQ (s.getDelayTapTimeMs (0), 375.0f);
                EXPECT_FLOAT_EQ (s.dlyWet, 0.8f / std::sqrt (2.0f));
                EXPECT_FLOAT_EQ (s.dlyFbEnv.target, 0.88f);
                EXPECT_FLOAT_EQ (s.dlyHiCut, 3500.0f);
            } },
        { "volume ramp down", [] (auto& d) { d.type = ModifierType::BufferVolumeRampDown; d.fadeBars = 2.0; },
            [] (ChannelStrip& s) {
                EXPECT_TRUE (s.fxVolRamp);
                EXPECT_TRUE (s.volRamp.active);
                EXPECT_FLOAT_EQ (s.volRamp.rampUpBars, 2.0f);
                // The hold is drawn at random, so only its bounds of 1 and 4 bars can be asserted.
                // The fade length sets the way back up, and the envelope aims at 0 because the
                // ramp goes down first.
                EXPECT_GE (s.volRamp.holdBars, 1.0f);
                EXPECT_LE (s.volRamp.holdBars, 4.0f);
                EXPECT_FLOAT_EQ (s.volEnv.target, 0.0f);
            } },
        { "sample-and-hold low-pass", [] (auto& d) { d.type = ModifierType::BufferSampleHoldLowPass; d.sampleHoldDivision = 0.125; },
            [] (ChannelStrip& s) {
                EXPECT_TRUE (s.fxShLpf);
                EXPECT_FLOAT_EQ (s.shDivBars, 0.125f);
                // Cutoff and resonance are drawn as well and checked by range; the division comes
                // from the descriptor and must match exactly.
                EXPECT_GE (s.shLpfCut, 200.0f);
                EXPECT_LE (s.shLpfCut, 8000.0f);
                EXPECT_GE (s.shLpfQ, 0.5f);
                EXPECT_LE (s.shLpfQ, 4.0f);
            } },
        { "sample-and-hold high-pass", [] (auto& d) { d.type = ModifierType::BufferSampleHoldHighPass; },
            [] (ChannelStrip& s) { EXPECT_TRUE (s.fxShHpf); EXPECT_GE (s.shHpfCut, 60.0f); EXPECT_LE (s.shHpfCut, 800.0f); } },
    };

    for (const auto& c : cases)
    {
        // Clears what the previous row armed, since an effect left on would let a later row pass
        // for the wrong reason. Two targets are used so that handling just the first or last one
        // shows.
        for (int i : { 2, 6 })
            strip (i).reset();
        ModifierDescriptor d;
        c.setup (d);
        fire (d, { 2, 6 });
        // The check lambdas don't know their row, so this puts its name into each failure they
        // report.
        SCOPED_TRACE (c.what);
        c.check (strip (2));
        c.check (strip (6));
        // Compares only the settings part of the strip with a default one; strip 4 is never a
        // target in this table.
        EXPECT_EQ (static_cast<const ChannelStripSettings&> (strip (4)), ChannelStripSettings()) << "untargeted strips stay";
    }
}

TEST_F (ApplicationFixture, MasterFiltersActOnEveryStrip)
{
    auto jump = of (ModifierType::MasterLowPass);
    jump.masterFilterJump = true;
    jump.fadeBars = 8.0;
    // A cutoff unlike the default, so that gliding back to the strip's own earlier value can be
    // told apart from gliding to a fixed one.
    strip (3).lpfCut = 9000.0f;
    // The target list is empty and all strips still change. The high-pass below names only pad 1
    // with the same result, so master filters ignore the targets.
    fire (jump, {});
    EXPECT_FLOAT_EQ (strip (3).lpfCut, 1200.0f) << "jumps at once";
    EXPECT_FLOAT_EQ (strip (3).lpfEnv.target, 9000.0f) << "then glides back";
    EXPECT_FLOAT_EQ (strip (3).lpfEnv.lengthBars, 8.0f);
    for (int i = 0; i < numPads; ++i)
        EXPECT_TRUE (strip (i).fxLpf) << i;

    fire (of (ModifierType::MasterHighPass), { 1 });
    for (int i = 0; i < numPads; ++i)
    {
        EXPECT_TRUE (strip (i).fxHpf) << i;
        EXPECT_FLOAT_EQ (strip (i).hpfEnv.target, 180.0f);
        EXPECT_FLOAT_EQ (strip (i).hpfEnv.lengthBars, 2.0f);
        // The way back is only noted at this point: the sweep to 180 Hz runs first, and the return
        // to 20 Hz waits until it has finished.
        EXPECT_TRUE (strip (i).hpfReturn.pending);
        EXPECT_FLOAT_EQ (strip (i).hpfReturn.targetHz, 20.0f);
    }
    // Over the glide there and back the cutoff ends where it started.
    for (int i = 0; i < 100; ++i)
        strip (0).advanceEnvelopes (0.05f);
    // 100 steps of 0.05 bars are 5 bars. The sweep up takes 2, which leaves 3 for the return to
    // start and finish.
    EXPECT_FLOAT_EQ (strip (0).hpfCut, 20.0f);
}

TEST_F (ApplicationFixture, SwitchPartNeverStaysAndSetActivePartSelectsTheWindow)
{
    load (0, 90000);
    // An odd length on purpose: half of 1001 rounds down to 500, and the last part has to reach
    // 1001 so that no frame is lost.
    load (1, 1001);
    auto& settings = app.getSettings();
    settings.numParts = 3;
    // The part is drawn at random, so one firing could miss the current part by luck. Fifty in a
    // row would very likely expose a draw that can land on it.
    for (int firing = 0; firing < 50; ++firing)
    {
        const int before = settings.activePart.get();
        fire (of (ModifierType::SwitchPart), {});
        EXPECT_NE (settings.activePart.get(), before);
        EXPECT_GE (settings.activePart.get(), 0);
        EXPECT_LT (settings.activePart.get(), 3);
    }

    settings.numParts = 2;
    // Part 7 doesn't exist when there are two, so the request is held at the last one, index 1. In
    // 90000 frames that is 45000 to 90000.
    app.setActivePart (7);
    EXPECT_EQ (settings.activePart.get(), 1);
    EXPECT_EQ (pad (0).getLoopStart(), 45000);
    EXPECT_EQ (pad (0).getLoopEnd(), 90000);
    pad (0).play();
    EXPECT_NEAR (heardAt (0, 0.0), 45000.0, 1e-6) << "bar 1: the new part's start";
    // 2.5 quarter notes are 60000 frames. The part is 45000 long, so the song is 15000 into its
    // second pass, and 45000 + 15000 = 60000.
    EXPECT_NEAR (heardAt (0, 2.5), 60000.0, 1e-6) << "where the song is inside the part: 2.5 quarter notes into it";
    EXPECT_EQ (pad (1).getLoopStart(), 500);
    EXPECT_EQ (pad (1).getLoopEnd(), 1001);

    // With a single part there is nothing to switch to. The active part, 1 until now, must come
    // back to 0 and the window must cover the whole pad again.
    settings.numParts = 1;
    fire (of (ModifierType::SwitchPart), {});
    EXPECT_EQ (settings.activePart.get(), 0);
    EXPECT_EQ (pad (0).getLoopEnd(), 90000);
}

TEST_F (ApplicationFixture, SwapStackRotatesPadTransformsAndEffects)
{
    for (int i : { 1, 4, 6 })
        load (i);
    // Every pad gets a transform and an effect that the other two lack, so each value found later
    // names the pad it came from.
    pad (1).setSpeed (0.5);
    strip (1).fxReverb = true;
    pad (4).setPitchSemiTones (7.0);
    pad (4).startArpSlicing (32, 3, 2);
    strip (4).fxDelay = true;
    pad (6).setStretchRatio (1.25);
    pad (6).setPingPongMode (true, 0.125, 120.0, rate);
    strip (6).fxChorus = true;

    fire (of (ModifierType::SwapModifierStack), { 1, 4, 6 });

    // Pad 1 gets pad 6's stack, pad 4 gets pad 1's, pad 6 gets pad 4's.
    EXPECT_DOUBLE_EQ (pad (1).getStretchRatio(), 1.25);
    EXPECT_TRUE (pad (1).isPingPongOn());
    EXPECT_DOUBLE_EQ (pad (1).getPingPongDivision(), 0.125);
    EXPECT_TRUE (strip (1).fxChorus);
    EXPECT_FALSE (strip (1).fxReverb);
    // The strip's sound changes abruptly, so the swap has to arm the declick as well.
    EXPECT_TRUE (strip (1).isDeclickActive());

    EXPECT_DOUBLE_EQ (pad (4).getSpeed(), 0.5);
    // A swap replaces the whole stack. Pad 4 must lose its own pitch and arpeggio and not just
    // gain the speed of pad 1.
    EXPECT_DOUBLE_EQ (pad (4).getPitchSemiTones(), 0.0);
    EXPECT_FALSE (pad (4).getParams().arpActive);
    EXPECT_TRUE (strip (4).fxReverb);

    EXPECT_DOUBLE_EQ (pad (6).getPitchSemiTones(), 7.0);
    EXPECT_TRUE (pad (6).getParams().arpActive);
    EXPECT_EQ (pad (6).getParams().numSlices, 32);
    EXPECT_EQ (pad (6).getParams().sliceSequence.size(), 3u);
    EXPECT_FALSE (pad (6).isPingPongOn());
    EXPECT_TRUE (strip (6).fxDelay);
    // This test never calls play itself; the pads are expected to be running after the swap.
    for (int i : { 1, 4, 6 })
        EXPECT_TRUE (pad (i).isPlaying()) << i;
}

TEST_F (ApplicationFixture, SwapStackCompletesShortListsFromLoadedPads)
{
    struct Case
    {
        std::vector<int> loaded;
        juce::Array<int> targets;
        // Bounds and not one number, because the pads that complete a short list, and how many,
        // may be drawn at random.
        int minSwapped, maxSwapped;
    };
    const Case cases[] = {
        { { 0, 2, 3, 5, 7 }, {}, 2, 4 },
        { { 0, 2 }, { 2 }, 2, 2 },
        { { 3 }, { 3 }, 0, 0 }, // nobody to swap with: nothing changes
        { {}, {}, 0, 0 },
    };
    for (const auto& c : cases)
    {
        for (int i = 0; i < numPads; ++i)
        {
            // Audio has to go too: the modifier picks partners among loaded pads, so one left over
            // from an earlier row would change who can be drawn.
            pad (i).clearAudioData();
            strip (i).reset();
        }
        // Each pad's own marker speed shows where its stack went.
        for (int i : c.loaded)
        {
            load (i);
            pad (i).setSpeed (1.0 + i);
        }
        // Calls the entry point directly, since fire takes an initializer list and the row holds
        // an Array.
        app.modifierTriggered (of (ModifierType::SwapModifierStack), c.targets);
        int moved = 0;
        // The marker speeds all differ, so a pad that took part in the rotation can't still show
        // its own. The number of changed markers is therefore the number of pads swapped.
        for (int i : c.loaded)
            moved += pad (i).getSpeed() != 1.0 + i ? 1 : 0;
        EXPECT_GE (moved, c.minSwapped) << c.loaded.size();
        EXPECT_LE (moved, c.maxSwapped) << c.loaded.size();
    }
}

TEST_F (ApplicationFixture, ResetClearsTargetsAndRestartsOnlyPadsThatWerePlaying)
{
    load (0);
    load (1);
    for (int i : { 0, 1 })
    {
        pad (i).setSpeed (-2.0);
        pad (i).setPitchSemiTones (12.0);
        pad (i).position.store (1000.0);
        strip (i).fxReverb = true;
        // Leaves a fade running, because switching the effect off isn't enough: the envelope must
        // end too.
        strip (i).revWetEnv.arm (0.0f, 1.0f, 4.0f);
    }
    // Only pad 0 plays before the reset; pad 1 is loaded and otherwise the same, which isolates
    // the playing state.
    pad (0).play();
    fire (of (ModifierType::Reset), { 0, 1 });
    for (int i : { 0, 1 })
    {
        EXPECT_DOUBLE_EQ (pad (i).getSpeed(), 1.0) << i;
        EXPECT_DOUBLE_EQ (pad (i).getPitchSemiTones(), 0.0) << i;
        EXPECT_FALSE (strip (i).fxReverb) << i;
        EXPECT_FALSE (strip (i).revWetEnv.isRunning()) << i;
    }
    EXPECT_TRUE (pad (0).isPlaying());
    EXPECT_FALSE (pad (1).isPlaying());
    // Quarter note 9 is 2 bars and 1 quarter note into the song, and that one quarter note is
    // 24000 frames into the loop.
    EXPECT_NEAR (heardAt (0, 9.0), 24000.0, 1e-6) << "back where the song is (a quarter note into the one-bar loop), not at its start";
}

TEST_F (ApplicationFixture, FiringReleasesPadsWaitingForTheCueEvenWhenItChangesNothing)
{
    load (2);
    pad (2).awaitingMusicalCue.store (true);
    // The modifier does nothing and has no targets, so only the release of waiting pads can
    // explain that pad 2 plays.
    fire (of (ModifierType::NoModifier), {});
    EXPECT_FALSE (pad (2).awaitingMusicalCue.load());
    EXPECT_TRUE (pad (2).isPlaying());
}
} // namespace modifier_application_test
