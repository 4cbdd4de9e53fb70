// Slices, the slice and boundary crossfades and ping-pong: the rules the render
// paths apply at every step.
#include "AudioBuffer.h"

namespace zarnquill
{
// Before slice mode is active, the slice comes from the last stored position, which the render
// paths write back mainly at the end of a block. With no data or fewer than two slices it is 0.
int AudioBuffer::getCurrentSlice() const noexcept
{
    const int total = getDurationInSamples();
    if (total < 1 || params.numSlices < 2)
        return 0;
    if (slices.isActive())
        return slices.getCurrentSlice();
    return sliceGrid (total).sliceAt (position.load());
}

double AudioBuffer::getSliceStartPosition (int slice, int total) const noexcept
{
    return sliceGrid (total).start (slice);
}

double AudioBuffer::getSliceEndPosition (int slice, int total) const noexcept
{
    return sliceGrid (total).end (slice);
}

double AudioBuffer::getDistanceToSliceBoundary (double pos, int slice, int total, double direction) const noexcept
{
    return sliceGrid (total).distanceToEdge (pos, slice, direction);
}

void AudioBuffer::exitSlicingMode() noexcept
{
    slices.exit();
    fade.reset();
}

void AudioBuffer::resetLookaheadState() noexcept
{
    slices.resetLookAhead();
}

void AudioBuffer::resetSliceFade() noexcept
{
    fade.reset();
    slices.resetLookAhead();
}

void AudioBuffer::setPingPongMode (bool on, double division, double bpm, double fileSampleRate) noexcept
{
    const double clampedDivision = juce::jlimit (0.0625, 4.0, division);
    if (! on)
    {
        pingPongOn.store (false);
        pingPongDivision.store (clampedDivision);
        return;
    }

    // The first leg runs forwards, so the speed starts positive; the render paths flip its sign at
    // each turn.
    params.speed = std::abs (params.speed);
    pingPongOn.store (true);
    pingPongDivision.store (clampedDivision);
    // The division as given, in whole notes; a tempo of 0 means no turns at all.
    const double period = bpm > 0.0 ? fileSampleRate * division * (60.0 / bpm) * 4.0 : std::numeric_limits<double>::infinity();
    // Counted in source frames, as the render paths count their steps: at 44100 Hz, a division of
    // 0.25 at 120 bpm gives 22050 frames. Infinity fails their isfinite test.
    pingPongPeriod.store (period);
    pingPongForward.store (true);
    pingPongCounter.store (0.0);
}

// ---------------------------------------------------------------------------------
// The slice step

void AudioBuffer::startBoundaryCrossfade (double newPosition) noexcept
{
    // The old material is read from the stored position, so a caller holding a local playhead must
    // store it first.
    fade.start (position.load());
    position.store (newPosition);
}

void AudioBuffer::startSliceCrossfadeAt (int newSlice, double& pos, double newPosition, bool timeStretchVariant) noexcept
{
    // The crossfade reads the old material from where the playhead has got to.
    fade.start (pos);
    if (timeStretchVariant)
    {
        // A slice the look-ahead has primed starts at the position handed back here instead of at
        // its edge.
        if (const auto primed = slices.takePrimed (newSlice))
        {
            fade.shortenAfterLookAhead();
            newPosition = *primed;
        }
    }
    slices.setCurrentSlice (newSlice);
    position.store (newPosition);
    pos = newPosition;
}

// Returns false only when playback has stopped, which ends the caller's render loop. A direction
// of 0 never finishes a slice.
bool AudioBuffer::handleSlicePlayback (double& pos, int total, double direction, bool timeStretchVariant) noexcept
{
    const auto grid = sliceGrid (total);
    // A jump passes false, so it lands on the slice's edge, and the end test below then applies to
    // the new slice.
    if (const auto jump = slices.takeJump (timeStretchVariant))
        startSliceCrossfadeAt (*jump, pos, direction >= 0.0 ? grid.start (*jump) : grid.last (*jump), false);

    const int slice = slices.getCurrentSlice();
    const bool finished = (direction > 0.0 && pos >= grid.last (slice)) || (direction < 0.0 && pos <= grid.start (slice));
    if (! finished)
        return true;

    // A negative result means no next slice: the current one repeats if looping, otherwise the pad
    // stops.
    if (const int next = slices.chooseNext (timeStretchVariant); next >= 0)
    {
        startSliceCrossfadeAt (next, pos, direction > 0.0 ? grid.start (next) : grid.last (next), timeStretchVariant);
        return true;
    }

    if (! params.looping)
    {
        params.playing = false;
        return false;
    }
    position.store (pos);
    const double wrapTo = direction > 0.0 ? grid.start (slice) : grid.last (slice);
    startBoundaryCrossfade (wrapTo);
    // The caller writes its local playhead back later, so leaving it unchanged would undo the
    // wrap.
    pos = wrapTo;
    return true;
}
} // namespace zarnquill
