/*
 * Feeds hand-built host positions, one block at a time, into a sensor and checks what it
 * concludes: whether the transport runs, and which quarter-note position and tempo hold. A reading
 * depends on the reports before it, so the order of the sense calls is part of each scenario and
 * every scenario starts with a fresh sensor. Where the expected position is worked out from sample
 * counts, prepare has to pass the sample rate in first.
 */
#include "processor/TransportSensor.h"

#include <gtest/gtest.h>

namespace transport_sensor_test
{

using namespace zarnquill;

namespace
{
using Info = juce::AudioPlayHead::PositionInfo;
constexpr int block = 512;

// An argument given as std::nullopt leaves its field unset, which differs from reporting zero.
// Tempo is the exception to watch: left out, it is 120, so a host without tempo needs an explicit
// std::nullopt.
Info at (std::optional<juce::int64> samples, std::optional<double> ppq, bool playing, std::optional<double> bpm = 120.0)
{
    Info info;
    info.setIsPlaying (playing);
    if (samples)
        info.setTimeInSamples (*samples);
    if (ppq)
        info.setPpqPosition (*ppq);
    if (bpm)
        info.setBpm (*bpm);
    return info;
}
} // namespace

TEST (TransportSensor, NoPlayHeadOrEmptyPositionRunsOnItsOwnClock)
{
    TransportSensor sensor;
    // The first entry holds no position at all, the second a position with nothing filled in.
    // Neither says it is playing, yet both must read as running.
    for (const auto& position : { juce::Optional<Info>(), juce::Optional<Info> (Info()) })
    {
        const auto reading = sensor.sense (position, block);
        EXPECT_TRUE (reading.running);
        EXPECT_EQ (reading.state, TransportSensor::State::noHostPosition);
        EXPECT_FALSE (reading.hostTimeline);
    }
}

TEST (TransportSensor, StoppedHostWhosePositionMovesCountsAsRunning)
{
    TransportSensor sensor;
    EXPECT_FALSE (sensor.sense (at (0, std::nullopt, false), block).running) << "first block: nothing to compare with";
    // Each report lies exactly one block past the last, which outweighs the host's stopped flag.
    // The loop ends having reported 9 * 512 = 4608.
    for (juce::int64 t = block; t < 10 * block; t += block)
    {
        const auto reading = sensor.sense (at (t, std::nullopt, false), block);
        EXPECT_TRUE (reading.running) << t;
        EXPECT_EQ (reading.state, TransportSensor::State::running);
    }
    // Repeats the loop's last position, so nothing has moved.
    const auto still = sensor.sense (at (9 * block, std::nullopt, false), block);
    EXPECT_FALSE (still.running);
    EXPECT_EQ (still.state, TransportSensor::State::stopped);

    // Goes from 4608 to 9216, nine blocks at once; only the following step of a single block
    // counts as playback again.
    const auto bigJump = sensor.sense (at (9 * block + 9 * block, std::nullopt, false), block);
    EXPECT_FALSE (bigJump.running) << "a locate, not playback";
    EXPECT_TRUE (sensor.sense (at (9 * block + 10 * block, std::nullopt, false), block).running) << "rendering on from there";
}

TEST (TransportSensor, AStopReportedOneBlockOnIsAStop)
{
    // As Ardour and jalv report it: the block in which the transport stops carries
    // the position the block played last already reached.
    constexpr double rate = 48000.0;
    for (const bool withPpq : { false, true })
    {
        TransportSensor sensor;
        sensor.prepare (rate);
        const auto ppqAt = [withPpq] (juce::int64 t) { return withPpq ? std::optional<double> (t / rate * 2.0) : std::nullopt; };
        juce::int64 t = 643072;
        // Leaves t one block past the last playing report, at 643072 + 4 * 512 = 645120. The stop
        // below therefore moves by exactly one block, which must not be taken for a stopped host
        // that is rendering.
        for (int i = 0; i < 4; ++i, t += block)
            EXPECT_TRUE (sensor.sense (at (t, ppqAt (t), true), block).running);
        const auto stop = sensor.sense (at (t, ppqAt (t), false), block);
        EXPECT_FALSE (stop.running) << "with ppq " << withPpq;
        EXPECT_EQ (stop.state, TransportSensor::State::stopped);
        EXPECT_FALSE (sensor.sense (at (t, ppqAt (t), false), block).running);
        // A locate while stopped is no playback either.
        EXPECT_FALSE (sensor.sense (at (t - 7 * block, ppqAt (t - 7 * block), false), block).running);
        // One block past the stop position, but eight past the report just before it.
        EXPECT_FALSE (sensor.sense (at (t + block, ppqAt (t + block), false), block).running) << "one locate a block on";
    }
}

TEST (TransportSensor, HostTimelineNeedsPpqAndTempo)
{
    TransportSensor sensor;
    const auto full = sensor.sense (at (0, 8.0, true, 90.0), block);
    EXPECT_TRUE (full.hostTimeline);
    EXPECT_EQ (full.ppq, 8.0);
    EXPECT_EQ (full.bpm, 90.0);
    // This sensor was never given a sample rate; after prepare, the same kind of report does yield
    // a timeline, as the next test shows.
    EXPECT_FALSE (sensor.sense (at (512, std::nullopt, true, 90.0), block).hostTimeline);
    EXPECT_FALSE (sensor.sense (at (1024, 9.0, true, std::nullopt), block).hostTimeline);
}

TEST (TransportSensor, DerivesPositionForHostsWithTempoButNoPpq)
{
    constexpr double rate = 48000.0;
    TransportSensor sensor;
    sensor.prepare (rate);

    // Sample position and tempo only: ppq follows the sample position.
    for (juce::int64 t = 0; t < 10 * block; t += block)
    {
        const auto reading = sensor.sense (at (t, std::nullopt, true, 120.0), block);
        ASSERT_TRUE (reading.hostTimeline);
        EXPECT_TRUE (reading.derivedPpq);
        EXPECT_NEAR (reading.ppq, static_cast<double> (t) / rate * 2.0, 1e-9);
    }
}

TEST (TransportSensor, BarCountAnchorsTheDerivedPositionAcrossTempoChanges)
{
    constexpr double rate = 48000.0;
    TransportSensor sensor;
    sensor.prepare (rate);

    // Bars count from zero here: with no time signature set, bar 3 starts at 3 * 4 = 12 quarter
    // notes.
    const auto withBar = [] (juce::int64 samples, double bpm, juce::int64 bar) {
        auto info = at (samples, std::nullopt, true, bpm);
        info.setBarCount (bar);
        return info;
    };
    // Bar 3 begins at sample 300000 after earlier tempo changes: the derived position
    // is 12 quarter notes there, whatever sample 300000 would mean at 90 BPM.
    auto reading = sensor.sense (withBar (300000, 90.0, 3), block);
    // Counted from sample 0 at 90 BPM this would be 300000 / 48000 * 1.5 = 9.375.
    EXPECT_NEAR (reading.ppq, 12.0, 1e-9);
    // Still bar 3, so the anchor stays at sample 300000: 32000 samples are 2/3 s, one quarter note
    // at 90 BPM, giving 13.
    reading = sensor.sense (withBar (300000 + 32000, 90.0, 3), block);
    EXPECT_NEAR (reading.ppq, 12.0 + 32000.0 / rate * 1.5, 1e-9);
}

TEST (TransportSensor, FrozenHostPositionIsExtrapolatedByRenderedSamples)
{
    constexpr double rate = 48000.0;
    TransportSensor sensor;
    sensor.prepare (rate);
    // The host reported 96000 once when its transport started and never again.
    for (int i = 0; i < 5; ++i)
    {
        // The position stays at 96000, quarter note 4, while the host says it plays, so each
        // further call adds 512 / 48000 * 2, about 0.0213.
        const auto reading = sensor.sense (at (96000, std::nullopt, true, 120.0), block);
        EXPECT_TRUE (reading.running);
        EXPECT_NEAR (reading.ppq, (96000.0 + i * block) / rate * 2.0, 1e-9) << i;
    }
    // A new report resets the count.
    EXPECT_NEAR (sensor.sense (at (0, std::nullopt, true, 120.0), block).ppq, 0.0, 1e-9);
}
} // namespace transport_sensor_test
