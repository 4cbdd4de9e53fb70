#pragma once

#include "Modifier.h"
#include "realtime/RelaxedAtomic.h"

#include <array>
#include <vector>

namespace zarnquill
{
// The per-type weights that steer which modifier is drawn. Every type of
// allModifierTypes() always has an entry, so the audio thread only overwrites
// existing values and never changes the structure.
class ModifierProbabilityManager
{
public:
    ModifierProbabilityManager();

    // Every type the user can weight, in the order of the host parameters.
    static const std::vector<ModifierType>& allModifierTypes();

    void resetToDefaults();

    float getWeight (ModifierType type) const noexcept;
    // Clamped to 0..1; types outside the catalogue are ignored.
    void setWeight (ModifierType type, float weight) noexcept;

    // Reads "t<number>" properties for known types; anything else is ignored.
    void fromVar (const juce::var& v);
    juce::var toVar() const;

private:
    std::array<RelaxedAtomic<float>, numCatalogueModifierTypes> weights;
};
} // namespace zarnquill
