#pragma once

#include "PadFit.h"

#include <juce_core/juce_core.h>

namespace zarnquill
{
// How a pad's length and fit read in the window and the render tool's report.
struct PadFitText
{
    // "2 bars", "1 bar", "½ bar", "1.5 bars".
    static juce::String bars (double bars);
    // Where a length came from: "from file tempo 95 BPM", "from file name 95 BPM",
    // "from its duration", "chosen"; empty when nothing was found.
    static juce::String origin (LoopLength::Source source, double bpm);
    // The pad's length as its menu heads it: "Length: 2 bars (from file tempo 95 BPM)",
    // from the fit when it has a length, else from what the file gave; "Length: not
    // found (plays at its own speed)" when neither has one.
    static juce::String lengthLine (const PadFit& fit, const LoopLength& found);
    // The badge on the pad: "2 bars" fitted, "own" at its own speed; empty for a pad
    // with nothing loaded.
    static juce::String badge (const PadFit& fit, bool loaded);
    // One line for the render tool: "2 bars (from file tempo 95 BPM), fitted by stretch".
    static juce::String summary (const PadFit& fit, const LoopLength& found);
};
} // namespace zarnquill
