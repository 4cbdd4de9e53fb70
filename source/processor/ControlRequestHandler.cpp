/*
 * Carries out control requests on the processor's settings, target selection and preset slots. The
 * caller drives it through tick(), which takes each flag with an exchange that also resets it, so
 * a request raised twice between ticks is handled once. The selection kept here is mirrored to the
 * scheduler on every change, and a firing that empties the scheduler's copy is followed back here
 * before new toggles are applied.
 */
#include "ControlRequestHandler.h"

#include "PluginProcessor.h"

namespace zarnquill
{
ControlRequestHandler::ControlRequestHandler (TavriloAudioProcessor& p) : processor (p) {}

bool ControlRequestHandler::isPadSelected (int pad) const noexcept
{
    return pad >= 0 && pad < numPads && selected[static_cast<size_t> (pad)];
}

// Publishes the whole selection, not the one pad, because the scheduler takes a complete list. The
// callback runs even when the pad already had this state.
void ControlRequestHandler::setPadSelected (int pad, bool shouldBeSelected)
{
    if (pad < 0 || pad >= numPads)
        return;
    selected[static_cast<size_t> (pad)] = shouldBeSelected;
    publishSelection();
    if (onPadSelectionChanged)
        onPadSelectionChanged (pad, shouldBeSelected);
}

void ControlRequestHandler::publishSelection()
{
    juce::Array<int> pads;
    for (int pad = 0; pad < numPads; ++pad)
        if (selected[static_cast<size_t> (pad)])
            pads.add (pad);
    processor.appState.scheduler.setUserSelectedBuffers (pads);
}

bool ControlRequestHandler::recallPreset (int slot)
{
    auto& app = processor.appState;
    if (!app.isPresetSlotOccupied (slot))
        return false;

    const bool anyPadPlaying = [&] {
        for (int pad = 0; pad < numPads; ++pad)
            if (auto* buffer = app.bufferManager.getBuffer (pad); buffer != nullptr && buffer->isPlaying())
                return true;
        return false;
    }();
    // A running transport with playback enabled also makes the recall wait, even if no pad sounds
    // at this moment.
    const bool hostRunsAndPlays = processor.transportState.load() == 1 && processor.playbackEnabled.load();

    const bool queue = anyPadPlaying || hostRunsAndPlays;
    if (queue)
    {
        // There is one pending value, so a second recall replaces one still waiting. It is not
        // counted as done here, since nothing has been restored yet.
        app.pendingPresetRecall.store (slot);
    }
    else
    {
        app.restorePreset (slot);
        notePresetDone (slot, false);
    }

    if (onPresetRecalled)
        onPresetRecalled (slot, queue);
    return queue;
}

void ControlRequestHandler::followUsedUpSelection()
{
    // A firing that hit the user's pads takes the selection from the scheduler; the
    // pads it used are no longer selected here either.
    if (!processor.appState.scheduler.getUserSelectedBuffers().isEmpty())
        return;
    // Clears the flags directly: going through setPadSelected with pads 0 and 3 used up would
    // publish {3} after dropping pad 0, giving the scheduler a selection it had already spent.
    for (int pad = 0; pad < numPads; ++pad)
    {
        if (!selected[static_cast<size_t> (pad)])
            continue;
        selected[static_cast<size_t> (pad)] = false;
        if (onPadSelectionChanged)
            onPadSelectionChanged (pad, false);
    }
}

void ControlRequestHandler::tick()
{
    auto& settings = processor.getSettings();

    // Must come before the toggles. If pad 0 was used up and pad 2 is toggled now, the stale flag
    // would otherwise publish {0, 2} instead of {2}.
    followUsedUpSelection();

    for (int pad = 0; pad < numPads; ++pad)
        if (processor.padToggleRequest[static_cast<size_t> (pad)].exchange (false))
        {
            setPadSelected (pad, !selected[static_cast<size_t> (pad)]);
            processor.requestPlayAll();
        }

    if (processor.modifierToggleRequest.exchange (false))
    {
        // The callback starts the scheduler when the transport runs; here only the
        // switch and the suppression flag change.
        const bool wasEnabled = settings.modifiersEnabled.get();
        settings.modifiersEnabled = !wasEnabled;
        // The old switch value is the new suppression: it was on, so it is now off and suppressed.
        processor.appState.scheduler.setSuppressed (wasEnabled);
        if (onModifiersSwitched)
            onModifiersSwitched (!wasEnabled);
    }

    for (int slot = 0; slot < numPresetSlots; ++slot)
    {
        if (!processor.presetNoteRequest[static_cast<size_t> (slot)].exchange (false))
            continue;
        if (processor.appState.isPresetSlotOccupied (slot))
        {
            recallPreset (slot);
        }
        else
        {
            processor.appState.capturePreset (slot);
            notePresetDone (slot, true);
            tellHostTheSessionChanged();
            if (onPresetCaptured)
                onPresetCaptured (slot);
        }
    }

    const int note = processor.learnedNote.exchange (-1);
    if (note >= 0)
        completeNoteLearn (note);
}

void ControlRequestHandler::tellHostTheSessionChanged()
{
    // A capture or a learned note changes what the project saves; the host offers to
    // save it, also when the window is closed.
    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
}

// Target numbers share one range of meanings: the modifier switch, then preset slots counted from
// firstPresetLearnTarget (that value plus 2 is slot 2), then pads. A target that fits none stores
// no note, yet learning still ends. The target is read once at the start because it is reset
// before the callback needs it.
void ControlRequestHandler::completeNoteLearn (int note)
{
    auto& settings = processor.getSettings();
    const int target = processor.noteLearnTarget.load();
    if (target == MidiExchangeFields::modifierToggleLearnTarget)
        settings.modifierToggleMidiNote = note;
    else if (target >= MidiExchangeFields::firstPresetLearnTarget && target <= MidiExchangeFields::lastLearnTarget)
        settings.presetMidiNotes[static_cast<size_t> (target - MidiExchangeFields::firstPresetLearnTarget)] = note;
    else if (target >= 0 && target < numPads)
        settings.midiNotes[static_cast<size_t> (target)] = note;

    processor.noteLearnActive.store (false);
    processor.noteLearnTarget.store (-1);
    tellHostTheSessionChanged();
    if (onNoteLearned)
        onNoteLearned (target, note);
}
} // namespace zarnquill
