#pragma once

#include "ChannelStripSettings.h"
#include "modifiers/ProjectManager.h"

#include <juce_core/juce_core.h>

#include <array>

namespace zarnquill
{
class AudioBuffer;
class ChannelStrip;

// What the modifiers have done to one pad: the player's transforms and slice mode,
// and its channel strip's whole effect block. Each field is named after the key it
// is saved under. Swap Stack moves these between pads; a preset slot holds eight.
struct BufferModifierSnapshot
{
    // The grain size of a snapshot starts at 80 ms, unlike the strip's own 150 ms.
    static constexpr float defaultGrainSizeMs = 80.0f;

    // The defaults of the saved transform fields.
    BufferModifierSnapshot() noexcept;

    double speed; // signed; negative plays backwards
    double stretch; // time-stretch ratio
    double pitch; // semitones
    bool slicing; // continuous random slicing
    int numSlices;
    bool ppOn;
    double ppDiv; // ping-pong division in whole notes
    bool arpOn; // a slice sequence running as an arpeggio
    bool arpRep; // a slice sequence running as a repeater
    int arpSeqLen; // sequence length (a repeater's repetitions)
    int arpRepBars; // the arpeggio's repeat count
    int arpTotal; // slices the arpeggio or repeater restarts on
    ChannelStripSettings effects;

    // Reads the pad's current state. Pure read; safe on the audio thread.
    static BufferModifierSnapshot capture (const AudioBuffer& pad, const ChannelStripSettings& strip) noexcept;

    // Speed, stretch, pitch, slice mode and ping-pong; the ping-pong period comes from
    // the tempo and the pad's file rate. A slice sequence is drawn anew at the stored
    // length, in the memory the player keeps for it.
    void applyTransformsTo (AudioBuffer& pad, double bpm) const noexcept;
    // The whole effect block, with a boundary declick so the change does not click.
    void applyEffectsTo (ChannelStrip& strip) const noexcept;
    // A preset recall of one pad: transforms and effects, the playhead back to the
    // start of the loop window (or of the sample), and a pad with audio started.
    void restoreTo (AudioBuffer& pad, ChannelStrip& strip, double bpm) const noexcept;

    juce::var toVar() const;
    // Tolerant: starts from the defaults and takes each key that holds a usable value
    // of the right kind. Numbers outside a field's range are clamped; non-finite
    // numbers and values of the wrong type keep the default.
    static BufferModifierSnapshot fromVar (const juce::var& value);
    // The transforms' keys, defaults and ranges (the strip's follow them).
    static const std::array<saved::Field<BufferModifierSnapshot>, 12>& savedTransformFields() noexcept;

    bool operator== (const BufferModifierSnapshot& other) const noexcept;
    bool operator!= (const BufferModifierSnapshot& other) const noexcept { return !operator== (other); }
};

// One preset slot: whether it holds a capture, and one snapshot per pad.
struct ModifierPresetSlot
{
    bool occupied = false;
    std::array<BufferModifierSnapshot, numPads> buffers {};

    juce::var toVar() const;
    static ModifierPresetSlot fromVar (const juce::var& value);

    bool operator== (const ModifierPresetSlot& other) const noexcept;
    bool operator!= (const ModifierPresetSlot& other) const noexcept { return !operator== (other); }
};

// The eight preset slots ("A" to "H").
struct ModifierPresetBank
{
    static constexpr int numSlots = numPresetSlots;

    std::array<ModifierPresetSlot, numSlots> slots {};

    static bool isValidSlot (int slot) noexcept { return slot >= 0 && slot < numSlots; }
    bool isOccupied (int slot) const noexcept { return isValidSlot (slot) && slots[static_cast<size_t> (slot)].occupied; }
    // Null outside 0..7.
    const ModifierPresetSlot* getSlot (int slot) const noexcept
    {
        return isValidSlot (slot) ? &slots[static_cast<size_t> (slot)] : nullptr;
    }

    // Back to empty with default snapshots; other indices are ignored.
    void clearSlot (int slot) noexcept;

    juce::var toVar() const;
    static ModifierPresetBank fromVar (const juce::var& value);

    bool operator== (const ModifierPresetBank& other) const noexcept { return slots == other.slots; }
    bool operator!= (const ModifierPresetBank& other) const noexcept { return !operator== (other); }
};
} // namespace zarnquill
