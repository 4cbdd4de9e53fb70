#pragma once

#include "ThemePalette.h"

#include <juce_events/juce_events.h>

#include <vector>

namespace zarnquill
{
// The editor's animation settings, copied from the session when it is restored and
// when the user changes them.
struct AnimationConfig
{
    bool enabled = false;
    bool padPulseEnabled = false; // fired pads glow as they flash
    bool knobGlowEnabled = false; // a knob glows briefly when its value changes
    float speed = 1.0f;
    float cycleRate = 0.02f; // hue turns per second of the background cycle at speed 1
    int backgroundMode = 0; // see BackgroundMode

    enum BackgroundMode : int
    {
        staticBackground = 0,
        slowCycle = 1,
        reactive = 2
    };

    // Animations are on and the background moves.
    bool backgroundAnimates() const noexcept { return enabled && backgroundMode != staticBackground; }
};

// Told whenever the colours on screen change: a new theme, and every step of a
// theme transition.
class ThemeListener
{
public:
    virtual ~ThemeListener() = default;
    virtual void themeChanged() = 0;
};

// The process-wide registry of colour themes, shared by every open editor: the last
// theme any editor sets is the one all of them show. A change of theme with
// animations on blends from the colours on screen to the new ones over half a
// second (15 steps at 30 Hz, eased in and out). Message thread only.
class ThemeEngine : private juce::Timer
{
public:
    static ThemeEngine& getInstance();
    static juce::Colour color (ColorRole role) { return getInstance().getColor (role); }

    // The displayed colour of a role: blended during a transition.
    juce::Colour getColor (ColorRole role) const noexcept { return getDisplayedPalette().getColor (role); }
    // The palette on screen: the blend during a transition, else the current one.
    // Components that draw many things take it once per paint.
    const ThemePalette& getDisplayedPalette() const noexcept { return isTransitioning() ? blended : current; }
    const ThemePalette& getCurrentPalette() const noexcept { return current; }
    bool isTransitioning() const noexcept { return transitionProgress < 1.0f; }
    float getTransitionProgress() const noexcept { return transitionProgress; }
    // The pixel theme is on screen (blended name during a transition).
    bool isPixelThemeDisplayed() const noexcept { return getDisplayedPalette().name == palettes::pixelTheme; }

    // Case-insensitive; an unknown name changes nothing.
    void setTheme (const juce::String& name);
    juce::StringArray getAvailableThemeNames() const;
    const std::vector<ThemePalette>& getPalettes() const noexcept { return palettes; }

    // Null is ignored; a listener added twice is called twice. Remove takes out
    // every occurrence.
    void addListener (ThemeListener* listener);
    void removeListener (ThemeListener* listener);
    int getNumListeners() const noexcept { return static_cast<int> (listeners.size()); }

    AnimationConfig animation;

    // One step of a running transition (the timer's tick); public so that tests
    // and renders can step through a transition without a message loop.
    void advanceTransition();

    static constexpr int transitionSteps = 15;
    static constexpr int transitionTimerHz = 30;

private:
    ThemeEngine();
    ~ThemeEngine() override;

    void timerCallback() override { advanceTransition(); }
    void updateBlend (float amount);
    void notifyListeners();

    ThemePalette current;
    ThemePalette from;
    ThemePalette blended;
    float transitionProgress = 1.0f;
    std::vector<ThemeListener*> listeners;
    const std::vector<ThemePalette>& palettes;
};
} // namespace zarnquill
