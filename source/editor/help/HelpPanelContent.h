#pragma once

#include "HelpText.h"
#include "editor/theme/ThemeEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zarnquill
{
// The "Help" tab's page: the reference text in sections, scrolled vertically.
// Transparent, so that the animated background shows through.
class HelpPanelContent : public juce::Component,
                         private ThemeListener
{
public:
    HelpPanelContent();
    ~HelpPanelContent() override;

    void resized() override;

    // Draws the sections and takes the height they need.
    class ContentHolder : public juce::Component
    {
    public:
        explicit ContentHolder (std::vector<HelpSection> sections);
        void paint (juce::Graphics& g) override;
        // The height the sections take at a width, laid out as paint draws them.
        int heightFor (int width) const;
        const std::vector<HelpSection>& getSections() const noexcept { return sections; }

    private:
        int layOut (juce::Graphics* g, int width) const;
        std::vector<HelpSection> sections;
    };

    juce::Viewport& getViewport() noexcept { return viewport; }
    const ContentHolder& getContent() const noexcept { return content; }

private:
    void themeChanged() override;

    juce::Viewport viewport;
    ContentHolder content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpPanelContent)
};
} // namespace zarnquill
