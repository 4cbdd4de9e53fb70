/*
 * Draws the editor's buttons, toggles, menus, combo boxes, sliders, scrollbars and tabs in the
 * colours of the palette on screen. Colours reach the controls by two routes: applyCurrentTheme
 * copies them into the framework's colour ids, which must be done again after a theme change,
 * while the draw methods mostly read the palette afresh on each call. Fonts come from ThemeFonts,
 * and the methods that measure a text share their font and area helpers with those that draw it,
 * so the two must change together. Knob glows are the one piece of state kept between paints:
 * painting a moved knob lights its glow and starts the timer, and fadeKnobGlows dims it and stops
 * the timer.
 */
#include "ThemeLookAndFeel.h"

#include "ThemeFonts.h"
#include "editor/controls/WindowMenus.h"

namespace zarnquill
{
namespace
{
// The result refers to a palette inside the engine: the blend during a transition, the current
// theme otherwise. Take it anew in each draw call, since a reference kept from an earlier paint
// may be to the one no longer on screen.
const ThemePalette& shown()
{
    return ThemeEngine::getInstance().getDisplayedPalette();
}

constexpr float tabFontSize = 15.0f;
constexpr float largestButtonTextSize = 14.0f;
constexpr float smallestButtonTextSize = 11.0f;
constexpr int labelSideMargin = 2;
// How much of its colour a disabled control keeps: it reads as out of play, and its
// text can still be read.
constexpr float disabledAlpha = 0.4f;

// The result is a factor for a colour's own alpha, so use it with withMultipliedAlpha. With
// withAlpha, which replaces the alpha, it has to be multiplied in by hand, as the ring in
// drawLinearSlider does.
float alphaFor (const juce::Component& c)
{
    return c.isEnabled() ? 1.0f : disabledAlpha;
}
// Added to the text's width by getTabButtonBestWidth. getTabTextArea takes 8 of these pixels as
// side margins, which leaves 28 as air around the text.
constexpr int tabExtraWidth = 36;
} // namespace

// The colours are applied by hand first because the engine tells listeners about later changes and
// does not call a listener on being added.
ThemeLookAndFeel::ThemeLookAndFeel()
{
    applyCurrentTheme();
    ThemeEngine::getInstance().addListener (this);
}

// The engine holds a plain pointer to this object, so it must be taken out before the object goes.
// If it was the last listener, the engine also ends a running transition. The glow timer is
// stopped here too, so that no tick reaches a half-destroyed object.
ThemeLookAndFeel::~ThemeLookAndFeel()
{
    ThemeEngine::getInstance().removeListener (this);
    stopTimer();
}

// Fills the colour ids that framework widgets and findColour read. The ids hold copies, not links
// to the palette: during a transition they show the blend of the moment this ran, and need another
// run for the next step.
void ThemeLookAndFeel::applyCurrentTheme()
{
    const auto& p = shown();
    const auto c = [&p] (ColorRole r) { return p.getColor (r); };

    setColour (juce::ResizableWindow::backgroundColourId, c (ColorRole::Background));

    setColour (juce::ComboBox::backgroundColourId, c (ColorRole::Surface));
    setColour (juce::ComboBox::outlineColourId, c (ColorRole::Border));
    setColour (juce::ComboBox::textColourId, c (ColorRole::TextPrimary));
    setColour (juce::ComboBox::arrowColourId, c (ColorRole::TextSecondary));

    setColour (juce::TextButton::buttonColourId, c (ColorRole::Control));
    // On and off share one colour, so the toggle state of a text button does not show in its
    // background.
    setColour (juce::TextButton::buttonOnColourId, c (ColorRole::Control));
    setColour (juce::TextButton::textColourOffId, c (ColorRole::TextPrimary));
    setColour (juce::TextButton::textColourOnId, c (ColorRole::TextPrimary));

    setColour (juce::ToggleButton::textColourId, c (ColorRole::TextPrimary));
    setColour (juce::ToggleButton::tickColourId, c (ColorRole::Accent));
    setColour (juce::ToggleButton::tickDisabledColourId, c (ColorRole::Highlight));

    setColour (juce::ScrollBar::thumbColourId, c (ColorRole::Highlight));

    setColour (juce::PopupMenu::backgroundColourId, c (ColorRole::Surface));
    setColour (juce::PopupMenu::textColourId, c (ColorRole::TextPrimary));
    setColour (juce::PopupMenu::highlightedTextColourId, c (ColorRole::TextPrimary));
    // A faint tint over the menu's surface, which is why the highlighted text can keep the
    // ordinary text colour.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, c (ColorRole::Accent).withAlpha (0.12f));

    setColour (juce::TooltipWindow::backgroundColourId, c (ColorRole::Surface));
    setColour (juce::TooltipWindow::textColourId, c (ColorRole::TextPrimary));
    setColour (juce::TooltipWindow::outlineColourId, c (ColorRole::Border));

    setColour (juce::Label::textColourId, c (ColorRole::TextPrimary));
    // Labels have no background of their own, so whatever their parent paints stays visible behind
    // the text.
    setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);

    setColour (juce::Slider::rotarySliderFillColourId, c (ColorRole::Accent));
    setColour (juce::Slider::rotarySliderOutlineColourId, c (ColorRole::Control));
    setColour (juce::Slider::thumbColourId, c (ColorRole::Accent));
    setColour (juce::Slider::trackColourId, c (ColorRole::Accent));
    setColour (juce::Slider::backgroundColourId, c (ColorRole::Control));
    setColour (juce::Slider::textBoxTextColourId, c (ColorRole::TextPrimary));
    setColour (juce::Slider::textBoxBackgroundColourId, c (ColorRole::Control));
    setColour (juce::Slider::textBoxOutlineColourId, c (ColorRole::Border));
    setColour (juce::Slider::textBoxHighlightColourId, c (ColorRole::Accent).withAlpha (0.3f));

    setColour (juce::TabbedButtonBar::tabOutlineColourId, c (ColorRole::Border));
    setColour (juce::TabbedButtonBar::frontOutlineColourId, c (ColorRole::Accent));
    setColour (juce::TabbedButtonBar::tabTextColourId, c (ColorRole::TextSecondary));
    setColour (juce::TabbedButtonBar::frontTextColourId, c (ColorRole::TextPrimary));
}

// ---------------------------------------------------------------------------------
// Buttons, toggles, combo boxes, labels

void ThemeLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background, bool highlighted, bool down)
{
    const auto& p = shown();
    auto colour = background;
    if (down)
        colour = colour.brighter (0.1f);
    else if (highlighted)
        colour = colour.brighter (0.05f);
    // Half a pixel in on each side puts the centre of the 1 pixel outline on pixel centres: the
    // line is drawn sharp and none of it falls outside the button.
    const auto bounds = button.getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (colour);
    g.fillRoundedRectangle (bounds, p.cornerRadius);
    g.setColour (p.getColor (ColorRole::Border));
    g.drawRoundedRectangle (bounds, p.cornerRadius, 1.0f);
}

// As large as the button's height allows up to a size at which the editor's button
// texts fit their buttons, and smaller where a text would otherwise be squeezed into
// its button's width (the text's width follows the font's height; a smaller font
// also takes smaller indents, so one step is enough).
juce::Font ThemeLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    auto& fonts = ThemeFonts::getInstance();
    // A button 18 high asks for 11.7; from about 22 upwards the cap of 14 holds.
    const auto size = std::min (0.65f * static_cast<float> (buttonHeight), largestButtonTextSize);
    const auto font = fonts.controlLabelFont (size);
    const auto width = font.getStringWidthFloat (button.getButtonText());
    // Measured with the same area helper that drawButtonText uses, so a text that fits here also
    // fits when drawn.
    const auto room = static_cast<float> (getTextButtonTextArea (button, font).getWidth());
    if (width <= room || room <= 0.0f)
        return font;
    // Scales the size by the ratio of room to width. At size 14, a text 100 wide with room for 80
    // gets 11.2; one 120 wide would get 9.3 and is raised to 11, and drawFittedText then squeezes
    // or wraps what is still too wide.
    return fonts.controlLabelFont (std::max (size * room / width, smallestButtonTextSize));
}

// The switch is a pill 36 by 18 at the left, centred on the button's height, with the text to its
// right. Its colours come straight from the palette, but the text's comes through findColour, so a
// button can override that one alone.
void ThemeLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto& p = shown();
    const auto bounds = button.getLocalBounds().toFloat();
    const bool on = button.getToggleState();
    const auto alpha = alphaFor (button);
    const juce::Rectangle<float> track (bounds.getX() + 2.0f, bounds.getCentreY() - 9.0f, 36.0f, 18.0f);

    g.setColour (p.getColor (on ? ColorRole::Accent : ColorRole::Control).withMultipliedAlpha (alpha));
    g.fillRoundedRectangle (track, 9.0f);
    g.setColour ((on ? p.getColor (ColorRole::Accent).brighter (0.2f) : p.getColor (ColorRole::Border)).withMultipliedAlpha (alpha));
    g.drawRoundedRectangle (track, 9.0f, 1.0f);

    // Both positions leave 2 pixels between the 14 pixel knob and the end of the track, which runs
    // from 2 to 38: off, the knob starts at 4; on, it ends at 22 + 14 = 36.
    const auto knobX = bounds.getX() + (on ? 22.0f : 4.0f);
    g.setColour (p.getColor (on ? ColorRole::TextOnAccent : ColorRole::TextSecondary).withMultipliedAlpha (alpha));
    g.fillEllipse (knobX, track.getY() + 2.0f, 14.0f, 14.0f);

    g.setColour (button.findColour (juce::ToggleButton::textColourId).withMultipliedAlpha (alpha));
    g.setFont (getToggleButtonFont());
    g.drawText (button.getButtonText(), getToggleTextArea (bounds), juce::Justification::centredLeft, true);
}

juce::Font ThemeLookAndFeel::getToggleButtonFont()
{
    return ThemeFonts::getInstance().controlLabelFont (15.0f);
}

// The track ends 38 pixels in, so 44 leaves a gap of 6 before the text. Change it together with
// the track's size in drawToggleButton.
juce::Rectangle<float> ThemeLookAndFeel::getToggleTextArea (juce::Rectangle<float> toggleBounds)
{
    return toggleBounds.withTrimmedLeft (44.0f);
}

// As the framework lays a text button out: the text sits between indents that grow
// with the font (up to half the rounded corner) and is squeezed or wrapped when it
// does not fit.
void ThemeLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);
    // The factor for disabled text is 0.5 here and does not follow disabledAlpha.
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    const auto area = getTextButtonTextArea (button, font);
    if (area.getWidth() > 0)
        g.drawFittedText (button.getButtonText(), area, juce::Justification::centred, 2);
}

// For a button 80 by 24 with a font 14 high: the vertical indent is min(4, 7) = 4, the corner 12,
// the font's share 8, and each side indent min(8, 2 + 12 / 2) = 8, which gives an area of 64 by
// 16. A side connected to a neighbour takes 2 + 12 / 4 = 5 instead. On a very narrow button the
// width can be zero or less, so callers check it before use.
juce::Rectangle<int> ThemeLookAndFeel::getTextButtonTextArea (const juce::TextButton& button, const juce::Font& font)
{
    const int yIndent = std::min (4, button.proportionOfHeight (0.3f));
    const int cornerSize = std::min (button.getHeight(), button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const int leftIndent = std::min (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = std::min (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    return { leftIndent, yIndent, button.getWidth() - leftIndent - rightIndent, button.getHeight() - 2 * yIndent };
}

juce::Font ThemeLookAndFeel::getPopupMenuFont()
{
    return ThemeFonts::getInstance().controlLabelFont (15.0f);
}

juce::Component* ThemeLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    // A desktop window of its own can open behind a floating plug-in window.
    if (auto* parent = options.getParentComponent())
        return parent;
    // The target is the component the menu opens from; the menu becomes a child of that
    // component's window. A parent set explicitly in the options has already won above.
    if (auto* target = options.getTargetComponent())
        return WindowMenus::windowOf (*target);
    // With neither a parent nor a target, the framework opens the menu as a desktop window.
    return nullptr;
}

void ThemeLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto& p = shown();
    g.fillAll (p.getColor (ColorRole::Surface));
    g.setColour (p.getColor (ColorRole::Border));
    g.drawRect (0, 0, width, height, 1);
}

void ThemeLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& sectionName)
{
    const auto& p = shown();
    g.setFont (getPopupMenuFont());
    g.setColour (p.getColor (ColorRole::Accent));
    // The text sits at the bottom of the upper 80 percent of the row: in a row 20 high it ends 4
    // pixels above the entry below. The width gives up 16 pixels, 12 for the left indent and 4 at
    // the right.
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16, juce::roundToInt (static_cast<float> (area.getHeight()) * 0.8f),
        juce::Justification::bottomLeft, 1);
}

// The colours are read through findColour, so they follow applyCurrentTheme and can be overridden
// on a single box. The corner radius comes from the palette itself.
void ThemeLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto r = shown().cornerRadius;
    const auto w = static_cast<float> (width);
    const auto h = static_cast<float> (height);
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, r);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, r, 1.0f);

    juce::Path arrow;
    // Two points above the middle and one below make an arrow that points down, 6 pixels wide and
    // ending 11 from the right edge.
    arrow.addTriangle (w - 17.0f, h / 2.0f - 1.8f, w - 11.0f, h / 2.0f - 1.8f, w - 14.0f, h / 2.0f + 2.4f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.fillPath (arrow);
}

juce::Font ThemeLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // A box 20 high gets 15; from 22 upwards the size stays at 16.
    return ThemeFonts::getInstance().controlLabelFont (std::min (0.75f * static_cast<float> (box.getHeight()), 16.0f));
}

// Takes just the height from the label's own font, up to 16. The typeface is replaced by the one
// ThemeFonts gives for control labels.
juce::Font ThemeLookAndFeel::getLabelFont (juce::Label& label)
{
    return ThemeFonts::getInstance().controlLabelFont (std::min (label.getFont().getHeight(), 16.0f));
}

// The framework's side margins of 5 pixels cost the pixel face more than half a
// glyph; 2 keep text off the edges.
juce::BorderSize<int> ThemeLookAndFeel::getLabelBorderSize (juce::Label& label)
{
    const auto border = label.getBorderSize();
    // Sides are capped, not set, so a label that asks for less than 2 keeps its own margin. The
    // order is top, left, bottom, right.
    return { border.getTop(), std::min (border.getLeft(), labelSideMargin), border.getBottom(), std::min (border.getRight(), labelSideMargin) };
}

// ---------------------------------------------------------------------------------
// Sliders

void ThemeLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos,
    juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Other styles are left to the base class, which finds its colours in the ids set by
    // applyCurrentTheme.
    if (style != juce::Slider::LinearHorizontal)
        return LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);

    const auto& p = shown();
    const auto fx = static_cast<float> (x);
    const auto cy = static_cast<float> (y) + static_cast<float> (height) / 2.0f;
    const auto alpha = alphaFor (slider);

    g.setColour (p.getColor (ColorRole::SliderTrack).withMultipliedAlpha (alpha));
    g.fillRoundedRectangle (fx, cy - 3.0f, static_cast<float> (width), 6.0f, 3.0f);
    // sliderPos is a pixel position here, not a proportion as in drawRotarySlider. At the minimum
    // it equals the left edge and there is no filled part to draw.
    if (sliderPos > fx)
    {
        g.setColour (p.getColor (ColorRole::Accent).withMultipliedAlpha (alpha));
        g.fillRoundedRectangle (fx, cy - 3.0f, sliderPos - fx, 6.0f, 3.0f);
    }
    g.setColour (p.getColor (ColorRole::Accent).withMultipliedAlpha (alpha));
    g.fillEllipse (sliderPos - 5.0f, cy - 5.0f, 10.0f, 10.0f);
    // withAlpha replaces the colour's alpha, so the disabled factor is multiplied into the value.
    g.setColour (p.getColor (ColorRole::Highlight).withAlpha (0.3f * alpha));
    g.drawEllipse (sliderPos - 6.0f, cy - 6.0f, 12.0f, 12.0f, 1.0f);
}

void ThemeLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float rotaryStartAngle,
    float rotaryEndAngle, juce::Slider& slider)
{
    const auto& p = shown();
    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat();
    const auto centre = bounds.getCentre();
    // The 4 pixels taken off keep the arc's 3 pixel stroke, half of which lies outside the radius,
    // within the bounds. An area of 60 by 50 gives 25 - 4 = 21.
    const auto radius = std::min (bounds.getWidth(), bounds.getHeight()) / 2.0f - 4.0f;
    // sliderPos runs from 0 to 1 over the knob's travel, so 0.5 points midway between the two end
    // angles.
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const juce::PathStrokeType stroke (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (p.getColor (ColorRole::SliderTrack));
    g.strokePath (track, stroke);

    if (sliderPos > 0.0f)
    {
        juce::Path value;
        value.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, rotaryStartAngle, angle, true);
        g.setColour (p.getColor (ColorRole::SliderFill));
        g.strokePath (value, stroke);
    }

    const auto m = 0.62f * radius;
    // The radial gradient ends at the offset (m, m), about 1.41 m from the centre, so the disc's
    // edge lies some 71 percent of the way to the outer colour and the shading stays soft.
    g.setGradientFill (juce::ColourGradient (p.getColor (ColorRole::Surface), centre, p.getColor (ColorRole::Control), centre + juce::Point<float> (m, m), true));
    g.fillEllipse (centre.x - m, centre.y - m, 2.0f * m, 2.0f * m);

    // Angle 0 points up.
    const auto dot = std::max (0.09f * m, 2.0f);
    // Y grows downwards, hence the minus sign: a quarter turn gives (1, 0), to the right. At m =
    // 13 the dot's centre lies 8.45 out and its radius is 2, so it stays within the disc.
    const auto pointer = centre + juce::Point<float> (std::sin (angle), -std::cos (angle)) * (0.65f * m);
    g.setColour (p.getColor (ColorRole::SliderFill));
    g.fillEllipse (pointer.x - dot, pointer.y - dot, 2.0f * dot, 2.0f * dot);

    // Changes are noticed while painting with both settings on. With either off, no glow is lit or
    // drawn.
    const auto& animation = ThemeEngine::getInstance().animation;
    if (animation.enabled && animation.knobGlowEnabled)
        drawKnobGlow (g, slider, sliderPos, centre, radius, p);
}

// Finds out that a knob moved by comparing its position with the one at its last paint here, so no
// listener on the slider is needed. Several changes between two paints count as one. The entry is
// keyed by the slider's address and is created the first time the knob gets here.
void ThemeLookAndFeel::drawKnobGlow (juce::Graphics& g, juce::Slider& slider, float sliderPos, juce::Point<float> centre, float radius,
    const ThemePalette& p)
{
    auto& state = knobGlow[&slider];
    state.slider = &slider;
    if (sliderPos != state.lastValue)
    {
        state.lastValue = sliderPos;
        // Each new movement restarts the glow at full strength, even while an earlier one is
        // fading. The timer is started only if idle, since one timer serves all knobs and
        // restarting it would put off the fading of the others.
        state.glow = 1.0f;
        if (!isTimerRunning())
            startTimerHz (glowTimerHz);
    }
    if (state.glow <= 0.0f)
        return;

    const auto accent = p.getColor (ColorRole::Accent);
    const auto ring = [&g, centre] (float r, float thickness) { g.drawEllipse (centre.x - r, centre.y - r, 2.0f * r, 2.0f * r, thickness); };
    // Two rings outside the value arc, the outer one fainter, give a soft edge. Both alphas scale
    // with the glow: at 0.5 they are 0.25 and 0.1.
    g.setColour (accent.withAlpha (0.5f * state.glow));
    ring (radius + 4.0f, 2.5f);
    g.setColour (accent.withAlpha (0.2f * state.glow));
    ring (radius + 7.0f, 2.0f);
}

// Takes one fade step for every knob, drops the entries whose slider is null, and stops the timer
// when no glow is left. An entry that has faded out stays, because its last position is needed to
// notice the next movement.
void ThemeLookAndFeel::fadeKnobGlows()
{
    bool anyLeft = false;
    for (auto it = knobGlow.begin(); it != knobGlow.end();)
    {
        auto& state = it->second;
        if (state.slider == nullptr)
        {
            // erase returns the next entry, so the loop must not advance again here.
            it = knobGlow.erase (it);
            continue;
        }
        if (state.glow > 0.0f)
        {
            state.glow -= glowFadePerTick;
            // Catches both a step past zero and a rounding remainder, so the glow ends at exactly
            // 0 and the timer can stop.
            if (state.glow < 0.01f)
                state.glow = 0.0f;
            // Repainted also on the step that reaches 0, or the last faint ring would stay on
            // screen.
            state.slider->repaint();
            anyLeft = anyLeft || state.glow > 0.0f;
        }
        ++it;
    }
    // The next movement seen by drawKnobGlow starts the timer again.
    if (!anyLeft)
        stopTimer();
}

// Looks the slider up without adding an entry; one that has none counts as not glowing.
float ThemeLookAndFeel::getKnobGlow (const juce::Slider& slider) const
{
    const auto it = knobGlow.find (&slider);
    return it != knobGlow.end() ? it->second.glow : 0.0f;
}

// The base class builds the label and the slider takes ownership of it; only the font is changed
// here.
juce::Label* ThemeLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (ThemeFonts::getInstance().monoFont (13.0f));
    return label;
}

juce::Font ThemeLookAndFeel::getSliderPopupFont (juce::Slider&)
{
    return ThemeFonts::getInstance().monoFont (14.0f);
}

juce::Slider::SliderLayout ThemeLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    return LookAndFeel_V4::getSliderLayout (slider);
}

// ---------------------------------------------------------------------------------
// Scrollbars and tabs

void ThemeLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height, bool vertical, int thumbStart,
    int thumbSize, bool isMouseOver, bool isMouseDown)
{
    const auto& p = shown();
    g.setColour (p.getColor (ColorRole::Border).withAlpha (0.1f));
    g.fillRect (x, y, width, height);

    const auto across = static_cast<float> (vertical ? width : height);
    // The thumb is at most 6 pixels thick and leaves at least 1 free on each side: a bar 12 wide
    // gets 6 with an offset of 3, one 6 wide gets 4 with an offset of 1.
    const auto t = std::min (across - 2.0f, 6.0f);
    // A bar of 2 pixels or less has no room for a thumb, and a thumb size of 0 means there is
    // nothing to scroll. The track is already painted by then.
    if (t <= 0.0f || thumbSize <= 0)
        return;
    const auto offset = (across - t) / 2.0f;
    // thumbStart is already a position in the scrollbar's coordinates, so x or y is added across
    // the bar but not along it.
    const auto thumb = vertical ? juce::Rectangle<float> (static_cast<float> (x) + offset, static_cast<float> (thumbStart), t, static_cast<float> (thumbSize))
                                : juce::Rectangle<float> (static_cast<float> (thumbStart), static_cast<float> (y) + offset, static_cast<float> (thumbSize), t);
    const auto alpha = isMouseDown ? 0.7f : (isMouseOver ? 0.55f : 0.4f);
    g.setColour (p.getColor (ColorRole::TextSecondary).withAlpha (alpha));
    g.fillRoundedRectangle (thumb, t / 2.0f);
}

// Tabs stand side by side, since drawTabButton fills plain rectangles with no slanted edges to
// overlap.
int ThemeLookAndFeel::getTabButtonOverlap (int)
{
    return 0;
}

int ThemeLookAndFeel::getTabButtonBestWidth (juce::TabBarButton& button, int)
{
    // Measures the upper-case text in the same font as drawTabButton uses, because that is what
    // appears. Rounding up keeps the last fraction of a pixel: 50.3 becomes 51, and the tab 87
    // wide.
    return static_cast<int> (std::ceil (getTabButtonFont().getStringWidthFloat (button.getButtonText().toUpperCase()))) + tabExtraWidth;
}

void ThemeLookAndFeel::drawTabbedButtonBarBackground (juce::TabbedButtonBar& bar, juce::Graphics& g)
{
    const auto& p = shown();
    const auto bounds = bar.getLocalBounds();
    g.setColour (p.getColor (ColorRole::BackgroundAlt));
    g.fillRect (bounds);
    g.setColour (p.getColor (ColorRole::Border).withAlpha (0.5f));
    g.fillRect (bounds.getX(), bounds.getBottom() - 1, bounds.getWidth(), 1);
}

// Left empty on purpose, so the base class does not paint its own shading and line behind the
// front tab; drawTabButton marks that tab with its underline.
void ThemeLookAndFeel::drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics&, int, int) {}

void ThemeLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown)
{
    const auto& p = shown();
    const auto area = button.getLocalBounds().toFloat();
    const bool front = button.isFrontTab();

    // A press shows on every tab, but hovering shows only on those that a click would bring to the
    // front.
    if (isMouseDown)
    {
        g.setColour (p.getColor (ColorRole::Surface).withAlpha (0.3f));
        g.fillRect (area);
    }
    else if (isMouseOver && !front)
    {
        g.setColour (p.getColor (ColorRole::Surface).withAlpha (0.15f));
        g.fillRect (area);
    }

    if (front)
    {
        g.setColour (p.getColor (ColorRole::Accent));
        // The underline takes the lowest 2.5 pixels. getTabTextArea ends 3 pixels above the
        // bottom, so the text's area stays clear of it.
        g.fillRect (area.getX() + 4.0f, area.getBottom() - 2.5f, area.getWidth() - 8.0f, 2.5f);
    }

    g.setColour (front ? p.getColor (ColorRole::Accent) : p.getColor (isMouseOver ? ColorRole::TextPrimary : ColorRole::TextSecondary));
    g.setFont (getTabButtonFont());
    g.drawText (button.getButtonText().toUpperCase(), getTabTextArea (area), juce::Justification::centred, false);
}

juce::Font ThemeLookAndFeel::getTabButtonFont()
{
    return ThemeFonts::getInstance().tabFont (tabFontSize);
}

// A tab 87 by 30 gives an area of 79 by 27. The side margins come out of tabExtraWidth, so raising
// them here eats into the air around the text.
juce::Rectangle<float> ThemeLookAndFeel::getTabTextArea (juce::Rectangle<float> tabBounds)
{
    return { tabBounds.getX() + 4.0f, tabBounds.getY(), tabBounds.getWidth() - 8.0f, tabBounds.getHeight() - 3.0f };
}
} // namespace zarnquill
