#pragma once

#include "editor/theme/Animator.h"
#include "editor/theme/ThemeEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zarnquill
{
// The component behind the editor's tabs. It fills the window with the theme's
// background colour and, as the animation settings ask, slowly turns that colour's
// hue, flashes towards a colour when a modifier fires, and lays a faint noise
// texture (and, in the pixel theme, scanlines) over everything. It takes no clicks.
//
// The background, the noise and the static scanlines are drawn once into an image
// at the display's pixel scale and kept until something visible changes: the size,
// the scale, the theme, or the derived colour by at least one 8-bit step. The timer
// repaints only then (and while the pixel theme's scan band moves), so a slowly
// cycling or static background costs almost nothing between changes, and nothing
// while the window cannot be seen.
class BackgroundAnimator : public juce::Component,
                           public ThemeListener,
                           private juce::Timer
{
public:
    BackgroundAnimator();
    ~BackgroundAnimator() override;

    // Tints the background towards colour at 35 %, fading out over 800 ms.
    void triggerReactivePulse (juce::Colour colour);

    void themeChanged() override;
    void paint (juce::Graphics& g) override;

    // One 15 Hz step of the animation (the timer's tick while the window shows).
    // True when it changed something on screen and asked for a repaint.
    bool advance();
    // Where the page in front paints opaquely whenever it paints (in this
    // component's coordinates): the background leaves it out. Asked at every paint.
    std::function<juce::RectangleList<int>()> opaqueContent;

    // The editor's word on whether its window can be seen, once a tick: the timer
    // runs only while it can (the background stands still and asks for no
    // repaints otherwise, and without a window).
    void setWindowOnScreen (bool onScreen);

    // The colour the background shows at its centre's edge now (before the
    // gradient), as derived from the theme, the hue offset and the pulse.
    juce::Colour getDerivedColour() const;

    // Settable phases, so that renders and tests are repeatable.
    void setPhases (float newHueOffset, float newScanPhase) noexcept;
    float getHueOffset() const noexcept { return hueOffset; }
    float getPulseLevel() const noexcept { return pulseLevel; }
    // How many times the cached image was drawn (for tests and measurements).
    int getCacheRebuildCount() const noexcept { return cacheRebuilds; }

    static constexpr int timerHz = 15;
    static constexpr float pulseStrength = 0.35f;
    static constexpr int pulseDurationMs = 800;
    static constexpr int noiseSize = 256;

    // The noise tile: grey levels from a fixed linear congruential sequence.
    static juce::Image generateNoiseTexture (int width, int height);

private:
    struct CacheKey
    {
        juce::Colour colour;
        bool gradient = false;
        bool noise = false;
        float noiseOpacity = 0.0f;
        bool scanlines = false;
        int width = 0, height = 0;
        float scale = 1.0f;
        bool operator== (const CacheKey& o) const noexcept
        {
            return colour == o.colour && gradient == o.gradient && noise == o.noise && noiseOpacity == o.noiseOpacity && scanlines == o.scanlines && width == o.width && height == o.height && scale == o.scale;
        }
    };

    void timerCallback() override;
    CacheKey keyFor (float scale) const;
    void rebuildCache (const CacheKey& key);
    void paintScanBand (juce::Graphics& g) const;
    bool pixelScanlinesOn() const;

    float hueOffset = 0.0f;
    juce::Colour pulseColour;
    float pulseLevel = 0.0f;
    Animator pulseAnimator;
    juce::Image cachedImage;
    CacheKey cachedKey;
    bool cacheValid = false;
    juce::Image noiseTexture;
    float scanPhase = 0.0f;
    int cacheRebuilds = 0;
};
} // namespace zarnquill
