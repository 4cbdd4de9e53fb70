// Every text of the window fits where it is drawn, in every theme and on every tab
// at the default size: no label, button, tab, combo box, slider box or help text is
// cut, squeezed or wrapped out of its box. And the pixel theme's text is legible:
// drawn on whole pixels, with room between its lines.
#include "EditorRig.h"
#include "editor/help/HelpPanelContent.h"
#include "editor/shell/VersionBadge.h"
#include "editor/theme/ThemeFonts.h"
#include "editor/theme/ThemeLookAndFeel.h"

namespace text_fit_test
{

using namespace zarnquill;
using namespace zarnquill::editortest;

namespace
{
using TextFit = ThemeFixture;
using PixelText = ThemeFixture;

// The order has to match the editor's tab indices. The names only go into failure messages, so a
// mismatch would blame the wrong tab rather than fail a test.
const char* const tabNames[] = { "Session", "Probability", "Settings", "Help" };

// Half a pixel of rounding is not a cut.
constexpr float tolerance = 0.5f;

// Walks a component tree and collects each misfit as a line of text instead of failing at the
// first, so one run lists everything that does not fit on a tab.
struct TextChecker
{
    juce::String where;
    juce::StringArray problems;

    void tooWide (const juce::String& kind, const juce::String& text, float textWidth, float room)
    {
        // Text 100.4 pixels wide passes in 100 pixels of room, and 100.6 is reported.
        if (textWidth > room + tolerance)
            problems.add (where + ": " + kind + " \"" + text + "\" is " + juce::String (textWidth, 1) + " px wide in " + juce::String (room, 1) + " px");
    }

    void textLayout (const juce::String& kind, const HelpPanelContent::ContentHolder::TextBox& text)
    {
        const auto& layout = text.layout;
        juce::String content;
        for (int i = 0; i < layout.getNumLines(); ++i)
        {
            const auto& line = layout.getLine (i);
            tooWide (kind + " line", juce::String (i), line.getLineBoundsX().getLength(), text.box.getWidth());
        }
        // Width alone does not catch text that wrapped onto an extra line, since each line may
        // still fit. The total height against the box does.
        if (layout.getHeight() > text.box.getHeight() + tolerance)
            problems.add (where + ": " + kind + " takes " + juce::String (layout.getHeight(), 1) + " px of height in a box of "
                          + juce::String (text.box.getHeight(), 1) + " (" + juce::String (layout.getNumLines()) + " lines)");
    }

    // The window itself is never shown here; what it shows is what is visible in it.
    void visitWindow (juce::Component& window)
    {
        for (auto* child : window.getChildren())
            visit (*child);
    }

    void visit (juce::Component& component)
    {
        // Returning here also skips everything inside the component, so the contents of a hidden
        // tab or an empty box are not measured.
        if (!component.isVisible() || component.getWidth() <= 0 || component.getHeight() <= 0)
            return;
        auto* lookAndFeel = dynamic_cast<ThemeLookAndFeel*> (&component.getLookAndFeel());
        if (lookAndFeel == nullptr)
        {
            // Fonts and text areas below come from the theme's look and feel. Without it there is
            // nothing to measure against, so the component is reported and its children are left
            // out.
            problems.add (where + ": " + component.getName() + " is not drawn by the theme's look and feel");
            return;
        }

        if (auto* label = dynamic_cast<juce::Label*> (&component))
        {
            if (label->getText().isNotEmpty())
            {
                const auto font = lookAndFeel->getLabelFont (*label);
                // The label's border is taken off first, because the text has only the space
                // inside it.
                const auto area = lookAndFeel->getLabelBorderSize (*label).subtractedFrom (label->getLocalBounds());
                tooWide ("label", label->getText(), font.getStringWidthFloat (label->getText()), static_cast<float> (area.getWidth()));
            }
        }
        else if (auto* box = dynamic_cast<juce::ComboBox*> (&component); box != nullptr && box->getSelectedId() == 0)
        {
            // The framework draws the placeholder over the box's own (empty) label.
            for (auto* child : box->getChildren())
                if (auto* boxLabel = dynamic_cast<juce::Label*> (child))
                {
                    const auto font = lookAndFeel->getLabelFont (*boxLabel);
                    const auto area = lookAndFeel->getLabelBorderSize (*boxLabel).subtractedFrom (boxLabel->getLocalBounds());
                    // A box with an item selected fails the condition above and is handled through
                    // its child label, which the walk reaches like any other. With nothing
                    // selected that label is empty and would be skipped, so the placeholder is
                    // measured here against the label's area.
                    const auto text = box->getTextWhenNothingSelected();
                    tooWide ("combo box", text, font.getStringWidthFloat (text), static_cast<float> (area.getWidth()));
                }
        }
        else if (auto* toggle = dynamic_cast<juce::ToggleButton*> (&component))
        {
            const auto area = ThemeLookAndFeel::getToggleTextArea (toggle->getLocalBounds().toFloat());
            tooWide ("toggle", toggle->getButtonText(), ThemeLookAndFeel::getToggleButtonFont().getStringWidthFloat (toggle->getButtonText()), area.getWidth());
        }
        else if (auto* button = dynamic_cast<juce::TextButton*> (&component))
        {
            const auto font = lookAndFeel->getTextButtonFont (*button, button->getHeight());
            const auto area = ThemeLookAndFeel::getTextButtonTextArea (*button, font);
            tooWide ("button", button->getButtonText(), font.getStringWidthFloat (button->getButtonText()), static_cast<float> (area.getWidth()));
        }
        else if (auto* tab = dynamic_cast<juce::TabBarButton*> (&component))
        {
            // The capitals are what gets measured, since they usually need more room than the name
            // as written.
            const auto text = tab->getButtonText().toUpperCase();
            const auto area = ThemeLookAndFeel::getTabTextArea (tab->getLocalBounds().toFloat());
            tooWide ("tab", text, ThemeLookAndFeel::getTabButtonFont().getStringWidthFloat (text), area.getWidth());
        }
        else if (auto* badge = dynamic_cast<VersionBadge*> (&component))
        {
            const auto font = ThemeFonts::getInstance().monoFont (VersionBadge::fontSize);
            tooWide ("version", badge->getText(), font.getStringWidthFloat (badge->getText()), static_cast<float> (badge->getWidth()));
        }
        else if (auto* help = dynamic_cast<HelpPanelContent::ContentHolder*> (&component))
        {
            // The help text is laid out afresh at the component's present width, so the check does
            // not depend on the page having been painted.
            const auto page = help->layOut (help->getWidth());
            for (const auto& text : page.texts)
                textLayout ("help text at y " + juce::String (text.box.getY()), text);
        }

        // This runs for every kind of component that gets this far, which is how the labels inside
        // sliders and combo boxes are reached.
        for (auto* child : component.getChildren())
            visit (*child);
    }
};

// The rows a line's glyphs cover (their outlines, not the font's nominal height).
juce::Range<float> inkRows (const juce::TextLayout::Line& line)
{
    juce::Range<float> rows;
    // An empty range starts at 0, so joining the first glyph to it would stretch the result up to
    // the top: rows 20 to 28 would become 0 to 28. The flag makes the first glyph replace the
    // range instead.
    bool any = false;
    for (const auto* run : line.runs)
        for (const auto& glyph : run->glyphs)
        {
            juce::Path outline;
            // Spaces have no outline and add no rows. A line without any ink returns an empty
            // range at 0.
            if (!run->font.getTypefacePtr()->getOutlineForGlyph (glyph.glyphCode, outline) || outline.isEmpty())
                continue;
            // The typeface gives outlines for a font of height 1, with y negative above the
            // baseline, so they are scaled by the font's height. At height 20 an outline from -0.7
            // to 0 covers 14 pixels; with the baseline at 40 those are rows 26 to 40.
            const auto bounds = outline.getBoundsTransformed (juce::AffineTransform::scale (run->font.getHeight()));
            const auto top = line.lineOrigin.y + glyph.anchor.y + bounds.getY();
            const juce::Range<float> glyphRows (top, top + bounds.getHeight());
            rows = any ? rows.getUnionWith (glyphRows) : glyphRows;
            any = true;
        }
    return rows;
}

// How many pixels of a text drawn in white are neither fully covered nor empty,
// and how many are covered at all.
std::pair<int, int> smearedAndInkedPixels (const juce::Font& font, const juce::String& text, juce::Point<float> offset)
{
    juce::Image image (juce::Image::ARGB, 240, 48, true);
    {
        // The inner block ends the Graphics object before any pixel is read, so that drawing is
        // complete by then.
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        // The text area is 230 by 40 in an image of 240 by 48, so even the largest offset used
        // below, 3.5 by 2.25, keeps it inside and no edge is clipped.
        g.drawText (text, juce::Rectangle<float> (offset.x, offset.y, 230.0f, 40.0f), juce::Justification::centred, false);
    }
    int smeared = 0, inked = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            // White on a transparent image leaves the coverage in the alpha channel: 255 is a
            // fully covered pixel, 0 an untouched one, and anything between is an edge spread over
            // neighbouring pixels.
            const auto alpha = image.getPixelAt (x, y).getAlpha();
            smeared += alpha > 0 && alpha < 255 ? 1 : 0;
            inked += alpha > 0 ? 1 : 0;
        }
    return { smeared, inked };
}
} // namespace

TEST_F (TextFit, NoTextIsWiderThanItsBoxInAnyThemeOnAnyTab)
{
    for (const auto& palette : builtInPalettes())
        for (int tab = 0; tab < 4; ++tab)
        {
            // Animation is off and the background static, so nothing moves while the window is
            // being measured.
            AnimationConfig still;
            still.enabled = false;
            still.backgroundMode = AnimationConfig::staticBackground;
            EditorRig rig (palette.name, still);
            // The fit is only claimed for this size. If the default changes, the test stops here
            // rather than judging a different layout.
            ASSERT_EQ (rig.editor->getWidth(), 920);
            ASSERT_EQ (rig.editor->getHeight(), 600);
            rig.editor->getTabs().setCurrentTabIndex (tab, false);
            TextChecker checker { palette.name + ", " + tabNames[tab], {} };
            checker.visitWindow (*rig.editor);
            EXPECT_TRUE (checker.problems.isEmpty()) << checker.problems.joinIntoString ("\n");
        }
}

// A paragraph's lines keep apart: no line's glyphs (descenders included) reach the
// next line's.
TEST_F (TextFit, HelpLinesNeverRunIntoEachOtherInAnyTheme)
{
    for (const auto& palette : builtInPalettes())
    {
        // The theme is set before the panel exists, so the panel is built and laid out with this
        // theme's fonts.
        showTheme (palette.name);
        HelpPanelContent panel;
        panel.setSize (920, 560);
        const auto page = panel.getContent().layOut (panel.getContent().getWidth());
        int multiLine = 0;
        for (const auto& text : page.texts)
        {
            multiLine += text.layout.getNumLines() > 1 ? 1 : 0;
            // Stops one short of the last line, since each step compares a line with the one after
            // it. A text of a single line is passed over.
            for (int i = 0; i + 1 < text.layout.getNumLines(); ++i)
            {
                const auto above = inkRows (text.layout.getLine (i));
                const auto below = inkRows (text.layout.getLine (i + 1));
                // At least one clear pixel is required: if the upper line's lowest glyph ends at
                // 40.2, the next line's highest must start at 41.2 or below.
                EXPECT_GE (below.getStart() - above.getEnd(), 1.0f)
                    << palette.name << ": line " << i << " of the text at y " << text.box.getY() << " reaches down to " << above.getEnd()
                    << ", the next line's glyphs start at " << below.getStart();
            }
        }
        // If the texts stopped wrapping there would be no pairs to compare and the loop would pass
        // without checking anything, so more than five wrapped texts are required.
        EXPECT_GT (multiLine, 5) << palette.name;
    }
}

// The pixel face is drawn on whole pixels at every size the editor asks of each
// purpose, wherever the text lands: a design pixel is never spread over two screen
// pixels (at 6 or 7 pixels high an 8 smears into an S).
TEST_F (PixelText, EveryPurposeDrawsOnWholePixels)
{
    // The theme has to be shown before the table is filled, because the table holds finished fonts
    // and a later change of theme would not alter them.
    showTheme (palettes::pixelTheme);
    auto& fonts = ThemeFonts::getInstance();
    const std::pair<const char*, juce::Font> cases[] = {
        { "display 30", fonts.displayFont (30.0f) },
        { "heading 15", fonts.headingFont (15.0f) },
        { "heading 17", fonts.headingFont (17.0f) },
        { "heading 18", fonts.headingFont (18.0f) },
        { "modifier name 26", fonts.modifierNameFont (26.0f) },
        { "tab 15", fonts.tabFont (15.0f) },
        { "mono 10", fonts.monoFont (10.0f) },
        { "mono 11", fonts.monoFont (11.0f) },
        { "mono 12", fonts.monoFont (12.0f) },
        { "mono 13", fonts.monoFont (13.0f) },
        { "mono 16", fonts.monoFont (16.0f) },
        { "mono bold 12", fonts.monoBoldFont (12.0f) },
        { "mono bold 13", fonts.monoBoldFont (13.0f) },
        { "control label 14", fonts.controlLabelFont (14.0f) },
        { "control label 15", fonts.controlLabelFont (15.0f) },
        { "body 13.5", fonts.bodyFont (13.5f) },
        { "body 15", fonts.bodyFont (15.0f) },
    };
    for (const auto& [purpose, font] : cases)
        for (const auto offset : { juce::Point<float> (0.0f, 0.0f), juce::Point<float> (0.37f, 0.61f), juce::Point<float> (3.5f, 2.25f) })
        {
            const auto [smeared, inked] = smearedAndInkedPixels (font, "8-drone NEXT", offset);
            // A font that drew nothing would also have no smeared pixels, so some ink is required
            // before the zero below means anything.
            EXPECT_GT (inked, 0) << purpose;
            EXPECT_EQ (smeared, 0) << purpose << " at height " << font.getHeight() << ", offset " << offset.toString() << ": " << smeared
                                   << " of " << inked << " pixels only partly covered";
        }
}
} // namespace text_fit_test
