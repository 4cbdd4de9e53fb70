#include "HelpPanelContent.h"

#include "editor/theme/ThemeEngine.h"
#include "editor/theme/ThemeFonts.h"
#include "processor/EditorConnection.h"

namespace zarnquill
{
namespace
{
constexpr int side = 28;
constexpr int helpRowHeight = 22;
constexpr int keyWidth = 212;
constexpr int descriptionX = 248;

juce::TextLayout bodyLayout (const juce::String& text, int width)
{
    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::topLeft);
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.append (text, ThemeFonts::getInstance().bodyFont (13.5f), ThemeEngine::color (ColorRole::TextPrimary).withAlpha (0.85f));
    juce::TextLayout layout;
    layout.createLayout (attributed, static_cast<float> (juce::jmax (1, width)));
    return layout;
}
} // namespace

HelpPanelContent::HelpPanelContent()
    : content (HelpText::sections ("v" + EditorConnection::getVersion(), HelpText::buildTime()))
{
    addAndMakeVisible (viewport);
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    themeChanged();
    ThemeEngine::getInstance().addListener (this);
}

HelpPanelContent::~HelpPanelContent()
{
    ThemeEngine::getInstance().removeListener (this);
}

void HelpPanelContent::themeChanged()
{
    // Fonts differ between themes, and with them the height of the text.
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, ThemeEngine::color (ColorRole::Highlight));
    resized();
    content.repaint();
}

void HelpPanelContent::resized()
{
    viewport.setBounds (getLocalBounds());
    const int width = juce::jmax (0, viewport.getWidth() - viewport.getScrollBarThickness());
    content.setSize (width, content.heightFor (width));
}

HelpPanelContent::ContentHolder::ContentHolder (std::vector<HelpSection> helpSections) : sections (std::move (helpSections))
{
}

int HelpPanelContent::ContentHolder::heightFor (int width) const
{
    return layOut (nullptr, width);
}

void HelpPanelContent::ContentHolder::paint (juce::Graphics& g)
{
    layOut (&g, getWidth());
}

// One pass for drawing and measuring, so the height always matches what is drawn.
int HelpPanelContent::ContentHolder::layOut (juce::Graphics* g, int width) const
{
    const int inner = juce::jmax (0, width - 2 * side);
    int y = 20;
    for (const auto& section : sections)
    {
        if (g != nullptr)
        {
            g->setFont (ThemeFonts::getInstance().headingFont (17.0f));
            g->setColour (ThemeEngine::color (ColorRole::Accent));
            g->drawText (section.title, side, y, inner, 22, juce::Justification::centredLeft, true);
            g->setColour (ThemeEngine::color (ColorRole::Border));
            g->fillRect (side, y + 26, inner, 1);
        }
        y += 34;

        for (size_t row = 0; row < section.rows.size(); ++row)
        {
            if (g != nullptr)
            {
                if (row % 2 == 1)
                {
                    g->setColour (ThemeEngine::color (ColorRole::Surface));
                    g->fillRect (side, y, inner, helpRowHeight);
                }
                const juce::Rectangle<float> keyBox (30.0f, static_cast<float> (y + 3), static_cast<float> (keyWidth), 16.0f);
                g->setColour (ThemeEngine::color (ColorRole::Control));
                g->fillRoundedRectangle (keyBox, 3.0f);
                g->setColour (ThemeEngine::color (ColorRole::Border).interpolatedWith (ThemeEngine::color (ColorRole::Highlight), 0.2f));
                g->drawRoundedRectangle (keyBox, 3.0f, 1.0f);
                g->setFont (ThemeFonts::getInstance().monoFont (13.0f));
                g->setColour (ThemeEngine::color (ColorRole::TextPrimary));
                g->drawText (section.rows[row].first, 36, y + 3, keyWidth - 12, 16, juce::Justification::centredLeft, true);
                g->setColour (ThemeEngine::color (ColorRole::TextPrimary).withAlpha (0.85f));
                g->drawText (section.rows[row].second, descriptionX, y, juce::jmax (0, width - descriptionX - side), helpRowHeight,
                    juce::Justification::centredLeft, true);
            }
            y += helpRowHeight;
        }
        if (!section.rows.empty())
            y += 4;

        if (section.body.isNotEmpty())
        {
            const auto layout = bodyLayout (section.body, inner);
            if (g != nullptr)
                layout.draw (*g, { static_cast<float> (side), static_cast<float> (y), static_cast<float> (inner), layout.getHeight() });
            y += static_cast<int> (std::ceil (layout.getHeight())) + 4;
        }
        y += 18;
    }
    return sections.empty() ? 40 : y + 38;
}
} // namespace zarnquill
