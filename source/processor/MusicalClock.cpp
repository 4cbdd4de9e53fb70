#include "MusicalClock.h"

#include <cmath>

namespace zarnquill
{
void MusicalClock::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
}

void MusicalClock::reset() noexcept
{
    wasRunning = false;
    hasEnd = false;
    endPpq = 0.0;
    lastBpm = 0.0;
}

MusicalBlock MusicalClock::next (const TransportSensor::Reading& reading, int numSamples, double sessionBpm) noexcept
{
    MusicalBlock block;
    block.running = reading.running;
    block.hostTimeline = reading.hostTimeline && std::isfinite (reading.ppq) && reading.bpm > 0.0 && std::isfinite (reading.bpm);
    block.bpm = block.hostTimeline ? reading.bpm : (sessionBpm > 0.0 && std::isfinite (sessionBpm) ? sessionBpm : 120.0);
    // Without a host position the own clock carries on from where it last was.
    block.startPpq = block.hostTimeline ? reading.ppq : (hasEnd ? endPpq : 0.0);
    block.quartersPerSample = sampleRate > 0.0 ? block.bpm / 60.0 / sampleRate : 0.0;

    if (!block.running)
    {
        // The place playback left off stays what a later start is compared with:
        // a host that reports the stop one block on reports where that block ended.
        block.stopped = wasRunning;
        wasRunning = false;
        return block;
    }

    const double tolerance = toleranceFor (block.quartersPerSample);
    block.started = !wasRunning;
    if (!hasEnd)
    {
        block.jumped = true;
        block.jumpFromPpq = block.startPpq;
    }
    else if (std::abs (block.startPpq - endPpq) > tolerance)
    {
        block.jumped = true;
        block.jumpFromPpq = endPpq;
        block.cycled = reading.looping && block.startPpq < endPpq && std::abs (block.startPpq - reading.loopStartPpq) <= tolerance
                    && std::abs (endPpq - reading.loopEndPpq) <= tolerance;
    }
    else if (std::abs (block.startPpq - endPpq) > 1.0e-6 * block.quartersPerSample)
    {
        // Playback carries on: the position is where the last block ended, to the
        // sample. A host's own figure may be a rounded one (ticks), and following it
        // would move every pad and due modifier by a rounding error at every block.
        // (A figure that agrees to a millionth of a sample is taken as it is.)
        block.startPpq = endPpq;
    }
    block.tempoChanged = lastBpm > 0.0 && std::abs (block.bpm - lastBpm) > 1.0e-6;

    double end = block.startPpq + numSamples * block.quartersPerSample;
    if (reading.looping && block.startPpq < reading.loopEndPpq - tolerance && end > reading.loopEndPpq + tolerance && block.quartersPerSample > 0.0)
    {
        // The first sample at or after the loop's end.
        const auto wrap = static_cast<int> (std::ceil ((reading.loopEndPpq - block.startPpq) / block.quartersPerSample - 1.0e-7));
        if (wrap > 0 && wrap < numSamples)
        {
            block.wrapSample = wrap;
            block.wrapToPpq = reading.loopStartPpq;
            end = reading.loopStartPpq + (numSamples - wrap) * block.quartersPerSample;
        }
    }

    wasRunning = true;
    hasEnd = true;
    endPpq = end;
    lastBpm = block.bpm;
    return block;
}
} // namespace zarnquill
