#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Turns what the host's play head reports into the musical time the engine runs on.
// Host quirks (a transport that claims to be stopped while its position moves, a
// jump back to the song start) are handled here and nowhere else.
class TransportSensor
{
public:
    enum class State : int
    {
        noHostPosition = 0,
        running = 1,
        stopped = 2
    };

    struct Reading
    {
        bool running = true;
        State state = State::noHostPosition;
        bool restartDetected = false;
        // The host gave both a musical position and a tempo.
        bool hostTimeline = false;
        double ppq = 0.0;
        double bpm = 0.0;
    };

    // One call per block, with what the play head returned (nothing when there is
    // no play head) and the block's length.
    Reading sense (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position, int numSamples) noexcept;

    // Forgets the remembered host position.
    void reset() noexcept;

private:
    bool detectRestart (const juce::AudioPlayHead::PositionInfo& info, int numSamples) const noexcept;

    juce::int64 lastTimeInSamples = -1;
    bool hasPrevPpq = false;
    double prevPpq = 0.0;
};
