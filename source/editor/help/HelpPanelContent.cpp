/*
 * Shows the help sections as one tall component inside a viewport that scrolls vertically. The
 * sections are fetched once at construction; resized then asks layOut for the height at the
 * available width, and paint runs layOut again at the component's own width. Positions, fonts and
 * colours are not stored between calls, so a theme change only has to measure and repaint.
 */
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
constexpr int keyX = 30;
constexpr int keyWidth = 212;
// With rowPadding above and below, 16 + 2 * 3 gives the 22 of helpRowHeight, so a box sits evenly
// in a one-line row.
constexpr int keyHeight = 16;
constexpr int keyTextInset = 6;
// The key column ends at 30 + 212 = 242, which leaves a gap of 6.
constexpr int descriptionX = 248;
// Room above and below a description that takes more than one line.
constexpr int rowPadding = 3;

// Text wrapped by word at the box's width, with the font's room between lines.
juce::TextLayout layOutText (const juce::String& text, const juce::Font& font, juce::Colour colour, float width, juce::Justification justification)
{
    juce::AttributedString attributed;
    attributed.setJustification (justification);
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.setLineSpacing (ThemeFonts::getInstance().lineGap (font));
    attributed.append (text, font, colour);
    juce::TextLayout layout;
    layout.createLayout (attributed, juce::jmax (1.0f, width));
    return layout;
}
} // namespace

HelpPanelContent::HelpPanelContent()
    : content (HelpText::sections ("v" + EditorConnection::getVersion(), HelpText::buildTime()))
{
    addAndMakeVisible (viewport);
    // False leaves ownership here: content is a member, and the viewport must not delete it.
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
    // Called directly, since a theme change leaves the bounds alone and would trigger no resize.
    // The repaint is needed as well, because setting an unchanged size draws nothing anew.
    resized();
    content.repaint();
}

void HelpPanelContent::resized()
{
    viewport.setBounds (getLocalBounds());
    // The bar's width is taken off whether or not the bar shows, so the text stays clear of it and
    // does not rewrap when it appears.
    const int width = juce::jmax (0, viewport.getWidth() - viewport.getScrollBarThickness());
    content.setSize (width, content.heightFor (width));
}

HelpPanelContent::ContentHolder::ContentHolder (std::vector<HelpSection> helpSections) : sections (std::move (helpSections))
{
}

int HelpPanelContent::ContentHolder::heightFor (int width) const
{
    return layOut (width).height;
}

void HelpPanelContent::ContentHolder::paint (juce::Graphics& g)
{
    const auto page = layOut (getWidth());
    const auto clip = g.getClipBounds().toFloat();
    // Shapes are drawn in the order layOut added them and before the texts, so a stripe lies under
    // its key box and both lie under the words.
    for (const auto& [shape, area] : page.shapes)
    {
        if (!area.intersects (clip))
            continue;
        switch (shape)
        {
            case Page::Shape::separator:
                g.setColour (ThemeEngine::color (ColorRole::Border));
                g.fillRect (area);
                break;
            case Page::Shape::stripe:
                g.setColour (ThemeEngine::color (ColorRole::Surface));
                g.fillRect (area);
                break;
            case Page::Shape::keyBox:
                g.setColour (ThemeEngine::color (ColorRole::Control));
                g.fillRoundedRectangle (area, 3.0f);
                g.setColour (ThemeEngine::color (ColorRole::Border).interpolatedWith (ThemeEngine::color (ColorRole::Highlight), 0.2f));
                g.drawRoundedRectangle (area, 3.0f, 1.0f);
                break;
        }
    }
    for (const auto& text : page.texts)
        if (text.box.intersects (clip))
            text.layout.draw (g, text.box);
}

// One pass for drawing and measuring, so the height always matches what is drawn.
// Every text is laid out in its box; a description too long for one line makes its
// row taller.
HelpPanelContent::ContentHolder::Page HelpPanelContent::ContentHolder::layOut (int width) const
{
    auto& fonts = ThemeFonts::getInstance();
    const auto headingFont = fonts.headingFont (17.0f);
    const auto keyFont = fonts.monoFont (13.0f);
    const auto bodyFont = fonts.bodyFont (13.5f);
    const auto accent = ThemeEngine::color (ColorRole::Accent);
    const auto primary = ThemeEngine::color (ColorRole::TextPrimary);
    const auto secondaryText = primary.withAlpha (0.85f);
    // At width 600 this is 600 - 56 = 544, and the description column is 600 - 248 - 28 = 324; on
    // a very narrow page both stop at 0.
    const auto inner = static_cast<float> (juce::jmax (0, width - 2 * side));
    const auto descriptionWidth = static_cast<float> (juce::jmax (0, width - descriptionX - side));
    const auto left = static_cast<float> (side);

    Page page;
    float y = 20.0f;
    for (const auto& section : sections)
    {
        page.texts.push_back ({ layOutText (section.title, headingFont, accent, inner, juce::Justification::centredLeft), { left, y, inner, 22.0f } });
        // With y at 20 the heading covers 20 to 42, the line sits at 46 and the content starts at
        // 54.
        page.shapes.push_back ({ Page::Shape::separator, { left, y + 26.0f, inner, 1.0f } });
        y += 34.0f;

        for (size_t row = 0; row < section.rows.size(); ++row)
        {
            auto description = layOutText (section.rows[row].second, keyFont, secondaryText, descriptionWidth, juce::Justification::centredLeft);
            // A text 31.2 high gives 32 + 6 = 38, a short one the minimum of 22. Rounding up keeps
            // y a whole number for the rows that follow.
            const auto rowHeight = std::max (static_cast<float> (helpRowHeight), std::ceil (description.getHeight()) + 2.0f * rowPadding);
            if (row % 2 == 1)
                page.shapes.push_back ({ Page::Shape::stripe, { left, y, inner, rowHeight } });
            // The box stays at the top of a taller row, and the row's height comes from the
            // description alone.
            const juce::Rectangle<float> keyBox (static_cast<float> (keyX), y + rowPadding, static_cast<float> (keyWidth), static_cast<float> (keyHeight));
            page.shapes.push_back ({ Page::Shape::keyBox, keyBox });
            const auto keyText = keyBox.withTrimmedLeft (static_cast<float> (keyTextInset)).withTrimmedRight (static_cast<float> (keyTextInset));
            page.texts.push_back ({ layOutText (section.rows[row].first, keyFont, primary, keyText.getWidth(), juce::Justification::centredLeft), keyText });
            page.texts.push_back ({ std::move (description), { static_cast<float> (descriptionX), y, descriptionWidth, rowHeight } });
            y += rowHeight;
        }
        if (!section.rows.empty())
            y += 4.0f;

        if (section.body.isNotEmpty())
        {
            auto body = layOutText (section.body, bodyFont, secondaryText, inner, juce::Justification::topLeft);
            const auto bodyHeight = std::ceil (body.getHeight());
            page.texts.push_back ({ std::move (body), { left, y, inner, bodyHeight } });
            y += bodyHeight + 4.0f;
        }
        y += 18.0f;
    }
    // y already ends with the 18 after the last section, to which 38 more are added as the bottom
    // margin.
    page.height = sections.empty() ? 40 : static_cast<int> (y) + 38;
    return page;
}
} // namespace zarnquill
