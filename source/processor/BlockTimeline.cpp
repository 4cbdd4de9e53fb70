#include "BlockTimeline.h"

#include "effects/AppState.h"

#include <cmath>

namespace zarnquill
{
double BlockTimeline::sampleOf (double due, double start, double step) noexcept
{
    if (!(step > 0.0))
        return std::numeric_limits<double>::infinity();
    // A due position that falls on a sample to within rounding is that sample.
    return std::ceil ((due - start) / step - 1.0e-7);
}

void BlockTimeline::begin (const MusicalBlock& newBlock, double sampleRate, int numSamples) noexcept
{
    block = newBlock;
    rate = sampleRate;
    length = numSamples;
    offset = 0;
    envelopeOffset = 0;
    splits = 0;
    jumpPendingForPads = block.jumped;
    if (rate <= 0.0)
        return;
    // A locate or the host's loop going round while the scheduler runs: what is due
    // moves with the song, so the cadence counts the bars played.
    if (block.jumped && !block.started && block.hostTimeline)
        appState.relocateScheduler (block.jumpFromPpq, block.startPpq, block.bpm);
    // The host position of the block's first sample; on the scheduler's own clock
    // nothing has passed yet, but what is due now fires before anything renders.
    appState.advanceScheduler (block.hostTimeline, block.startPpq, block.bpm, 0.0);
}

double BlockTimeline::ppqAt (int sample) const noexcept
{
    if (block.wrapSample >= 0 && sample >= block.wrapSample)
        return block.wrapToPpq + (sample - block.wrapSample) * block.quartersPerSample;
    return block.startPpq + sample * block.quartersPerSample;
}

double BlockTimeline::firstSampleAt (double ppq, int from, int to) const noexcept
{
    const double sample = from + sampleOf (ppq, ppqAt (from), block.quartersPerSample);
    return sample >= from && sample < to ? sample : std::numeric_limits<double>::infinity();
}

int BlockTimeline::nextSplit (int after) const noexcept
{
    if (rate <= 0.0 || splits >= maxSplitsPerBlock)
        return length;

    // The segment of the block `after` lies in: before or after a loop wrap.
    const bool wraps = block.wrapSample > 0;
    const int segmentStart = wraps && after >= block.wrapSample ? block.wrapSample : 0;
    const int segmentEnd = wraps && after < block.wrapSample ? block.wrapSample : length;

    double sample = std::numeric_limits<double>::infinity();
    const auto& scheduler = appState.scheduler;
    if (block.hostTimeline)
    {
        if (const auto due = scheduler.getNextDuePpq())
            sample = firstSampleAt (*due, segmentStart, segmentEnd);
    }
    else if (const auto due = scheduler.getNextDueSec())
    {
        sample = offset + sampleOf (*due, scheduler.getElapsedSec(), 1.0 / rate);
    }
    // Bar 1 after a count-in: the pads start on its very sample.
    if (ppqAt (segmentStart) < 0.0)
        sample = std::min (sample, firstSampleAt (0.0, segmentStart, segmentEnd));
    if (wraps && after < block.wrapSample)
        sample = std::min (sample, static_cast<double> (block.wrapSample));

    // Due already but not fired (nothing can fire now): no reason to split.
    if (!(sample < static_cast<double> (length)) || sample <= after)
        return length;
    return static_cast<int> (sample);
}

PadClock BlockTimeline::clockAt (int spanStart) const noexcept
{
    PadClock clock;
    clock.startPpq = ppqAt (spanStart);
    clock.quartersPerSample = block.quartersPerSample;
    clock.jumped = (spanStart == 0 && jumpPendingForPads) || (block.wrapSample > 0 && spanStart == block.wrapSample);
    return clock;
}

void BlockTimeline::advanceTo (int newOffset) noexcept
{
    if (rate <= 0.0 || newOffset <= offset)
        return;
    // Effect envelopes move on with the song: not while a count-in plays.
    const int envelopeFrom = std::max (envelopeOffset, offset);
    if (!isBeforeBarOne (envelopeFrom))
        appState.advanceFxEnvelopes ((newOffset - envelopeFrom) / rate);
    envelopeOffset = newOffset;
    const double seconds = (newOffset - offset) / rate;
    const int previous = offset;
    offset = newOffset;
    jumpPendingForPads = false;
    if (newOffset < length)
        ++splits;
    if (block.wrapSample > 0 && previous < block.wrapSample && newOffset >= block.wrapSample && block.hostTimeline)
        appState.relocateScheduler (ppqAt (block.wrapSample - 1) + block.quartersPerSample, block.wrapToPpq, block.bpm);
    // On the host timeline the next block's start tells the position; the end of
    // this one is not told ahead of the host.
    if (block.hostTimeline && newOffset >= length)
        return;
    appState.advanceScheduler (block.hostTimeline, ppqAt (newOffset), block.bpm, seconds);
}
} // namespace zarnquill
