#pragma once

#include "TransportSensor.h"

#include <algorithm>

namespace zarnquill
{
// What the transport did in one block, in musical time: the one reading the pads,
// the scheduler and the effect envelopes all follow.
struct MusicalBlock
{
    bool running = false;
    // The position is the host's (reported, or derived from its sample position);
    // otherwise the plug-in runs on its own clock at the session tempo.
    bool hostTimeline = false;
    double startPpq = 0.0; // the block's first sample, in quarter notes
    double quartersPerSample = 0.0;
    double bpm = 120.0;

    // What happened at the block's first sample.
    bool started = false; // running now, not in the block before
    bool stopped = false; // not running now, running in the block before
    bool jumped = false; // the position does not carry on from where the last played block ended
    bool cycled = false; // the jump is the host's loop going round
    double jumpFromPpq = 0.0; // where the last played block ended, when jumped
    bool tempoChanged = false;

    // The host's loop goes round inside the block (hosts that report their loop
    // range without splitting the block there): from this sample on the position is
    // wrapToPpq onwards. -1: no wrap.
    int wrapSample = -1;
    double wrapToPpq = 0.0;

    bool isBeforeBarOne() const noexcept { return startPpq < 0.0; }
    bool locatedBack() const noexcept { return jumped && startPpq < jumpFromPpq; }
    bool locatedForward() const noexcept { return jumped && startPpq > jumpFromPpq; }
};

// Turns the sensor's reading into musical time per sample and classifies what
// happened: carried on, located back or forward, cycled, started, stopped, tempo
// changed, before bar 1. Without a host position it keeps its own clock at the
// session tempo. Audio thread only.
class MusicalClock
{
public:
    void prepare (double sampleRate) noexcept;
    // Forgets where the song was: the next running block counts as a jump.
    void reset() noexcept;

    MusicalBlock next (const TransportSensor::Reading& reading, int numSamples, double sessionBpm) noexcept;

    // How far apart two positions may lie and still count as the same: hosts work
    // their positions out in floating point, some round them to samples, and some
    // count in ticks (960 or 1920 to the quarter note) and round to those.
    static double toleranceFor (double quartersPerSample) noexcept { return std::max (2.0 * quartersPerSample, 1.0 / 960.0) + 1.0e-9; }

private:
    double sampleRate = 0.0;
    bool wasRunning = false;
    bool hasEnd = false;
    double endPpq = 0.0; // where the last played block ended
    double lastBpm = 0.0;
};
} // namespace zarnquill
