#pragma once

#include "modifiers/Modifier.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace zarnquill
{
// The middle of the Session tab's header: which modifier fires next, a one-line
// summary of its drawn settings and the plain description of its kind.
class UpcomingModifierDisplay : public juce::Component
{
public:
    UpcomingModifierDisplay();

    void setUpcoming (const std::optional<ModifierDescriptor>& upcoming);
    // Nothing is on its way: "--" with the reason underneath.
    void showPaused (const juce::String& reason);

    const juce::String& getNameText() const noexcept { return nameText; }
    const juce::String& getDetailText() const noexcept { return detailText; }
    const juce::String& getSubtitleText() const noexcept { return subtitleText; }

    // The settings summary shown beside the name; empty when there is none.
    static juce::String describeDetail (const ModifierDescriptor& descriptor);
    // The description without the variant summary appended after its last "->".
    static juce::String subtitleOf (const juce::String& description);
    // The height of the name's font: the default, or smaller when the name and its
    // detail would not fit the width otherwise.
    static float nameFontHeightFor (float available, float nameWidthAtDefault, float detailWidth, float gap);
    // Whether the detail fits beside the name (shrunk at most to the smallest
    // height); otherwise the name takes its line alone and the detail moves down
    // beside the subtitle.
    static bool detailFitsBesideName (float available, float nameWidthAtDefault, float detailWidth, float gap);

    void paint (juce::Graphics& g) override;

    static constexpr float defaultNameHeight = 26.0f;
    static constexpr float smallestNameHeight = 14.0f;

private:
    juce::String nameText { "--" };
    juce::String detailText;
    juce::String subtitleText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpcomingModifierDisplay)
};
} // namespace zarnquill
