#pragma once

#include "AudioBufferParams.h"
#include "LoopWindow.h"
#include "SliceSequencer.h"
#include "SourceCrossfade.h"

#include <atomic>

namespace zarnquill
{
// A stretch of source that a render path reads without meeting a boundary.
struct SourceSpan
{
    // What comes after the span's last frame: only the frames asked for (or, while
    // the tape's rate still moves, one frame), a boundary (a region's or slice's
    // end, the look-ahead's start), or a ping-pong turn.
    enum class End
    {
        frames,
        boundary,
        turn
    };

    double start = 0.0; // where the first frame is read
    double step = 0.0; // source frames per frame read; negative backwards
    int frames = 0; // 0 once the pad has stopped
    End end = End::frames;
    // The tape path measures a span by dividing the distance to the boundary by the
    // step, so its frames lie at whole multiples of the step from the start. The
    // stretch feed finds the boundary by taking one step at a time; its frames lie
    // where those steps got to, all inside the data.
    bool stepped = false;

    // Reads the span's frames of `channels` channels into `dest`; `afterLast` is the
    // frame the material runs on into past the data's last one.
    void read (const float* const* source, int channels, int total, int afterLast, float* const* dest) const noexcept;
};

// How the stretch feed looks ahead at a slice's end: it draws random slices one
// ahead, and, when the library changes the sound, fades the next slice in `reach`
// frames before the jump (the library's latency would smear a plain jump).
struct LookAheadUse
{
    bool drawsAhead = false;
    bool primes = false;
    int reach = 0;
};

// The playhead of one pad: where it is, the loop window, what happens at the play
// region's end (a wrap with a crossfade, or a stop), ping-pong turns and the slice
// boundaries. A render path walks the source span by span: each span runs up to
// the next boundary, and the cursor carries out what is due there (a wrap, a slice
// change, a turn, a stop) before it hands out the next one.
class PadSourceCursor
{
public:
    PadSourceCursor (std::atomic<double>& position, AudioBufferParams& settings, SliceSequencer& slices, SourceCrossfade& fade) noexcept
        : sharedPosition (position),
          params (settings),
          sequencer (slices),
          crossfade (fade)
    {
    }

    // Settings, from any thread.
    void setLoopWindow (juce::int64 start, juce::int64 end) noexcept { loopWindow.set (start, end); }
    void clearLoopWindow() noexcept { loopWindow.clear(); }
    LoopWindow getLoopWindow() const noexcept { return loopWindow.get(); }

    // The direction turns every `division` whole notes of source material at `bpm`.
    void setPingPongMode (bool on, double division, double bpm, double fileSampleRate) noexcept;
    void resetPingPong() noexcept;
    bool isPingPongOn() const noexcept { return pingPongOn.load(); }
    double getPingPongPeriod() const noexcept { return pingPongPeriod.load(); }
    double getPingPongDivision() const noexcept { return pingPongDivision.load(); }

    // One walk over `total` frames of source: a tape block or one feed of the stretch
    // library. begin reads the position, window, slice mode and ping-pong state once;
    // finish publishes where the walk got to.
    void begin (int total) noexcept;
    void finish() noexcept;

    // How far the pad has moved through its material along its musical line, in
    // source frames: forwards counts up, a reverse counts down, a ping-pong turn does
    // not change the sense (the line is the motion before the first turn); wraps,
    // slice changes and re-placements are jumps, not progress. The render paths keep
    // it on the line musical time draws for the pad. Audio thread.
    double getProgress() const noexcept { return progress; }
    void setProgress (double newProgress) noexcept { progress = newProgress; }
    // +1, or -1 while a ping-pong turn has the pad going against its line: a frame
    // read at step s moves the progress by s times this. Between walks.
    double orientation() const noexcept { return pingPongOn.load() && !pingPongForward.load() ? -1.0 : 1.0; }

    // Where the playhead moves between boundaries: the current slice in slice mode,
    // else the loop window, else the whole data; end exclusive. Between walks.
    struct Region
    {
        double start = 0.0, end = 1.0;
        double length() const noexcept { return end - start; }
    };
    Region playRegion (int total) const noexcept;
    // The loop window, or the whole data: what the song's grid places a pad in.
    Region loopRegion (int total) const noexcept;
    // A position moved by `delta` frames and wrapped into `region`.
    static double wrapInto (double position, const Region& region) noexcept;
    // Between walks: the playhead jumps to `newPosition` (in slice mode, into the slice
    // it lies in). From a sounding pad the material it left is crossfaded out.
    void placeAt (double newPosition, int total, bool crossfadeFromOld) noexcept;
    // Between walks: the position a progress of `newProgress` means, counted from where
    // the playhead is along its current motion, kept inside the region it plays.
    double positionAtProgress (double newProgress, int total) const noexcept;

    // Reads stay below this frame: the loop window's end, or the data's. A read past
    // the window's last frame never blends in the next part of the sample.
    int readLimit() const noexcept { return windowActive ? static_cast<int> (windowEnd) : total; }
    // The frame the material runs on into past the last readable one: a loop goes on
    // into its first frame; a slice or a pad that stops holds its last.
    int afterLast() const noexcept;
    // Nothing lies ahead but the data's end: no window, slices, turns or crossfade.
    bool isPlain() const noexcept { return !windowActive && !sliceMode && !pingPong && !crossfade.isActive(); }
    double getPosition() const noexcept { return pos; }
    // The playhead as the last walk left it.
    double getPositionBetweenWalks() const noexcept { return sharedPosition.load(); }
    void moveTo (double newPosition) noexcept { pos = newPosition; }

    // The tape path. A turn is due before the next span; turn() carries it out and
    // returns the new speed.
    bool turnDue() const noexcept { return turns && counter >= period; }
    double turn() noexcept;
    // Up to `maxFrames` frames at `rate` (speed times tempo, signed); `stepScale` turns
    // it into source frames. While the rate still moves, spans are one frame long.
    SourceSpan nextTapeSpan (int maxFrames, double rate, double stepScale, bool rateSteady) noexcept;

    // The stretch feed: up to `maxFrames` frames at `step`. Slices follow
    // `sliceDirection` (the speed's sign, which a turn changes at once).
    SourceSpan nextFedSpan (int maxFrames, double step, double sliceDirection, const LookAheadUse& lookAhead) noexcept;
    // Whole frames at the data's own rate. A whole-sample loop read like this runs
    // from its last frame straight into its first: the seam is the sample's own.
    SourceSpan nextWholeFrames (int maxFrames) noexcept;

private:
    // What the stretch feed's walk looks out for in one span.
    struct Edges
    {
        double step, sliceDirection;
        int slice;
        double sliceStart, sliceEnd;
        bool primes; // the look-ahead would start near the slice's edge
        int reach;
    };

    // Whether settle would act on a playhead at `at`, or the playhead has left the data
    // (the next span starts from it held at the data's edge): the walk stops there.
    bool needsSettling (double at, const Edges& edges) const noexcept;
    // Carries out what is due at the current position; false once the pad stopped.
    bool settle (double direction, double sliceDirection, const LookAheadUse& lookAhead) noexcept;
    bool settleSlice (double direction, bool drawsAhead) noexcept;
    void jumpToSlice (int slice, double newPosition, bool takesPrimed) noexcept;
    void keepInside (double direction, double start, double end) noexcept;
    void wrapTo (double newPosition) noexcept;
    // The crossfade away from `fromPosition`, whose old side is read only inside the
    // region the playhead left (a wrap never reads the next part of the sample).
    void startCrossfade (double fromPosition, double toPosition) noexcept;
    double walkOrientation() const noexcept { return pingPong && !forward ? -1.0 : 1.0; }
    void stop() noexcept { params.playing = false; }

    std::atomic<double>& sharedPosition;
    AudioBufferParams& params;
    SliceSequencer& sequencer;
    SourceCrossfade& crossfade;
    SharedLoopWindow loopWindow;

    std::atomic<bool> pingPongOn { false };
    std::atomic<double> pingPongDivision { 0.25 };
    std::atomic<double> pingPongPeriod { 0.0 };
    std::atomic<double> pingPongCounter { 0.0 };
    std::atomic<bool> pingPongForward { true };

    double progress = 0.0;

    // The walk in progress (audio thread only).
    int total = 0;
    double pos = 0.0;
    bool windowActive = false;
    double windowStart = 0.0, windowEnd = 0.0;
    bool sliceMode = false;
    SliceGrid grid;
    bool pingPong = false, turns = false, forward = true;
    double period = 0.0, counter = 0.0;
};
} // namespace zarnquill
