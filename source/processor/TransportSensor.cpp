#include "TransportSensor.h"

namespace
{
bool carriesAnyPosition (const juce::AudioPlayHead::PositionInfo& info) noexcept
{
    return info.getTimeInSamples().hasValue() || info.getTimeInSeconds().hasValue() || info.getPpqPosition().hasValue()
           || info.getBpm().hasValue() || info.getBarCount().hasValue();
}
} // namespace

void TransportSensor::reset() noexcept
{
    lastTimeInSamples = -1;
    hasPrevPpq = false;
    prevPpq = 0.0;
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

    if (ppq && info.getBpm())
    {
        reading.hostTimeline = true;
        reading.ppq = *ppq;
        reading.bpm = *info.getBpm();
    }
    return reading;
}
