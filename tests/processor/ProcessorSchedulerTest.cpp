// How the audio callback drives the modifier scheduler: started and stopped with
// the transport, advanced by the host position or by block time, and releasing
// pads that wait for the musical cue.
#include "EngineHarness.h"
#include "modifiers/SchedulerTestSupport.h"
#include "processor/PluginProcessor.h"
#include "support/TestAudio.h"

namespace processor_scheduler_test
{

using namespace zarnquill;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

// Drives the scheduler through the processor and records what it reports. samplePosition is the
// one song position; ppq() and the play head script are both derived from it.
struct SchedulerInProcessor : public ::testing::Test
{
    SchedulerInProcessor()
    {
        // The fixed seed makes the scheduler's random choices the same on every run.
        scheduler().setRandomSeed (17);
        scheduler().addListener (&listener);
    }
    // The listener is removed while the processor is still alive, since this body runs before any
    // member is destroyed.
    ~SchedulerInProcessor() override { scheduler().removeListener (&listener); }

    ModifierScheduler& scheduler() { return processor.appState.scheduler; }

    double ppq() const { return static_cast<double> (samplePosition) / rate * 2.0; } // 120 BPM

    // Renders one block at the current position and then steps on by 512 samples if playing. A
    // stopped block leaves the position alone, so the next one reports no movement.
    juce::AudioBuffer<float> play (bool playing = true)
    {
        playHead.script (SimulatedPlayHead::positionAt (samplePosition, ppq(), 120.0, playing));
        juce::AudioBuffer<float> buffer (engine.playBlock());
        if (playing)
            samplePosition += block;
        return buffer;
    }

    // Ends at the first block boundary at or after the target. A block is 512 / 48000 * 2, about
    // 0.021 quarter notes, so the overshoot stays below that.
    void playUntilPpq (double target)
    {
        while (ppq() < target)
            play();
    }

    juce::int64 samplePosition = 0;
    EngineHarness engine { EngineHarness::Setup::of (HostMode::scripted, RealtimeThreadPool::defaultThreadCount(), rate, block) };
    TavriloAudioProcessor& processor = engine.processor();
    SimulatedPlayHead& playHead = engine.playHead();
    RecordingListener listener { processor.appState.scheduler };
};
} // namespace

TEST_F (SchedulerInProcessor, TransportStartsAndStopsTheSchedulerAndSwitchesModifiers)
{
    play (false);
    EXPECT_FALSE (scheduler().isRunning());
    play();
    EXPECT_TRUE (scheduler().isRunning());
    // Starting announces one upcoming modifier at once, before anything has fired.
    EXPECT_EQ (listener.announced.size(), 1u);
    EXPECT_FALSE (scheduler().isSuppressed());

    processor.getSettings().modifiersEnabled = false;
    play();
    EXPECT_TRUE (scheduler().isSuppressed()) << "within one block";

    play (false); // the position still moved since the last block: running
    play (false);
    EXPECT_FALSE (scheduler().isRunning());
    EXPECT_FALSE (scheduler().getUpcoming().has_value());
}

TEST_F (SchedulerInProcessor, HostTimelineFiresOnBarStartsInTheFirstBlockThatReachesThem)
{
    playUntilPpq (34.0);
    // Firings are sixteen quarter notes apart, so running to 34 covers two of them and leaves the
    // third, at 48, out of reach.
    ASSERT_EQ (listener.firedDuePpq(), (std::vector<double> { 16.0, 32.0 }));
    const double blockPpq = block / rate * 2.0;
    for (const auto& f : listener.fired)
    {
        // Elapsed seconds become quarter notes at 120 BPM by doubling. A firing may come up to one
        // block late but never early.
        const double firedAtPpq = f.elapsedSec * 2.0;
        EXPECT_GE (firedAtPpq, f.duePpq);
        EXPECT_LT (firedAtPpq, f.duePpq + blockPpq);
    }
}

TEST_F (SchedulerInProcessor, WithoutAPlayHeadTheSchedulerRunsOnItsOwnClock)
{
    processor.setPlayHead (nullptr);
    // 8.5 s is 796 whole blocks, just under 8.5 s of audio. That passes the firing due at 8.0 s,
    // which is sixteen quarter notes at 120 BPM, and stops long before the next.
    for (int i = 0; i < static_cast<int> (8.5 * rate / block); ++i)
        play();
    ASSERT_EQ (listener.fired.size(), 1u);
    EXPECT_EQ (listener.fired[0].dueSec, 8.0);
    EXPECT_FALSE (scheduler().isHostSynced());
}

TEST_F (SchedulerInProcessor, PadsLoadedWhileRunningComeInAtTheNextFiringOrCue)
{
    testaudio::TempFolder temp;
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (testaudio::writeAudioFile (tone, testaudio::sine (2, 48000, rate, 220.0, 0.5f), rate));

    // With modifiers on, a firing releases the waiting pad; with them off, a cue at the same
    // position does.
    for (const bool modifiersOn : { true, false })
    {
        processor.getSettings().modifiersEnabled = modifiersOn;
        auto& bank = processor.getBufferManager();
        // Both passes share one engine and one running position, so the pad and the recorded
        // events are cleared before the second.
        bank.clearAllBuffers();
        listener.fired.clear();
        listener.cues = 0;
        playUntilPpq (ppq() + 20.0); // past any warm-up, well into the cadence

        // Load between two due positions; the pad is installed by the next block.
        const double nextDue = scheduler().getNextTriggerPpq();
        // Leaves at least four quarter notes between the load and the due position, so there is a
        // real stretch of silence to measure.
        ASSERT_GT (nextDue - ppq(), 4.0);
        ASSERT_TRUE (bank.requestLoadAudioFile (0, tone));
        ASSERT_TRUE (bank.waitForLoaderIdle (10000));
        play();
        auto* pad = bank.getBuffer (0);
        ASSERT_TRUE (pad->hasAudioLoaded());
        EXPECT_TRUE (pad->awaitingMusicalCue.load()) << modifiersOn;

        const auto padLevel = [this] {
            auto buffer = play();
            return testaudio::rms (processor.getBusBuffer (buffer, false, 1));
        };
        double rmsBefore = 0.0;
        // Stops 0.1 quarter notes early, which is more than four blocks, so no measured block
        // reaches the cue.
        while (ppq() < nextDue - 0.1)
            rmsBefore = std::max (rmsBefore, padLevel());
        EXPECT_EQ (rmsBefore, 0.0) << "silent until the cue";

        playUntilPpq (nextDue + 0.5);
        EXPECT_FALSE (pad->awaitingMusicalCue.load());
        // Exactly one kind of event may have happened: firings with modifiers on, cues with them
        // off.
        EXPECT_EQ (listener.fired.empty(), !modifiersOn);
        EXPECT_EQ (listener.cues > 0, !modifiersOn);
        EXPECT_GT (padLevel(), 0.01) << modifiersOn;
    }
}
} // namespace processor_scheduler_test
