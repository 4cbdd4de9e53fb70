#include "PadSourceCursor.h"

#include "SampleReading.h"

namespace zarnquill
{
void SourceSpan::read (const float* const* source, int channels, int total, int afterLast, float* const* dest) const noexcept
{
    if (stepped)
    {
        // One walk for all channels: each position is the one before plus the step.
        double at = start;
        for (int i = 0; i < frames; ++i, at += step)
            for (int channel = 0; channel < channels; ++channel)
                dest[channel][i] = readLinear (source[channel], total, at, afterLast);
        return;
    }
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < frames; ++i)
            dest[channel][i] = readLinear (source[channel], total, start + i * step, afterLast);
}

// ---------------------------------------------------------------------------------
// Settings

void PadSourceCursor::setPingPongMode (bool on, double division, double bpm, double fileSampleRate) noexcept
{
    const double clampedDivision = juce::jlimit (0.0625, 4.0, division);
    pingPongDivision.store (clampedDivision);
    if (!on)
    {
        pingPongOn.store (false);
        return;
    }

    params.speed = std::abs (params.speed);
    pingPongOn.store (true);
    // The division as given, in whole notes; a tempo of 0 means no turns at all.
    const double newPeriod = bpm > 0.0 ? fileSampleRate * division * (60.0 / bpm) * 4.0 : std::numeric_limits<double>::infinity();
    pingPongPeriod.store (newPeriod);
    pingPongForward.store (true);
    pingPongCounter.store (0.0);
}

void PadSourceCursor::resetPingPong() noexcept
{
    pingPongOn.store (false);
    pingPongDivision.store (0.25);
    pingPongPeriod.store (0.0);
    pingPongCounter.store (0.0);
    pingPongForward.store (true);
}

// ---------------------------------------------------------------------------------
// The walk

void PadSourceCursor::begin (int totalFrames) noexcept
{
    total = totalFrames;
    pos = sharedPosition.load();
    const auto window = loopWindow.get();
    windowActive = window.active;
    windowStart = windowActive ? juce::jlimit (0.0, static_cast<double> (total - 1), static_cast<double> (window.start)) : 0.0;
    windowEnd = windowActive ? juce::jlimit (windowStart + 1.0, static_cast<double> (total), static_cast<double> (window.end)) : 0.0;
    sliceMode = sequencer.isActive();
    grid = SliceGrid::of (window, params.numSlices, total);
    pingPong = pingPongOn.load();
    period = pingPong ? pingPongPeriod.load() : 0.0;
    counter = pingPongCounter.load();
    forward = pingPong ? pingPongForward.load() : true;
    turns = pingPong && period > 0.0 && std::isfinite (period);
}

void PadSourceCursor::finish() noexcept
{
    sharedPosition.store (pos);
    if (pingPong)
    {
        pingPongCounter.store (counter);
        pingPongForward.store (forward);
    }
}

int PadSourceCursor::afterLast() const noexcept
{
    return sliceMode || !params.looping ? readLimit() - 1 : static_cast<int> (windowStart);
}

double PadSourceCursor::turn() noexcept
{
    counter = std::fmod (counter, period);
    params.speed = forward ? -std::abs (params.speed) : std::abs (params.speed);
    forward = !forward;
    return params.speed;
}

SourceSpan PadSourceCursor::nextTapeSpan (int maxFrames, double rate, double stepScale, bool rateSteady) noexcept
{
    // The slice rules follow the way the playhead actually moves, which lags the
    // speed while a speed change ramps.
    if (!settle (rate, rate, {}))
        return {};

    // Between the last frame and the data's end the playhead is still inside the
    // pass (reading the last frame) and moves on from where it is.
    SourceSpan span { juce::jlimit (0.0, static_cast<double> (total), pos), rate * stepScale, 1 };
    if (rateSteady && maxFrames > 1)
    {
        const int slice = sequencer.getCurrentSlice();
        double upper = sliceMode ? grid.end (slice) : static_cast<double> (total);
        double lower = sliceMode ? grid.start (slice) : 0.0;
        if (windowActive)
        {
            upper = juce::jmin (upper, windowEnd);
            lower = juce::jmax (lower, windowStart);
        }
        const double reach = span.step > 0.0 ? (upper - span.start) / span.step : (span.start - lower) / -span.step;
        span.frames = juce::jlimit (1, maxFrames, static_cast<int> (juce::jmin (reach, static_cast<double> (maxFrames))));
        span.end = span.frames < maxFrames ? SourceSpan::End::boundary : SourceSpan::End::frames;
        const int toTurn = turns ? juce::jmax (1, static_cast<int> ((period - counter) / std::abs (span.step))) : maxFrames;
        if (toTurn < span.frames)
        {
            span.frames = toTurn;
            span.end = SourceSpan::End::turn;
        }
    }

    pos = span.start + span.frames * span.step;
    progress += span.frames * span.step * walkOrientation();
    if (turns)
        counter += span.frames * std::abs (span.step);
    return span;
}

SourceSpan PadSourceCursor::nextFedSpan (int maxFrames, double step, double sliceDirection, const LookAheadUse& lookAhead) noexcept
{
    if (!settle (step, sliceDirection, lookAhead))
        return {};

    const int slice = sequencer.getCurrentSlice();
    const Edges edges { step, sliceDirection, slice, grid.start (slice), grid.end (slice),
        sliceMode && lookAhead.primes && sequencer.canPrime(), lookAhead.reach };

    // A playhead between the last frame and the data's end reads the last frame and
    // moves on from where it is: pulled back to the last frame, a step shorter than
    // a frame would never get past the end.
    SourceSpan span { juce::jlimit (0.0, static_cast<double> (total), pos), step, 0, SourceSpan::End::frames, true };
    const double sense = walkOrientation();
    double at = span.start;
    for (;;)
    {
        ++span.frames;
        pos = at + step;
        if (turns)
        {
            counter += std::abs (step);
            if (counter >= period)
            {
                // The feed goes the other way from the next frame on, as the tape does.
                turn();
                span.end = SourceSpan::End::turn;
                break;
            }
        }
        if (span.frames == maxFrames)
            break;
        if (needsSettling (pos, edges))
        {
            span.end = SourceSpan::End::boundary;
            break;
        }
        at = pos;
    }
    progress += span.frames * step * sense;
    return span;
}

SourceSpan PadSourceCursor::nextWholeFrames (int maxFrames) noexcept
{
    auto index = static_cast<int> (std::round (pos));
    if (index >= total || index < 0)
    {
        if (!params.looping)
        {
            stop();
            return {};
        }
        index = 0;
    }
    const int frames = juce::jmin (maxFrames, total - index);
    const int next = index + frames;
    pos = next >= total && params.looping ? 0.0 : static_cast<double> (next);
    progress += frames;
    return { static_cast<double> (index), 1.0, frames, next >= total ? SourceSpan::End::boundary : SourceSpan::End::frames };
}

// ---------------------------------------------------------------------------------
// Boundaries

bool PadSourceCursor::needsSettling (double at, const Edges& edges) const noexcept
{
    if (at < 0.0 || at > total)
        return true;
    if (sliceMode)
    {
        if ((edges.sliceDirection > 0.0 && at >= edges.sliceEnd) || (edges.sliceDirection < 0.0 && at < edges.sliceStart))
            return true;
        if (edges.primes)
        {
            const double distance = grid.distanceToEdge (at, edges.slice, edges.sliceDirection);
            if (distance > 0.0 && distance <= edges.reach)
                return true;
        }
    }
    else if (!windowActive && ((edges.step > 0.0 && at >= total) || (edges.step < 0.0 && at < 0.0)))
    {
        return true;
    }
    return windowActive && (at >= windowEnd || at < windowStart);
}

bool PadSourceCursor::settle (double direction, double sliceDirection, const LookAheadUse& lookAhead) noexcept
{
    if (sliceMode)
    {
        if (!settleSlice (sliceDirection, lookAhead.drawsAhead))
            return false;
        if (lookAhead.primes)
            sequencer.primeIfNear (pos, grid, sliceDirection, lookAhead.reach);
    }
    else if (!windowActive && ((direction > 0.0 && pos >= total) || (direction < 0.0 && pos < 0.0)))
    {
        // A pass plays the data's last frame too: the wrap comes once the playhead
        // has gone past it, not as it arrives there, and the whole sample loops as a
        // window over all of it does.
        if (!params.looping)
        {
            stop();
            return false;
        }
        keepInside (direction, 0.0, static_cast<double> (total));
    }

    if (windowActive)
        keepInside (direction, windowStart, windowEnd);
    return true;
}

bool PadSourceCursor::settleSlice (double direction, bool drawsAhead) noexcept
{
    if (const auto jump = sequencer.takeJump (drawsAhead))
        jumpToSlice (*jump, direction >= 0.0 ? grid.start (*jump) : grid.last (*jump), false);

    // A slice plays its whole length: it is done once the playhead has gone past its
    // last frame, and the next one starts as far in as the playhead ran over, so that
    // slices keep time with the song whatever the step.
    const int slice = sequencer.getCurrentSlice();
    const double over = direction > 0.0 ? pos - grid.end (slice) : grid.start (slice) - pos;
    const bool finished = (direction > 0.0 && over >= 0.0) || (direction < 0.0 && over > 0.0);
    if (!finished)
        return true;
    const auto entry = [this, direction, over] (int next) {
        return direction > 0.0 ? juce::jmin (grid.start (next) + over, grid.last (next)) : juce::jmax (grid.end (next) - over, grid.start (next));
    };

    if (const int next = sequencer.chooseNext (drawsAhead); next >= 0)
    {
        jumpToSlice (next, entry (next), drawsAhead);
        return true;
    }
    if (!params.looping)
    {
        stop();
        return false;
    }
    wrapTo (entry (slice));
    return true;
}

void PadSourceCursor::jumpToSlice (int slice, double newPosition, bool takesPrimed) noexcept
{
    bool shorten = false;
    if (takesPrimed)
    {
        if (const auto primed = sequencer.takePrimed (slice))
        {
            shorten = true;
            newPosition = *primed;
        }
    }
    startCrossfade (pos, newPosition);
    if (shorten)
        crossfade.shortenAfterLookAhead();
    sequencer.setCurrentSlice (slice);
    pos = newPosition;
}

void PadSourceCursor::wrapTo (double newPosition) noexcept
{
    startCrossfade (pos, newPosition);
    pos = newPosition;
}

void PadSourceCursor::startCrossfade (double fromPosition, double toPosition) noexcept
{
    // The material the playhead leaves goes on inside the window (or the data); past
    // the window's end lies another part of the sample, which must not be heard.
    const double lower = windowActive ? windowStart : 0.0;
    const double upper = windowActive ? windowEnd : static_cast<double> (total);
    crossfade.start (fromPosition, toPosition, lower, upper);
}

// ---------------------------------------------------------------------------------
// Placement between walks

PadSourceCursor::Region PadSourceCursor::loopRegion (int totalFrames) const noexcept
{
    const auto window = loopWindow.get();
    const double last = static_cast<double> (juce::jmax (1, totalFrames));
    if (!window.active)
        return { 0.0, last };
    const double start = juce::jlimit (0.0, last - 1.0, static_cast<double> (window.start));
    return { start, juce::jlimit (start + 1.0, last, static_cast<double> (window.end)) };
}

PadSourceCursor::Region PadSourceCursor::playRegion (int totalFrames) const noexcept
{
    if (!sequencer.isActive())
        return loopRegion (totalFrames);
    const auto sliceGrid = SliceGrid::of (loopWindow.get(), params.numSlices, totalFrames);
    const int slice = sequencer.getCurrentSlice();
    const double start = sliceGrid.start (slice);
    return { start, juce::jmax (start + 1.0, sliceGrid.end (slice)) };
}

double PadSourceCursor::wrapInto (double position, const Region& region) noexcept
{
    const double length = region.length();
    if (!(length > 0.0) || !std::isfinite (position))
        return region.start;
    double offset = std::fmod (position - region.start, length);
    if (offset < 0.0)
        offset += length;
    // fmod can round up to the length itself.
    return offset >= length ? region.start : region.start + offset;
}

double PadSourceCursor::positionAtProgress (double newProgress, int totalFrames) const noexcept
{
    // Progress moves the playhead by its own amount, in the sense the orientation
    // gives (a turned ping-pong moves it backwards).
    const double moved = (newProgress - progress) * orientation();
    return wrapInto (sharedPosition.load() + moved, playRegion (totalFrames));
}

void PadSourceCursor::placeAt (double newPosition, int totalFrames, bool crossfadeFromOld) noexcept
{
    total = totalFrames;
    const auto window = loopWindow.get();
    windowActive = window.active;
    const auto region = loopRegion (totalFrames);
    windowStart = region.start;
    windowEnd = region.end;
    const double oldPosition = sharedPosition.load();
    const double placed = wrapInto (newPosition, region);
    if (sequencer.isActive())
    {
        // The slice the new place lies in plays from there.
        const auto sliceGrid = SliceGrid::of (window, params.numSlices, totalFrames);
        sequencer.setCurrentSlice (sliceGrid.sliceAt (placed));
        sequencer.forgetPrimed();
    }
    if (crossfadeFromOld)
    {
        startCrossfade (oldPosition, placed);
        crossfade.makeSplice();
    }
    else
        crossfade.reset();
    sharedPosition.store (placed);
}

void PadSourceCursor::keepInside (double direction, double start, double end) noexcept
{
    // Running off the far end wraps with a crossfade, as far into the region as the
    // playhead ran past the end, so that a pass lasts the region's length whatever
    // the step; a playhead far outside (a window moved under it; the pad is placed
    // again at its next block) starts the region afresh. Arriving from the wrong side (a new window, a jump) just moves the
    // playhead in. The end is exclusive: backwards, a fresh pass starts on the
    // region's last frame.
    const double length = end - start;
    if (direction >= 0.0)
    {
        if (pos >= end)
            wrapTo (pos - length < end ? pos - length : start);
        else if (pos < start)
            pos = start;
    }
    else if (pos < start)
    {
        wrapTo (pos + length >= start ? pos + length : end - 1.0);
    }
    else if (pos >= end)
    {
        pos = end - 1.0;
    }
}
} // namespace zarnquill
