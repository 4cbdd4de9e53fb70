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
        // A piece of the page's text, laid out (wrapped, in its font and colour) for
        // the box it is drawn in.
        struct TextBox
        {
            juce::TextLayout layout;
            juce::Rectangle<float> box;
        };

        // The page at one width in the theme on screen: what paint draws, and the
        // height it takes.
        struct Page
        {
            enum class Shape
            {
                separator,
                stripe,
                keyBox
            };
            std::vector<std::pair<Shape, juce::Rectangle<float>>> shapes;
            std::vector<TextBox> texts;
            int height = 0;
        };

        explicit ContentHolder (std::vector<HelpSection> sections);
        void paint (juce::Graphics& g) override;
        // The height the sections take at a width, laid out as paint draws them.
        int heightFor (int width) const;
        Page layOut (int width) const;
        const std::vector<HelpSection>& getSections() const noexcept { return sections; }

    private:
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
