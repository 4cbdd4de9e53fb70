#pragma once

#include "RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace zarnquill
{
// A host transport for offline rendering: a steady tempo in 4/4 and a sample
// position that advances by each block rendered while it rolls. What it reports,
// and in which blocks, depends on the host mode, so the processor's handling of
// each kind of host can be heard. The processor asks once per block.
class SimulatedPlayHead : public juce::AudioPlayHead
{
public:
    SimulatedPlayHead (HostMode mode, double sampleRate, double bpm);

    juce::Optional<PositionInfo> getPosition() const override;

    void setPlaying (bool shouldPlay) noexcept;
    bool isPlaying() const noexcept { return playing; }
    // The block has been rendered; the position moves on while the transport rolls.
    void advance (int numSamples) noexcept;
    juce::int64 getSamplePosition() const noexcept { return samplePosition; }
    double getPpq() const noexcept;

private:
    HostMode mode;
    double sampleRate;
    double bpm;
    juce::int64 samplePosition = 0;
    bool playing = false;
    // Hosts that report only some blocks: whether the next block carries a report.
    mutable bool changedSinceReport = true;
};
} // namespace zarnquill
