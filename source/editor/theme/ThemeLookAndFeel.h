#pragma once

#include "ThemeEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace zarnquill
{
// Draws the framework's widgets in the theme's colours and fonts: it maps colour
// roles onto the framework's colour identifiers (again on every theme change and
// transition step) and replaces the drawing of buttons, toggles, combo boxes,
// sliders, scrollbars, tabs and pop-up menus. Rotary knobs glow briefly when their value changes,
// if the animation settings ask for it. Message thread only.
class ThemeLookAndFeel : public juce::LookAndFeel_V4,
                         public ThemeListener,
                         private juce::Timer
{
public:
    ThemeLookAndFeel();
    ~ThemeLookAndFeel() override;

    void applyCurrentTheme();
    void themeChanged() override { applyCurrentTheme(); }

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background, bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    juce::Font getPopupMenuFont() override;
    // Menus open inside the plug-in window that holds the control they belong to.
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options& options) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& sectionName) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getLabelFont (juce::Label&) override;
    juce::BorderSize<int> getLabelBorderSize (juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos,
        juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
        juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Font getSliderPopupFont (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical, int thumbStartPosition,
        int thumbSize, bool isMouseOver, bool isMouseDown) override;
    int getTabButtonOverlap (int tabDepth) override;
    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    void drawTabbedButtonBarBackground (juce::TabbedButtonBar&, juce::Graphics&) override;
    void drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics&, int w, int h) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

    // Where the widgets drawn here put their text, and in which font: the drawing
    // uses these, and so does whoever checks that a text fits.
    static juce::Rectangle<int> getTextButtonTextArea (const juce::TextButton& button, const juce::Font& font);
    static juce::Font getToggleButtonFont();
    static juce::Rectangle<float> getToggleTextArea (juce::Rectangle<float> toggleBounds);
    static juce::Font getTabButtonFont();
    static juce::Rectangle<float> getTabTextArea (juce::Rectangle<float> tabBounds);

    // The glow of a knob (0 = none); for tests and for whoever wants to know whether
    // a fade is running.
    float getKnobGlow (const juce::Slider& slider) const;
    // One 30 Hz step of the glow fade (the timer's tick), public for tests.
    void fadeKnobGlows();

    static constexpr int glowTimerHz = 30;
    static constexpr float glowFadePerTick = 1.0f / 6.0f; // a glow lasts 0.2 s

private:
    struct KnobGlowState
    {
        float lastValue = -1.0f;
        float glow = 0.0f;
        juce::Component::SafePointer<juce::Slider> slider; // a deleted slider is forgotten, never repainted
    };

    void timerCallback() override { fadeKnobGlows(); }
    void drawKnobGlow (juce::Graphics&, juce::Slider&, float sliderPos, juce::Point<float> centre, float radius, const ThemePalette&);

    std::map<const juce::Slider*, KnobGlowState> knobGlow;
};
} // namespace zarnquill
