#pragma once

#include "TransportSensor.h"

namespace zarnquill
{
class AppState;

// Runs the scheduler and the effect envelopes through one audio block sample by
// sample where it matters: the callback renders the pads up to the sample at which
// a modifier (or a musical cue) is due, lets it fire there, and renders the rest,
// so a firing lands on its due sample at any host block size. On the host's
// timeline (given or derived from the sample position) the scheduler is told the
// position of the sample it stands at; on its own clock it is moved on by the
// samples rendered.
class BlockTimeline
{
public:
    // At most this many splits in one block; later firings wait for the next block.
    static constexpr int maxSplitsPerBlock = 32;

    explicit BlockTimeline (AppState& state) noexcept : appState (state) {}

    // Audio thread, at the start of a running block.
    void begin (const TransportSensor::Reading& transport, double sampleRate, int numSamples) noexcept;
    // The first sample after `after` and before the block's end at which something
    // is due; the block's length when nothing is.
    int nextSplit (int after) const noexcept;
    // The pads have rendered up to `offset`: effect envelopes move on, the scheduler
    // is brought to that sample and fires what is due there.
    void advanceTo (int offset) noexcept;
    // The sample within the block the scheduler stands at (for a listener that
    // wants to know where in the block a firing happened).
    int getOffset() const noexcept { return offset; }

    // The first sample at or after `due`, counting from `start` in steps of `step`;
    // can be negative (already due) or beyond the block.
    static double sampleOf (double due, double start, double step) noexcept;

private:
    AppState& appState;
    TransportSensor::Reading reading;
    double rate = 0.0;
    double quartersPerSample = 0.0;
    int length = 0;
    int offset = 0;
    int envelopeOffset = 0;
    int splits = 0;
};
} // namespace zarnquill
