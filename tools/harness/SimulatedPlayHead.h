#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace zarnquill
{
// What the simulated host gives the plug-in through its play head.
enum class HostMode
{
    timeline, // ppq, tempo, playing and sample position, every block
    samples, // playing, sample position and tempo only, every block
    changes, // as an LV2 host passes on through JUCE 7 (bar, sample position, tempo,
    // playing, no ppq), only in blocks where the transport or tempo changed
    rolling, // the same in every block while rolling, but once only when stopped
    none, // no play head at all
    scripted // whatever position the driver last set, as it set it (or none)
};

// A host transport for driving the engine without a host: a steady tempo in 4/4
// and a sample position that advances by each block rendered while it rolls. What
// it reports, and in which blocks, depends on the host mode, so the processor's
// handling of each kind of host can be heard; in the scripted mode the driver sets
// every field itself. The processor asks once per block.
class SimulatedPlayHead : public juce::AudioPlayHead
{
public:
    explicit SimulatedPlayHead (HostMode mode = HostMode::timeline, double sampleRate = 48000.0, double bpm = 120.0);

    juce::Optional<PositionInfo> getPosition() const override;

    HostMode getMode() const noexcept { return mode; }
    void setPlaying (bool shouldPlay) noexcept;
    bool isPlaying() const noexcept { return playing; }
    // The block has been rendered; the position moves on while the transport rolls.
    void advance (int numSamples) noexcept;
    juce::int64 getSamplePosition() const noexcept { return samplePosition; }
    double getPpq() const noexcept;
    double getBpm() const noexcept { return bpm; }
    // Tempo changes count as a change for hosts that report only changes.
    void setBpm (double newBpm) noexcept;

    // The scripted mode reports exactly this (nothing while it is empty).
    void script (juce::Optional<PositionInfo> position) noexcept { scripted = std::move (position); }
    // A scripted position with the fields hosts commonly fill.
    static PositionInfo positionAt (juce::int64 samples, double ppq, double bpm, bool playing = true);

private:
    HostMode mode;
    double sampleRate;
    double bpm;
    juce::int64 samplePosition = 0;
    bool playing = false;
    // Hosts that report only some blocks: whether the next block carries a report.
    mutable bool changedSinceReport = true;
    juce::Optional<PositionInfo> scripted;
};
} // namespace zarnquill
