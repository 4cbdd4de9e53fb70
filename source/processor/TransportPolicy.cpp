/*
 * Each block, begin() passes the host's report through the sensor and then the clock, and sets the
 * load and stop flags from the running state. followTempo() needs the Block from that call, as it
 * relies on previouslyRunning and on the reference that begin() clears while stopped. prepare()
 * restarts the warm-up and the bounce start but keeps the running state and tempos.
 */
#include "TransportPolicy.h"

#include <cmath>

namespace zarnquill
{
void TransportPolicy::prepare (double sampleRate) noexcept
{
    sensor.prepare (sampleRate);
    clock.prepare (sampleRate);
    warmUpBlocks.store (warmUpBlockCount);
    bounceStartPending = true;
}

TransportPolicy::Block TransportPolicy::begin (bool hasPlayHead, const juce::Optional<juce::AudioPlayHead::PositionInfo>& position,
    int numSamples, bool offline, double sessionBpm) noexcept
{
    // No play head at all: nothing the host said before still holds.
    if (!hasPlayHead)
        sensor.reset();

    Block block;
    block.transport = sensor.sense (position, numSamples);
    block.time = clock.next (block.transport, numSamples, sessionBpm);
    const bool running = block.transport.running;
    block.previouslyRunning = std::exchange (wasRunning, running);

    const int warmUp = warmUpBlocks.load();
    if (warmUp > 0)
        warmUpBlocks.store (warmUp - 1);
    const bool warmingUp = warmUp > 0;

    // Read before the flag is cleared, so the first running block still counts as the bounce start
    // and the next does not.
    const bool bounceStart = offline && bounceStartPending;
    if (running)
        bounceStartPending = false;

    block.loadsWaitForCue = running && !bounceStart;
    block.freshLoadsStayStopped = !running && !warmingUp;
    block.stopEdge = !running && !warmingUp && block.previouslyRunning;
    if (!running)
        tempoReferenceBpm = 0.0;
    return block;
}

TransportPolicy::Tempo TransportPolicy::followTempo (const Block& block) noexcept
{
    Tempo tempo;
    const auto& time = block.time;
    if (!block.previouslyRunning || tempoReferenceBpm <= 0.0)
        tempoReferenceBpm = time.bpm;
    tempo.referenceBpm = tempoReferenceBpm;
    const auto& transport = block.transport;
    if (!transport.hostTimeline || !(transport.bpm > 0.0) || !std::isfinite (transport.bpm))
        return tempo;

    // lastHostBpm moves only with a reported change, so slow drift adds up: from 120, 120.0006 is
    // ignored but 120.0012 is reported.
    if (lastHostBpm <= 0.0 || std::abs (transport.bpm - lastHostBpm) > 0.001)
    {
        tempo.sessionTempoChanged = true;
        tempo.bpm = transport.bpm;
        lastHostBpm = transport.bpm;
    }
    return tempo;
}
} // namespace zarnquill
