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
        // The block has a musical position and a tempo (from the host or derived).
        bool hostTimeline = false;
        double ppq = 0.0;
        double bpm = 0.0;
        // The musical position was worked out here because the host gave none.
        bool derivedPpq = false;
    };

    // The sample rate is needed to turn sample positions into musical time.
    void prepare (double sampleRate) noexcept;

    // One call per block, with what the play head returned (nothing when there is
    // no play head) and the block's length.
    Reading sense (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position, int numSamples) noexcept;

    // Forgets the remembered host position.
    void reset() noexcept;

private:
    bool detectRestart (const juce::AudioPlayHead::PositionInfo& info, int numSamples) const noexcept;
    double derivePpq (const juce::AudioPlayHead::PositionInfo& info, juce::int64 samples, double bpm, int numSamples) noexcept;

    juce::int64 lastTimeInSamples = -1;
    bool hasPrevPpq = false;
    double prevPpq = 0.0;

    // Hosts that give a tempo but no musical position (several LV2 hosts): the
    // position is derived from the sample position, anchored to the bar count when
    // the host sends one, and extrapolated by the rendered samples when the host's
    // sample position stays frozen while it plays.
    double sampleRate = 0.0;
    juce::int64 lastReportedSamples = -1;
    juce::int64 samplesSinceReport = 0;
    juce::int64 anchorBar = -1;
    juce::int64 anchorSamples = 0;
    double anchorPpq = 0.0;
};
