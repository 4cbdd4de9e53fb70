/*
 * Gives the editor window its view of the processor: it reads settings, pads and scheduler state,
 * and passes the user's changes on. News reaches the window by polling, with remembered counters
 * telling what it has already seen. A sample load takes two steps: a request is checked and
 * remembered per pad, then pollPadLoad compares it with what the pad really holds and only then
 * stores the path in the settings. Changes that belong to the saved session are followed by a
 * notice to the host where the method calls notifySessionChanged.
 */
#include "EditorConnection.h"

#include "PluginProcessor.h"
#include "playback/SampleFileCheck.h"

namespace zarnquill
{
// setAppearance relies on this to detect a change, so a field missing here could be edited alone
// and never be stored. A new field needs adding here, in getAppearance and in setAppearance.
bool AppearanceSettings::operator== (const AppearanceSettings& other) const noexcept
{
    return themeName == other.themeName && animationsEnabled == other.animationsEnabled && bgCycleEnabled == other.bgCycleEnabled && padPulseEnabled == other.padPulseEnabled && progressShimmerEnabled == other.progressShimmerEnabled && knobGlowEnabled == other.knobGlowEnabled && animationSpeed == other.animationSpeed && backgroundMode == other.backgroundMode;
}

// The announcement counter starts one behind, so the first pollUpcoming returns true and delivers
// the modifier that is upcoming now: with a count of 5 it starts at 4. The preset counter starts
// level, so only presets done later are reported.
EditorConnection::EditorConnection (TavriloAudioProcessor& p)
    : processor (p)
{
    // Start from now: news from before the window opened is not shown.
    seenAnnouncements = processor.modifierEvents.getAnnouncementCount() - 1;
    seenPresetsDone = processor.getControlRequests().getLastPresetDone().count;
    processor.modifierEvents.discardFirings();
}

EditorConnection::~EditorConnection() = default;

juce::AudioProcessor& EditorConnection::getAudioProcessor() noexcept
{
    return processor;
}

juce::String EditorConnection::getVersion()
{
    return ZARNQUILL_VERSION;
}

AppearanceSettings EditorConnection::getAppearance() const
{
    const auto& s = processor.getSettings();
    AppearanceSettings a;
    a.themeName = FixedText<64>::fromString (s.getThemeName());
    a.animationsEnabled = s.animationsEnabled.get();
    a.bgCycleEnabled = s.bgCycleEnabled.get();
    a.padPulseEnabled = s.padPulseEnabled.get();
    a.progressShimmerEnabled = s.progressShimmerEnabled.get();
    a.knobGlowEnabled = s.knobGlowEnabled.get();
    a.animationSpeed = s.animationSpeed.get();
    a.backgroundMode = s.backgroundMode.get();
    return a;
}

void EditorConnection::setAppearance (const AppearanceSettings& a)
{
    // The theme and the animation settings are saved with the project: the host hears
    // of a change, and of nothing when nothing changed.
    if (a == getAppearance())
        return;
    auto& s = processor.getSettings();
    s.setThemeName (a.themeName.toString());
    s.animationsEnabled = a.animationsEnabled;
    s.bgCycleEnabled = a.bgCycleEnabled;
    s.padPulseEnabled = a.padPulseEnabled;
    s.progressShimmerEnabled = a.progressShimmerEnabled;
    s.knobGlowEnabled = a.knobGlowEnabled;
    s.animationSpeed = a.animationSpeed;
    s.backgroundMode = a.backgroundMode;
    // Told once, after all the fields are written, so a host that saves in response gets the
    // complete new appearance.
    notifySessionChanged();
}

juce::uint32 EditorConnection::getRestoredSessionCount() const noexcept
{
    return processor.restoredSessions.load();
}

EditorSize EditorConnection::getSessionEditorSize() const noexcept
{
    const auto& s = processor.getSettings();
    return { s.editorWidth.get(), s.editorHeight.get() };
}

void EditorConnection::setSessionEditorSize (EditorSize size) noexcept
{
    auto& s = processor.getSettings();
    s.editorWidth = size.width;
    s.editorHeight = size.height;
}

// The count is read before the descriptor. An announcement arriving in between makes the next poll
// return true again, so it may be shown twice but is not missed. Several announcements between two
// polls give a single true, and out is left alone when the result is false.
bool EditorConnection::pollUpcoming (std::optional<ModifierDescriptor>& out)
{
    const auto announced = processor.modifierEvents.getAnnouncementCount();
    if (announced == seenAnnouncements)
        return false;
    seenAnnouncements = announced;
    out = processor.appState.scheduler.getUpcomingForDisplay();
    return true;
}

bool EditorConnection::popFiredModifier (FiredModifier& out) noexcept
{
    return processor.modifierEvents.popFiring (out);
}

juce::uint32 EditorConnection::getFiredModifierCount() const noexcept
{
    return processor.modifierEvents.getFiringCount();
}

namespace
{
bool isPad (int pad) noexcept
{
    return pad >= 0 && pad < numPads;
}
bool isSlot (int slot) noexcept
{
    return slot >= 0 && slot < numPresetSlots;
}
} // namespace

// Values are read one after another while audio may be running, so they can belong to slightly
// different moments. Without a buffer the playback fields keep their defaults, while the load,
// search and fit fields are still filled in.
PadInfo EditorConnection::getPadInfo (int pad) const noexcept
{
    PadInfo info;
    auto& bank = processor.getBufferManager();
    info.loadInFlight = bank.hasLoadInFlight (pad);
    info.searching = processor.getSampleFinder().isSearching (pad);
    info.missing = bank.getLoadProblem (pad).missing;
    if (auto* buffer = bank.getBuffer (pad))
    {
        info.loaded = buffer->hasAudioLoaded();
        info.playing = buffer->isPlaying();
        info.durationSamples = buffer->getDurationInSamples();
        info.playheadSamples = buffer->position.load();
        info.loopWindow = buffer->getLoopWindow();
        // The snapshot is held in a local while its length is read; with no audio data foundLength
        // keeps its default.
        if (const auto data = buffer->getAudioDataSnapshot())
            info.foundLength = data->loopLength;
    }
    info.fit = processor.getSettings().getPadFit (pad);
    return info;
}

juce::String EditorConnection::getPadPath (int pad) const
{
    return isPad (pad) ? processor.getSettings().getPadPath (pad) : juce::String();
}

bool EditorConnection::requestPadLoad (int pad, const juce::File& file, juce::String& whyNot)
{
    // A file the user picks takes the fit the Settings ask for new loops; its length
    // is found when it loads.
    const auto fit = processor.getSettings().fitNewLoops.get() ? PadFit::fittedToFile() : PadFit::own();
    return requestLoad (pad, file, whyNot, fit);
}

// Nothing is remembered until the bank has accepted the request, so a refusal leaves an earlier
// request for the pad to be polled as before. whyNot is written as words that follow a file name,
// and stays untouched when the pad number is out of range. An empty fitOnInstall means the pad
// keeps the fit it has.
bool EditorConnection::requestLoad (int pad, const juce::File& file, juce::String& whyNot, std::optional<PadFit> fitOnInstall)
{
    if (!isPad (pad))
        return false;
    const auto verdict = SampleFileCheck::check (file);
    if (verdict != SampleFileCheck::Verdict::loadable)
    {
        whyNot = SampleFileCheck::describe (verdict);
        return false;
    }
    if (!processor.getBufferManager().requestLoadAudioFile (pad, file, AudioBufferManager::OnFailedLoad::keepAudio, fitOnInstall))
    {
        whyNot = "was refused";
        return false;
    }
    processor.getSampleFinder().userTookPad (pad);
    requestedLoads[static_cast<size_t> (pad)] = file;
    // Forgets an earlier relink, so that an ordinary load is not logged as one.
    relinkedFrom[static_cast<size_t> (pad)] = {};
    return true;
}

bool EditorConnection::requestPadRelink (int pad, const juce::File& file, juce::String& whyNot)
{
    // The relinked file is the same loop found elsewhere: the pad keeps its fit.
    const auto missingPath = getPadPath (pad);
    if (!requestLoad (pad, file, whyNot, std::nullopt))
        return false;
    // Set after requestLoad, which clears this entry. The missing path itself was read beforehand.
    relinkedFrom[static_cast<size_t> (pad)] = missingPath;
    return true;
}

// Each accepted request gives at most one loaded or failed, because its entry is cleared before
// the outcome is returned. Until then, and when another action has taken the pad, the answer is
// none.
PadLoadOutcome EditorConnection::pollPadLoad (int pad)
{
    if (!isPad (pad))
        return PadLoadOutcome::none;
    auto& requested = requestedLoads[static_cast<size_t> (pad)];
    auto& bank = processor.getBufferManager();
    // An empty file marks a pad with no request waiting.
    if (requested == juce::File())
        return PadLoadOutcome::none;
    // A restored session, a clear or another load has taken the pad over since:
    // this load was dropped, which is no failure of the file.
    if (bank.getRequestedFile (pad) != requested)
    {
        requested = juce::File();
        return PadLoadOutcome::none;
    }
    if (bank.hasLoadInFlight (pad))
        return PadLoadOutcome::none;

    // The path is copied first because requested is a reference into the array and is emptied on
    // the next line.
    const auto path = requested.getFullPathName();
    requested = juce::File();
    auto* buffer = bank.getBuffer (pad);
    const auto data = buffer != nullptr ? buffer->getAudioDataSnapshot() : nullptr;
    // Success is judged by the source of the audio now in the pad, not by its presence. If the pad
    // still holds a.wav after b.wav was requested, the paths differ and the load counts as failed.
    if (data == nullptr || data->sourcePath != path)
        return PadLoadOutcome::failed;
    // The stored path changes only on success, so a failed load leaves the session pointing at the
    // previous file.
    processor.getSettings().setPadPath (pad, path);
    if (auto& from = relinkedFrom[static_cast<size_t> (pad)]; from.isNotEmpty())
    {
        juce::Logger::writeToLog ("Relinked pad " + juce::String (pad + 1) + " -> " + SampleFileCheck::printablePath (path) + " (was " + SampleFileCheck::printablePath (from) + "; located by hand)");
        from = {};
    }
    notifySessionChanged();
    return PadLoadOutcome::loaded;
}

// The reason is joined to the file name to form one sentence, so it has to read as a continuation
// of the name. An empty reason means there is no problem and gives an empty string.
juce::String EditorConnection::getPadLoadProblem (int pad) const
{
    if (!isPad (pad))
        return {};
    const auto problem = processor.getBufferManager().getLoadProblem (pad);
    return problem.why.isEmpty() ? juce::String() : storedFileName (problem.path) + " " + problem.why;
}

// An unchanged fit returns early, so the host is not told of a change that did not happen.
void EditorConnection::setPadFit (int pad, const PadFit& fit)
{
    if (!isPad (pad) || processor.getSettings().getPadFit (pad) == fit)
        return;
    processor.getSettings().setPadFit (pad, fit);
    notifySessionChanged();
}

void EditorConnection::requestPadClear (int pad)
{
    if (!isPad (pad))
        return;
    // The clear request supersedes a load in flight: it is not installed.
    processor.getBufferManager().requestClearBuffer (pad);
    processor.getSampleFinder().userTookPad (pad);
    // With the request forgotten, pollPadLoad reports neither success nor failure for a load the
    // clear has overtaken.
    requestedLoads[static_cast<size_t> (pad)] = juce::File();
    // Emptied at once, whereas a load stores its path only when the audio has arrived.
    processor.getSettings().setPadPath (pad, {});
    notifySessionChanged();
}

bool EditorConnection::isOpenableSample (const juce::File& file)
{
    return SampleFileCheck::check (file) == SampleFileCheck::Verdict::loadable;
}

juce::String EditorConnection::storedFileName (const juce::String& path)
{
    return SampleLocator::fileNameOf (path);
}

// The verdict is dropped, so a caller learns only that the result is null when the file was not
// opened, and has to test for that.
std::unique_ptr<juce::InputStream> EditorConnection::openSample (const juce::File& file)
{
    SampleFileCheck::Verdict verdict {};
    return SampleFileCheck::openVerified (file, verdict);
}

bool EditorConnection::isPadSelected (int pad) const noexcept
{
    return processor.getControlRequests().isPadSelected (pad);
}

// The selection is kept by the request handler, so clicks in the window and MIDI toggles change
// the same set.
void EditorConnection::setPadSelected (int pad, bool selected)
{
    processor.getControlRequests().setPadSelected (pad, selected);
}

bool EditorConnection::areModifiersEnabled() const noexcept
{
    return processor.getSettings().modifiersEnabled.get();
}

void EditorConnection::setModifiersEnabled (bool enabled)
{
    // As the switch's MIDI note does: the setting and the scheduler's suppression;
    // the audio callback starts the scheduler when the transport runs.
    processor.getSettings().modifiersEnabled = enabled;
    processor.appState.scheduler.setSuppressed (!enabled);
    notifySessionChanged();
}

// Progress is the share of the time between the last and the next trigger that has passed: with
// triggers at 10 s and 14 s and 13 s elapsed it is 3 / 4 = 0.75. Time past the next trigger is
// held at 1. A stopped scheduler or an empty span keeps the default and avoids dividing by zero.
ModifierProgress EditorConnection::getModifierProgress() const noexcept
{
    const auto& scheduler = processor.appState.scheduler;
    ModifierProgress p;
    if (scheduler.isRunning())
    {
        const auto span = scheduler.getNextTriggerSec() - scheduler.getLastTriggerSec();
        const auto done = scheduler.getElapsedSec() - scheduler.getLastTriggerSec();
        if (span > 0.0 && done > 0.0)
            p.progress = static_cast<float> (juce::jlimit (0.0, 1.0, done / span));
    }
    p.inactive = areModifiersEnabled() ? scheduler.isSuppressed() : true;
    return p;
}

// The switch is tested before the transport, so "Modifiers off" wins when both apply. An empty
// string means neither reason holds.
juce::String EditorConnection::getModifierPause() const
{
    if (!areModifiersEnabled() || processor.appState.scheduler.isSuppressed())
        return "Modifiers off";
    if (processor.transportState.load() != 1)
        return "Stopped";
    return {};
}

bool EditorConnection::armNoteLearn (int target) noexcept
{
    return processor.armNoteLearn (target);
}

void EditorConnection::cancelNoteLearn() noexcept
{
    processor.cancelNoteLearn();
}

// The target counts only while learning is active. When learning completes, the active flag is
// dropped before the target is reset, and a read between the two steps gives -1 as well.
int EditorConnection::getNoteLearnTarget() const noexcept
{
    return processor.noteLearnActive.load() ? processor.noteLearnTarget.load() : -1;
}

// A pad out of range gives -1, and setPadNote ignores one, so callers need no range check for
// either.
int EditorConnection::getPadNote (int pad) const noexcept
{
    return isPad (pad) ? processor.getSettings().midiNotes[static_cast<size_t> (pad)].get() : -1;
}

void EditorConnection::setPadNote (int pad, int note) noexcept
{
    if (isPad (pad))
        processor.getSettings().midiNotes[static_cast<size_t> (pad)] = note;
}

int EditorConnection::getPresetNote (int slot) const noexcept
{
    return isSlot (slot) ? processor.getSettings().presetMidiNotes[static_cast<size_t> (slot)].get() : -1;
}

void EditorConnection::setPresetNote (int slot, int note) noexcept
{
    if (isSlot (slot))
        processor.getSettings().presetMidiNotes[static_cast<size_t> (slot)] = note;
}

int EditorConnection::getModifiersSwitchNote() const noexcept
{
    return processor.getSettings().modifierToggleMidiNote.get();
}

void EditorConnection::setModifiersSwitchNote (int note) noexcept
{
    processor.getSettings().modifierToggleMidiNote = note;
}

bool EditorConnection::isPresetSlotOccupied (int slot) const
{
    return processor.appState.isPresetSlotOccupied (slot);
}

void EditorConnection::capturePreset (int slot)
{
    processor.appState.capturePreset (slot);
    notifySessionChanged();
}

void EditorConnection::clearPresetSlot (int slot)
{
    processor.appState.clearPresetSlot (slot);
    notifySessionChanged();
}

// Reports only the latest preset: if the count went from 3 to 5 since the last poll, this returns
// true once with the fifth one's slot. A recall that was merely queued does not raise the count at
// the time of the request. Neither output is touched when the result is false.
bool EditorConnection::pollPresetDone (int& slot, bool& captured)
{
    const auto done = processor.getControlRequests().getLastPresetDone();
    if (done.count == seenPresetsDone)
        return false;
    seenPresetsDone = done.count;
    slot = done.slot;
    captured = done.captured;
    return true;
}

// True means queued. False covers both a recall done at once and an empty slot, so a caller that
// must tell them apart has to ask isPresetSlotOccupied.
bool EditorConnection::recallPreset (int slot)
{
    return processor.getControlRequests().recallPreset (slot);
}

int EditorConnection::getQueuedPresetRecall() const noexcept
{
    return processor.appState.pendingPresetRecall.load();
}

double EditorConnection::getTempo() const noexcept
{
    return processor.getSettings().bpm.get();
}

int EditorConnection::getNumParts() const noexcept
{
    return processor.getSettings().numParts.get();
}

juce::AudioProcessorValueTreeState& EditorConnection::getParameters() noexcept
{
    return processor.parameters;
}

// Marks a change in saved state that is not a parameter, which the host cannot notice by itself.
// Call it after the new values are stored, since a host may fetch the state in response.
void EditorConnection::notifySessionChanged()
{
    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
}
} // namespace zarnquill
