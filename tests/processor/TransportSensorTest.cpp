#include "processor/TransportSensor.h"

#include <gtest/gtest.h>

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
