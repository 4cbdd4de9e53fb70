/*
 * Answers position queries for a simulated host from the current sample position, rate and tempo;
 * one mode reports nothing, and only the timeline mode adds seconds, beats and bars.
 */
#include "SimulatedPlayHead.h"

namespace zarnquill
{
SimulatedPlayHead::SimulatedPlayHead (HostMode hostMode, double rate, double tempo)
    : mode (hostMode), sampleRate (rate), bpm (tempo)
{
}

// Counts quarter notes: 48000 samples at 48 kHz and 120 bpm make 2.
double SimulatedPlayHead::getPpq() const noexcept
{
    return static_cast<double> (samplePosition) / sampleRate * bpm / 60.0;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> SimulatedPlayHead::getPosition() const
{
    if (mode == HostMode::none)
        return {};

    PositionInfo info;
    info.setIsPlaying (playing);
    info.setTimeInSamples (samplePosition);
    info.setBpm (bpm);

    if (mode == HostMode::timeline)
    {
        const auto ppq = getPpq();
        info.setTimeInSeconds (static_cast<double> (samplePosition) / sampleRate);
        info.setPpqPosition (ppq);
        info.setTimeSignature (TimeSignature { 4, 4 });
        // Bars count from 0; at 9.5 quarter notes this is bar 2, which began at 8.
        info.setBarCount (static_cast<juce::int64> (std::floor (ppq / 4.0)));
        info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
    }
    return info;
}
} // namespace zarnquill
