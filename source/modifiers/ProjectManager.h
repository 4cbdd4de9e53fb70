#pragma once

#include "ModifierProbabilityManager.h"
#include "MusicalTime.h"
#include "playback/Pads.h"
#include "realtime/RelaxedAtomic.h"

#include <array>

namespace zarnquill
{
constexpr int numPresetSlots = 8;
constexpr int numWeightControllerSlots = 26;

// Session-wide configuration. Single-word fields are written whole by the message
// thread or the audio thread and read by both, so they are relaxed atomics. The
// text fields (paths, names) belong to the message thread; the audio thread only
// sees whether a pad has a stored path, through padHasStoredPath.
struct SessionSettings
{
    SessionSettings();

    ModifierProbabilityManager probabilities;

    RelaxedAtomic<double> bpm { 120.0 };
    RelaxedAtomic<int> tsNum { 4 };
    RelaxedAtomic<int> tsDen { 4 };
    RelaxedAtomic<int> barsBetweenModifiers { 4 };
    RelaxedAtomic<int> cadenceMode { 0 };
    RelaxedAtomic<int> barsRangeMin { 2 };
    RelaxedAtomic<int> barsRangeMax { 8 };
    RelaxedAtomic<double> timedIntervalMinSec { 1.0 };
    RelaxedAtomic<double> timedIntervalMaxSec { 60.0 };
    RelaxedAtomic<bool> modifiersEnabled { true };
    RelaxedAtomic<bool> quantizeEnabled { false };
    RelaxedAtomic<int> quantizeSubdivision { 4 };
    RelaxedAtomic<int> activePart { 0 };
    RelaxedAtomic<int> partLengthBars { 4 };
    RelaxedAtomic<int> numParts { 1 };

    // The session's tempo and signature as one value.
    MusicalTime musicalTime() const noexcept { return { bpm.get(), tsNum.get(), tsDen.get() }; }

    juce::String themeName { "Neon Rave (Dark)" };
    RelaxedAtomic<bool> animationsEnabled { false };
    RelaxedAtomic<bool> bgCycleEnabled { false };
    RelaxedAtomic<bool> padPulseEnabled { false };
    RelaxedAtomic<bool> progressShimmerEnabled { false };
    RelaxedAtomic<bool> knobGlowEnabled { false };
    RelaxedAtomic<float> animationSpeed { 1.0f };
    RelaxedAtomic<int> backgroundMode { 0 };

    // Absolute path of each pad's sample; empty when the pad is empty. The texts are
    // guarded by a lock that the audio thread never takes: it only reads
    // padHasStoredPath.
    juce::String getPadPath (int padIndex) const;
    void setPadPath (int padIndex, const juce::String& path);
    std::array<RelaxedAtomic<bool>, numPads> padHasStoredPath {};

    std::array<RelaxedAtomic<int>, numPads> midiNotes;
    RelaxedAtomic<int> modifierToggleMidiNote { -1 };
    std::array<RelaxedAtomic<int>, numPresetSlots> presetMidiNotes;
    std::array<RelaxedAtomic<int>, numWeightControllerSlots> midiProbCC;
    std::array<RelaxedAtomic<float>, numPads> padProbabilities;
    std::array<RelaxedAtomic<int>, numPads> midiPadProbCC;

    juce::String projectName { "Untitled Project" };
    juce::String projectId;

private:
    mutable juce::CriticalSection padPathLock;
    std::array<juce::String, numPads> pads;
};

// Owner of the one SessionSettings record of a plug-in instance.
class ProjectManager
{
public:
    ProjectManager() = default;

    SessionSettings& getSettings() noexcept { return settings; }
    const SessionSettings& getSettings() const noexcept { return settings; }

    // Names the project and gives it a fresh identifier; other fields stay.
    bool newProject (const juce::String& name);
    // Refuses an empty name.
    bool renameProject (const juce::String& name);

private:
    SessionSettings settings;
};
} // namespace zarnquill
