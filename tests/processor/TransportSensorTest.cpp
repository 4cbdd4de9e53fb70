#include "processor/TransportSensor.h"

#include <gtest/gtest.h>

namespace transport_sensor_test
{

using namespace zarnquill;

namespace
{
using Info = juce::AudioPlayHead::PositionInfo;
constexpr int block = 512;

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
    for (juce::int64 t = block; t < 10 * block; t += block)
    {
        const auto reading = sensor.sense (at (t, std::nullopt, false), block);
        EXPECT_TRUE (reading.running) << t;
        EXPECT_EQ (reading.state, TransportSensor::State::running);
    }
    const auto still = sensor.sense (at (9 * block, std::nullopt, false), block);
    EXPECT_FALSE (still.running);
    EXPECT_EQ (still.state, TransportSensor::State::stopped);

    const auto bigJump = sensor.sense (at (9 * block + 9 * block, std::nullopt, false), block);
    EXPECT_FALSE (bigJump.running) << "a locate, not playback";
}

TEST (TransportSensor, DetectsJumpsBackToTheStart)
{
    struct Case
    {
        const char* name;
        Info before, after;
        bool restart;
    };
    const Case cases[] = {
        { "samples 96000 -> 0", at (96000, std::nullopt, true), at (0, std::nullopt, true), true },
        { "samples 96000 -> 4 blocks", at (96000, std::nullopt, true), at (4 * block, std::nullopt, true), true },
        { "samples back but far from the start", at (96000, std::nullopt, true), at (50000, std::nullopt, true), false },
        { "ppq 16 -> 0", at (std::nullopt, 16.0, true), at (std::nullopt, 0.0, true), true },
        { "ppq 0.6 -> 0.25", at (std::nullopt, 0.75, true), at (std::nullopt, 0.25, true), false },
        { "ppq 2 -> 0.25", at (std::nullopt, 2.0, true), at (std::nullopt, 0.25, true), true },
        { "stopped host jumping back", at (96000, 32.0, false), at (0, 0.0, false), true },
    };
    for (const auto& c : cases)
    {
        TransportSensor sensor;
        sensor.sense (c.before, block);
        EXPECT_EQ (sensor.sense (c.after, block).restartDetected, c.restart) << c.name;
    }
}

TEST (TransportSensor, HostTimelineNeedsPpqAndTempo)
{
    TransportSensor sensor;
    const auto full = sensor.sense (at (0, 8.0, true, 90.0), block);
    EXPECT_TRUE (full.hostTimeline);
    EXPECT_EQ (full.ppq, 8.0);
    EXPECT_EQ (full.bpm, 90.0);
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

    const auto withBar = [] (juce::int64 samples, double bpm, juce::int64 bar) {
        auto info = at (samples, std::nullopt, true, bpm);
        info.setBarCount (bar);
        return info;
    };
    // Bar 3 begins at sample 300000 after earlier tempo changes: the derived position
    // is 12 quarter notes there, whatever sample 300000 would mean at 90 BPM.
    auto reading = sensor.sense (withBar (300000, 90.0, 3), block);
    EXPECT_NEAR (reading.ppq, 12.0, 1e-9);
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
        const auto reading = sensor.sense (at (96000, std::nullopt, true, 120.0), block);
        EXPECT_TRUE (reading.running);
        EXPECT_NEAR (reading.ppq, (96000.0 + i * block) / rate * 2.0, 1e-9) << i;
    }
    // A new report resets the count.
    EXPECT_NEAR (sensor.sense (at (0, std::nullopt, true, 120.0), block).ppq, 0.0, 1e-9);
}
} // namespace transport_sensor_test
