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
// Ranges a saved value is clamped to. They hold everything the modifiers and the
// envelopes produce, and keep damaged or hostile data inside what the player and
// the chain handle: slice sequences within the memory the player reserves, speeds
// a player can follow, filter cutoffs in the audible band.
constexpr double maxAbsSpeed = 16.0;
constexpr double minStretch = 0.25, maxStretch = 4.0;
constexpr double maxAbsPitch = 24.0;
constexpr double minPingPongDivision = 0.0625, maxPingPongDivision = 4.0;
constexpr int maxSlices = 64;
constexpr int maxSequenceLength = 32;
constexpr int maxRepeats = 1024;

// One setting of the strip's effect block: a switch or a value with its range.
struct StripField
{
    const char* key;
    bool ChannelStripSettings::*flag;
    float ChannelStripSettings::*value;
    float lowest, highest;
};

#define ZQ_FLAG(name) StripField { #name, &ChannelStripSettings::name, nullptr, 0.0f, 0.0f }
#define ZQ_VALUE(name, lowest, highest) StripField { #name, nullptr, &ChannelStripSettings::name, lowest, highest }

// The block in its saved order.
const StripField stripFields[] = {
    ZQ_FLAG (fxDelay),
    ZQ_FLAG (fxReverb),
    ZQ_FLAG (fxLpf),
    ZQ_FLAG (fxHpf),
    ZQ_FLAG (fxTrem),
    ZQ_FLAG (fxChorus),
    ZQ_FLAG (fxPan),
    ZQ_FLAG (fxVolRamp),
    ZQ_FLAG (fxShLpf),
    ZQ_FLAG (fxShHpf),
    ZQ_FLAG (fxGran),
    ZQ_VALUE (revWet, 0.0f, 1.0f),
    ZQ_VALUE (revPdMs, 0.0f, 60.0f),
    ZQ_VALUE (dlyFb, 0.0f, 0.95f),
    ZQ_VALUE (dlyMs, 1.0f, 2000.0f),
    ZQ_VALUE (dlyWet, 0.0f, 1.0f),
    ZQ_FLAG (dlyPP),
    ZQ_VALUE (dlyHiCut, 20.0f, 20000.0f),
    ZQ_VALUE (dlyDrv, 0.0f, 9.0f),
    ZQ_FLAG (duckOn),
    ZQ_VALUE (duckAmt, 0.0f, 1.0f),
    ZQ_VALUE (duckRel, 5.0f, 2000.0f),
    ZQ_FLAG (wfOn),
    ZQ_VALUE (wowDMs, 0.0f, 100.0f),
    ZQ_VALUE (wowHz, 0.0f, 100.0f),
    ZQ_VALUE (fluDMs, 0.0f, 100.0f),
    ZQ_VALUE (fluHz, 0.0f, 100.0f),
    ZQ_VALUE (wowBars, 0.0f, 64.0f),
    ZQ_VALUE (fluBars, 0.0f, 64.0f),
    ZQ_VALUE (lpfCut, 20.0f, 20000.0f),
    ZQ_VALUE (hpfCut, 20.0f, 20000.0f),
    ZQ_VALUE (tremD, 0.0f, 1.0f),
    ZQ_VALUE (tremHz, 0.0f, 100.0f),
    ZQ_VALUE (chDep, 0.0f, 1.0f),
    ZQ_VALUE (chHz, 0.0f, 100.0f),
    ZQ_VALUE (chMix, 0.0f, 1.0f),
    ZQ_VALUE (chDlyMs, 0.0f, 30.0f),
    ZQ_VALUE (panHz, 0.0f, 100.0f),
    ZQ_VALUE (panDep, 0.0f, 1.0f),
    ZQ_VALUE (panMix, 0.0f, 1.0f),
    ZQ_VALUE (panBars, 0.0f, 64.0f),
    ZQ_VALUE (volGain, 0.0f, 1.0f),
    ZQ_VALUE (shLpfCut, 20.0f, 20000.0f),
    ZQ_VALUE (shLpfQ, 0.1f, 10.0f),
    ZQ_VALUE (shHpfCut, 20.0f, 20000.0f),
    ZQ_VALUE (shHpfQ, 0.1f, 10.0f),
    ZQ_VALUE (shDivBars, 0.001f, 64.0f),
    ZQ_VALUE (grDenHz, 0.5f, 1000.0f),
    ZQ_VALUE (grSzMs, 1.0f, 2000.0f),
    ZQ_VALUE (grPtSp, 0.0f, 48.0f),
    ZQ_VALUE (grMix, 0.0f, 1.0f),
    ZQ_VALUE (grTex, 0.0f, 1.0f),
};

#undef ZQ_FLAG
#undef ZQ_VALUE

static_assert (std::size (stripFields) == 52, "every setting of the strip block is saved");

const juce::var* findProperty (const juce::DynamicObject& object, const char* key)
{
    const juce::Identifier name (key);
    return object.hasProperty (name) ? &object.getProperty (name) : nullptr;
}

// A finite number under the key; anything else (missing, a string, a bool, NaN,
// infinity) gives nothing.
std::optional<double> readNumber (const juce::DynamicObject& object, const char* key)
{
    const auto* value = findProperty (object, key);
    if (value == nullptr || ! (value->isInt() || value->isInt64() || value->isDouble()))
        return std::nullopt;
    const auto number = static_cast<double> (*value);
    return std::isfinite (number) ? std::optional<double> (number) : std::nullopt;
}

// A boolean, or a finite number taken as true when not zero.
std::optional<bool> readFlag (const juce::DynamicObject& object, const char* key)
{
    const auto* value = findProperty (object, key);
    if (value == nullptr)
        return std::nullopt;
    if (value->isBool())
        return static_cast<bool> (*value);
    if (value->isInt() || value->isInt64() || value->isDouble())
    {
        const auto number = static_cast<double> (*value);
        if (std::isfinite (number))
            return number != 0.0;
    }
    return std::nullopt;
}

// Fractions are truncated; clamping first keeps the conversion defined.
int wholeNumber (double number, int lowest, int highest)
{
    return static_cast<int> (std::trunc (juce::jlimit (static_cast<double> (lowest), static_cast<double> (highest), number)));
}

void readDouble (const juce::DynamicObject& object, const char* key, double& field, double lowest, double highest)
{
    if (const auto number = readNumber (object, key))
        field = juce::jlimit (lowest, highest, *number);
}

void readInt (const juce::DynamicObject& object, const char* key, int& field, int lowest, int highest)
{
    if (const auto number = readNumber (object, key))
        field = wholeNumber (*number, lowest, highest);
}

void readBool (const juce::DynamicObject& object, const char* key, bool& field)
{
    if (const auto flag = readFlag (object, key))
        field = *flag;
}
} // namespace

// ---------------------------------------------------------------------------------
// One pad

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
    snapshot.arpOn = params.arpActive && ! params.repeaterActive;
    snapshot.arpRep = params.arpActive && params.repeaterActive;
    snapshot.arpSeqLen = static_cast<int> (params.sliceSequence.size());
    snapshot.arpRepBars = params.arpRepeats;
    snapshot.arpTotal = params.numSlices;
    snapshot.effects = strip;
    return snapshot;
}

void BufferModifierSnapshot::applyTransformsTo (AudioBuffer& pad, double bpm) const noexcept
{
    pad.setSpeed (speed);
    pad.setStretchRatio (stretch);
    pad.setPitchSemiTones (pitch);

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
    static_cast<ChannelStripSettings&> (strip) = effects;
    strip.startBoundaryDeclick (ChannelStrip::defaultDeclickLength);
}

void BufferModifierSnapshot::restoreTo (AudioBuffer& pad, ChannelStrip& strip, double bpm) const noexcept
{
    applyTransformsTo (pad, bpm);
    applyEffectsTo (strip);

    const double start = pad.isLoopWindowActive() ? static_cast<double> (std::max<juce::int64> (0, pad.getLoopStart())) : 0.0;
    pad.position.store (start);

    if (pad.hasAudioLoaded() && ! pad.isPlaying())
        pad.play();
}

juce::var BufferModifierSnapshot::toVar() const
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);

    object->setProperty ("speed", speed);
    object->setProperty ("stretch", stretch);
    object->setProperty ("pitch", pitch);
    object->setProperty ("slicing", slicing);
    object->setProperty ("numSlices", numSlices);
    object->setProperty ("ppOn", ppOn);
    object->setProperty ("ppDiv", ppDiv);
    object->setProperty ("arpOn", arpOn);
    object->setProperty ("arpRep", arpRep);
    object->setProperty ("arpSeqLen", arpSeqLen);
    object->setProperty ("arpRepBars", arpRepBars);
    object->setProperty ("arpTotal", arpTotal);

    for (const auto& field : stripFields)
    {
        if (field.flag != nullptr)
            object->setProperty (field.key, effects.*field.flag);
        else
            object->setProperty (field.key, static_cast<double> (effects.*field.value));
    }
    return result;
}

BufferModifierSnapshot BufferModifierSnapshot::fromVar (const juce::var& value)
{
    BufferModifierSnapshot snapshot;
    const auto* object = value.getDynamicObject();
    if (object == nullptr)
        return snapshot;

    readDouble (*object, "speed", snapshot.speed, -maxAbsSpeed, maxAbsSpeed);
    // The player takes a ratio that is not above zero as no stretch at all.
    if (const auto ratio = readNumber (*object, "stretch"); ratio.has_value() && *ratio > 0.0)
        snapshot.stretch = juce::jlimit (minStretch, maxStretch, *ratio);
    readDouble (*object, "pitch", snapshot.pitch, -maxAbsPitch, maxAbsPitch);
    readBool (*object, "slicing", snapshot.slicing);
    readInt (*object, "numSlices", snapshot.numSlices, 1, maxSlices);
    readBool (*object, "ppOn", snapshot.ppOn);
    readDouble (*object, "ppDiv", snapshot.ppDiv, minPingPongDivision, maxPingPongDivision);
    readBool (*object, "arpOn", snapshot.arpOn);
    readBool (*object, "arpRep", snapshot.arpRep);
    readInt (*object, "arpSeqLen", snapshot.arpSeqLen, 0, maxSequenceLength);
    readInt (*object, "arpRepBars", snapshot.arpRepBars, 1, maxRepeats);
    readInt (*object, "arpTotal", snapshot.arpTotal, 1, maxSlices);

    for (const auto& field : stripFields)
    {
        if (field.flag != nullptr)
        {
            readBool (*object, field.key, snapshot.effects.*field.flag);
        }
        else if (const auto number = readNumber (*object, field.key))
        {
            const auto clamped = juce::jlimit (static_cast<double> (field.lowest), static_cast<double> (field.highest), *number);
            snapshot.effects.*field.value = static_cast<float> (clamped);
        }
    }
    return snapshot;
}

bool BufferModifierSnapshot::operator== (const BufferModifierSnapshot& other) const noexcept
{
    return speed == other.speed
           && stretch == other.stretch
           && pitch == other.pitch
           && slicing == other.slicing
           && numSlices == other.numSlices
           && ppOn == other.ppOn
           && ppDiv == other.ppDiv
           && arpOn == other.arpOn
           && arpRep == other.arpRep
           && arpSeqLen == other.arpSeqLen
           && arpRepBars == other.arpRepBars
           && arpTotal == other.arpTotal
           && effects == other.effects;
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

    readBool (*object, "occupied", slot.occupied);
    if (const auto* snapshots = findProperty (*object, "buffers"); snapshots != nullptr)
        if (const auto* array = snapshots->getArray())
            for (int i = 0; i < std::min (array->size(), numPads); ++i)
                slot.buffers[static_cast<size_t> (i)] = BufferModifierSnapshot::fromVar (array->getReference (i));
    return slot;
}

bool ModifierPresetSlot::operator== (const ModifierPresetSlot& other) const noexcept
{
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
    if (const auto* array = value.getArray())
        for (int i = 0; i < std::min (array->size(), numSlots); ++i)
            bank.slots[static_cast<size_t> (i)] = ModifierPresetSlot::fromVar (array->getReference (i));
    return bank;
}
} // namespace zarnquill
