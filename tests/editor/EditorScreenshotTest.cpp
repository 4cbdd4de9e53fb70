// The editor as it looks: rendered headlessly (a component snapshot needs no
// window or display) and checked at known pixels for every theme, against golden
// images of three looks, through a theme transition and during a reactive pulse.
#include "EditorRig.h"

namespace editor_screenshot_test
{

using namespace zarnquill;
using namespace zarnquill::editortest;

namespace
{
using EditorScreenshot = ThemeFixture;

// Places in a 920 x 600 editor: the open tab bar right of the four tabs, and a
// part of the Session page where nothing is drawn over the background (below the
// title, above the preset bar).
const juce::Point<int> emptyTabBar { 600, 6 };
const juce::Rectangle<int> pageArea { 16, 114, 224, 40 };

// The mean colour to expect where the background's noise lies over a plain colour: each channel is
// pulled towards mid-grey, 127.5, by the opacity o. With a glow of 1.0, o is 0.05 and a channel of
// 20 becomes 20 * 0.95 + 6.375, rounded to 25. A glow of 0.01 or less counts as no noise and
// returns the colour unchanged.
juce::Colour withMeanNoise (juce::Colour c, float glowIntensity)
{
    if (glowIntensity <= 0.01f)
        return c;
    const auto o = 0.03f + 0.02f * glowIntensity;
    const auto ch = [o] (juce::uint8 v) { return static_cast<juce::uint8> (juce::roundToInt (static_cast<float> (v) * (1.0f - o) + 127.5f * o)); };
    return juce::Colour (ch (c.getRed()), ch (c.getGreen()), ch (c.getBlue()));
}

juce::Point<int> frontTabUnderline (TavriloAudioProcessorEditor& editor)
{
    // The button's bounds are relative to the tab bar and are used as image pixels unchanged,
    // which holds while the bar starts at the editor's top left corner. getBottom() is one past
    // the last row, hence the - 1.
    const auto bounds = editor.getTabs().getTabbedButtonBar().getTabButton (0)->getBounds();
    return { bounds.getCentreX(), bounds.getBottom() - 1 };
}

// Straight-line distance in RGB, where channelDistance keeps the largest channel alone. Blending a
// towards b by a share s leaves 1 - s of this distance, which is what the pulse test measures.
double distance (juce::Colour a, juce::Colour b)
{
    const auto d = [] (int x, int y) { return static_cast<double> (x - y) * (x - y); };
    return std::sqrt (d (a.getRed(), b.getRed()) + d (a.getGreen(), b.getGreen()) + d (a.getBlue(), b.getBlue()));
}

juce::File goldenFile (const char* name)
{
    return juce::File (ZARNQUILL_GOLDEN_DIR).getChildFile (name);
}

struct Difference
{
    double meanAbsolute = 0.0; // per channel, 0..255
    double outlierShare = 0.0; // pixels with a channel off by more than 24
};

// Both images need the same size and at least one pixel: the loops and the divisor come from a
// alone. Alpha is left out.
Difference compare (const juce::Image& a, const juce::Image& b)
{
    Difference result;
    long long sum = 0, outliers = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const int dr = std::abs (p.getRed() - q.getRed()), dg = std::abs (p.getGreen() - q.getGreen()), db = std::abs (p.getBlue() - q.getBlue());
            sum += dr + dg + db;
            outliers += std::max ({ dr, dg, db }) > 24 ? 1 : 0;
        }
    const auto pixels = static_cast<double> (a.getWidth()) * a.getHeight();
    result.meanAbsolute = static_cast<double> (sum) / (3.0 * pixels);
    result.outlierShare = static_cast<double> (outliers) / pixels;
    return result;
}
} // namespace

TEST_F (EditorScreenshot, EveryThemeShowsItsBackgroundTabBarAndFrontTabColours)
{
    for (const auto& p : builtInPalettes())
    {
        SCOPED_TRACE (p.name);
        EditorRig rig (p.name);
        const auto image = rig.snapshot();
        ASSERT_EQ (image.getWidth(), 920);
        const auto page = meanColour (image, pageArea);
        EXPECT_LE (channelDistance (page, withMeanNoise (p.getColor (ColorRole::Background), p.glowIntensity)), 1)
            << describe (page) << " for background " << describe (p.getColor (ColorRole::Background));
        // This pixel and the underline must match exactly; the averaged or blended colours get a
        // tolerance of 1 for rounding.
        EXPECT_EQ (image.getPixelAt (emptyTabBar.x, emptyTabBar.y), p.getColor (ColorRole::BackgroundAlt));
        const auto underline = frontTabUnderline (*rig.editor);
        EXPECT_EQ (image.getPixelAt (underline.x, underline.y), p.getColor (ColorRole::Accent));
        // The bar's bottom line: the border at half strength over the bar's colour.
        const auto barBottom = image.getPixelAt (emptyTabBar.x, TavriloAudioProcessorEditor::tabBarDepth - 1);
        EXPECT_LE (channelDistance (barBottom, p.getColor (ColorRole::BackgroundAlt).interpolatedWith (p.getColor (ColorRole::Border), 0.5f)), 1);
    }
}

TEST_F (EditorScreenshot, PixelThemeDrawsItsTabsInThePixelFont)
{
    // Returns five numbers for a theme: the widths of the four tabs, then at index 4 the count of
    // pixels near the accent colour in the front tab. The editor lives only for the call, so each
    // theme gets a new one.
    const auto tabWidths = [] (const char* theme) {
        EditorRig rig (theme);
        juce::Array<int> widths;
        auto& bar = rig.editor->getTabs().getTabbedButtonBar();
        for (int i = 0; i < bar.getNumTabs(); ++i)
            widths.add (bar.getTabButton (i)->getWidth());
        // The front tab's name is drawn in the accent colour: count its pixels.
        const auto image = rig.snapshot();
        const auto accent = ThemeEngine::color (ColorRole::Accent);
        int inked = 0;
        // Stops four rows above the bar's bottom edge, so that the accent underline is not counted
        // as part of the name.
        for (int y = 0; y < TavriloAudioProcessorEditor::tabBarDepth - 4; ++y)
            for (int x = 0; x < bar.getTabButton (0)->getRight(); ++x)
                inked += channelDistance (image.getPixelAt (x, y), accent) < 40 ? 1 : 0;
        widths.add (inked);
        return widths;
    };
    const auto normal = tabWidths ("Neon Rave (Dark)");
    const auto pixel = tabWidths (palettes::pixelTheme);
    for (int i = 0; i < 4; ++i)
        EXPECT_NE (normal[i], pixel[i]) << "tab " << i;
    EXPECT_GT (normal[4], 20) << "the front tab's name is drawn";
    EXPECT_GT (pixel[4], 20);
}

TEST_F (EditorScreenshot, SwitchingToAndFromThePixelThemeLaysTheTabsOutForItsFont)
{
    EditorRig rig ("Neon Rave (Dark)");
    auto& bar = rig.editor->getTabs().getTabbedButtonBar();
    auto& lookAndFeel = rig.editor->getThemeLookAndFeel();
    // True when every tab has the width the look and feel asks for now; a layout left over from
    // the previous theme's font would fail.
    const auto fits = [&] {
        for (int i = 0; i < bar.getNumTabs(); ++i)
            if (bar.getTabButton (i)->getWidth() != lookAndFeel.getTabButtonBestWidth (*bar.getTabButton (i), bar.getThickness()))
                return false;
        return true;
    };
    ASSERT_TRUE (fits());
    const auto normalWidth = bar.getTabButton (1)->getWidth();
    engine().setTheme (palettes::pixelTheme);
    // Nothing ticks or repaints between the switch and this check, so the new layout has to come
    // from the theme change itself.
    EXPECT_TRUE (fits());
    EXPECT_NE (bar.getTabButton (1)->getWidth(), normalWidth);
    engine().setTheme ("Silver (Light)");
    EXPECT_TRUE (fits());
    EXPECT_EQ (bar.getTabButton (1)->getWidth(), normalWidth);
}

TEST_F (EditorScreenshot, HalfwayThroughATransitionTheColoursAreBlended)
{
    AnimationConfig config;
    config.enabled = true; // static background, animated theme changes
    EditorRig rig ("Daylight (Light)", config);
    const auto& from = palette ("Daylight (Light)");
    const auto& to = palette ("Gruvbox (Dark)");
    engine().setTheme (to.name);
    for (int tick = 0; tick < 8; ++tick)
        engine().advanceTransition();
    // Eight of 15 steps is 0.533 of the way before easing; every colour below is blended by the
    // eased share, x.
    const auto x = Animator::ease (Animator::Easing::EaseInOut, 8.0f / 15.0f);

    const auto image = rig.snapshot();
    const auto bar = image.getPixelAt (emptyTabBar.x, emptyTabBar.y);
    EXPECT_LE (channelDistance (bar, lerp (from.getColor (ColorRole::BackgroundAlt), to.getColor (ColorRole::BackgroundAlt), x)), 1) << describe (bar);
    const auto underline = frontTabUnderline (*rig.editor);
    EXPECT_LE (channelDistance (image.getPixelAt (underline.x, underline.y), lerp (from.getColor (ColorRole::Accent), to.getColor (ColorRole::Accent), x)), 1);
    // The noise gets stronger with the glow, so the expected page colour needs the glow of this
    // moment, not that of either theme.
    const auto blendedGlow = from.glowIntensity + (to.glowIntensity - from.glowIntensity) * x;
    EXPECT_LE (channelDistance (meanColour (image, pageArea), withMeanNoise (lerp (from.getColor (ColorRole::Background), to.getColor (ColorRole::Background), x), blendedGlow)), 1);
}

TEST_F (EditorScreenshot, ReactivePulseTintsTheBackgroundTowardsTheAccent)
{
    AnimationConfig config;
    config.enabled = true;
    config.backgroundMode = AnimationConfig::reactive;
    EditorRig rig ("Studio Clean (Dark)", config);
    const auto accent = palette ("Studio Clean (Dark)").getColor (ColorRole::Accent);
    // Near a corner, where the centre's glow has faded out, on a page that leaves
    // it bare (the Session page covers it with pads).
    const juce::Rectangle<int> corner { 8, 500, 128, 64 };
    rig.editor->getTabs().setCurrentTabIndex (3);

    const auto before = meanColour (rig.snapshot(), corner);
    rig.editor->getBackground().triggerReactivePulse (accent);
    const auto during = meanColour (rig.snapshot(), corner);
    // A fresh pulse has a level of 0.35, so about 1 - 0.35 = 0.65 of the distance to the accent
    // should be left.
    const auto ratio = distance (during, accent) / distance (before, accent);
    EXPECT_NEAR (ratio, 0.65, 0.07) << describe (before) << " -> " << describe (during);

    for (int tick = 0; tick < 12; ++tick)
        rig.editor->getBackground().advance();
    // Sets the phases to fixed values, so that the comparison does not depend on how far the
    // twelve ticks moved the background.
    rig.editor->getBackground().setPhases (0.0f, 0.3f);
    EXPECT_LE (channelDistance (meanColour (rig.snapshot(), corner), before), 1) << "faded out";
}

TEST_F (EditorScreenshot, TheLooksAndPagesMatchTheirGoldenImages)
{
    for (const auto& look : goldenLooks)
    {
        SCOPED_TRACE (look.file);
        const auto expected = juce::ImageFileFormat::loadFrom (goldenFile (look.file));
        ASSERT_TRUE (expected.isValid()) << "missing golden image; scripts/update-golden-images.sh makes it";
        const auto actual = renderGoldenLook (look);
        ASSERT_EQ (actual.getBounds(), expected.getBounds());
        const auto difference = compare (actual, expected);
        // For a 920 x 600 image, 552000 pixels, the limits are a summed channel difference of
        // 828000 and 1104 outlying pixels. The mean catches a slight shift of the whole image, the
        // share a small area that changed strongly.
        if (difference.meanAbsolute > 0.5 || difference.outlierShare > 0.002)
        {
            const auto saved = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (juce::String ("actual-") + look.file);
            juce::FileOutputStream out (saved);
            if (out.openedOk())
            {
                // A FileOutputStream opens an existing file at its end, so without the rewind and
                // the truncation a second failing run would put the new PNG behind the old one.
                out.setPosition (0);
                out.truncate();
                juce::PNGImageFormat().writeImageToStream (actual, out);
            }
            // Not fatal, so the remaining looks are still compared.
            ADD_FAILURE() << "differs from the golden image: mean " << difference.meanAbsolute << ", outliers " << difference.outlierShare * 100.0
                          << " %; the rendering is in " << saved.getFullPathName();
        }
    }
}
} // namespace editor_screenshot_test
