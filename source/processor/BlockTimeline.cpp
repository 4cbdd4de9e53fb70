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

void BlockTimeline::begin (const TransportSensor::Reading& transport, double sampleRate, int numSamples) noexcept
{
    reading = transport;
    rate = sampleRate;
    quartersPerSample = rate > 0.0 && reading.bpm > 0.0 ? reading.bpm / 60.0 / rate : 0.0;
    length = numSamples;
    offset = 0;
    envelopeOffset = 0;
    splits = 0;
    if (rate <= 0.0)
        return;
    // The host position of the block's first sample; on the scheduler's own clock
    // nothing has passed yet, but what is due now fires before anything renders.
    appState.advanceScheduler (reading.hostTimeline, reading.ppq, reading.bpm, 0.0);
}

int BlockTimeline::nextSplit (int after) const noexcept
{
    if (rate <= 0.0 || splits >= maxSplitsPerBlock)
        return length;
    const auto& scheduler = appState.scheduler;
    double sample = std::numeric_limits<double>::infinity();
    if (reading.hostTimeline)
    {
        if (const auto due = scheduler.getNextDuePpq())
            sample = sampleOf (*due, reading.ppq, quartersPerSample);
    }
    else if (const auto due = scheduler.getNextDueSec())
    {
        sample = offset + sampleOf (*due, scheduler.getElapsedSec(), 1.0 / rate);
    }
    // Due already but not fired (nothing can fire now): no reason to split.
    if (!(sample < static_cast<double> (length)) || sample <= after)
        return length;
    return static_cast<int> (sample);
}

void BlockTimeline::advanceTo (int newOffset) noexcept
{
    if (rate <= 0.0 || newOffset <= offset)
        return;
    appState.advanceFxEnvelopes ((newOffset - envelopeOffset) / rate);
    envelopeOffset = newOffset;
    const double seconds = (newOffset - offset) / rate;
    offset = newOffset;
    if (newOffset < length)
        ++splits;
    // On the host timeline the next block's start tells the position; the end of
    // this one is not told ahead of the host.
    if (reading.hostTimeline && newOffset >= length)
        return;
    appState.advanceScheduler (reading.hostTimeline, reading.ppq + newOffset * quartersPerSample, reading.bpm, seconds);
}
} // namespace zarnquill
