#pragma once

#include "LevelTrace.h"
#include "playback/Pads.h"

#include <array>
#include <optional>
#include <vector>

namespace zarnquill
{
// What a render leaves for its picture: the level of the mix and of every pad over
// time, the modifiers announced and fired with where in the render they happened,
// and the bar grid. Positions are samples from the start of the render.
struct PlotEvent
{
    enum class Kind
    {
        announced,
        fired,
        cue
    };

    Kind kind = Kind::fired;
    juce::int64 sample = 0; // the start of the block the scheduler reported it in
    std::optional<juce::int64> dueSample; // announced: where it falls due, when the host's position tells
    juce::String name;
    std::vector<int> targets; // pads 0..7
};

struct PlotData
{
    PlotData (int numSlices, juce::int64 totalSamples)
        : levels (1 + numPads, numSlices, totalSamples)
    {
    }

    LevelTrace levels; // bus 0 the mix, 1 + pad each pad's own bus
    std::vector<PlotEvent> events; // in the order they happened
    double samplesPerBar = 96000.0;
    std::array<juce::String, numPads> padNames {}; // empty: nothing loaded
    std::vector<std::pair<juce::int64, juce::int64>> stoppedSpans; // the host's transport stood still
    juce::String caption;
};
} // namespace zarnquill
