/*
 * Checks what a freshly constructed processor shows the host: the count, order, IDs, ranges,
 * defaults and units of its parameters, the text they give for chosen values, and the display
 * names of modifier types. The tests fetch parameters by index, so the order itself is under test:
 * 0 to 28 are weights listed by ID, 29 to 36 the pad weights and 37 the master volume.
 */
#include "processor/ParameterLayout.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace parameter_layout_test
{

using namespace zarnquill;

TEST (Parameters, HostSeesThirtyEightInTableOrder)
{
    TavriloAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 38);

    // The numbers in the IDs do not follow the position: index 10 holds "prob_15", and "prob_16"
    // comes at index 18, after 17 and 18. Sorting this list would break the test.
    const juce::StringArray weightIds { "prob_0", "prob_1", "prob_2", "prob_3", "prob_4", "prob_5", "prob_6", "prob_7",
        "prob_8", "prob_9", "prob_15", "prob_10", "prob_11", "prob_12", "prob_13", "prob_14",
        "prob_17", "prob_18", "prob_16", "prob_19", "prob_20", "prob_21", "prob_22", "prob_23",
        "prob_24", "prob_25", "prob_26", "prob_27", "prob_28" };
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (parameters[i]);
        ASSERT_NE (parameter, nullptr) << i;
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_EQ (parameter->getVersionHint(), 1);

        juce::String expectedId;
        // Index 29 maps to "padProb_0" and index 36 to "padProb_7", which leaves 37 for the
        // volume.
        if (i < 29)
            expectedId = weightIds[i];
        else if (i < 37)
            expectedId = "padProb_" + juce::String (i - 29);
        else
            expectedId = "masterVolume";
        EXPECT_EQ (parameter->getParameterID(), expectedId) << i;

        if (i < 37)
        {
            EXPECT_EQ (parameter->range.start, 0.0f);
            EXPECT_EQ (parameter->range.end, 1.0f);
            EXPECT_EQ (parameter->get(), 1.0f);
            EXPECT_EQ (parameter->getLabel(), "%");
        }
        else
        {
            EXPECT_EQ (parameter->range.start, -12.0f);
            EXPECT_EQ (parameter->range.end, 12.0f);
            EXPECT_FLOAT_EQ (parameter->range.interval, 0.1f);
            EXPECT_EQ (parameter->get(), 0.0f);
            EXPECT_EQ (parameter->getLabel(), "dB");
        }
    }
    EXPECT_EQ (parameters[10]->getName (100), "Delay Dub Burst Probability");
    EXPECT_EQ (parameters[28]->getName (100), "Reset All Probability");
    EXPECT_EQ (parameters[29]->getName (100), "Pad 1 Target Probability");
    EXPECT_EQ (parameters[37]->getName (100), "Master Volume");
}

TEST (Parameters, ValueTexts)
{
    TavriloAudioProcessor processor;
    auto* weight = processor.getParameters()[0];
    auto* volume = processor.getParameters()[37];

    struct Case
    {
        juce::AudioProcessorParameter* parameter;
        float value;
        const char* text;
    };
    // The weights pin the rounding to whole percent: 0.004 rounds to zero and reads "OFF", while
    // 0.006 rounds up to "1%".
    for (const auto& c : { Case { weight, 0.004f, "OFF" }, Case { weight, 0.0f, "OFF" }, Case { weight, 0.006f, "1%" },
             Case { weight, 0.5f, "50%" }, Case { weight, 1.0f, "100%" }, Case { volume, 0.0f, "0.0 dB" },
             Case { volume, -3.5f, "-3.5 dB" }, Case { volume, 12.0f, "12.0 dB" } })
    {
        // getText expects a normalised value, so the plain value goes through the parameter's own
        // range first; 12.0 dB becomes 1.0.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (c.parameter);
        EXPECT_EQ (c.parameter->getText (ranged->convertTo0to1 (c.value), 100), c.text) << c.value;
    }
}

TEST (Parameters, DisplayNamesOutsideTheCatalogueAreUnknown)
{
    // The highest weight ID ends in 28, so 29 is one past the end and -1 lies below the start.
    EXPECT_EQ (modifierTypeName (static_cast<ModifierType> (29)), "Unknown");
    EXPECT_EQ (modifierTypeName (static_cast<ModifierType> (-1)), "Unknown");
    EXPECT_EQ (modifierTypeName (ModifierType::Reset), "Reset All");
}
} // namespace parameter_layout_test
