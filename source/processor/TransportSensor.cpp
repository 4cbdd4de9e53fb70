#include "TransportSensor.h"

#include "modifiers/MusicalTime.h"

namespace zarnquill
{
namespace
{
bool carriesAnyPosition (const juce::AudioPlayHead::PositionInfo& info) noexcept
{
    return info.getTimeInSamples().hasValue() || info.getTimeInSeconds().hasValue() || info.getPpqPosition().hasValue() || info.getBpm().hasValue() || info.getBarCount().hasValue();
}

double quarterNotesPerBar (const juce::AudioPlayHead::PositionInfo& info) noexcept
{
    const auto signature = info.getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature {});
    if (signature.denominator <= 0 || signature.numerator <= 0)
        return MusicalTime {}.quarterNotesPerBar();
    return MusicalTime { 120.0, signature.numerator, signature.denominator }.quarterNotesPerBar();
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
        derivedValid = false;
        if (const auto samples = remembered.getTimeInSamples(); samples && sampleRate > 0.0 && newSampleRate > 0.0)
            remembered.setTimeInSamples (static_cast<juce::int64> (std::llround (static_cast<double> (*samples) * newSampleRate / sampleRate)));
    }
    sampleRate = newSampleRate;
}

void TransportSensor::reset() noexcept
{
    lastTimeInSamples = -1;
    hasPrevPpq = false;
    prevPpq = 0.0;
    prevBpm = 0.0;
    previousReportPlaying = false;
    previousBlockLength = 0;
    hostHasReported = false;
    remembered = {};
    lastReportedSamples = -1;
    samplesSinceReport = 0;
    derivedValid = false;
    lastDerivedSamples = 0;
    anchorSamples = 0;
    anchorPpq = 0.0;
    anchorBpm = 0.0;
}

TransportSensor::Reading TransportSensor::sense (const juce::Optional<PositionInfo>& position, int numSamples) noexcept
{
    if (position.hasValue() && carriesAnyPosition (*position))
    {
        hostHasReported = true;
        const auto reading = read (*position, numSamples);
        rememberAdvanced (*position, reading, numSamples);
        return reading;
    }

    // Only a host that never reports a position leaves the plug-in on its own clock.
    if (!hostHasReported)
        return {};

    const auto carriedOn = remembered;
    const auto reading = read (carriedOn, numSamples);
    rememberAdvanced (carriedOn, reading, numSamples);
    return reading;
}

void TransportSensor::rememberAdvanced (const PositionInfo& info, const Reading& reading, int numSamples) noexcept
{
    remembered = info;
    if (!info.getIsPlaying() || numSamples <= 0)
        return;

    if (const auto samples = info.getTimeInSamples())
        remembered.setTimeInSamples (*samples + numSamples);
    if (sampleRate > 0.0)
        if (const auto seconds = info.getTimeInSeconds())
            remembered.setTimeInSeconds (*seconds + numSamples / sampleRate);
    if (const auto ppq = info.getPpqPosition(); ppq && reading.bpm > 0.0 && sampleRate > 0.0)
        remembered.setPpqPosition (*ppq + numSamples / sampleRate * reading.bpm / 60.0);
    // The bar count goes stale as the position moves on; the derived position
    // carries on by itself.
    remembered.setBarCount (juce::nullopt);
}

TransportSensor::Reading TransportSensor::read (const PositionInfo& info, int numSamples) noexcept
{
    Reading reading;
    const auto samples = info.getTimeInSamples();
    const auto ppq = info.getPpqPosition();

    if (info.getIsPlaying())
    {
        reading.running = true;
        reading.state = State::running;
    }
    else
    {
        reading.running = movesWhileStopped (info, numSamples);
        reading.state = reading.running ? State::running : State::stopped;
    }
    lastTimeInSamples = samples ? *samples : -1;
    hasPrevPpq = ppq.hasValue();
    prevPpq = ppq ? *ppq : 0.0;
    prevBpm = info.getBpm().orFallback (0.0);
    previousReportPlaying = info.getIsPlaying();
    previousBlockLength = numSamples;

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

    if (info.getIsLooping())
        if (const auto loop = info.getLoopPoints(); loop && loop->ppqEnd > loop->ppqStart && std::isfinite (loop->ppqStart) && std::isfinite (loop->ppqEnd))
        {
            reading.looping = true;
            reading.loopStartPpq = loop->ppqStart;
            reading.loopEndPpq = loop->ppqEnd;
        }
    return reading;
}

bool TransportSensor::movesWhileStopped (const PositionInfo& info, int numSamples) const noexcept
{
    juce::ignoreUnused (numSamples);
    // Measured against the block before, which must have been "not playing" too:
    // a host that stops reports the position the block it just played reached.
    if (previousReportPlaying || previousBlockLength <= 0)
        return false;
    if (const auto samples = info.getTimeInSamples(); samples && lastTimeInSamples >= 0)
    {
        const auto delta = *samples - lastTimeInSamples;
        return std::abs (delta - previousBlockLength) <= 1;
    }
    if (const auto ppq = info.getPpqPosition(); ppq && hasPrevPpq && prevBpm > 0.0 && sampleRate > 0.0)
    {
        // A block's worth of quarter notes, give or take a sample.
        const double quartersPerSample = prevBpm / 60.0 / sampleRate;
        const double expected = previousBlockLength * quartersPerSample;
        return std::abs (*ppq - prevPpq - expected) <= 1.5 * quartersPerSample;
    }
    return false;
}

double TransportSensor::derivePpq (const PositionInfo& info, juce::int64 samples, double bpm, int numSamples) noexcept
{
    // A host that stops updating its sample position while playing (it sends the
    // position of its last transport change) is followed by counting the samples
    // rendered since that report.
    juce::int64 effective = samples;
    if (info.getIsPlaying() && samples == lastReportedSamples)
        effective = samples + samplesSinceReport;
    else
        samplesSinceReport = 0;
    lastReportedSamples = samples;
    if (info.getIsPlaying())
        samplesSinceReport += numSamples;

    // Written as a host works its position out (seconds, then beats), so that a
    // steady host's derived position is the very number it would have reported.
    const auto quarterNotesOver = [this] (juce::int64 samplesSpan, double tempo) {
        return static_cast<double> (samplesSpan) / sampleRate * tempo / 60.0;
    };
    if (!derivedValid || effective < lastDerivedSamples)
    {
        // A first report or a jump back: the position the samples hold at this tempo.
        anchorSamples = 0;
        anchorPpq = 0.0;
        anchorBpm = bpm;
    }
    else if (bpm != anchorBpm)
    {
        // A tempo change bends the position from here on; it does not move it. The
        // host says only that the tempo differs at this block: when the old tempo
        // carried the position over a bar line during the last block, the change is
        // taken to be there (where hosts put tempo changes); otherwise here.
        const auto atOldTempo = [&] (juce::int64 at) { return anchorPpq + quarterNotesOver (at - anchorSamples, anchorBpm); };
        const double barLength = quarterNotesPerBar (info);
        const double now = atOldTempo (effective);
        const double barLine = barLength * std::floor (now / barLength + 1.0e-9);
        if (info.getBarCount() && barLine > atOldTempo (lastDerivedSamples) + 1.0e-9 && barLine <= now)
        {
            anchorSamples = anchorSamples + static_cast<juce::int64> (std::llround ((barLine - anchorPpq) * 60.0 / anchorBpm * sampleRate));
            anchorPpq = barLine;
        }
        else
        {
            anchorPpq = now;
            anchorSamples = effective;
        }
        anchorBpm = bpm;
    }
    double ppq = anchorPpq + quarterNotesOver (effective - anchorSamples, bpm);

    // The host's bar count is the truth about where bars are (tempo changes earlier
    // in the song move them); a derived position in another bar starts this one.
    if (const auto bar = info.getBarCount())
    {
        const double barLength = quarterNotesPerBar (info);
        if (static_cast<juce::int64> (std::floor (ppq / barLength + 1.0e-9)) != *bar)
        {
            ppq = static_cast<double> (*bar) * barLength;
            anchorSamples = effective;
            anchorPpq = ppq;
        }
    }

    derivedValid = true;
    lastDerivedSamples = effective;
    return ppq;
}

} // namespace zarnquill
