#pragma once

#include "RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace zarnquill
{
// A host transport for offline rendering: a steady tempo in 4/4 and a sample
// position that advances by each rendered block. What it reports depends on the
// host mode, so the processor's handling of each kind of host can be heard.
class SimulatedPlayHead : public juce::AudioPlayHead
{
public:
    SimulatedPlayHead (HostMode mode, double sampleRate, double bpm);

    juce::Optional<PositionInfo> getPosition() const override;

    void setPlaying (bool shouldPlay) noexcept { playing = shouldPlay; }
    void advance (int numSamples) noexcept { samplePosition += numSamples; }
    juce::int64 getSamplePosition() const noexcept { return samplePosition; }
    double getPpq() const noexcept;

private:
    HostMode mode;
    double sampleRate;
    double bpm;
    juce::int64 samplePosition = 0;
    bool playing = false;
};
} // namespace zarnquill
