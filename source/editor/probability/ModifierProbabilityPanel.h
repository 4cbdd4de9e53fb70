#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zarnquill
{
// The "Probability" tab's page: the weight and pad-probability sliders and the preset files.
// Transparent, so that the animated background shows through; empty for now.
class ModifierProbabilityPanel : public juce::Component
{
public:
    ModifierProbabilityPanel() { setInterceptsMouseClicks (false, true); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModifierProbabilityPanel)
};
} // namespace zarnquill
