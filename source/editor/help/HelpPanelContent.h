#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zarnquill
{
// The "Help" tab's page: the reference text.
// Transparent, so that the animated background shows through; empty for now.
class HelpPanelContent : public juce::Component
{
public:
    HelpPanelContent() { setInterceptsMouseClicks (false, true); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpPanelContent)
};
} // namespace zarnquill
