#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zarnquill
{
// The "Settings" tab's page: the theme, parts and cadence controls.
// Transparent, so that the animated background shows through; empty for now.
class SettingsPanelContent : public juce::Component
{
public:
    SettingsPanelContent() { setInterceptsMouseClicks (false, true); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPanelContent)
};
} // namespace zarnquill
