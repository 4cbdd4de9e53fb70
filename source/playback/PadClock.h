#pragma once

namespace zarnquill
{
// Where a stretch of a pad's output lies in the song: the pads place themselves by
// it, so that where a pad plays follows from musical time rather than from what it
// has played so far.
struct PadClock
{
    double startPpq = 0.0; // quarter notes at the stretch's first sample
    double quartersPerSample = 0.0; // how far each sample moves on; 0: time stands still
    // The stretch does not carry on from the last one (a locate, the host's loop
    // going round, playback starting somewhere else than where it stopped): every
    // pad is put back where the song says it is.
    bool jumped = false;

    double ppqAt (double samples) const noexcept { return startPpq + samples * quartersPerSample; }
};
} // namespace zarnquill
