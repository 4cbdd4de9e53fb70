// Fonts by purpose (with the pixel theme's switch) and the look and feel's colours
// and drawing, checked on rendered pixels.
#include "EditorTestSupport.h"
#include "editor/theme/ThemeFonts.h"
#include "editor/theme/ThemeLookAndFeel.h"

#include <algorithm>

namespace look_and_feel_test
{

using namespace zarnquill;
using namespace zarnquill::editortest;

namespace
{
using ThemeFontsTest = ThemeFixture;
using LookAndFeelTest = ThemeFixture;
} // namespace

// The first half checks the ordinary theme, the second the pixel theme, through the same
// ThemeFonts instance. The getters have to look at the current theme on each call, since nothing
// but showTheme happens in between.
TEST_F (ThemeFontsTest, EmbeddedTypefacesServeEachPurposeAndThePixelThemeSwitchesAll)
{
    auto& fonts = ThemeFonts::getInstance();
    // An ASSERT, because the lines below dereference the typeface pointers.
    ASSERT_TRUE (fonts.allTypefacesLoaded());
    EXPECT_EQ (fonts.displayFont (30).getTypefaceName(), fonts.getDisplayTypeface()->getName());
    EXPECT_EQ (fonts.monoFont (13).getTypefaceName(), fonts.getMonoTypeface()->getName());
    EXPECT_NE (fonts.displayFont (30).getTypefaceName(), fonts.monoFont (30).getTypefaceName());
    EXPECT_EQ (fonts.displayFont (30).getHeight(), 30.0f);
    EXPECT_EQ (fonts.tabFont (10).getHeight(), 10.0f);
    // Measured before the theme changes, as the reference for the width comparison at the end of
    // the test.
    const auto normalWidth = fonts.tabFont (15).getStringWidthFloat ("SESSION");

    showTheme (palettes::pixelTheme);
    struct Case
    {
        const char* purpose;
        juce::Font font;
        float height;
    };
    // The largest multiple of 8 (the pixel grid) within the purpose's share of the
    // size, never below 8.
    const Case cases[] = {
        { "display", fonts.displayFont (30), 16.0f },
        { "display", fonts.displayFont (20), 8.0f },
        { "heading", fonts.headingFont (15), 16.0f },
        { "heading", fonts.headingFont (18), 16.0f },
        { "heading", fonts.headingFont (22), 24.0f },
        { "modifier name", fonts.modifierNameFont (26), 16.0f },
        { "modifier name", fonts.modifierNameFont (24), 8.0f },
        { "tab", fonts.tabFont (10), 8.0f },
        { "tab", fonts.tabFont (20), 8.0f },
        { "mono", fonts.monoFont (10), 8.0f },
        { "mono bold", fonts.monoBoldFont (10), 8.0f },
        { "control label", fonts.controlLabelFont (10), 8.0f },
        { "body", fonts.bodyFont (13.5f), 8.0f },
        { "body", fonts.bodyFont (27), 16.0f },
    };
    // Two sizes of one purpose bracket its share. A modifier name of 26 gives 16 but one of 24
    // gives 8, so the share lies between 16/26 and 16/24. A heading of 15 already gives 16, so
    // that share is above 1 and headings come out larger than asked, while a tab of 20 stays at 8
    // because its share is under 0.8.
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height) << c.purpose;
        EXPECT_EQ (c.font.getTypefaceName(), fonts.getPixelTypeface()->getName()) << c.purpose;
    }
    // The bold purpose gives up its bold style under the pixel theme and uses the same typeface as
    // the others.
    EXPECT_FALSE (fonts.monoBoldFont (10).isBold());
    EXPECT_GT (std::abs (fonts.tabFont (15).getStringWidthFloat ("SESSION") - normalWidth), 5.0f) << "the pixel glyphs are wider";
}

// A font whose typeface is looked up by name (after boldened(), or the framework's
// default) draws with whatever the machine has installed: every font handed out,
// by purpose or by the look and feel, must carry one of the embedded typefaces.
TEST_F (ThemeFontsTest, EveryFontHandedOutCarriesAnEmbeddedTypeface)
{
    auto& fonts = ThemeFonts::getInstance();
    ASSERT_TRUE (fonts.allTypefacesLoaded());
    const auto embedded = fonts.getEmbeddedTypefaces();
    // Typefaces are compared by pointer, not by name: an installed font may have the same name as
    // an embedded one and still be another typeface. The null check keeps an empty entry in the
    // list from matching a font that has no typeface.
    const auto isEmbedded = [&embedded] (const juce::Font& font) {
        const auto typeface = font.getTypefacePtr();
        return std::any_of (embedded.begin(), embedded.end(), [&typeface] (const juce::Typeface::Ptr& t) { return t != nullptr && t == typeface; });
    };

    // A dark, a light and the pixel theme. The fonts are fetched anew inside the loop because a
    // font taken under one theme does not change with the next.
    for (const auto* theme : { "Neon Rave (Dark)", "Warm Paper (Light)", palettes::pixelTheme })
    {
        showTheme (theme);
        ThemeLookAndFeel lookAndFeel;
        juce::TextButton button ("Save");
        button.setSize (60, 28);
        juce::ComboBox box;
        box.setSize (160, 30);
        juce::Label label ({}, "Theme");
        // A new juce::Label holds the framework's default font, so it is first given a font by
        // purpose, as a label in the window would be.
        label.setFont (fonts.controlLabelFont (14.0f));
        juce::Slider slider;
        // createSliderTextBox hands over a raw pointer that the caller owns; the unique_ptr frees
        // it at the end of each round.
        std::unique_ptr<juce::Label> sliderText (lookAndFeel.createSliderTextBox (slider));
        const std::pair<const char*, juce::Font> cases[] = {
            { "display", fonts.displayFont (30.0f) },
            { "heading", fonts.headingFont (17.0f) },
            { "modifier name", fonts.modifierNameFont (26.0f) },
            { "tab", fonts.tabFont (15.0f) },
            { "mono", fonts.monoFont (13.0f) },
            { "mono bold", fonts.monoBoldFont (13.0f) },
            { "control label", fonts.controlLabelFont (14.0f) },
            { "body", fonts.bodyFont (13.5f) },
            { "text button", lookAndFeel.getTextButtonFont (button, button.getHeight()) },
            { "combo box", lookAndFeel.getComboBoxFont (box) },
            { "label", lookAndFeel.getLabelFont (label) },
            { "popup menu", lookAndFeel.getPopupMenuFont() },
            { "slider pop-up", lookAndFeel.getSliderPopupFont (slider) },
            { "slider text box", sliderText->getFont() },
        };
        // The failure text names the theme, the purpose and the typeface found, since the same
        // loop body serves all three themes.
        for (const auto& [purpose, font] : cases)
            EXPECT_TRUE (isEmbedded (font)) << theme << ": the " << purpose << " font draws with " << font.getTypefaceName() << " "
                                            << font.getTypefaceStyle() << ", a typeface the plug-in does not carry";
    }
}

// The bold mono face is a real bold (its strokes carry more ink than the regular's),
// not the regular one drawn again.
TEST_F (ThemeFontsTest, MonoBoldDrawsHeavierStrokesThanMono)
{
    showTheme ("Neon Rave (Dark)");
    auto& fonts = ThemeFonts::getInstance();
    // Measures how much a font draws as the sum of the alpha of all pixels. The text is white on a
    // transparent image, so alpha comes from the glyphs alone, and the same words in the same box
    // make two fonts comparable.
    const auto ink = [] (const juce::Font& font) {
        juce::Image image (juce::Image::ARGB, 120, 30, true);
        {
            // The inner scope ends the Graphics before the pixels are read, so that all drawing
            // has reached the image.
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            g.setFont (font);
            g.drawText ("NEXT 8", 0, 0, 120, 30, juce::Justification::centred, false);
        }
        double sum = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                sum += static_cast<double> (image.getPixelAt (x, y).getFloatAlpha());
        return sum;
    };
    const auto bold = fonts.monoBoldFont (13.0f);
    EXPECT_TRUE (bold.isBold());
    // The bold flag alone could be set on a font that still draws the regular face. That would
    // give a ratio of about 1.0, which the factor of 1.2 rejects.
    EXPECT_GT (ink (bold), 1.2 * ink (fonts.monoFont (13.0f)));
}

TEST_F (LookAndFeelTest, ColourTableFollowsTheThemeOnEveryChange)
{
    // Built before the theme changes below, so its colours can match only if it updates itself
    // when the engine changes.
    ThemeLookAndFeel lookAndFeel;
    // One line of the table: a framework colour id, the palette role it must show and the alpha
    // put on that role's colour. The popup highlight is the accent at 0.12, so the menu's surface
    // shows through.
    struct Entry
    {
        int colourId;
        ColorRole role;
        float alpha;
    };
    const Entry table[] = {
        { juce::ResizableWindow::backgroundColourId, ColorRole::Background, 1.0f },
        { juce::ComboBox::backgroundColourId, ColorRole::Surface, 1.0f },
        { juce::ComboBox::outlineColourId, ColorRole::Border, 1.0f },
        { juce::ComboBox::textColourId, ColorRole::TextPrimary, 1.0f },
        { juce::ComboBox::arrowColourId, ColorRole::TextSecondary, 1.0f },
        { juce::TextButton::buttonColourId, ColorRole::Control, 1.0f },
        { juce::TextButton::buttonOnColourId, ColorRole::Control, 1.0f },
        { juce::TextButton::textColourOffId, ColorRole::TextPrimary, 1.0f },
        { juce::ToggleButton::tickColourId, ColorRole::Accent, 1.0f },
        { juce::ToggleButton::tickDisabledColourId, ColorRole::Highlight, 1.0f },
        { juce::ScrollBar::thumbColourId, ColorRole::Highlight, 1.0f },
        { juce::PopupMenu::backgroundColourId, ColorRole::Surface, 1.0f },
        { juce::PopupMenu::highlightedBackgroundColourId, ColorRole::Accent, 0.12f },
        { juce::Label::textColourId, ColorRole::TextPrimary, 1.0f },
        { juce::Slider::rotarySliderFillColourId, ColorRole::Accent, 1.0f },
        { juce::Slider::rotarySliderOutlineColourId, ColorRole::Control, 1.0f },
        { juce::Slider::backgroundColourId, ColorRole::Control, 1.0f },
        { juce::TabbedButtonBar::tabOutlineColourId, ColorRole::Border, 1.0f },
        { juce::TabbedButtonBar::frontOutlineColourId, ColorRole::Accent, 1.0f },
        { juce::TabbedButtonBar::tabTextColourId, ColorRole::TextSecondary, 1.0f },
        { juce::TabbedButtonBar::frontTextColourId, ColorRole::TextPrimary, 1.0f },
    };
    // Two themes in a row: a table filled once and then left alone would fail on at least one of
    // them.
    for (const auto* theme : { "Arctic Sky (Light)", "Vintage Ember (Dark)" })
    {
        engine().setTheme (theme);
        for (const auto& e : table)
            EXPECT_EQ (lookAndFeel.findColour (e.colourId), palette (theme).getColor (e.role).withAlpha (e.alpha))
                << theme << " colour id " << juce::String::toHexString (e.colourId);
        // Labels need a transparent background, or each would paint a box over whatever lies
        // behind it.
        EXPECT_EQ (lookAndFeel.findColour (juce::Label::backgroundColourId).getAlpha(), 0);
    }

    // In mid-transition the table holds the blend on screen.
    engine().animation.enabled = true;
    // With animation on, setTheme starts a transition instead of jumping to the new palette, and
    // advanceTransition moves it one step.
    engine().setTheme ("Game Boy (Light)");
    engine().advanceTransition();
    EXPECT_EQ (lookAndFeel.findColour (juce::ComboBox::backgroundColourId), engine().getColor (ColorRole::Surface));
    // Guards the check above it: had the blend already reached the target, equality with the
    // engine's colour would say nothing about mid-transition.
    EXPECT_NE (engine().getColor (ColorRole::Surface), palette ("Game Boy (Light)").getColor (ColorRole::Surface));
}

TEST_F (LookAndFeelTest, LinearSliderFillsUpToItsValueAndLeavesVerticalOnesToTheFramework)
{
    showTheme ("Studio Clean (Dark)");
    // Declared before the sliders, so it is destroyed after them.
    ThemeLookAndFeel lookAndFeel;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lookAndFeel);
    slider.setRange (0.0, 1.0);
    slider.setBounds (0, 0, 200, 30);
    const auto track = palette ("Studio Clean (Dark)").getColor (ColorRole::SliderTrack);
    const auto accent = palette ("Studio Clean (Dark)").getColor (ColorRole::Accent);

    // At the minimum the middle of the slider must show bare track. This catches a fill that is
    // drawn from the centre or over the full length.
    slider.setValue (0.0);
    const auto atMinimum = render (slider);
    EXPECT_EQ (atMinimum.getPixelAt (100, 15), track) << "no fill at the minimum";
    slider.setValue (0.75);
    const auto filled = render (slider);
    // At 0.75 the fill ends around x = 150 of 200. The pixels at 60 and 185 lie well to either
    // side of it, clear of the thumb, so small changes to its size or the margins do not matter.
    EXPECT_EQ (filled.getPixelAt (60, 15), accent);
    EXPECT_EQ (filled.getPixelAt (185, 15), track);

    juce::Slider vertical (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    vertical.setLookAndFeel (&lookAndFeel);
    vertical.setBounds (0, 0, 30, 200);
    vertical.setValue (0.0);
    // The framework's vertical slider draws its track in the slider's background colour.
    bool drewSomething = false;
    const auto image = render (vertical);
    // Scans down the middle column and stops at the first pixel that is not transparent. Where the
    // framework puts its track is left open; an empty image would mean the override swallowed the
    // vertical style without drawing it.
    for (int y = 0; y < 200 && !drewSomething; ++y)
        drewSomething = image.getPixelAt (15, y).getAlpha() > 0;
    EXPECT_TRUE (drewSomething);
    // A component should let go of its look and feel before that object is destroyed, so the tests
    // here detach it at the end.
    slider.setLookAndFeel (nullptr);
    vertical.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, ToggleShowsItsStateByTheKnobsSideAndColour)
{
    showTheme ("Daylight (Light)");
    ThemeLookAndFeel lookAndFeel;
    juce::ToggleButton toggle ("Animations");
    toggle.setLookAndFeel (&lookAndFeel);
    toggle.setBounds (0, 0, 200, 30);
    const auto& p = palette ("Daylight (Light)");

    // Knob centres: off at x 4 + 7, on at 22 + 7; the track's middle row is y 15.
    toggle.setToggleState (false, juce::dontSendNotification);
    // Both knob positions are read in both states: when off, x = 11 shows the knob and x = 29 the
    // bare track; when on they change places. A knob that changed colour without moving would
    // fail.
    auto image = render (toggle);
    EXPECT_EQ (image.getPixelAt (11, 15), p.getColor (ColorRole::TextSecondary));
    EXPECT_EQ (image.getPixelAt (29, 15), p.getColor (ColorRole::Control));

    toggle.setToggleState (true, juce::dontSendNotification);
    image = render (toggle);
    EXPECT_EQ (image.getPixelAt (29, 15), p.getColor (ColorRole::TextOnAccent));
    EXPECT_EQ (image.getPixelAt (11, 15), p.getColor (ColorRole::Accent));
    toggle.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, KnobGlowsInAccentRingsWhenItsValueChangesAndFadesInSixTicks)
{
    // The lambda builds the configuration in place, since the glow needs both the general
    // animation switch and its own.
    showTheme ("Neon Rave (Dark)", [] {
        AnimationConfig config;
        config.enabled = true;
        config.knobGlowEnabled = true;
        return config; }());
    const auto accent = palette ("Neon Rave (Dark)").getColor (ColorRole::Accent);
    // Look and feel and knob live on the heap so that the knob can be deleted half-way through
    // while the look and feel goes on.
    auto lookAndFeel = std::make_unique<ThemeLookAndFeel>();
    auto knob = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob->setLookAndFeel (lookAndFeel.get());
    // Taller than wide on purpose: the width limits the radius, which leaves free space under the
    // knob where the rings can be sampled.
    knob->setBounds (0, 0, 100, 140);
    knob->setValue (0.3);

    // Centre (50, 70), R = 46: the inner ring (radius 50, 2.5 px wide) covers the
    // pixel at (50, 120), clear of the track (radius 46) and the outer ring (53).
    const auto ringPixel = [&] { return render (*knob).getPixelAt (50, 120); };
    // Rendering comes before the glow is read, here and after the second value, because the look
    // and feel learns a slider's value when it is asked to draw it.
    const auto glowing = ringPixel();
    EXPECT_GT (lookAndFeel->getKnobGlow (*knob), 0.99f);
    EXPECT_GT (glowing.getAlpha(), 0);
    // The ring may be translucent, so its alpha is set to full and only its colour is compared,
    // with a small tolerance for rounding in the blend.
    EXPECT_LT (channelDistance (glowing.withAlpha (1.0f), accent), 8) << describe (glowing);

    for (int tick = 0; tick < 6; ++tick)
        lookAndFeel->fadeKnobGlows();
    // Exactly zero, not merely small: six ticks have to end the fade completely, and the next line
    // checks that nothing of the ring is left.
    EXPECT_EQ (lookAndFeel->getKnobGlow (*knob), 0.0f);
    EXPECT_EQ (ringPixel().getAlpha(), 0) << "faded out after 0.2 s";

    // A new value after a finished fade must start from full strength again, so the look and feel
    // has to compare against the last value it drew.
    knob->setValue (0.6);
    render (*knob);
    EXPECT_GT (lookAndFeel->getKnobGlow (*knob), 0.99f) << "glows again on a new value";

    // A knob deleted while glowing is forgotten, not repainted (a repaint would run
    // on freed memory).
    knob->setLookAndFeel (nullptr);
    // The glow was just restarted, so the knob is deleted while the look and feel still has an
    // entry for it. The fade that follows has no expectation of its own; it passes by not touching
    // the deleted slider.
    knob.reset();
    lookAndFeel->fadeKnobGlows();

    // The switch is turned off in the running engine and a new knob is used, so no glow left from
    // the first one can affect the result.
    engine().animation.knobGlowEnabled = false;
    juce::Slider plain (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    plain.setLookAndFeel (lookAndFeel.get());
    plain.setBounds (0, 0, 100, 140);
    EXPECT_EQ (render (plain).getPixelAt (50, 120).getAlpha(), 0) << "no glow when it is switched off";
    EXPECT_EQ (lookAndFeel->getKnobGlow (plain), 0.0f);
    plain.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, TabsAreSizedByTheirUpperCaseNameInTheTabFont)
{
    ThemeLookAndFeel lookAndFeel;
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    bar.setLookAndFeel (&lookAndFeel);
    bar.addTab ("Session", juce::Colours::transparentBlack, 0);
    auto* button = bar.getTabButton (0);
    // A lambda, so that each call measures with the font of the theme then showing. The width is
    // rounded up before 36 pixels of padding are added, so the name is not cut by a fraction of a
    // pixel.
    const auto expected = [] { return static_cast<int> (std::ceil (ThemeFonts::getInstance().tabFont (15).getStringWidthFloat ("SESSION"))) + 36; };
    EXPECT_EQ (lookAndFeel.getTabButtonBestWidth (*button, 30), expected());
    // No overlap: the tabs stand side by side, and the width above is all a tab takes.
    EXPECT_EQ (lookAndFeel.getTabButtonOverlap (30), 0);
    // The same button is measured again after the switch, so a width cached from the first theme
    // would fail.
    showTheme (palettes::pixelTheme);
    EXPECT_EQ (lookAndFeel.getTabButtonBestWidth (*button, 30), expected());
    bar.setLookAndFeel (nullptr);
}
} // namespace look_and_feel_test
