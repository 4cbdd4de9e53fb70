#pragma once

#include "MusicalClock.h"
#include "TransportSensor.h"

#include <atomic>

namespace zarnquill
{
// What the engine does about the host's transport from block to block, decided in
// one place beside the sensor that reads it:
// - the warm-up: for some blocks after a prepare a stop edge leaves the pads playing
//   (hosts prepare and then send a stopped block or two before they roll);
// - the stop edge: pads waiting for a musical cue are released, then every pad stops;
// - fresh loads: pads loaded while the transport runs wait for the next cue, except
//   the ones an offline bounce waited for at its start, which play from its first
//   sample; loaded while stopped (after the warm-up) they stay stopped;
// - the tempo reference: the host tempo when playback started, at which a pad plays
//   its sample at the sample's own speed;
// - musical time: the clock that turns the reading into the block's position and
//   says what happened (a start, a stop, a locate, the host's loop going round).
class TransportPolicy
{
public:
    static constexpr int warmUpBlockCount = 10;

    struct Block
    {
        TransportSensor::Reading transport;
        MusicalBlock time;
        bool previouslyRunning = false;
        bool loadsWaitForCue = false;
        bool freshLoadsStayStopped = false;
        bool stopEdge = false;
    };

    struct Tempo
    {
        // The tempo at which the pads play their samples at their own speed.
        double referenceBpm = 120.0;
        // The session tempo follows the host: set when it moved.
        bool sessionTempoChanged = false;
        double bpm = 0.0;
    };

    // Host thread, before rendering starts.
    void prepare (double sampleRate) noexcept;

    // Audio thread, once per block: hasPlayHead is false when the host has no play
    // head at all, position is what it reported this block (if anything).
    Block begin (bool hasPlayHead, const juce::Optional<juce::AudioPlayHead::PositionInfo>& position, int numSamples,
        bool offline, double sessionBpm) noexcept;

    // Audio thread, in a running block that renders.
    Tempo followTempo (const Block& block) noexcept;

private:
    TransportSensor sensor;
    MusicalClock clock;
    std::atomic<int> warmUpBlocks { 0 };
    bool wasRunning = false;
    bool bounceStartPending = true;
    double tempoReferenceBpm = 0.0;
    double lastHostBpm = 0.0;
};
} // namespace zarnquill
