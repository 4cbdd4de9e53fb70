#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The kinds of random change the scheduler can fire. The numbers are stable: they
// appear in parameter IDs ("prob_" + number) and in saved sessions.
enum class ModifierType : int
{
    Reverse = 0,
    Speed = 1,
    Stretch = 2,
    PitchUpOctave = 3,
    PitchDownOctave = 4,
    BeatSliceRandom = 5,
    ArpSlice = 6,
    SliceRepeater = 7,
    PingPong = 8,
    BufferDelayOn = 9,
    BufferReverbOn = 10,
    BufferLowPassOn = 11,
    BufferHighPassOn = 12,
    BufferVolumeRampDown = 13,
    BufferTremoloOn = 14,
    BufferDelayDubBurst = 15,
    BufferDucking = 16,
    BufferChorusOn = 17,
    BufferAutoPan = 18,
    BufferSampleHoldLowPass = 19,
    BufferSampleHoldHighPass = 20,
    BufferGranularOn = 21,
    BufferGranularMomentary = 22,
    MasterHighPass = 23,
    MasterLowPass = 24,
    SwitchPart = 25,
    QuarterNoteBurst = 26,
    SwapModifierStack = 27,
    Reset = 28,
    NoModifier = 29
};

enum class ModifierCategory : int
{
    Buffer = 0,
    ChannelEffect = 1,
    MasterEffect = 2,
    Special = 3
};

constexpr int numCatalogueModifierTypes = 29;

// Display name used wherever types are listed; "Unknown" outside 0..28.
juce::String modifierTypeName (ModifierType type);

// Group label of the probability panel: "Buffer", "Channel Effect", "Master Effect",
// "Special" or "Other".
juce::String modifierCategoryLabel (ModifierType type);
