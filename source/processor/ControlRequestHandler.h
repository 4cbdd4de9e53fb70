#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <functional>

namespace zarnquill
{
class TavriloAudioProcessor;

// The message thread's half of MIDI control. The audio thread only raises request
// flags and publishes learned notes; this carries them out: pad target toggles,
// the modifiers on/off switch, preset recall (at once, or queued for the next
// modifier while the music runs) or capture into an empty slot, and the end of
// note learning. The editor calls tick() from its timer; the command-line host
// calls it between blocks. It keeps the pads' target selection the user built.
class ControlRequestHandler
{
public:
    explicit ControlRequestHandler (TavriloAudioProcessor& processor);

    // Handles every raised request once.
    void tick();

    bool isPadSelected (int pad) const noexcept;
    // Selects or deselects a pad as a modifier target and tells the scheduler.
    void setPadSelected (int pad, bool selected);

    // A recall the user asked for: at once while nothing plays, else queued for the
    // next modifier. Returns true when queued. Empty slots are ignored.
    bool recallPreset (int slot);

    // Notified after the change, on the calling thread.
    std::function<void (int pad, bool selected)> onPadSelectionChanged;
    std::function<void (bool modifiersEnabled)> onModifiersSwitched;
    std::function<void (int slot, bool queued)> onPresetRecalled;
    std::function<void (int slot)> onPresetCaptured;
    std::function<void (int target, int note)> onNoteLearned;

    // The last preset captured or recalled at once, whoever asked (a MIDI note or a
    // click), counted so that a window polling sees each one once. Message thread.
    struct PresetDone
    {
        juce::uint32 count = 0;
        int slot = -1;
        bool captured = false;
    };
    PresetDone getLastPresetDone() const noexcept { return lastPresetDone; }

private:
    void publishSelection();
    void followUsedUpSelection();
    void completeNoteLearn (int note);
    void tellHostTheSessionChanged();
    void notePresetDone (int slot, bool captured) noexcept { lastPresetDone = { lastPresetDone.count + 1, slot, captured }; }
    PresetDone lastPresetDone;

    TavriloAudioProcessor& processor;
    std::array<bool, 8> selected {};
};
} // namespace zarnquill
