#pragma once

#include <atomic>
#include <cmath>

namespace zarnquill
{
// Where a pad should be, as a function of musical time. The pad follows a line
// through (anchorPpq, anchorProgress) with `rate` frames of progress per quarter note
// (its own speed, stretch and direction); a pad that plays its region forward at its
// own speed lies on the song's grid: the region's first frame on bar 1, and every
// quarter note `framesPerQuarter` further on. Settings that change how the pad moves
// draw a new line through where it is (a transform starting or ending never moves
// the pad by itself); a pad that has come back to plain playback is put back on the
// grid, as are all pads after a jump of the song.
class PadPlacement
{
public:
    static constexpr double defaultReferenceBpm = 120.0;

    // The tempo at which the pad plays its sample at the sample's own speed; any
    // thread. Not positive or not finite: the default.
    void setReferenceTempo (double bpm) noexcept { referenceBpm.store (bpm > 0.0 && std::isfinite (bpm) ? bpm : defaultReferenceBpm); }
    double getReferenceTempo() const noexcept { return referenceBpm.load(); }
    // Source frames the pad plays per quarter note at its own speed, for a sample
    // stored at `fileSampleRate`.
    double framesPerQuarter (double fileSampleRate) const noexcept { return fileSampleRate * 60.0 / referenceBpm.load(); }

    // From any thread that may change the pad between renders: how the pad moves has
    // changed, so the next span draws a new line; the pad goes back onto the grid (a
    // new window, new data, a recalled stack); or it starts over (a reset, a restart:
    // onto the grid too, or without a song to follow, at the start of its region).
    void requestNewLine() noexcept { newLineRequested.store (true); }
    void requestGridPlacement() noexcept { gridRequested.store (true); }
    void requestRestart() noexcept { restartRequested.store (true); }
    bool takeNewLineRequest() noexcept { return newLineRequested.exchange (false); }
    bool takeGridRequest() noexcept { return gridRequested.exchange (false); }
    bool takeRestartRequest() noexcept { return restartRequested.exchange (false); }

    // The audio thread's line.
    void anchor (double ppq, double progress, double newRate) noexcept
    {
        anchorPpq = ppq;
        anchorProgress = progress;
        lineRate = newRate;
        anchored = true;
    }
    void forget() noexcept { anchored = false; }
    bool isAnchored() const noexcept { return anchored; }
    double rate() const noexcept { return lineRate; }
    double targetAt (double ppq) const noexcept { return anchorProgress + lineRate * (ppq - anchorPpq); }

    // Where a pad that plays [regionStart, regionStart + regionLength) forward at its
    // own speed is at `ppq`.
    static double gridPosition (double ppq, double frames, double regionStart, double regionLength) noexcept
    {
        if (!(regionLength > 0.0) || !std::isfinite (ppq))
            return regionStart;
        double offset = std::fmod (ppq * frames, regionLength);
        if (offset < 0.0)
            offset += regionLength;
        return offset >= regionLength ? regionStart : regionStart + offset;
    }
    // The way from `from` to `to` inside a loop of `length`, the short way round.
    static double loopDistance (double from, double to, double length) noexcept
    {
        if (!(length > 0.0))
            return to - from;
        double d = std::fmod (to - from, length);
        if (d > 0.5 * length)
            d -= length;
        else if (d <= -0.5 * length)
            d += length;
        return d;
    }

private:
    std::atomic<double> referenceBpm { defaultReferenceBpm };
    std::atomic<bool> newLineRequested { false };
    std::atomic<bool> gridRequested { false };
    std::atomic<bool> restartRequested { false };
    double anchorPpq = 0.0, anchorProgress = 0.0, lineRate = 0.0;
    bool anchored = false;
};
} // namespace zarnquill
