#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zarnquill
{
// The "Session" tab's page: the pads, the preset bar, the title and the next-modifier display.
// Transparent, so that the animated background shows through; empty for now.
class PluginEditorContent : public juce::Component
{
public:
    PluginEditorContent() { setInterceptsMouseClicks (false, true); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditorContent)
};
} // namespace zarnquill
