#include "BackgroundAnimator.h"

#include <cmath>

namespace zarnquill
{
namespace
{
constexpr float scanSpeed = 0.15f; // sweeps of the scan band per second at speed 1
constexpr float gradientBrighten = 0.08f;
constexpr float gradientReach = 1.2f;

float frac (float x) noexcept
{
    return x - std::floor (x);
}

// The background colour turned by the hue offset: dark themes are lifted to a
// visible saturation and brightness, light ones stay pale.
juce::Colour cycled (juce::Colour base, float hueOffset)
{
    float h = 0.0f, s = 0.0f, v = 0.0f;
    base.getHSB (h, s, v);
    h = frac (h + hueOffset);
    if (v <= 0.5f)
    {
        s = std::max (s, 0.55f);
        v = std::max (v, 0.14f);
    }
    else
    {
        s = juce::jlimit (0.0f, 0.12f, s + 0.06f);
    }
    return juce::Colour::fromHSV (h, s, v, base.getFloatAlpha());
}
} // namespace

BackgroundAnimator::BackgroundAnimator()
{
    setInterceptsMouseClicks (false, false);
    setOpaque (true);
    ThemeEngine::getInstance().addListener (this);
    noiseTexture = generateNoiseTexture (noiseSize, noiseSize);
    startTimerHz (timerHz);
}

BackgroundAnimator::~BackgroundAnimator()
{
    ThemeEngine::getInstance().removeListener (this);
    stopTimer();
}

juce::Image BackgroundAnimator::generateNoiseTexture (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    juce::uint32 a = 0xDEADBEEFu;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            a = a * 1664525u + 1013904223u;
            const auto grey = static_cast<juce::uint8> ((a >> 16) & 0xFF);
            pixels.setPixelColour (x, y, juce::Colour (grey, grey, grey));
        }
    return image;
}

void BackgroundAnimator::setPhases (float newHueOffset, float newScanPhase) noexcept
{
    hueOffset = frac (newHueOffset);
    scanPhase = frac (newScanPhase);
}

void BackgroundAnimator::triggerReactivePulse (juce::Colour colour)
{
    pulseColour = colour;
    pulseLevel = pulseStrength;
    pulseAnimator.start (
        pulseDurationMs, [this] (float eased)
        {
            pulseLevel = (1.0f - eased) * pulseStrength;
            repaint(); },
        {}, Animator::Easing::EaseOut);
}

void BackgroundAnimator::themeChanged()
{
    cacheValid = false;
    repaint();
}

void BackgroundAnimator::timerCallback()
{
    if (isShowing())
        advance();
}

bool BackgroundAnimator::advance()
{
    const auto& engine = ThemeEngine::getInstance();
    const auto& config = engine.animation;
    const auto before = getDerivedColour();
    bool changed = false;

    if (config.backgroundAnimates())
    {
        hueOffset = frac (hueOffset + config.cycleRate * config.speed / static_cast<float> (timerHz));
        if (pulseAnimator.isRunning())
        {
            pulseAnimator.tick (1.0 / timerHz);
            changed = true; // the pulse's own update repainted
        }
    }
    if (config.enabled && engine.isPixelThemeDisplayed())
    {
        scanPhase = frac (scanPhase + scanSpeed * config.speed / static_cast<float> (timerHz));
        changed = true;
    }
    // Only a colour change that shows (one 8-bit step) is worth a repaint.
    if (getDerivedColour() != before)
        changed = true;
    if (changed)
        repaint();
    return changed;
}

juce::Colour BackgroundAnimator::getDerivedColour() const
{
    const auto& engine = ThemeEngine::getInstance();
    const auto& config = engine.animation;
    const auto base = engine.getDisplayedPalette().getColor (ColorRole::Background);
    if (!config.backgroundAnimates())
        return base;
    auto c = cycled (base, hueOffset);
    if (config.backgroundMode == AnimationConfig::reactive && pulseLevel > 0.001f)
        c = c.interpolatedWith (pulseColour, pulseLevel);
    return c;
}

bool BackgroundAnimator::pixelScanlinesOn() const
{
    const auto& engine = ThemeEngine::getInstance();
    return engine.animation.enabled && engine.isPixelThemeDisplayed();
}

BackgroundAnimator::CacheKey BackgroundAnimator::keyFor (float scale) const
{
    const auto& palette = ThemeEngine::getInstance().getDisplayedPalette();
    CacheKey key;
    key.colour = getDerivedColour();
    key.gradient = ThemeEngine::getInstance().animation.backgroundAnimates();
    key.noise = palette.glowIntensity > 0.01f;
    key.noiseOpacity = key.noise ? 0.03f + 0.02f * palette.glowIntensity : 0.0f;
    key.scanlines = pixelScanlinesOn();
    key.width = std::max (1, getWidth());
    key.height = std::max (1, getHeight());
    key.scale = scale;
    return key;
}

void BackgroundAnimator::rebuildCache (const CacheKey& key)
{
    const auto pw = std::max (1, juce::roundToInt (static_cast<float> (key.width) * key.scale));
    const auto ph = std::max (1, juce::roundToInt (static_cast<float> (key.height) * key.scale));
    if (!cachedImage.isValid() || cachedImage.getWidth() != pw || cachedImage.getHeight() != ph)
        cachedImage = juce::Image (juce::Image::RGB, pw, ph, false, juce::SoftwareImageType());

    juce::Graphics g (cachedImage);
    g.setColour (key.colour);
    g.fillAll();
    if (key.gradient)
    {
        const auto w = static_cast<float> (pw), h = static_cast<float> (ph);
        const juce::Point<float> centre (w / 2.0f, h / 2.0f);
        const juce::Point<float> edge (w / 2.0f + gradientReach * std::max (w / 2.0f, h / 2.0f), h / 2.0f);
        g.setGradientFill (juce::ColourGradient (key.colour.brighter (gradientBrighten), centre, juce::Colours::transparentBlack, edge, true));
        g.fillAll();
    }
    // Texture and scanlines in physical pixels, so they stay one pixel fine on
    // high-density screens.
    if (key.noise)
    {
        g.setTiledImageFill (noiseTexture, 0, 0, key.noiseOpacity);
        g.fillAll();
    }
    if (key.scanlines)
    {
        g.setColour (juce::Colours::white.withAlpha (0.05f));
        const auto rowStep = std::max (1, juce::roundToInt (key.scale));
        for (int y = 0; y < ph; y += 2 * rowStep)
            g.fillRect (0, y, pw, rowStep);
    }
    cachedKey = key;
    cacheValid = true;
    ++cacheRebuilds;
}

void BackgroundAnimator::paint (juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto key = keyFor (scale);
    if (!cacheValid || !(key == cachedKey))
        rebuildCache (key);

    if (key.scale == 1.0f)
        g.drawImageAt (cachedImage, 0, 0);
    else
        g.drawImageTransformed (cachedImage, juce::AffineTransform::scale (1.0f / key.scale));

    if (key.scanlines)
        paintScanBand (g);
}

void BackgroundAnimator::paintScanBand (juce::Graphics& g) const
{
    const auto bounds = getLocalBounds();
    const auto y = bounds.getY() + static_cast<int> (scanPhase * static_cast<float> (bounds.getHeight()));
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.fillRect (bounds.getX(), y, bounds.getWidth(), 2);
    g.setColour (juce::Colours::white.withAlpha (0.032f));
    g.fillRect (bounds.getX(), y - 2, bounds.getWidth(), 2);
    g.fillRect (bounds.getX(), y + 2, bounds.getWidth(), 2);
}
} // namespace zarnquill
