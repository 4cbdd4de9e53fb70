/*
 * Keeps a simulated host's position as a sample count with one tempo, and answers getPosition as
 * the mode asks: with nothing, with the scripted position, or with one built from the count. The
 * setters mark changes, and the modes that report on change use that mark up when they are asked.
 */
#include "SimulatedPlayHead.h"

namespace zarnquill
{
SimulatedPlayHead::SimulatedPlayHead (HostMode hostMode, double rate, double tempo)
    : mode (hostMode),
      sampleRate (rate),
      bpm (tempo)
{
}

double SimulatedPlayHead::getPpq() const noexcept
{
    // The current tempo applies to the whole count: 96000 samples at 48000 Hz are ppq 4 at 120 BPM
    // and ppq 2 at 60.
    return static_cast<double> (samplePosition) / sampleRate * bpm / 60.0;
}

void SimulatedPlayHead::setPlaying (bool shouldPlay) noexcept
{
    // An earlier unreported change stays marked even when this call changes nothing.
    changedSinceReport = changedSinceReport || shouldPlay != playing;
    playing = shouldPlay;
}

void SimulatedPlayHead::setBpm (double newBpm) noexcept
{
    changedSinceReport = changedSinceReport || newBpm != bpm;
    bpm = newBpm;
}

juce::AudioPlayHead::PositionInfo SimulatedPlayHead::positionAt (juce::int64 samples, double ppq, double tempo, bool isPlaying)
{
    PositionInfo info;
    info.setIsPlaying (isPlaying);
    info.setTimeInSamples (samples);
    info.setPpqPosition (ppq);
    info.setBpm (tempo);
    return info;
}

void SimulatedPlayHead::advance (int numSamples) noexcept
{
    if (playing)
        samplePosition += numSamples;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> SimulatedPlayHead::getPosition() const
{
    if (mode == HostMode::none)
        return {};
    if (mode == HostMode::scripted)
        return scripted;

    if (mode == HostMode::changes || mode == HostMode::rolling)
    {
        const bool reports = changedSinceReport || (mode == HostMode::rolling && playing);
        // Asking uses the mark up, so in changes mode a second call without a new change returns
        // nothing.
        changedSinceReport = false;
        if (!reports)
            return {};
    }

    PositionInfo info;
    info.setIsPlaying (playing);
    info.setTimeInSamples (samplePosition);
    info.setBpm (bpm);

    const auto ppq = getPpq();
    // The samples mode matches neither branch and reports just the playing state, the sample time
    // and the tempo.
    if (mode == HostMode::timeline)
    {
        info.setTimeInSeconds (static_cast<double> (samplePosition) / sampleRate);
        info.setPpqPosition (ppq);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setBarCount (static_cast<juce::int64> (std::floor (ppq / 4.0)));
        info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
    }
    else if (mode == HostMode::changes || mode == HostMode::rolling)
    {
        // What JUCE 7's LV2 wrapper makes of a time:Position with bar, barBeat,
        // frame, speed and tempo: barBeat is dropped and no ppq is given.
        info.setTimeInSeconds (static_cast<double> (samplePosition) / sampleRate);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setBarCount (static_cast<juce::int64> (std::floor (ppq / 4.0)));
    }
    return info;
}
} // namespace zarnquill
