#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace zarnquill
{
// Turns what the host's play head reports into the musical position the engine runs
// on. Host quirks are handled here and nowhere else: a transport that claims to be
// stopped while its position moves, a stop reported one block on, hosts that give a
// tempo and a sample position but no musical position, and hosts that report their
// transport only now and then (LV2 hosts send a position when the transport changes,
// or every block only while rolling): once a host has reported, a block without a
// report means that nothing changed.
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
        // The block has a musical position and a tempo (from the host or derived).
        bool hostTimeline = false;
        double ppq = 0.0;
        double bpm = 0.0;
        // The musical position was worked out here because the host gave none.
        bool derivedPpq = false;
        // The host's loop (cycle) range, when it reports one that is switched on.
        bool looping = false;
        double loopStartPpq = 0.0;
        double loopEndPpq = 0.0;
    };

    // The sample rate is needed to turn sample positions into musical time.
    void prepare (double sampleRate) noexcept;

    // One call per block, with what the play head returned (nothing when there is
    // no play head or no report this block) and the block's length.
    Reading sense (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position, int numSamples) noexcept;

    // Forgets everything the host has reported.
    void reset() noexcept;

private:
    using PositionInfo = juce::AudioPlayHead::PositionInfo;

    Reading read (const PositionInfo& info, int numSamples) noexcept;
    // A transport that reports "not playing" while its position moves on, block
    // after block, is rendering (some hosts bounce or scrub that way). The block
    // that reports a stop is not: hosts report it with the position already moved
    // on by the block they played last.
    bool movesWhileStopped (const PositionInfo& info, int numSamples) const noexcept;
    double derivePpq (const PositionInfo& info, juce::int64 samples, double bpm, int numSamples) noexcept;
    // The last report carried on to the start of the next block.
    void rememberAdvanced (const PositionInfo& info, const Reading& reading, int numSamples) noexcept;

    juce::int64 lastTimeInSamples = -1;
    bool hasPrevPpq = false;
    double prevPpq = 0.0;
    double prevBpm = 0.0;
    bool previousReportPlaying = false;
    int previousBlockLength = 0;

    // What the host last reported, advanced by the samples rendered since while it
    // plays; stands in for the host in blocks without a report.
    bool hostHasReported = false;
    PositionInfo remembered;

    // Hosts that give a tempo but no musical position: the position is derived from
    // the sample position and tempo, kept continuous across tempo changes, placed on
    // the host's bar count when that disagrees, and extrapolated by the rendered
    // samples when the host's sample position stays frozen while it plays.
    double sampleRate = 0.0;
    juce::int64 lastReportedSamples = -1;
    juce::int64 samplesSinceReport = 0;
    bool derivedValid = false;
    juce::int64 lastDerivedSamples = 0;
    juce::int64 anchorSamples = 0;
    double anchorPpq = 0.0;
    double anchorBpm = 0.0;
};
} // namespace zarnquill
