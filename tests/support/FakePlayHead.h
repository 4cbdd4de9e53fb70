#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A play head whose every field the test sets directly; an empty optional means
// "the host reports no position".
struct FakePlayHead : public juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;

    juce::Optional<PositionInfo> getPosition() const override { return position; }

    static PositionInfo playingAt (juce::int64 samples, double ppq, double bpm, bool playing = true)
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setTimeInSamples (samples);
        info.setPpqPosition (ppq);
        info.setBpm (bpm);
        return info;
    }
};
