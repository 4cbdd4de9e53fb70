#pragma once

#include "realtime/FixedText.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace zarnquill
{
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

// ---------------------------------------------------------------------------------
// One modifier with its randomised settings.

using ModifierName = FixedText<48>;
using ModifierDescription = FixedText<320>;
using ModifierShortText = FixedText<24>;

// Note-division names given for a forced Delay Dub Burst ("1/8", "1/16T" ...),
// each at most once, in the order given.
struct DelayDivisionList
{
    static constexpr int maxEntries = 8;
    using Name = FixedText<12>;

    std::array<Name, maxEntries> names {};
    int count = 0;

    bool isEmpty() const noexcept { return count == 0; }
    const Name* begin() const noexcept { return names.data(); }
    const Name* end() const noexcept { return names.data() + count; }
    bool contains (const char* name) const noexcept;
    // False when the list is full or the name does not fit; duplicates are
    // accepted silently without a second entry.
    bool add (const char* name) noexcept;
};

// The record of one drawn or fired modifier. Every optional is empty unless the
// variant draw (or a forced variant) filled it. The texts are stored inline so that
// the record is trivially copyable: the audio thread draws, copies and hands these
// around without allocating.
struct ModifierDescriptor
{
    ModifierType type = ModifierType::NoModifier;
    ModifierCategory category = ModifierCategory::Buffer;
    ModifierName name;
    ModifierDescription description;

    std::optional<double> speedFactor;
    std::optional<double> stretchRatio;
    std::optional<double> reverbWet;
    ModifierShortText sliceCountText; // empty = derive from the tempo
    std::optional<int> arpSequenceLength;
    std::optional<int> arpRepeatCycles;
    std::optional<int> arpGridSlices;
    std::optional<int> repeaterRepetitions;
    std::optional<int> repeaterGridSlices;
    ModifierShortText delayDivision;
    std::optional<double> delayWet;
    DelayDivisionList delayDivisionChoices;
    std::optional<double> delayFeedback;
    std::optional<bool> delayPingPong;
    std::optional<bool> delayWowFlutter;
    std::optional<double> fadeBars; // fade-in, or the whole length for bursts and master filters
    std::optional<int> burstBars;
    std::optional<bool> masterFilterJump;
    std::optional<double> chorusDepth;
    std::optional<double> chorusRateHz;
    std::optional<double> chorusMix;
    std::optional<double> panRateHz;
    std::optional<double> panDepth;
    std::optional<double> panMix;
    std::optional<double> pingPongDivision; // fraction of a whole note
    std::optional<double> sampleHoldDivision; // fraction of a whole note
    std::optional<double> grainDensity;
    std::optional<double> grainSizeMs;
    std::optional<double> grainPitchSpread;
    std::optional<double> grainMix;
    std::optional<double> grainTexture;

    // Categories that act on every pad at once or on the session need no targets.
    bool needsTargets() const noexcept { return category == ModifierCategory::Buffer || category == ModifierCategory::ChannelEffect; }
};

static_assert (std::is_trivially_copyable_v<ModifierDescriptor>, "descriptors cross threads and are copied on the audio thread");

// ---------------------------------------------------------------------------------
// Prototypes: the table the scheduler draws from. They only describe; what a fired
// modifier does is decided by the application state from the descriptor.

struct ModifierContext
{
};

class IModifier
{
public:
    virtual ~IModifier() = default;
    virtual ModifierDescriptor getDescriptor() const = 0;
    virtual std::optional<int> getDurationInBars() const { return std::nullopt; }
    virtual bool begin (const ModifierContext&) { return true; }
    virtual bool processBlock (const ModifierContext&) { return false; }
    virtual void cancel() {}
};

class SimpleModifierBase : public IModifier
{
public:
    explicit SimpleModifierBase (const ModifierDescriptor& d) : descriptor (d) {}
    ModifierDescriptor getDescriptor() const override { return descriptor; }

private:
    ModifierDescriptor descriptor;
};

class ReverseModifier : public SimpleModifierBase
{
public:
    ReverseModifier();
    bool begin (const ModifierContext&) override { return true; }
};

class SpeedModifier : public SimpleModifierBase
{
public:
    SpeedModifier();
    bool begin (const ModifierContext&) override { return true; }
};

class ResetAllModifier : public SimpleModifierBase
{
public:
    ResetAllModifier();
    bool begin (const ModifierContext&) override { return true; }
};

class PingPongModifier : public SimpleModifierBase
{
public:
    PingPongModifier();
    bool begin (const ModifierContext&) override { return true; }
};

namespace ModifierFactory
{
using PrototypeList = std::vector<std::unique_ptr<IModifier>>;

// One prototype per drawable type (28), in the candidate order of the weighted draw.
PrototypeList createAllPrototypes();

// A new modifier of the type, or null when no prototype has it (Ducking,
// NoModifier, anything else).
std::unique_ptr<IModifier> createInstance (ModifierType type);
} // namespace ModifierFactory

// The descriptor of the placeholder drawn when nothing can be drawn.
inline ModifierDescriptor makeNoModifierDescriptor() noexcept
{
    return {};
}
} // namespace zarnquill
