#pragma once

// The editor's one door into the engine. The editor includes this header and no
// other engine header; the engine knows nothing of the editor. Every call is safe
// on the message thread while the audio thread renders: reads are of atomics and
// of snapshots the audio thread publishes, and changes are single-word settings
// written whole or text guarded by locks the audio thread never takes. Nothing
// here writes a pad player's or a channel strip's fields.

#include "ModifierEventFeed.h"
#include "presets/ProbabilityPreset.h"
#include "realtime/FixedText.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>

namespace zarnquill
{
class TavriloAudioProcessor;

// The session's appearance settings, as one value.
struct AppearanceSettings
{
    FixedText<64> themeName { "Neon Rave (Dark)" };
    bool animationsEnabled = false;
    bool bgCycleEnabled = false;
    bool padPulseEnabled = false;
    bool progressShimmerEnabled = false;
    bool knobGlowEnabled = false;
    float animationSpeed = 1.0f;
    int backgroundMode = 0;

    bool operator== (const AppearanceSettings& other) const noexcept;
    bool operator!= (const AppearanceSettings& other) const noexcept { return !operator== (other); }
};

// A size of the editor window; 0 × 0 when none is known.
struct EditorSize
{
    int width = 0;
    int height = 0;

    bool isSet() const noexcept { return width > 0 && height > 0; }
    bool operator== (const EditorSize& other) const noexcept { return width == other.width && height == other.height; }
};

// The session's cadence, parts and quantisation, as the Settings tab shows them.
struct SessionControls
{
    int numParts = 1; // 1..4
    int cadenceMode = 0; // 0 fixed, 1 variable, 2 timed
    int barsBetweenModifiers = 4;
    int barsRangeMin = 2;
    int barsRangeMax = 8;
    double timedIntervalMinSec = 1.0;
    double timedIntervalMaxSec = 60.0;
    bool quantizeEnabled = false;
    int quantizeSubdivision = 4; // divisions of a bar the next modifier snaps to
};

// One row of the Probability tab: a modifier type with its weight parameter.
struct ProbabilityRow
{
    int type = 0; // the type's number, also its weight slot
    juce::String name; // display name
    juce::String category; // the heading it sits under
    juce::String parameterId; // "prob_" + type
    bool learnsController = false; // weight slots 0..25 take a MIDI controller
};

class EditorConnection
{
public:
    explicit EditorConnection (TavriloAudioProcessor& processor);
    ~EditorConnection();

    // The processor as the framework sees it (the editor's base class needs it).
    juce::AudioProcessor& getAudioProcessor() noexcept;

    // The program's version, as the build states it.
    static juce::String getVersion();

    // Appearance. The generation changes whenever the host restores a session, so
    // that an open editor takes the restored appearance on.
    AppearanceSettings getAppearance() const;
    void setAppearance (const AppearanceSettings& appearance);
    juce::uint32 getRestoredSessionCount() const noexcept;

    // The window size the session keeps.
    EditorSize getSessionEditorSize() const noexcept;
    void setSessionEditorSize (EditorSize size) noexcept;

    // The scheduler's news since the last poll through this connection. An opened
    // connection starts with the current state: firings from before it are dropped.
    // pollUpcoming: true when a new upcoming modifier was announced (out is empty
    // when the scheduler has none).
    bool pollUpcoming (std::optional<ModifierDescriptor>& out);
    // One fired modifier at a time, oldest first.
    bool popFiredModifier (FiredModifier& out) noexcept;
    // Counts every firing since the plug-in started, whether or not it was popped.
    juce::uint32 getFiredModifierCount() const noexcept;

    // The Settings tab's values. Setting them writes single-word settings; a new
    // parts count reaches the pads through the engine's hand-off (their loop windows
    // change between blocks), with the active part kept inside the new count.
    SessionControls getSessionControls() const noexcept;
    void setSessionControls (const SessionControls& controls);

    // The Probability tab. The weights and pad probabilities are host parameters
    // (moving a slider is automation); controller assignments are session settings;
    // learning is armed here and completed by the audio thread's MIDI reading.
    static std::vector<ProbabilityRow> probabilityRows();
    static juce::String padProbabilityParameterId (int pad);
    juce::AudioProcessorValueTreeState& getParameters() noexcept;
    int getWeightController (int slot) const noexcept; // -1: none
    int getPadController (int pad) const noexcept;
    void setWeightController (int slot, int controller) noexcept;
    void setPadController (int pad, int controller) noexcept;
    // Arming one kind of learn leaves the other as it is; -1 cancels.
    void armWeightControllerLearn (int slot) noexcept;
    void armPadControllerLearn (int pad) noexcept;
    int getWeightLearnSlot() const noexcept;
    int getPadLearnPad() const noexcept;
    // The preset files in the user's folder.
    static juce::File probabilityPresetFolder();

private:
    TavriloAudioProcessor& processor;
    juce::uint32 seenAnnouncements = 0;

    JUCE_DECLARE_NON_COPYABLE (EditorConnection)
};
} // namespace zarnquill
