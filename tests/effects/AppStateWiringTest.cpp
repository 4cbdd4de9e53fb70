/*
 * Checks that the processor drives its channel strips from the host transport: they are prepared,
 * each shapes its own pad, envelopes move with played blocks and locked rates follow the tempo.
 * Time is a count of playBlock calls, since each renders 512 samples and moves the position on
 * only while playing. The tests write settings straight into a strip, render, and read the result
 * from the pad's output bus or from the strip's own fields.
 */
#include "EngineHarness.h"
#include "processor/PluginProcessor.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

namespace app_state_wiring_test
{

using namespace zarnquill;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

// A processor with two pads playing a 300 Hz tone under a host transport.
struct WiringFixture : public ::testing::Test
{
    WiringFixture()
    {
        const auto tone = temp.file ("tone.wav");
        EXPECT_TRUE (testaudio::writeAudioFile (tone, testaudio::sine (2, 96000, rate, 300.0, 0.2f), rate));
        EXPECT_TRUE (engine.loadPads ({ 0, 1 }, tone));
        playBlock (120.0, false); // installs the loads while the host stands still
    }

    juce::AudioBuffer<float> playBlock (double bpm = 120.0, bool playing = true)
    {
        // The second argument is the position in beats: sample 48000 at 120 bpm is one second, so
        // 2 beats.
        playHead.script (SimulatedPlayHead::positionAt (samplePosition, samplePosition / rate * bpm / 60.0, bpm, playing));
        juce::AudioBuffer<float> buffer (engine.playBlock());
        if (playing)
            samplePosition += block;
        return buffer;
    }

    double padLevel (juce::AudioBuffer<float>& buffer, int pad)
    {
        // Pad n is heard on output bus n + 1, so pad 0 is read from bus 1.
        return testaudio::rms (processor.getBusBuffer (buffer, false, pad + 1));
    }

    // Dereferences without a check, so the pad must have a strip; getStrip (8) returns null.
    ChannelStrip& strip (int pad) { return *processor.appState.getStrip (pad); }

    testaudio::TempFolder temp;
    juce::int64 samplePosition = 0;
    // Must stay above the two references below, which are bound from it in declaration order.
    EngineHarness engine { EngineHarness::Setup::of (HostMode::scripted, RealtimeThreadPool::defaultThreadCount(), rate, block) };
    TavriloAudioProcessor& processor = engine.processor();
    SimulatedPlayHead& playHead = engine.playHead();
};
} // namespace

TEST_F (WiringFixture, PrepareToPlaySizesEveryStrip)
{
    for (int pad = 0; pad < processor.appState.getNumStrips(); ++pad)
    {
        EXPECT_TRUE (strip (pad).isPrepared()) << pad;
        EXPECT_EQ (strip (pad).getSampleRate(), rate);
        EXPECT_EQ (strip (pad).getBlockSize(), block);
        EXPECT_EQ (strip (pad).getPad(), processor.getBufferManager().getBuffer (pad)) << "strip i belongs to pad i";
    }
    EXPECT_EQ (processor.appState.getStrip (8), nullptr);
}

TEST_F (WiringFixture, EachPadPlaysThroughItsOwnStrip)
{
    for (int i = 0; i < 20; ++i)
        playBlock();
    // Both pads play the same tone in step, so their levels compare block by block.
    auto before = playBlock();
    // Keeps the ratio below from dividing by silence.
    ASSERT_GT (padLevel (before, 0), 0.01);
    EXPECT_NEAR (padLevel (before, 0) / padLevel (before, 1), 1.0, 0.001);

    strip (0).fxVolRamp = true;
    strip (0).volGain = 0.25f;
    for (int i = 0; i < 4; ++i)
    {
        auto after = playBlock();
        EXPECT_NEAR (padLevel (after, 0) / padLevel (after, 1), 0.25, 0.001) << "pad 0's strip scales pad 0 alone";
    }
}

TEST_F (WiringFixture, EnvelopesAdvanceWithEveryRenderedBlockOnly)
{
    // One bar at 120 bpm is two seconds, 187.5 blocks.
    strip (3).fxReverb = true;
    // Pad 3 has no sample loaded, yet its envelope must still advance. 94 of 187.5 blocks bring it
    // to about 0.501.
    strip (3).revWetEnv.arm (0.0f, 1.0f, 1.0f);
    for (int i = 0; i < 94; ++i)
        playBlock();
    EXPECT_NEAR (strip (3).revWet, 94.0f / 187.5f, 0.001f);

    samplePosition -= block; // the host stops at the last position it reported
    for (int i = 0; i < 50; ++i)
        playBlock (120.0, false);
    EXPECT_NEAR (strip (3).revWet, 94.0f / 187.5f, 0.001f) << "a stopped transport holds the envelopes";

    for (int i = 0; i < 94; ++i)
        playBlock();
    // 94 + 94 = 188 blocks pass the 187.5 of the bar, so the envelope has stopped exactly on its
    // target.
    EXPECT_EQ (strip (3).revWet, 1.0f);
}

TEST_F (WiringFixture, HostTempoChangesResyncLockedRates)
{
    strip (0).fxTrem = true;
    strip (5).fxPan = true;
    strip (5).panBars = 1.0f;
    playBlock (120.0);
    // At 120 bpm a beat lasts 0.5 s, so 4 Hz is two tremolo cycles a beat. A one-bar pan takes 2
    // s, which is 0.5 Hz.
    EXPECT_FLOAT_EQ (strip (0).tremHz, 4.0f);
    EXPECT_FLOAT_EQ (strip (5).panHz, 0.5f);

    playBlock (60.0);
    EXPECT_FLOAT_EQ (strip (0).tremHz, 2.0f) << "half the tempo halves the tremolo rate";
    EXPECT_FLOAT_EQ (1.0f / strip (5).panHz, 4.0f) << "and doubles the locked pan period";
    EXPECT_EQ (strip (1).tremHz, 4.0f) << "a strip without tremolo keeps its rate";
}
} // namespace app_state_wiring_test
