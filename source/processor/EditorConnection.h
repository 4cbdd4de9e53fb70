#pragma once

// The editor's one door into the engine. The editor includes this header and no
// other engine header; the engine knows nothing of the editor. Every call is safe
// on the message thread while the audio thread renders: reads are of atomics and
// of snapshots the audio thread publishes, and changes are single-word settings
// written whole or text guarded by locks the audio thread never takes. Nothing
// here writes a pad player's or a channel strip's fields.

#include "ModifierEventFeed.h"
#include "playback/LoopWindow.h"
#include "playback/PadFit.h"
#include "presets/ProbabilityPreset.h"
#include "realtime/FixedText.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <optional>

namespace zarnquill
{
class TavriloAudioProcessor;

// The session's appearance settings, as one value.
struct AppearanceSettings
{
    FixedText<64> themeName { "Neon Rave (Dark)" };
    bool animationsEnabled = false;
    bool padPulseEnabled = false;
    // Kept with the session as older versions wrote them; the window offers no
    // switch for either (the background's cycling is its mode's, and nothing draws
    // a shimmer).
    bool bgCycleEnabled = false;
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
    bool fitNewLoops = true; // a newly loaded file is fitted to the song's tempo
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

// What the window shows of one pad, read at one moment.
struct PadInfo
{
    bool loaded = false;
    bool playing = false;
    bool loadInFlight = false;
    bool searching = false; // the pad's missing sample is being looked for
    bool missing = false; // the pad's stored file was not there when it was last looked for
    double durationSamples = 0.0;
    double playheadSamples = 0.0;
    LoopWindow loopWindow;
    PadFit fit; // how the pad fits the song
    LoopLength foundLength; // the length found in the loaded file (none when empty)
};

// How far the next modifier is, and whether modifiers are switched off (or held).
struct ModifierProgress
{
    float progress = 0.0f; // 0..1
    bool inactive = true;
};

// The outcome of a pad load the window asked for, once the engine has decided.
enum class PadLoadOutcome
{
    none, // nothing asked for, or still loading
    loaded, // the file decoded and is on the pad; its path is stored
    failed // the file did not decode; the pad keeps what it had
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
    // --- Pads ------------------------------------------------------------------------
    PadInfo getPadInfo (int pad) const noexcept;
    // The stored path of the pad's sample (empty for none).
    juce::String getPadPath (int pad) const;
    // Asks the bank to load a file into a pad. The stored path changes only once the
    // file decoded (see pollPadLoad); the old audio stays until then, and for good
    // when the file does not decode. False when the file is refused at once, with
    // the reason in whyNot.
    bool requestPadLoad (int pad, const juce::File& file, juce::String& whyNot);
    // A load that replaces the pad's missing sample with a file the user located;
    // once it has loaded, the relink is logged.
    bool requestPadRelink (int pad, const juce::File& file, juce::String& whyNot);
    // The outcome of the pad's last load request, reported once.
    PadLoadOutcome pollPadLoad (int pad);
    // Why the pad's last load came to nothing, as the engine found it: "Kick.wav
    // does not exist", "Kick.wav is not a readable WAV file ..."; empty when
    // nothing failed. Nothing here looks at the disk.
    juce::String getPadLoadProblem (int pad) const;
    // How the pad fits the song from the next block on: a length in bars (fitted,
    // by stretch or tape), or its sample's own speed.
    void setPadFit (int pad, const PadFit& fit);
    // Clears a pad at the start of the next block, cancels a load in flight and
    // forgets its stored path.
    void requestPadClear (int pad);
    // Whether a path is a sample the engine would open (a regular file within its
    // limits); a named pipe or a device is not.
    static bool isOpenableSample (const juce::File& file);
    // The file name in a stored path, whichever system wrote it.
    static juce::String storedFileName (const juce::String& path);
    // Opens a sample file for reading through the engine's check; null otherwise.
    static std::unique_ptr<juce::InputStream> openSample (const juce::File& file);

    // --- Pad selection, the modifiers switch, note learning ---------------------------
    // The processor's request handler owns the selection; MIDI changes it too.
    bool isPadSelected (int pad) const noexcept;
    void setPadSelected (int pad, bool selected);
    bool areModifiersEnabled() const noexcept;
    void setModifiersEnabled (bool enabled);
    ModifierProgress getModifierProgress() const noexcept;
    // Why no modifier is on its way, for the NEXT display ("Modifiers off", "Stopped");
    // empty while the host plays and the modifiers are on.
    juce::String getModifierPause() const;
    // Learn targets: 0..7 pads, modifiersSwitchTarget, firstPresetTarget + slot.
    static constexpr int modifiersSwitchTarget = 8;
    static constexpr int firstPresetTarget = 9;
    // Arming the armed target cancels it; returns whether learning is armed.
    bool armNoteLearn (int target) noexcept;
    void cancelNoteLearn() noexcept;
    // The armed target, or -1.
    int getNoteLearnTarget() const noexcept;
    int getPadNote (int pad) const noexcept;
    void setPadNote (int pad, int note) noexcept;
    int getPresetNote (int slot) const noexcept;
    void setPresetNote (int slot, int note) noexcept;
    int getModifiersSwitchNote() const noexcept;
    void setModifiersSwitchNote (int note) noexcept;

    // --- Modifier presets -------------------------------------------------------------
    bool isPresetSlotOccupied (int slot) const;
    void capturePreset (int slot);
    void clearPresetSlot (int slot);
    // At once while nothing plays, else queued for the next modifier or musical cue.
    // Returns true when queued.
    // A preset captured or recalled at once since the last call (by a MIDI note too):
    // true once per event, with its slot.
    bool pollPresetDone (int& slot, bool& captured);
    bool recallPreset (int slot);
    // The slot whose recall is queued, or -1.
    int getQueuedPresetRecall() const noexcept;
    double getTempo() const noexcept;
    // The number of parts a sample is cut into (1 = the whole sample loops).
    int getNumParts() const noexcept;

    // --- Parameters and the host ------------------------------------------------------
    juce::AudioProcessorValueTreeState& getParameters() noexcept;
    // Tells the host the session changed outside its parameters, so it offers to save.
    void notifySessionChanged();

private:
    TavriloAudioProcessor& processor;
    juce::uint32 seenAnnouncements = 0;
    juce::uint32 seenPresetsDone = 0;
    std::array<juce::File, 8> requestedLoads;
    std::array<juce::String, 8> relinkedFrom; // the missing path a requested load replaces

    bool requestLoad (int pad, const juce::File& file, juce::String& whyNot, std::optional<PadFit> fitOnInstall);

    JUCE_DECLARE_NON_COPYABLE (EditorConnection)
};
} // namespace zarnquill
