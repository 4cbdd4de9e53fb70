/*
 * Turns modifier types into labels, descriptors and modifier objects. The number of a type selects
 * its display name and category label, while a separate prototype table sets the order of the
 * weighted draw. Table entries and the four modifier classes with constructors of their own both
 * get their descriptors from one helper, which fills in type, category and texts and leaves the
 * optional settings empty. The factory functions allocate on the heap, so they belong in setup
 * code and not in an audio callback.
 */
#include "Modifier.h"

#include <algorithm>
#include <cstring>

namespace zarnquill
{
namespace
{
// Indexed by the type's number, so the order must follow the enum and not the prototype table:
// Delay Dub Burst is entry 15 here, but comes directly after Delay there. The array size is fixed,
// so a forgotten entry still compiles and leaves a null pointer at the end.
constexpr std::array<const char*, numCatalogueModifierTypes> displayNames {
    "Reverse", "Speed", "Stretch", "Pitch Up Octave",
    "Pitch Down Octave", "Beat Slice", "Arp Slice", "Slice Repeater",
    "Ping Pong", "Delay", "Reverb", "Low-Pass Filter",
    "High-Pass Filter", "Volume Ramp Down", "Tremolo", "Delay Dub Burst",
    "Ducking", "Chorus", "Auto-Pan", "S&H Low-Pass",
    "S&H High-Pass", "Granular", "Granular Burst", "Master High-Pass",
    "Master Low-Pass", "Switch Part", "Quarter-Note Burst", "Swap Stack",
    "Reset All"
};
} // namespace

juce::String modifierTypeName (ModifierType type)
{
    const auto index = static_cast<int> (type);
    // Must come before the cast to size_t. NoModifier (29) and numbers outside the enum stop here.
    if (index < 0 || index >= numCatalogueModifierTypes)
        return "Unknown";
    return displayNames[static_cast<size_t> (index)];
}

// The ranges are tied to the enum's numbers, so new or renumbered types need them adjusted. The
// label is not the descriptor's category: types 27 and 28 are grouped under Special here, yet the
// prototype table gives both the Buffer category, which is why they need targets.
juce::String modifierCategoryLabel (ModifierType type)
{
    const auto index = static_cast<int> (type);
    if (index >= 0 && index <= 8)
        return "Buffer";
    if (index >= 9 && index <= 22)
        return "Channel Effect";
    if (index >= 23 && index <= 24)
        return "Master Effect";
    if (index >= 25 && index <= 28)
        return "Special";
    return "Other";
}

// ---------------------------------------------------------------------------------

bool DelayDivisionList::contains (const char* name) const noexcept
{
    // The range ends after count entries, so unused slots are never compared.
    return std::any_of (begin(), end(), [name] (const Name& entry) { return entry == name; });
}

bool DelayDivisionList::add (const char* name) noexcept
{
    // Null is tested first because the other two checks read the text. A name of exactly the
    // capacity still fits.
    if (name == nullptr || *name == 0 || std::strlen (name) > Name::capacity())
        return false;
    // Comes before the check for a full list, so repeating a name that is already stored succeeds
    // even when all eight slots are taken.
    if (contains (name))
        return true;
    if (count >= maxEntries)
        return false;
    names[static_cast<size_t> (count++)] = Name (name);
    return true;
}

namespace
{
// Leaves every optional setting empty, so a variant draw or a forced variant can tell what it
// still has to fill in.
ModifierDescriptor describe (ModifierType type, ModifierCategory category, const char* name, const char* description)
{
    ModifierDescriptor d;
    d.type = type;
    d.category = category;
    d.name = ModifierName (name);
    d.description = ModifierDescription (description);
    return d;
}

// Plain pointers to string literals keep the table constexpr; the inline texts of a descriptor are
// made from them when a prototype is created.
struct PrototypeEntry
{
    ModifierType type;
    ModifierCategory category;
    const char* name;
    const char* description;
};

// The order is the candidate order of the weighted draw: it decides which type a
// given random number selects, so it is part of what a seed replays.
constexpr PrototypeEntry prototypeTable[] = {
    { ModifierType::Reverse, ModifierCategory::Buffer, "Reverse", "Reverse playback direction" },
    { ModifierType::Speed, ModifierCategory::Buffer, "Speed", "Randomize playback speed (0.25x, 0.5x, 1x, or 2x)" },
    { ModifierType::Stretch, ModifierCategory::Buffer, "Stretch", "Randomize time-stretch ratio (0.25x, 0.5x, or 2x)" },
    { ModifierType::PitchUpOctave, ModifierCategory::Buffer, "Pitch Up Octave", "Pitch up one octave (+12 semitones)" },
    { ModifierType::PitchDownOctave, ModifierCategory::Buffer, "Pitch Down Octave", "Pitch down one octave (-12 semitones)" },
    { ModifierType::BeatSliceRandom, ModifierCategory::Buffer, "Beat Slice",
        "Subdivide buffer into random slice count (4, 8, 16, 32, or 64 slices)" },
    { ModifierType::ArpSlice, ModifierCategory::Buffer, "Arp Slice",
        "Arpeggio-style slicing with randomized sequence length, grid size, and repeat cycles" },
    { ModifierType::SliceRepeater, ModifierCategory::Buffer, "Slice Repeater",
        "Repeat a random slice (4-32 repetitions) from a grid of 16-64 slices" },
    { ModifierType::PingPong, ModifierCategory::Buffer, "Ping Pong", "Alternate forward/reverse playback at a randomized note division" },
    { ModifierType::BufferDelayOn, ModifierCategory::ChannelEffect, "Delay",
        "Enable delay with randomized division, wet mix, feedback, and fade" },
    { ModifierType::BufferDelayDubBurst, ModifierCategory::ChannelEffect, "Delay Dub Burst",
        "Dub-style temporary delay burst (rise then fall)" },
    { ModifierType::BufferReverbOn, ModifierCategory::ChannelEffect, "Reverb",
        "Enable reverb with randomized wet mix (25-100%) and fade (instant to 2 bars)" },
    { ModifierType::BufferLowPassOn, ModifierCategory::ChannelEffect, "Low-Pass Filter",
        "Enable low-pass filter (sweep cutoff to 4000 Hz over 1 bar)" },
    { ModifierType::BufferHighPassOn, ModifierCategory::ChannelEffect, "High-Pass Filter",
        "Enable high-pass filter (sweep cutoff to 120 Hz over 1 bar)" },
    { ModifierType::BufferVolumeRampDown, ModifierCategory::ChannelEffect, "Volume Ramp Down",
        "Fade volume to silence over 1-4 bars, hold, then ramp back up" },
    { ModifierType::BufferTremoloOn, ModifierCategory::ChannelEffect, "Tremolo",
        "Apply tremolo at 1/8-note rate, depth ramping to 50% over 2 bars" },
    { ModifierType::BufferChorusOn, ModifierCategory::ChannelEffect, "Chorus",
        "Enable chorus with randomized depth, rate, mix, and fade" },
    { ModifierType::BufferAutoPan, ModifierCategory::ChannelEffect, "Auto-Pan",
        "Stereo auto-pan with randomized rate, depth, mix, and fade" },
    { ModifierType::BufferSampleHoldLowPass, ModifierCategory::ChannelEffect, "S&H Low-Pass",
        "Persistent low-pass filter with sample-and-hold modulated cutoff and Q" },
    { ModifierType::BufferSampleHoldHighPass, ModifierCategory::ChannelEffect, "S&H High-Pass",
        "Persistent high-pass filter with sample-and-hold modulated cutoff and Q" },
    { ModifierType::BufferGranularOn, ModifierCategory::ChannelEffect, "Granular",
        "Granular texture of short grains from the pad's own sound, with randomized density, grain size, pitch spread, and mix" },
    { ModifierType::BufferGranularMomentary, ModifierCategory::ChannelEffect, "Granular Burst",
        "Temporary granular cloud that fades in and out over bars" },
    { ModifierType::MasterHighPass, ModifierCategory::MasterEffect, "Master High-Pass",
        "Temporary master high-pass filter (2-16 bars, ramp or jump mode)" },
    { ModifierType::MasterLowPass, ModifierCategory::MasterEffect, "Master Low-Pass",
        "Temporary master low-pass filter (2-16 bars, ramp or jump mode)" },
    { ModifierType::Reset, ModifierCategory::Buffer, "Reset", "Reset all modifiers and effects on targeted buffers" },
    { ModifierType::SwitchPart, ModifierCategory::Special, "Switch Part", "Switch to a different part" },
    { ModifierType::QuarterNoteBurst, ModifierCategory::Special, "Quarter-Note Burst", "Trigger modifiers every quarter note for 1-4 bars" },
    { ModifierType::SwapModifierStack, ModifierCategory::Buffer, "Swap Stack", "Swap the entire modifier stack between two or more buffers" },
};
} // namespace

ReverseModifier::ReverseModifier()
    : SimpleModifierBase (describe (ModifierType::Reverse, ModifierCategory::Buffer, "Reverse", "Reverse playback direction"))
{
}

SpeedModifier::SpeedModifier()
    : SimpleModifierBase (describe (ModifierType::Speed, ModifierCategory::Buffer, "Speed", "Change playback speed"))
{
}

ResetAllModifier::ResetAllModifier()
    : SimpleModifierBase (describe (ModifierType::Reset, ModifierCategory::Buffer, "Reset", "Reset selected buffers to defaults"))
{
}

PingPongModifier::PingPongModifier()
    : SimpleModifierBase (describe (ModifierType::PingPong, ModifierCategory::Buffer, "PingPong", "Oscillate forward/backward playback"))
{
}

// Keeps the table's order in the returned vector, because the position of a prototype takes part
// in what a seed replays.
ModifierFactory::PrototypeList ModifierFactory::createAllPrototypes()
{
    PrototypeList prototypes;
    prototypes.reserve (std::size (prototypeTable));
    for (const auto& entry : prototypeTable)
        prototypes.push_back (std::make_unique<SimpleModifierBase> (describe (entry.type, entry.category, entry.name, entry.description)));
    return prototypes;
}

// Builds the whole prototype list on each call and searches it, so a type without a table entry
// gives null. BufferDucking is such a case: it has a display name but no prototype.
std::unique_ptr<IModifier> ModifierFactory::createInstance (ModifierType type)
{
    const auto prototypes = createAllPrototypes();
    const auto found = std::find_if (prototypes.begin(), prototypes.end(),
        [type] (const auto& prototype) { return prototype->getDescriptor().type == type; });
    if (found == prototypes.end())
        return nullptr;

    // Four types have a class of their own, whose texts can differ from the table's. Ping Pong,
    // for instance, is named "PingPong" on the instance and "Ping Pong" on the prototype, so
    // compare modifiers by type and not by name.
    switch (type)
    {
        case ModifierType::Reverse: return std::make_unique<ReverseModifier>();
        case ModifierType::Speed: return std::make_unique<SpeedModifier>();
        case ModifierType::PingPong: return std::make_unique<PingPongModifier>();
        case ModifierType::Reset: return std::make_unique<ResetAllModifier>();
        // The descriptor is copied into the new object, which therefore outlives the local
        // prototype list.
        default: return std::make_unique<SimpleModifierBase> ((*found)->getDescriptor());
    }
}
} // namespace zarnquill
