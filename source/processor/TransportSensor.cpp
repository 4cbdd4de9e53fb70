#include "TransportSensor.h"

namespace
{
bool carriesAnyPosition (const juce::AudioPlayHead::PositionInfo& info) noexcept
{
    return info.getTimeInSamples().hasValue() || info.getTimeInSeconds().hasValue() || info.getPpqPosition().hasValue()
           || info.getBpm().hasValue() || info.getBarCount().hasValue();
}
} // namespace

void TransportSensor::prepare (double newSampleRate) noexcept
{
    // Hosts prepare again between a stop and the next roll; a jump back to the song
    // start is still measured against what they reported before. Sample positions
    // mean the same only at the same rate.
    if (newSampleRate != sampleRate)
    {
        lastTimeInSamples = -1;
        lastReportedSamples = -1;
        samplesSinceReport = 0;
        anchorBar = -1;
        anchorSamples = 0;
        anchorPpq = 0.0;
    }
    sampleRate = newSampleRate;
}

void TransportSensor::reset() noexcept
{
    lastTimeInSamples = -1;
    hasPrevPpq = false;
    prevPpq = 0.0;
    lastReportedSamples = -1;
    samplesSinceReport = 0;
    anchorBar = -1;
    anchorSamples = 0;
    anchorPpq = 0.0;
}

double TransportSensor::derivePpq (const juce::AudioPlayHead::PositionInfo& info, juce::int64 samples, double bpm,
                                   int numSamples) noexcept
{
    // A host that stops updating its sample position while playing (it sends a
    // position only when its transport changes) is followed by counting the
    // samples rendered since its last report.
    juce::int64 effective = samples;
    if (info.getIsPlaying() && samples == lastReportedSamples)
        effective = samples + samplesSinceReport;
    else
        samplesSinceReport = 0;
    lastReportedSamples = samples;
    samplesSinceReport += numSamples;

    const double quarterNotesPerSample = bpm / 60.0 / sampleRate;
    if (const auto bar = info.getBarCount())
    {
        if (*bar != anchorBar)
        {
            const auto signature = info.getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature {});
            const double quarterNotesPerBar = signature.denominator > 0 ? 4.0 / signature.denominator * signature.numerator : 4.0;
            anchorBar = *bar;
            anchorSamples = effective;
            anchorPpq = static_cast<double> (*bar) * quarterNotesPerBar;
        }
        return anchorPpq + static_cast<double> (effective - anchorSamples) * quarterNotesPerSample;
    }

    anchorBar = -1;
    return static_cast<double> (effective) * quarterNotesPerSample;
}

bool TransportSensor::detectRestart (const juce::AudioPlayHead::PositionInfo& info, int numSamples) const noexcept
{
    const auto block = static_cast<juce::int64> (numSamples);
    if (const auto samples = info.getTimeInSamples())
        if (lastTimeInSamples >= 0 && *samples - lastTimeInSamples < -4 * block && *samples <= 4 * block)
            return true;

    if (const auto ppq = info.getPpqPosition())
        if (hasPrevPpq && *ppq - prevPpq < -0.5 && *ppq <= 0.25)
            return true;

    return false;
}

TransportSensor::Reading TransportSensor::sense (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position,
                                                 int numSamples) noexcept
{
    Reading reading;

    if (! position.hasValue() || ! carriesAnyPosition (*position))
        return reading;

    const auto& info = *position;
    const auto samples = info.getTimeInSamples();
    const auto ppq = info.getPpqPosition();
    reading.restartDetected = detectRestart (info, numSamples);

    if (info.getIsPlaying())
    {
        if (samples)
            lastTimeInSamples = *samples;
        if (ppq)
        {
            hasPrevPpq = true;
            prevPpq = *ppq;
        }
        reading.running = true;
        reading.state = State::running;
    }
    else
    {
        // Some hosts report "not playing" while rendering or scrubbing forward; a
        // position that advances counts as a running transport.
        bool moving = false;
        if (samples)
        {
            const auto delta = *samples - lastTimeInSamples;
            moving = lastTimeInSamples >= 0 && delta >= 1 && delta <= 8 * static_cast<juce::int64> (numSamples);
            lastTimeInSamples = *samples;
        }
        else
        {
            lastTimeInSamples = -1;
        }

        if (ppq)
        {
            const auto delta = *ppq - prevPpq;
            moving = moving || (hasPrevPpq && delta > 0.0 && delta < 16.0);
            hasPrevPpq = true;
            prevPpq = *ppq;
        }
        else
        {
            hasPrevPpq = false;
        }

        reading.running = moving;
        reading.state = moving ? State::running : State::stopped;
    }

    const auto bpm = info.getBpm();
    if (ppq && bpm)
    {
        reading.hostTimeline = true;
        reading.ppq = *ppq;
        reading.bpm = *bpm;
    }
    else if (bpm && *bpm > 0.0 && samples && sampleRate > 0.0 && reading.running)
    {
        reading.hostTimeline = true;
        reading.derivedPpq = true;
        reading.bpm = *bpm;
        reading.ppq = derivePpq (info, *samples, *bpm, numSamples);
    }
    return reading;
}
