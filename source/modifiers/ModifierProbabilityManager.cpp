/*
 * Keeps one weight per modifier type in a fixed array indexed by the type's number, and converts
 * the weights to and from a property object. Reading and writing go through the same range check
 * and clamp, so loaded data follows the same rules as a direct change.
 */
#include "ModifierProbabilityManager.h"

namespace zarnquill
{
namespace
{
// Guards the array index. NoModifier is 29 and falls just outside.
bool isCatalogueType (ModifierType type) noexcept
{
    const auto index = static_cast<int> (type);
    return index >= 0 && index < numCatalogueModifierTypes;
}

// Built from the number, as in "t15", so saved weights do not depend on the list order below.
juce::Identifier weightKey (ModifierType type)
{
    return "t" + juce::String (static_cast<int> (type));
}
} // namespace

ModifierProbabilityManager::ModifierProbabilityManager()
{
    resetToDefaults();
}

// This order differs from the enum's and includes BufferDucking, which has a weight but no
// prototype. The list is built on the first call, which allocates.
const std::vector<ModifierType>& ModifierProbabilityManager::allModifierTypes()
{
    using T = ModifierType;
    static const std::vector<ModifierType> order {
        T::Reverse, T::Speed, T::Stretch, T::PitchUpOctave,
        T::PitchDownOctave, T::BeatSliceRandom, T::ArpSlice, T::SliceRepeater,
        T::PingPong, T::BufferDelayOn, T::BufferDelayDubBurst, T::BufferReverbOn,
        T::BufferLowPassOn, T::BufferHighPassOn, T::BufferVolumeRampDown, T::BufferTremoloOn,
        T::BufferChorusOn, T::BufferAutoPan, T::BufferDucking, T::BufferSampleHoldLowPass,
        T::BufferSampleHoldHighPass, T::BufferGranularOn, T::BufferGranularMomentary, T::MasterHighPass,
        T::MasterLowPass, T::SwitchPart, T::QuarterNoteBurst, T::SwapModifierStack,
        T::Reset
    };
    return order;
}

void ModifierProbabilityManager::resetToDefaults()
{
    for (auto& weight : weights)
        weight = 1.0f;
}

float ModifierProbabilityManager::getWeight (ModifierType type) const noexcept
{
    return isCatalogueType (type) ? weights[static_cast<size_t> (type)].get() : 0.0f;
}

// A weight of 1.5 becomes 1, but infinity becomes 0 like NaN.
void ModifierProbabilityManager::setWeight (ModifierType type, float weight) noexcept
{
    if (!isCatalogueType (type))
        return;
    // NaN would otherwise survive the clamp and poison the weighted draw.
    const auto safe = std::isfinite (weight) ? juce::jlimit (0.0f, 1.0f, weight) : 0.0f;
    weights[static_cast<size_t> (type)] = safe;
}

void ModifierProbabilityManager::fromVar (const juce::var& v)
{
    auto* object = v.getDynamicObject();
    if (object == nullptr || v.isArray())
        return;

    // A missing or non-numeric property leaves the current weight as it was, so a partial object
    // changes only what it names.
    for (auto type : allModifierTypes())
    {
        const auto key = weightKey (type);
        if (!object->hasProperty (key))
            continue;
        const auto& value = object->getProperty (key);
        if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
            setWeight (type, static_cast<float> (static_cast<double> (value)));
    }
}

juce::var ModifierProbabilityManager::toVar() const
{
    // The returned var takes shared ownership of this object.
    auto* object = new juce::DynamicObject();
    for (auto type : allModifierTypes())
        object->setProperty (weightKey (type), static_cast<double> (getWeight (type)));
    return juce::var (object);
}
} // namespace zarnquill
