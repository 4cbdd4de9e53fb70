#pragma once

#include "modifiers/Modifier.h"

#include <optional>
#include <vector>

namespace zarnquill
{
// The tool's way of setting the probability model and the cadence without a saved
// session. Each parser takes the option's value and fills its result, or returns a
// one-line error.
struct WeightSetting
{
    std::optional<ModifierType> type; // empty: every type
    float weight = 1.0f;
};

struct PadProbabilitySetting
{
    int padIndex = -1; // 0..7, or -1 for every pad
    float probability = 1.0f;
};

struct CadenceSetting
{
    int mode = 0; // 0 fixed, 1 variable, 2 timed, as in the session settings
    int bars = 4;
    int minBars = 2, maxBars = 8;
    double minSeconds = 1.0, maxSeconds = 60.0;
};

struct ForceSetting
{
    ModifierType type = ModifierType::Reverse;
    std::optional<juce::String> text; // settings written as text, else a random variant
};

namespace ModelOptions
{
// A type number (0-28) or display name ("Delay", "beat slice"; any case).
std::optional<ModifierType> parseModifierType (const juce::String& text);

// "all=0,Reverse=1,9=0.5": entries in order; "all" (or "*") sets every type.
juce::String parseWeights (const juce::String& value, std::vector<WeightSetting>& out);
// "all=0,1=1,3=0.5": pads 1-8.
juce::String parsePadProbabilities (const juce::String& value, std::vector<PadProbabilitySetting>& out);
// "fixed:4", "variable:2-8" (bars), "timed:1.5-10" (seconds).
juce::String parseCadence (const juce::String& value, CadenceSetting& out);
// "Delay", "9=1/8|0.5|fb:0.3", "Speed=2".
juce::String parseForce (const juce::String& value, ForceSetting& out);
} // namespace ModelOptions
} // namespace zarnquill
