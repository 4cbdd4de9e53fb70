/*
 * Feeds channel strips damaged samples, unusable settings and stages switched in mid-stream, and
 * checks that the sound stays finite, recovers, and starts neither from stale audio nor from near
 * silence. The first two tests use firstNonFiniteBlock, which overwrites the signal in place, so
 * levels measured afterwards are the output's; the other two use run, which returns a processed
 * copy. Each case gets a new strip, because what a stage has heard carries over from block to
 * block.
 */
#include "effects/StripTestSupport.h"
#include "playback/AudioBuffer.h"
#include "realtime/AudioThreadOutbox.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <limits>

namespace strip_robustness_test
{

using namespace zarnquill;

using namespace striptest;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Processes block by block and reports the first block whose output is not
// finite, or -1.
int firstNonFiniteBlock (ChannelStrip& strip, juce::AudioBuffer<float>& signal)
{
    int firstBad = -1;
    for (int start = 0, index = 0; start < signal.getNumSamples(); start += block, ++index)
    {
        // This buffer refers to the signal's own memory, so the strip's output replaces its input
        // there.
        juce::AudioBuffer<float> piece (signal.getArrayOfWritePointers(), signal.getNumChannels(), start,
            std::min (block, signal.getNumSamples() - start));
        strip.processDSPChain (piece);
        // The loop goes on after a bad block: stopping here would leave raw input in the rest of
        // the signal, and a caller measuring its end would measure that.
        if (firstBad < 0 && !testaudio::allFinite (piece))
            firstBad = index;
    }
    return firstBad;
}
} // namespace

TEST (ChannelStripRobustness, DamagedAudioNeverPoisonsTheStrip)
{
    struct Case
    {
        const char* name;
        float value;
        int count;
    };
    // 1.0e30 is itself finite, but its square is far beyond the largest float (about 3.4e38), so
    // arithmetic on it can overflow.
    const Case cases[] = {
        { "one NaN sample", notANumber, 1 },
        { "a run of +Inf", infinity, 32 },
        { "one -Inf sample", -infinity, 1 },
        { "a burst of huge finite samples", 1.0e30f, 64 },
    };

    for (const auto& c : cases)
    {
        LogCapture log;
        // Locals are destroyed in reverse order, so the outbox and the pad outlive the strip that
        // was given their addresses.
        AudioThreadOutbox outbox;
        AudioBuffer pad (3);
        ChannelStrip strip (&pad);
        strip.prepareDSP (rate, block);
        strip.setRandomSeed (5);
        strip.setLogSink (&outbox);
        switchEverythingOn (strip);

        // Damage starts at sample 40 * 512 + 100 = 20580, and even the 64-sample burst ends before
        // block 41 starts at 20992, so a single block takes all of it.
        const int damagedBlock = 40;
        auto signal = testaudio::sine (2, 100 * block, rate, 330.0, 0.2f);
        for (int i = 0; i < c.count; ++i)
            for (int channel = 0; channel < 2; ++channel)
                signal.setSample (channel, damagedBlock * block + 100 + i, c.value);

        EXPECT_EQ (firstNonFiniteBlock (strip, signal), -1) << c.name;
        const int afterwards = (damagedBlock + 2) * block;
        EXPECT_GT (rmsOf (signal, 0, afterwards, signal.getNumSamples() - afterwards), 0.01) << c.name << ": the strip plays on";
        EXPECT_LE (strip.getNonFiniteRecoveryCount(), 1) << c.name;

        // The strip's sink is the outbox, which has to be drained before the message can be
        // expected in the log.
        outbox.drain();
        EXPECT_TRUE (log.waitFor ("Channel strip: damaged audio on pad 4, replaced by silence", 1000)) << c.name;
        // Counts all captured lines: 32 bad samples in two channels must still give one report,
        // with nothing else logged.
        EXPECT_EQ (log.texts().size(), 1) << c.name << ": reported once";
    }
}

TEST (ChannelStripRobustness, UnusableSettingsFallBackInsteadOfBreakingTheSound)
{
    struct Case
    {
        const char* name;
        std::function<void (ChannelStrip&)> damage;
    };
    const Case cases[] = {
        { "feedback NaN", [] (ChannelStrip& s) { s.dlyFb = notANumber; } },
        { "delay time NaN", [] (ChannelStrip& s) { s.dlyMs = notANumber; } },
        { "drive and feedback at their limits", [] (ChannelStrip& s) { s.dlyDrv = 1.0e30f; s.dlyFb = 5.0f; s.dlyWet = 10.0f; } },
        { "cutoffs NaN", [] (ChannelStrip& s) { s.lpfCut = notANumber; s.hpfCut = notANumber; s.dlyHiCut = notANumber; s.shLpfQ = notANumber; } },
        { "rates infinite", [] (ChannelStrip& s) { s.tremHz = infinity; s.chHz = infinity; s.panHz = infinity; s.wowHz = infinity; s.fluHz = -infinity; } },
        { "depths infinite", [] (ChannelStrip& s) { s.wowDMs = infinity; s.fluDMs = notANumber; s.chDep = infinity; s.chDlyMs = -infinity; s.panDep = notANumber; } },
        { "grains NaN", [] (ChannelStrip& s) { s.grSzMs = notANumber; s.grDenHz = infinity; s.grPtSp = notANumber; s.grTex = notANumber; } },
        { "levels NaN", [] (ChannelStrip& s) { s.revWet = notANumber; s.revPdMs = infinity; s.volGain = -infinity; s.tremD = infinity; s.chMix = notANumber; } },
        { "ducking NaN", [] (ChannelStrip& s) { s.duckAmt = notANumber; s.duckRel = -infinity; } },
    };

    for (const auto& c : cases)
    {
        auto strip = makeStrip();
        switchEverythingOn (*strip);
        // Applied after switchEverythingOn, which would otherwise overwrite some of the bad
        // values, such as dlyFb.
        c.damage (*strip);
        auto signal = testaudio::sine (2, 100 * block, rate, 330.0, 0.2f);
        EXPECT_EQ (firstNonFiniteBlock (*strip, signal), -1) << c.name;
        // Finite output alone could also come from a recovery; a count of zero shows that none was
        // needed.
        EXPECT_EQ (strip->getNonFiniteRecoveryCount(), 0) << c.name << ": nothing inside the chain overflowed";
    }
}

TEST (ChannelStripRobustness, AStageSwitchingOnDoesNotReplayWhatItHeardLastTime)
{
    struct Case
    {
        const char* name;
        std::function<void (ChannelStrip&, bool)> toggle;
    };
    const Case cases[] = {
        { "delay", [] (ChannelStrip& s, bool on) { s.fxDelay = on; s.dlyFb = 0.9f; s.dlyWet = 1.0f; s.dlyMs = 1500.0f; } },
        { "reverb", [] (ChannelStrip& s, bool on) { s.fxReverb = on; s.revWet = 1.0f; s.revPdMs = 50.0f; } },
        { "chorus", [] (ChannelStrip& s, bool on) { s.fxChorus = on; s.chMix = 1.0f; s.chDlyMs = 20.0f; } },
        { "granular", [] (ChannelStrip& s, bool on) { s.fxGran = on; s.grMix = 1.0f; s.grDenHz = 40.0f; } },
    };

    for (const auto& c : cases)
    {
        auto strip = makeStrip();
        c.toggle (*strip, true);
        // One second of tone. The delay is 1500 ms, or 72000 samples, so none of its echoes is due
        // before the switch-off: a line kept as it stood would let the tone out half a second into
        // the silence rendered below.
        run (*strip, testaudio::sine (2, 48000, rate, 300.0, 0.2f));
        c.toggle (*strip, false);
        // The granular ring keeps listening while the cloud is off (so that it
        // starts from the pad's recent audio); a pause longer than the ring leaves
        // nothing of the tone in it.
        run (*strip, constant (2, static_cast<int> (rate * (GranularProcessor::ringSeconds + 0.5)), 0.0f));
        c.toggle (*strip, true);
        const auto output = run (*strip, constant (2, 48000, 0.0f));
        // Compared with exact zero, so even a faint leftover tail fails.
        EXPECT_EQ (testaudio::peak (output), 0.0f) << c.name << " played back audio from before it was switched off";
    }
}

TEST (ChannelStripRobustness, GranularSwitchingOnStartsAtTheCloudsOwnLevel)
{
    // A pad already playing when a Granular modifier fires with no fade: the cloud
    // must read the pad's real recent audio from the first block, not a silent ring.
    for (const float sizeMs : { 60.0f, 150.0f, 500.0f })
    {
        auto strip = makeStrip();
        const auto tone = testaudio::sine (2, 5 * static_cast<int> (rate), rate, 220.0, 0.2f);
        // Must be a multiple of the block size, since the callback sees only block starts: 188 *
        // 512 = 96256 matches, while an exact two seconds (96000) would not and the cloud would
        // stay off.
        const int switchAt = 188 * block; // about two seconds in
        const auto output = run (*strip, tone, block, [&] (int start) {
            if (start == switchAt)
            {
                strip->fxGran = true;
                strip->grMix = 1.0f;
                strip->grDenHz = 20.0f;
                strip->grSzMs = sizeMs;
            }
        });

        const int window = static_cast<int> (rate * 0.25);
        const double settled = rmsOf (output, 0, switchAt + 2 * static_cast<int> (rate), window);
        // Without this floor, a silent cloud would make the comparison below one between two
        // near-zero levels.
        ASSERT_GT (settled, 0.02) << sizeMs;
        // Long grains take their own length to overlap fully; what must not happen
        // is near silence while the ring fills.
        const int rampUp = window + static_cast<int> (rate * static_cast<double> (sizeMs) / 1000.0);
        // The stretch grows with the grain: 14880 samples for 60 ms, 36000 for 500 ms.
        const double firstGrains = rmsOf (output, 0, switchAt, rampUp);
        EXPECT_GT (firstGrains, 0.3 * settled) << "grains of " << sizeMs << " ms start from silence";
    }
}
} // namespace strip_robustness_test
