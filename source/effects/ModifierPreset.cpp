/*
 * Captures what the modifiers have done to a pad and its strip, puts it back, and converts it to
 * and from juce::var for saving. One table drives the defaults, writing, reading and comparison of
 * the transforms, so a new field belongs there as well as in capture and applyTransformsTo. The
 * strip settings bring their own table and write into the same flat object, so keys must differ
 * between the two. A slot converts its snapshots and the bank its slots, and reading starts from
 * default objects, so short data still gives a complete result.
 */
#include "ModifierPreset.h"

#include "ChannelStrip.h"
#include "playback/AudioBuffer.h"

#include <cmath>
#include <iterator>
#include <optional>

namespace zarnquill
{
namespace
{
using Snapshot = BufferModifierSnapshot;

// The pad's transforms in their saved order (the strip's effect block follows them
// in the same object). The ranges hold everything the modifiers produce and keep
// damaged or hostile data inside what the player handles: slice sequences within
// the memory it reserves, speeds it can follow.
constexpr std::array<saved::Field<Snapshot>, 12> transformFields { {
    saved::realField<&Snapshot::speed> ("speed", 1.0, -16.0, 16.0),
    // The player takes a ratio that is not above zero as no stretch at all.
    saved::realField<&Snapshot::stretch> ("stretch", 1.0, 0.25, 4.0, true),
    saved::realField<&Snapshot::pitch> ("pitch", 0.0, -24.0, 24.0),
    saved::flagField<&Snapshot::slicing> ("slicing", false),
    saved::wholeField<&Snapshot::numSlices> ("numSlices", 1, 1, 64),
    saved::flagField<&Snapshot::ppOn> ("ppOn", false),
    saved::realField<&Snapshot::ppDiv> ("ppDiv", 0.25, 0.0625, 4.0),
    saved::flagField<&Snapshot::arpOn> ("arpOn", false),
    saved::flagField<&Snapshot::arpRep> ("arpRep", false),
    saved::wholeField<&Snapshot::arpSeqLen> ("arpSeqLen", 4, 0, 32),
    saved::wholeField<&Snapshot::arpRepBars> ("arpRepBars", 2, 1, 1024),
    saved::wholeField<&Snapshot::arpTotal> ("arpTotal", 16, 1, 64),
} };
} // namespace

// ---------------------------------------------------------------------------------
// One pad

BufferModifierSnapshot::BufferModifierSnapshot() noexcept
{
    // The transform members have no initialisers of their own, so each needs an entry in the table
    // to get a value here. The effect block sets itself up, and only its grain size is then
    // changed.
    saved::resetAll (transformFields, *this);
    effects.grSzMs = defaultGrainSizeMs;
}

const std::array<saved::Field<BufferModifierSnapshot>, 12>& BufferModifierSnapshot::savedTransformFields() noexcept
{
    return transformFields;
}

BufferModifierSnapshot BufferModifierSnapshot::capture (const AudioBuffer& pad, const ChannelStripSettings& strip) noexcept
{
    const auto& params = pad.getParams();
    BufferModifierSnapshot snapshot;
    snapshot.speed = params.speed;
    snapshot.stretch = pad.getStretchRatio();
    snapshot.pitch = pad.getPitchSemiTones();
    snapshot.slicing = params.randomSlicing;
    snapshot.numSlices = params.numSlices;
    snapshot.ppOn = pad.isPingPongOn();
    snapshot.ppDiv = pad.getPingPongDivision();
    // A repeater also counts as an active sequence in the player, so the two cases are split here
    // and at most one of these flags is true in a capture.
    snapshot.arpOn = params.arpActive && !params.repeaterActive;
    snapshot.arpRep = params.arpActive && params.repeaterActive;
    snapshot.arpSeqLen = static_cast<int> (params.sliceSequence.size());
    snapshot.arpRepBars = params.arpRepeats;
    // The pad's one slice count is stored twice: arpTotal is used to restart a sequence, numSlices
    // for random slicing or no slicing.
    snapshot.arpTotal = params.numSlices;
    snapshot.effects = strip;
    return snapshot;
}

void BufferModifierSnapshot::applyTransformsTo (AudioBuffer& pad, double bpm) const noexcept
{
    pad.setSpeed (speed);
    pad.setStretchRatio (stretch);
    pad.setPitchSemiTones (pitch);

    // Only one slice mode can be restored. Saved data may have several flags set, so the order
    // decides: the repeater first, then the arpeggio, then random slicing.
    if (arpRep)
    {
        pad.startSliceRepeater (arpTotal, arpSeqLen);
    }
    else if (arpOn)
    {
        pad.startArpSlicing (arpTotal, arpSeqLen, arpRepBars);
    }
    else if (slicing && numSlices >= 2)
    {
        pad.setNumSlices (numSlices);
        pad.startContinuousRandomSlicing();
    }
    else
    {
        // Random slicing cannot run on fewer than two slices; the count is kept so
        // that the pad reports the same slice grid as when it was captured.
        pad.exitSlicingMode();
        pad.setNumSlices (numSlices);
    }

    pad.setPingPongMode (ppOn, ppDiv, bpm, pad.getFileSampleRate());
}

void BufferModifierSnapshot::applyEffectsTo (ChannelStrip& strip) const noexcept
{
    // The cast limits the assignment to the settings part of the strip; whatever ChannelStrip adds
    // to it is not overwritten by the snapshot.
    static_cast<ChannelStripSettings&> (strip) = effects;
    strip.startBoundaryDeclick (ChannelStrip::defaultDeclickLength);
}

void BufferModifierSnapshot::restoreTo (AudioBuffer& pad, ChannelStrip& strip, double bpm) const noexcept
{
    applyTransformsTo (pad, bpm);
    applyEffectsTo (strip);

    // A recalled stack starts where the song says the pad is.
    pad.placeOnSongGrid();

    // A pad that is already playing is not started again, and one without audio gets its settings
    // but stays stopped.
    if (pad.hasAudioLoaded() && !pad.isPlaying())
        pad.play();
}

juce::var BufferModifierSnapshot::toVar() const
{
    auto* object = new juce::DynamicObject();
    // The var takes a counted reference straight away, so the object is freed even if a later step
    // throws.
    juce::var result (object);
    saved::writeAll (transformFields, *this, *object);
    saved::writeAll (ChannelStripSettings::savedFields(), effects, *object);
    return result;
}

BufferModifierSnapshot BufferModifierSnapshot::fromVar (const juce::var& value)
{
    BufferModifierSnapshot snapshot;
    if (const auto* object = value.getDynamicObject())
    {
        saved::readAll (transformFields, snapshot, *object);
        saved::readAll (ChannelStripSettings::savedFields(), snapshot.effects, *object);
    }
    return snapshot;
}

bool BufferModifierSnapshot::operator== (const BufferModifierSnapshot& other) const noexcept
{
    return saved::allEqual (transformFields, *this, other) && effects == other.effects;
}

// ---------------------------------------------------------------------------------
// Slots and the bank

juce::var ModifierPresetSlot::toVar() const
{
    juce::Array<juce::var> snapshots;
    snapshots.ensureStorageAllocated (numPads);
    for (const auto& snapshot : buffers)
        snapshots.add (snapshot.toVar());

    auto* object = new juce::DynamicObject();
    juce::var result (object);
    object->setProperty ("occupied", occupied);
    object->setProperty ("buffers", snapshots);
    return result;
}

ModifierPresetSlot ModifierPresetSlot::fromVar (const juce::var& value)
{
    ModifierPresetSlot slot;
    const auto* object = value.getDynamicObject();
    if (object == nullptr)
        return slot;

    // A missing or unusable flag leaves the slot unoccupied, even when snapshots follow.
    if (const auto occupied = saved::flag (object->getProperty ("occupied")))
        slot.occupied = *occupied;
    // Entries beyond numPads are ignored, and a shorter array leaves the remaining pads at their
    // defaults.
    if (object->hasProperty ("buffers"))
        if (const auto* array = object->getProperty ("buffers").getArray())
            for (int i = 0; i < std::min (array->size(), numPads); ++i)
                slot.buffers[static_cast<size_t> (i)] = BufferModifierSnapshot::fromVar (array->getReference (i));
    return slot;
}

bool ModifierPresetSlot::operator== (const ModifierPresetSlot& other) const noexcept
{
    // Snapshots count even in unoccupied slots, so two such slots with different contents are
    // unequal.
    return occupied == other.occupied && buffers == other.buffers;
}

void ModifierPresetBank::clearSlot (int slot) noexcept
{
    if (isValidSlot (slot))
        slots[static_cast<size_t> (slot)] = ModifierPresetSlot();
}

juce::var ModifierPresetBank::toVar() const
{
    juce::Array<juce::var> result;
    result.ensureStorageAllocated (numSlots);
    for (const auto& slot : slots)
        result.add (slot.toVar());
    return result;
}

ModifierPresetBank ModifierPresetBank::fromVar (const juce::var& value)
{
    ModifierPresetBank bank;
    // Array position decides the slot: entries past numSlots are dropped, and slots without an
    // entry stay empty.
    if (const auto* array = value.getArray())
        for (int i = 0; i < std::min (array->size(), numSlots); ++i)
            bank.slots[static_cast<size_t> (i)] = ModifierPresetSlot::fromVar (array->getReference (i));
    return bank;
}
} // namespace zarnquill
