#pragma once

#include "editor/theme/ThemeEngine.h"
#include "editor/theme/ThemeFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zarnquill
{
// The program's version at the right end of the tab bar, in the theme's secondary
// text colour (read at paint time, like every colour of the editor).
class VersionBadge : public juce::Component
{
public:
    explicit VersionBadge (juce::String versionText)
        : text ("v" + versionText)
    {
        setInterceptsMouseClicks (false, false);
    }

    void paint (juce::Graphics& g) override
    {
        g.setColour (ThemeEngine::color (ColorRole::TextSecondary));
        g.setFont (ThemeFonts::getInstance().monoFont (fontSize));
        g.drawText (text, getLocalBounds(), juce::Justification::centredRight, false);
    }

    const juce::String& getText() const noexcept { return text; }

    static constexpr float fontSize = 12.0f;

private:
    juce::String text;
};
} // namespace zarnquill
