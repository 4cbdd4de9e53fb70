/*
 * Builds the parameter list from the modifier types and the pads, giving both kinds the same 0 to
 * 1 range and percentage text. The processor looks parameters up through the same ID functions
 * that the layout uses, so the two agree as long as both go through them.
 */
#include "ParameterLayout.h"

#include "modifiers/ModifierProbabilityManager.h"
#include "modifiers/ProjectManager.h"

namespace zarnquill
{
namespace ParameterLayout
{
juce::String weightParameterId (ModifierType type)
{
    // The ID holds the enum's number, so renumbering the types would attach stored automation to
    // other modifiers.
    return "prob_" + juce::String (static_cast<int> (type));
}

juce::String padProbabilityParameterId (int padIndex)
{
    return "padProb_" + juce::String (padIndex);
}

juce::String percentText (float value)
{
    // Rounding comes first: 0.004 gives 0 and reads OFF, while 0.006 gives 1 and reads 1%.
    const auto n = juce::roundToInt (value * 100.0f);
    return n < 1 ? juce::String ("OFF") : juce::String (n) + "%";
}

juce::String decibelText (float value)
{
    return juce::String (value, 1) + " dB";
}

namespace
{
std::unique_ptr<juce::AudioParameterFloat> makePercentParameter (const juce::String& id, const juce::String& name)
{
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel ("%")
                          .withAutomatable (true)
                          .withStringFromValueFunction ([] (float value, int) { return percentText (value); });
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, versionHint }, name,
        juce::NormalisableRange<float> (0.0f, 1.0f), 1.0f, attributes);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout create()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (auto type : ModifierProbabilityManager::allModifierTypes())
        layout.add (makePercentParameter (weightParameterId (type), modifierTypeName (type) + " Probability"));

    // IDs count pads from 0 and names from 1: padProb_0 is shown as Pad 1.
    for (int pad = 0; pad < numPads; ++pad)
        layout.add (makePercentParameter (padProbabilityParameterId (pad), "Pad " + juce::String (pad + 1) + " Target Probability"));

    auto volumeAttributes = juce::AudioParameterFloatAttributes()
                                .withLabel ("dB")
                                .withAutomatable (true)
                                .withStringFromValueFunction ([] (float value, int) { return decibelText (value); });
    // Steps of 0.1 dB match the single decimal that decibelText shows; the default of 0 dB is a
    // gain of 1.
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { masterVolumeId, versionHint }, "Master Volume",
        juce::NormalisableRange<float> (-12.0f, 12.0f, 0.1f), 0.0f,
        volumeAttributes));
    return layout;
}
} // namespace ParameterLayout
} // namespace zarnquill
