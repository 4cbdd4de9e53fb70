#pragma once

#include "ModifierProbabilityManager.h"
#include "MusicalTime.h"
#include "SavedFields.h"
#include "playback/PadFit.h"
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
// sees whether a pad has a stored path, through padHasStoredPath. The single-word
// settings a session saves take their defaults and ranges from savedFields().
struct SessionSettings
{
    SessionSettings();

    ModifierProbabilityManager probabilities;

    RelaxedAtomic<double> bpm;
    RelaxedAtomic<int> tsNum { 4 };
    RelaxedAtomic<int> tsDen { 4 };
    RelaxedAtomic<int> barsBetweenModifiers;
    RelaxedAtomic<int> cadenceMode;
    RelaxedAtomic<int> barsRangeMin;
    RelaxedAtomic<int> barsRangeMax;
    RelaxedAtomic<double> timedIntervalMinSec;
    RelaxedAtomic<double> timedIntervalMaxSec;
    RelaxedAtomic<bool> modifiersEnabled;
    // The scheduler's quantisation reads these; they are its only copy.
    RelaxedAtomic<bool> quantizeEnabled;
    RelaxedAtomic<int> quantizeSubdivision;
    RelaxedAtomic<int> activePart;
    RelaxedAtomic<int> partLengthBars { 4 };
    RelaxedAtomic<int> numParts;

    // The session's tempo and signature as one value.
    MusicalTime musicalTime() const noexcept { return { bpm.get(), tsNum.get(), tsDen.get() }; }

    // The theme's name is text, read by the editor and written by state restores,
    // possibly on different threads; a lock that the audio thread never takes
    // guards it.
    juce::String getThemeName() const;
    void setThemeName (const juce::String& name);
    RelaxedAtomic<bool> animationsEnabled;
    RelaxedAtomic<bool> bgCycleEnabled;
    RelaxedAtomic<bool> padPulseEnabled;
    RelaxedAtomic<bool> progressShimmerEnabled;
    RelaxedAtomic<bool> knobGlowEnabled;
    RelaxedAtomic<float> animationSpeed;
    RelaxedAtomic<int> backgroundMode;
    // The editor window's size as last left in this session; 0 = never set.
    RelaxedAtomic<int> editorWidth;
    RelaxedAtomic<int> editorHeight;

    // Absolute path of each pad's sample; empty when the pad is empty. The texts are
    // guarded by a lock that the audio thread never takes: it only reads
    // padHasStoredPath.
    juce::String getPadPath (int padIndex) const;
    void setPadPath (int padIndex, const juce::String& path);
    // Sets the path only while the pad still has `expected`; false otherwise.
    bool replacePadPath (int padIndex, const juce::String& expected, const juce::String& path);
    std::array<RelaxedAtomic<bool>, numPads> padHasStoredPath {};

    std::array<RelaxedAtomic<int>, numPads> midiNotes;
    RelaxedAtomic<int> modifierToggleMidiNote;
    std::array<RelaxedAtomic<int>, numPresetSlots> presetMidiNotes;
    std::array<RelaxedAtomic<int>, numWeightControllerSlots> midiProbCC;
    std::array<RelaxedAtomic<float>, numPads> padProbabilities;
    std::array<RelaxedAtomic<int>, numPads> midiPadProbCC;
    // How each pad fits the song (PadFit, packed: one word the audio thread reads
    // whole), and whether a newly loaded file is fitted to the tempo.
    std::array<RelaxedAtomic<std::uint64_t>, numPads> padFits {};
    RelaxedAtomic<bool> fitNewLoops;
    PadFit getPadFit (int padIndex) const noexcept
    {
        return padIndex >= 0 && padIndex < numPads ? PadFit::unpack (padFits[static_cast<size_t> (padIndex)].get()) : PadFit::own();
    }
    void setPadFit (int padIndex, const PadFit& fit) noexcept
    {
        if (padIndex >= 0 && padIndex < numPads)
            padFits[static_cast<size_t> (padIndex)] = fit.pack();
    }

    juce::String projectName { "Untitled Project" };
    juce::String projectId;

    static constexpr size_t numSavedFields = 23;
    static const std::array<saved::Field<SessionSettings>, numSavedFields>& savedFields() noexcept;
    // The saved field of that key; null when there is none.
    static const saved::Field<SessionSettings>* savedField (const char* key) noexcept;

private:
    mutable juce::CriticalSection padPathLock;
    std::array<juce::String, numPads> pads;
    mutable juce::CriticalSection themeNameLock;
    juce::String themeName { "Neon Rave (Dark)" };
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
