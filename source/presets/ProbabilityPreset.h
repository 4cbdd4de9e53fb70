#pragma once

#include "modifiers/Modifier.h"
#include "playback/Pads.h"

#include <juce_core/juce_core.h>

#include <array>
#include <map>
#include <optional>

namespace zarnquill
{
// A named copy of the probability configuration: the weight of every modifier type
// and the target probability of every pad. A preset read from a partial file holds
// only what the file gives; applying it leaves the rest as it is.
struct ProbabilityPreset
{
    juce::String name;
    std::map<ModifierType, float> modifierWeights;
    std::array<std::optional<float>, numPads> padProbabilities {};

    juce::var toVar() const;
    // Tolerant: anything missing or of the wrong type is left out; values are
    // clamped to 0..1.
    static ProbabilityPreset fromVar (const juce::var& value);
};

// The preset files in the user's folder, one JSON file each, shared by every
// project and host. Message thread only.
class ProbabilityPresetManager
{
public:
    explicit ProbabilityPresetManager (juce::File folder);

    void refreshList();
    std::optional<ProbabilityPreset> loadPreset (const juce::String& name) const;
    // False for a name with nothing left once sanitised, or when the file cannot be
    // written.
    bool savePreset (const ProbabilityPreset& preset);
    bool deletePreset (const juce::String& name);

    static juce::String sanitiseFilename (const juce::String& name);
    // The listed preset whose file a name would write, compared as file systems that
    // ignore case do; empty when there is none.
    juce::String findExisting (const juce::String& name) const;

    static constexpr int maxNameLength = 128;
    // A preset file is a few kilobytes; anything far larger is not one.
    static constexpr juce::int64 maxFileBytes = 1 << 20;

    const juce::File presetsFolder;
    juce::StringArray presetNames; // sorted as the files are, ignoring case

private:
    juce::File fileFor (const juce::String& name) const;
};
} // namespace zarnquill
