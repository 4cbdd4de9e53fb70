#include "Modifier.h"

namespace
{
constexpr std::array<const char*, numCatalogueModifierTypes> displayNames {
    "Reverse",          "Speed",           "Stretch",          "Pitch Up Octave",
    "Pitch Down Octave", "Beat Slice",     "Arp Slice",        "Slice Repeater",
    "Ping Pong",        "Delay",           "Reverb",           "Low-Pass Filter",
    "High-Pass Filter", "Volume Ramp Down", "Tremolo",         "Delay Dub Burst",
    "Ducking",          "Chorus",          "Auto-Pan",         "S&H Low-Pass",
    "S&H High-Pass",    "Granular",        "Granular Burst",   "Master High-Pass",
    "Master Low-Pass",  "Switch Part",     "Quarter-Note Burst", "Swap Stack",
    "Reset All"
};
} // namespace

juce::String modifierTypeName (ModifierType type)
{
    const auto index = static_cast<int> (type);
    if (index < 0 || index >= numCatalogueModifierTypes)
        return "Unknown";
    return displayNames[static_cast<size_t> (index)];
}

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
