#pragma once

#include "MusicalClock.h"
#include "playback/PadClock.h"

namespace zarnquill
{
class AppState;

// Runs the scheduler and the effect envelopes through one audio block sample by
// sample where it matters. The callback renders the pads in spans that end where
// something happens: a modifier (or a musical cue) is due, the song reaches bar 1
// after a pre-roll, or the host's loop goes round inside the block. At each split
// the scheduler is told the position of the sample it stands at and fires what is
// due there, so a firing lands on its due sample at any host block size; on its
// own clock it is moved on by the samples rendered.
class BlockTimeline
{
public:
    // At most this many splits in one block; later firings wait for the next block.
    static constexpr int maxSplitsPerBlock = 32;

    explicit BlockTimeline (AppState& state) noexcept : appState (state) {}

    // Audio thread, at the start of a running block.
    void begin (const MusicalBlock& block, double sampleRate, int numSamples) noexcept;
    // The first sample after `after` and before the block's end at which something
    // happens; the block's length when nothing does.
    int nextSplit (int after) const noexcept;
    // The pads have rendered up to `offset`: effect envelopes move on, the scheduler
    // is brought to that sample and fires what is due there.
    void advanceTo (int offset) noexcept;
    // Where the span that starts at `offset` lies in the song, for the pads.
    PadClock clockAt (int offset) const noexcept;
    // The span that starts at `offset` lies before bar 1 (a count-in or pre-roll):
    // the pads stay silent and nothing moves on.
    bool isBeforeBarOne (int spanStart) const noexcept { return ppqAt (spanStart) < -quarterTolerance(); }
    // The sample within the block the scheduler stands at (for a listener that
    // wants to know where in the block a firing happened).
    int getOffset() const noexcept { return offset; }

    // The first sample at or after `due`, counting from `start` in steps of `step`;
    // can be negative (already due) or beyond the block.
    static double sampleOf (double due, double start, double step) noexcept;

private:
    double ppqAt (int sample) const noexcept;
    double quarterTolerance() const noexcept { return 1.0e-7 * block.quartersPerSample; }
    // The first sample in [from, to) at which the position reaches `ppq`, if any.
    double firstSampleAt (double ppq, int from, int to) const noexcept;

    AppState& appState;
    MusicalBlock block;
    double rate = 0.0;
    int length = 0;
    int offset = 0;
    int envelopeOffset = 0;
    int splits = 0;
    bool jumpPendingForPads = false;
};
} // namespace zarnquill
