#pragma once

#include "HostScript.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace zarnquill
{
// The host side of a render driven by a HostScript: block by block it says how the
// host hands the block to the plug-in (whole, or split where a cycle wraps) and what
// position the plug-in is told in each piece, as the real hosts do:
// - The position is a song sample (sample 0 is bar 1) that moves on by every piece
//   played; ppq follows from it through the tempo map, so it stays continuous
//   across tempo changes, and a pre-roll has negative samples and ppq.
// - A stop is reported in the first block it applies to, already at the position
//   the last played block moved on to (Ardour: "frame 643072 speed 1", then
//   "frame 644096 speed 0" with blocks of 1024); the position then stands still.
// - A cycle wraps once playing reaches its end from before it: a split host ends
//   a piece on the end and starts the next on the start; a host that does not split
//   plays the block across the end and reports the next block wrapped around.
// - Events take effect at the first host block boundary at or after their time.
class ScriptedTransport
{
public:
    // One stretch of a host block that the host hands to the plug-in in one call.
    struct Piece
    {
        int offset = 0; // its first sample within the host block
        int length = 0;
        juce::int64 renderedSample = 0; // its first sample within the render
        juce::AudioPlayHead::PositionInfo position; // what the plug-in is told
    };

    // renderBpm is the render's own tempo: it times the events in bars of the
    // output and is the tempo at bar 1 when the script gives none.
    ScriptedTransport (HostScript script, double sampleRate, double renderBpm);

    // The next host block: applies the events due at its first sample, splits it
    // where the host would and moves the transport on. An empty block is one empty
    // piece. The pieces stay valid until the next call.
    const std::vector<Piece>& nextBlock (int numSamples);
    const std::vector<Piece>& lastBlock() const noexcept { return pieces; }

    // Between blocks: where the transport stands and whether it rolls.
    juce::int64 getSongSample() const noexcept { return position; }
    bool isPlaying() const noexcept { return playing; }
    juce::int64 getRenderedSamples() const noexcept { return rendered; }
    const HostScript& getScript() const noexcept { return script; }

    // The tempo map, from song samples to ppq and back.
    double ppqAt (double songSample) const noexcept;
    double songSampleAt (double ppq) const noexcept;
    double bpmAt (double songSample) const noexcept;
    static double ppqOfBar (double bar) noexcept { return (bar - 1.0) * 4.0; }

    // What the host reports with the transport at `songSample`.
    juce::AudioPlayHead::PositionInfo report (juce::int64 songSample) const;

private:
    struct TempoSegment
    {
        double ppq = 0.0, sample = 0.0, bpm = 120.0;
    };
    struct CycleRange
    {
        HostScript::Cycle bars;
        juce::int64 from = 0, to = 1; // song samples
    };

    const TempoSegment& segmentAtSample (double songSample) const noexcept;
    juce::int64 songSampleOfBar (double bar) const noexcept;
    void setCycle (const HostScript::Cycle& bars);
    void applyDueEvents();

    HostScript script;
    double sampleRate;
    double renderSamplesPerBar;
    std::vector<TempoSegment> tempoMap; // from bar 1 on; the first also covers a pre-roll
    std::optional<CycleRange> cycle;
    size_t nextEvent = 0;
    juce::int64 position = 0;
    juce::int64 rendered = 0;
    bool playing = true;
    std::vector<Piece> pieces;
};
} // namespace zarnquill
