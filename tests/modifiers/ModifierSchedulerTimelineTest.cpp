// When modifiers fire: the bar grid on the free-running and host paths, cadence
// modes, quantisation, quarter-note bursts, re-anchoring, cues and suppression.
#include "SchedulerTestSupport.h"

#include <set>

namespace modifier_scheduler_timeline_test
{

using namespace zarnquill;

namespace
{
// Reverse only, so that no drawn burst changes the cadence under test.
struct Timeline : public SchedulerFixture
{
    Timeline() { onlyWeight (ModifierType::Reverse); }
};
} // namespace

TEST_F (Timeline, FreeRunningDuePositionsFallOnBarStarts)
{
    struct Case
    {
        double bpm;
        int beatsPerBar;
        int bars;
        double firstDue;
    };
    const Case cases[] = {
        { 120.0, 4, 4, 8.0 },
        { 90.0, 4, 2, 2 * 4 * 60.0 / 90.0 },
        { 120.0, 3, 4, 6.0 },
        { 0.5, 4, 1, 240.0 }, // tempo below 1 BPM counts as 1
    };
    for (const auto& c : cases)
    {
        SessionSettings session;
        session.bpm = c.bpm;
        session.tsNum = c.beatsPerBar;
        session.barsBetweenModifiers = c.bars;
        ModifierScheduler s (session);
        RecordingListener l (s);
        s.addListener (&l);
        s.start();
        EXPECT_NEAR (s.getNextTriggerSec(), c.firstDue, 1e-9) << c.bpm;

        // Blocks of 512 samples at 48 kHz: the firing comes in the first block at
        // or after the due time, and the next one is due one cadence later.
        const double block = 512.0 / 48000.0;
        while (l.fired.empty() && s.getElapsedSec() < c.firstDue * 3)
            s.updateTime (block);
        ASSERT_EQ (l.fired.size(), 1u) << c.bpm;
        EXPECT_GE (l.fired[0].elapsedSec, c.firstDue - 1e-6);
        EXPECT_LT (l.fired[0].elapsedSec, c.firstDue + block);
        EXPECT_NEAR (s.getNextTriggerSec(), 2 * c.firstDue, 1e-9);
        EXPECT_EQ (s.getLastTriggerSec(), s.getElapsedSec());
        s.removeListener (&l);
    }
}

TEST_F (Timeline, FixedCadenceFiresExactlyAtTheDueTimeAndThenOneCadenceLater)
{
    scheduler.start();
    for (int i = 0; i < 15; ++i)
        scheduler.updateTime (0.5);
    EXPECT_TRUE (listener.fired.empty()) << "7.5 s is before the first due time";
    scheduler.updateTime (0.5);
    ASSERT_EQ (listener.fired.size(), 1u);
    EXPECT_EQ (listener.fired[0].dueSec, 8.0);
    EXPECT_EQ (scheduler.getNextTriggerSec(), 16.0);
    EXPECT_EQ (scheduler.getLastTriggerSec(), 8.0);
}

TEST_F (Timeline, HostDuePositionsFollowTheBarOfTheFirstTick)
{
    struct Case
    {
        double firstPpq;
        int bars;
        double expectedDue;
    };
    const Case cases[] = {
        { 0.0, 4, 16.0 },
        { 5.0, 4, 20.0 }, // bar 1 (from 0) + 4 bars
        { 16.0, 4, 32.0 },
        { 31.5, 2, 36.0 },
        { 3.9999999999, 1, 8.0 }, // a hair before a bar line counts as on it
    };
    for (const auto& c : cases)
    {
        settings.barsBetweenModifiers = c.bars;
        scheduler.stop();
        scheduler.start();
        scheduler.updateHostTimeline (c.firstPpq, 120.0);
        EXPECT_DOUBLE_EQ (scheduler.getNextTriggerPpq(), c.expectedDue) << c.firstPpq;
        EXPECT_DOUBLE_EQ (scheduler.getNextTriggerSec(), c.expectedDue * 0.5);
        EXPECT_TRUE (listener.fired.empty()) << "the first tick only anchors";
    }
}

TEST_F (Timeline, HostFiringsLandOnEveryFourthBarAndReportTheirDuePosition)
{
    scheduler.start();
    playHost (5.0, 70.0, 0.3);
    EXPECT_EQ (listener.firedDuePpq(), (std::vector<double> { 20.0, 36.0, 52.0, 68.0 }));
    for (const auto& f : listener.fired)
        EXPECT_NEAR (f.elapsedSec * 2.0, f.duePpq, 0.3 + 1e-9) << "fired within one tick of its due position";
}

TEST_F (Timeline, QuantisationSnapsOffGridBoundariesButNeverMovesBarStarts)
{
    // A Timed firing leaves a boundary off the grid; with Fixed cadence from then
    // on, the next trigger is that boundary snapped up to the grid.
    struct Case
    {
        bool quantize;
        int cells;
        double expectedDue;
    };
    const Case cases[] = { { false, 4, 9.3 }, { true, 4, 10.0 }, { true, 2, 10.0 }, { true, 1, 12.0 }, { true, 16, 9.5 } };
    for (const auto& c : cases)
    {
        settings.cadenceMode = 2;
        settings.timedIntervalMinSec = settings.timedIntervalMaxSec = 2.0; // 4 quarter notes at 120
        settings.barsBetweenModifiers = 1;
        scheduler.setQuantizationEnabled (c.quantize);
        scheduler.setQuantizationSubdivision (c.cells);
        scheduler.stop();
        scheduler.start();
        listener.fired.clear();
        scheduler.updateHostTimeline (1.3, 120.0);
        ASSERT_NEAR (scheduler.getNextTriggerPpq(), 5.3, 1e-9);
        settings.cadenceMode = 0;
        scheduler.updateHostTimeline (5.3, 120.0);
        ASSERT_EQ (listener.fired.size(), 1u);
        EXPECT_NEAR (scheduler.getNextTriggerPpq(), c.expectedDue, 1e-9) << c.quantize << " " << c.cells;
        EXPECT_GE (scheduler.getNextBoundaryPpq(), scheduler.getNextTriggerPpq() - 1e-9);
    }

    // On bar lines quantisation changes nothing, on either path.
    scheduler.setQuantizationEnabled (true);
    scheduler.setQuantizationSubdivision (3);
    settings.cadenceMode = 0;
    settings.barsBetweenModifiers = 4;
    scheduler.stop();
    scheduler.start();
    EXPECT_DOUBLE_EQ (scheduler.getNextTriggerSec(), 8.0);
    scheduler.updateHostTimeline (5.0, 120.0);
    EXPECT_DOUBLE_EQ (scheduler.getNextTriggerPpq(), 20.0);
}

TEST_F (Timeline, ZeroBarsFireOncePerGridStepNeverRepeatedly)
{
    settings.barsBetweenModifiers = 0;

    // Quantised free-running clock: a trigger on the current bar's start moves to
    // the next grid line.
    scheduler.setQuantizationSubdivision (4);
    scheduler.setQuantizationEnabled (true);
    scheduler.start();
    EXPECT_DOUBLE_EQ (scheduler.getNextTriggerSec(), 0.5);
    scheduler.stop();

    // Without quantisation the next bar start; on the host path at most one
    // firing per bar, not one per block.
    scheduler.setQuantizationEnabled (false);
    scheduler.start();
    EXPECT_DOUBLE_EQ (scheduler.getNextTriggerSec(), 2.0);
    playHost (0.0, 32.0);
    EXPECT_EQ (listener.firedDuePpq(), (std::vector<double> { 4, 8, 12, 16, 20, 24, 28 }));
}

TEST_F (Timeline, TimedCadenceStaysWithinItsBounds)
{
    settings.cadenceMode = 2;

    // Reversed bounds below the half-second floor: every interval is 0.5 s.
    settings.timedIntervalMinSec = 0.2;
    settings.timedIntervalMaxSec = 0.1;
    scheduler.start();
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_DOUBLE_EQ (scheduler.getNextTriggerSec() - scheduler.getElapsedSec(), 0.5);
        scheduler.updateTime (0.5);
    }
    EXPECT_EQ (listener.fired.size(), 20u);

    // 1 to 3 s: every interval inside, and the whole range used.
    settings.timedIntervalMinSec = 1.0;
    settings.timedIntervalMaxSec = 3.0;
    double shortest = 10.0, longest = 0.0;
    for (int i = 0; i < 600; ++i)
    {
        scheduler.triggerNow();
        const double interval = scheduler.getNextTriggerSec() - scheduler.getElapsedSec();
        EXPECT_GE (interval, 1.0);
        EXPECT_LT (interval, 3.0);
        shortest = std::min (shortest, interval);
        longest = std::max (longest, interval);
    }
    EXPECT_LT (shortest, 1.05);
    EXPECT_GT (longest, 2.95);

    // The host path converts the same interval into quarter notes from the tick.
    scheduler.updateHostTimeline (10.0, 120.0);
    const double interval = (scheduler.getNextTriggerPpq() - 10.0) * 0.5;
    EXPECT_GE (interval, 1.0);
    EXPECT_LT (interval, 3.0);
}

TEST_F (Timeline, VariableCadenceDrawsWholeBarsInItsRange)
{
    settings.cadenceMode = 1;
    settings.barsRangeMin = 0;
    settings.barsRangeMax = 0;
    scheduler.start();
    for (int i = 0; i < 10; ++i)
    {
        scheduler.triggerNow();
        EXPECT_DOUBLE_EQ (scheduler.getNextTriggerSec() - scheduler.getElapsedSec(), 2.0) << "0..0 bars is one bar";
    }

    // Bounds given the wrong way round: 2 to 8 bars, every value drawn.
    settings.barsRangeMin = 8;
    settings.barsRangeMax = 2;
    std::set<long> seen;
    for (int i = 0; i < 400; ++i)
    {
        scheduler.triggerNow(); // fires at a bar start, so the wait is whole bars
        seen.insert (std::lround ((scheduler.getNextTriggerSec() - scheduler.getElapsedSec()) / 2.0));
    }
    EXPECT_EQ (seen, (std::set<long> { 2, 3, 4, 5, 6, 7, 8 }));
}

TEST_F (Timeline, QuarterNoteBurstFiresOnEveryQuarterThenResumesTheCadence)
{
    struct Case
    {
        std::optional<int> burstBars;
        std::vector<double> expectedDue;
    };
    std::vector<double> twoBars { 16 };
    for (int q = 17; q <= 24; ++q)
        twoBars.push_back (q);
    twoBars.push_back (32);
    std::vector<double> fourBars { 16 };
    for (int q = 17; q <= 32; ++q)
        fourBars.push_back (q);
    fourBars.push_back (48);

    const Case cases[] = {
        { 1, { 16, 17, 18, 19, 20, 32 } },
        { 4, fourBars },
        { std::nullopt, twoBars }, // no length given: two bars
    };
    for (const auto& c : cases)
    {
        onlyWeight (ModifierType::Reverse);
        scheduler.stop();
        scheduler.start();
        listener.fired.clear();
        scheduler.updateHostTimeline (0.0, 120.0);

        // Force a burst of the wanted length (drawn variants until one fits).
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            if (c.burstBars)
                scheduler.forceUpcomingModifier (ModifierType::QuarterNoteBurst);
            else
                scheduler.forceUpcomingVariant (ModifierType::QuarterNoteBurst, {});
            scheduler.processPendingRequests();
            if (scheduler.getUpcoming()->burstBars == c.burstBars)
                break;
        }
        ASSERT_EQ (scheduler.getUpcoming()->type, ModifierType::QuarterNoteBurst);
        ASSERT_EQ (scheduler.getUpcoming()->burstBars, c.burstBars);

        playHost (0.25, 52.0);
        auto due = listener.firedDuePpq();
        due.resize (std::min (due.size(), c.expectedDue.size()));
        EXPECT_EQ (due, c.expectedDue) << c.burstBars.value_or (0);
        EXPECT_EQ (scheduler.getBurstRemaining(), 0);
    }
}

TEST_F (Timeline, BurstOnTheFreeRunningClockStartsNothing)
{
    onlyWeight (ModifierType::Reverse);
    scheduler.start();
    scheduler.forceUpcomingModifier (ModifierType::QuarterNoteBurst);
    scheduler.processPendingRequests();
    for (int i = 0; i < 40; ++i)
        scheduler.updateTime (0.5);
    ASSERT_EQ (listener.fired.size(), 2u);
    EXPECT_EQ (listener.fired[0].descriptor.type, ModifierType::QuarterNoteBurst);
    EXPECT_EQ (listener.fired[1].dueSec, 16.0);
    EXPECT_EQ (scheduler.getBurstRemaining(), 0);
}

TEST_F (Timeline, JumpsMoveWhatIsDueWithTheSongWithoutFiring)
{
    scheduler.start();
    playHost (0.0, 100.25);
    ASSERT_EQ (listener.fired.size(), 6u); // 16 .. 96

    struct Case
    {
        double to;
        double expectedDue;
    };
    // The cadence counts bars played: 11.75 quarter notes were still to go at 100.25,
    // so after a jump to 10 the next bar line that far on is 24; after a jump
    // forward to 80 it is 96.
    for (const auto& c : { Case { 10.0, 24.0 }, Case { 80.0, 96.0 } })
    {
        const auto firedBefore = listener.fired.size();
        const double lastBefore = scheduler.getLastTriggerSec();
        const double from = scheduler.getLastHostPpq();
        scheduler.relocate (from, c.to, 120.0);
        EXPECT_EQ (listener.fired.size(), firedBefore) << c.to;
        EXPECT_DOUBLE_EQ (scheduler.getNextTriggerPpq(), c.expectedDue) << c.to;
        EXPECT_DOUBLE_EQ (scheduler.getLastTriggerSec(), lastBefore + (c.to - from) * 0.5) << "the countdown moves with the song";
    }

    // A small step back is no jump; a forward jump of 64 or less that nobody called a
    // relocation plays on and fires what it passes.
    scheduler.updateHostTimeline (79.6, 120.0);
    EXPECT_DOUBLE_EQ (scheduler.getNextTriggerPpq(), 96.0);
    const auto firedBefore = listener.fired.size();
    scheduler.updateHostTimeline (143.0, 120.0);
    EXPECT_EQ (listener.firedDuePpq().size(), firedBefore + 3) << "96, 112 and 128 fall due in one block: all fire";
    EXPECT_DOUBLE_EQ (scheduler.getNextTriggerPpq(), 144.0);

    // Announced as a relocation, the same jump fires nothing it skipped.
    const auto firedAtRelocation = listener.fired.size();
    scheduler.relocate (143.0, 200.0, 120.0);
    EXPECT_EQ (listener.fired.size(), firedAtRelocation);
    EXPECT_DOUBLE_EQ (scheduler.getNextTriggerPpq(), 204.0);
}

TEST_F (Timeline, OnceTheHostGivesPositionsTheFreeRunningClockIsIdle)
{
    scheduler.start();
    scheduler.updateHostTimeline (2.0, 120.0);
    const double elapsed = scheduler.getElapsedSec();
    for (int i = 0; i < 100; ++i)
        scheduler.updateTime (1.0);
    EXPECT_EQ (scheduler.getElapsedSec(), elapsed);
    EXPECT_TRUE (listener.fired.empty());

    // Until the next start.
    scheduler.stop();
    EXPECT_FALSE (scheduler.getUpcoming().has_value());
    scheduler.start();
    scheduler.updateTime (8.0);
    EXPECT_EQ (listener.fired.size(), 1u);
}

TEST_F (Timeline, NothingDrawableGivesCuesAtEveryDueTime)
{
    setAllWeights (0.0f);
    scheduler.start();
    ASSERT_TRUE (scheduler.getUpcoming().has_value());
    EXPECT_EQ (scheduler.getUpcoming()->type, ModifierType::NoModifier);
    EXPECT_TRUE (scheduler.getUpcoming()->name.isEmpty());

    playHost (0.0, 50.0);
    EXPECT_EQ (listener.cueDuePpq, (std::vector<double> { 16, 32, 48 }));
    EXPECT_TRUE (listener.fired.empty());
}

TEST_F (Timeline, SuppressedModifiersBecomeCuesAndAreStillRedrawn)
{
    scheduler.start();
    scheduler.setSuppressed (true);
    scheduler.setUserSelectedBuffers ({ 3 });
    playHost (0.0, 50.0);
    EXPECT_EQ (listener.cues, 3);
    EXPECT_TRUE (listener.fired.empty());
    EXPECT_EQ (listener.announced.size(), 4u) << "one at start, one after each due time";
    EXPECT_EQ (scheduler.getUserSelectedBuffers(), juce::Array<int> { 3 }) << "a cue does not use up the selection";

    scheduler.setSuppressed (false);
    playHost (50.0, 66.0);
    ASSERT_EQ (listener.fired.size(), 1u);
}

TEST_F (Timeline, ModifierWithoutEligiblePadsIsDroppedAndTheNextIsDrawn)
{
    onlyWeight (ModifierType::Reverse);
    for (auto& p : settings.padProbabilities)
        p = 0.0f;
    scheduler.start();
    playHost (0.0, 34.0);
    EXPECT_TRUE (listener.fired.empty());
    EXPECT_EQ (listener.cues, 0);
    EXPECT_EQ (listener.announced.size(), 3u);
    EXPECT_DOUBLE_EQ (scheduler.getNextTriggerPpq(), 48.0);
}

TEST_F (Timeline, StartStopAndQuantisationChangesFromAnotherThreadTakeEffectOnTheNextTick)
{
    scheduler.start();
    scheduler.start(); // already running: nothing happens
    EXPECT_EQ (listener.announced.size(), 1u);
    scheduler.updateTime (3.0);

    scheduler.setQuantizationSubdivision (4); // quantisation off: nothing to redo
    scheduler.updateTime (0.0);
    EXPECT_EQ (scheduler.getLastTriggerSec(), 0.0);

    scheduler.setQuantizationEnabled (true);
    EXPECT_EQ (scheduler.getLastTriggerSec(), 0.0) << "carried out by the driving thread";
    scheduler.updateTime (0.0);
    EXPECT_EQ (scheduler.getLastTriggerSec(), 3.0);
    EXPECT_EQ (scheduler.getNextTriggerSec(), 10.0) << "rescheduled from the current bar";

    scheduler.stop();
    EXPECT_FALSE (scheduler.isRunning());
    scheduler.start();
    EXPECT_EQ (scheduler.getLastTriggerSec(), 3.0) << "start keeps the last trigger time";
    EXPECT_EQ (scheduler.getElapsedSec(), 0.0);
}
} // namespace modifier_scheduler_timeline_test
