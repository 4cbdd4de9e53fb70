/*
 * Paints the animated backdrop in two halves that meet in the derived colour. The timer calls
 * advance(), which moves the hue, pulse and scan phases and asks for a repaint when the result
 * would look different. paint() then gathers everything the static picture depends on into a key,
 * redraws the cached image if that key differs from the last one, and copies it to the screen. The
 * moving scan band stays out of the image, since its position changes at each step. Colours and
 * switches are read afresh from the shared ThemeEngine, so a settings change is picked up at the
 * next step or paint.
 */
#include "BackgroundAnimator.h"

#include <array>
#include <cmath>
#include <vector>

namespace zarnquill
{
namespace
{
// One tick moves the band by 0.15 / 15 = 0.01 of the height, so a sweep takes 100 ticks, or about
// 6.7 seconds.
constexpr float scanSpeed = 0.15f; // sweeps of the scan band per second at speed 1
constexpr float gradientBrighten = 0.08f;
constexpr float gradientReach = 1.2f;

float frac (float x) noexcept
{
    // floor rather than a cast to int, so that negative phases wrap upwards too: -0.25 becomes
    // 0.75.
    return x - std::floor (x);
}

// The background colour turned by the hue offset: dark themes are lifted to a
// visible saturation and brightness, light ones stay pale.
juce::Colour cycled (juce::Colour base, float hueOffset)
{
    float h = 0.0f, s = 0.0f, v = 0.0f;
    base.getHSB (h, s, v);
    h = frac (h + hueOffset);
    // Turning the hue of a near-grey shows nothing, hence the minimum saturation. A dark base with
    // s = 0.1, v = 0.05 becomes 0.55 and 0.14, while a light one with s = 0.1 reaches 0.16 and is
    // held at 0.12.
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
    // Opaque means JUCE paints nothing behind this component, so paint() has to cover every pixel
    // that is left in its clip region. The timer is not started here but by setWindowOnScreen().
    setOpaque (true);
    ThemeEngine::getInstance().addListener (this);
    noiseTexture = generateNoiseTexture (noiseSize, noiseSize);
}

BackgroundAnimator::~BackgroundAnimator()
{
    // The engine outlives this component and would otherwise call a deleted listener at the next
    // theme change.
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
            // Unsigned arithmetic wraps at 32 bits, which the sequence relies on. The fixed start
            // value gives the same texture on every run, and bits 16 to 23 are taken because the
            // lowest bits of such a generator repeat after very few steps.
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
    // Starts at full strength and falls with the eased progress: at 0.5 the level is 0.175. The
    // animator has no clock of its own here, so the fade moves on only when advance() ticks it.
    pulseLevel = pulseStrength;
    pulseAnimator.start (
        pulseDurationMs, [this] (float eased) {
            pulseLevel = (1.0f - eased) * pulseStrength;
            repaint(); },
        {}, Animator::Easing::EaseOut);
}

void BackgroundAnimator::themeChanged()
{
    cacheValid = false;
    repaint();
}

void BackgroundAnimator::setWindowOnScreen (bool onScreen)
{
    // Called repeatedly with the same value, this must leave a running timer alone: starting it
    // again would reset its countdown and could keep it from ever firing.
    if (onScreen == isTimerRunning())
        return;
    if (onScreen)
        startTimerHz (timerHz);
    else
        stopTimer();
}

void BackgroundAnimator::timerCallback()
{
    advance();
}

bool BackgroundAnimator::advance()
{
    const auto& engine = ThemeEngine::getInstance();
    const auto& config = engine.animation;
    // Taken before any phase moves, for the comparison at the end of the step.
    const auto before = getDerivedColour();
    bool changed = false;

    if (config.backgroundAnimates())
    {
        // Dividing by the tick rate turns turns-per-second into a step per tick: a cycleRate of
        // 0.03 at speed 1 adds 0.002 of the colour circle.
        hueOffset = frac (hueOffset + config.cycleRate * config.speed / static_cast<float> (timerHz));
        if (pulseAnimator.isRunning())
        {
            pulseAnimator.tick (1.0 / timerHz);
            changed = true; // the pulse's own update repainted
        }
    }
    // The band moves independently of the background mode, so it can run over a colour that stands
    // still. Each step of it counts as a visible change.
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
    // The hue is turned first and the pulse blended over it, so a pulse colour keeps its own hue.
    // Outside reactive mode the pulse level is ignored, and below 0.001 the blend is skipped.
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

// Collects every input of rebuildCache(). Anything new that affects the cached picture must go
// into the key and its comparison, or paint() will go on showing the old image.
BackgroundAnimator::CacheKey BackgroundAnimator::keyFor (float scale) const
{
    const auto& palette = ThemeEngine::getInstance().getDisplayedPalette();
    CacheKey key;
    key.colour = getDerivedColour();
    key.gradient = ThemeEngine::getInstance().animation.backgroundAnimates();
    key.noise = palette.glowIntensity > 0.01f;
    // The opacity follows the theme's glow: 0.05 at an intensity of 1, and no noise at 0.01 or
    // below.
    key.noiseOpacity = key.noise ? 0.03f + 0.02f * palette.glowIntensity : 0.0f;
    key.scanlines = pixelScanlinesOn();
    // At least one pixel, so that a component without a size still yields a valid image.
    key.width = std::max (1, getWidth());
    key.height = std::max (1, getHeight());
    key.scale = scale;
    return key;
}

void BackgroundAnimator::rebuildCache (const CacheKey& key)
{
    const auto pw = std::max (1, juce::roundToInt (static_cast<float> (key.width) * key.scale));
    const auto ph = std::max (1, juce::roundToInt (static_cast<float> (key.height) * key.scale));
    // The image is allocated again only for a new pixel size. Its old contents need no clearing,
    // because the loop writes every pixel. A software image keeps its pixels in ordinary memory in
    // the named format, which the pixel casts below depend on.
    if (!cachedImage.isValid() || cachedImage.getWidth() != pw || cachedImage.getHeight() != ph)
        cachedImage = juce::Image (juce::Image::RGB, pw, ph, false, juce::SoftwareImageType());

    // One pass over the physical pixels, composing what would otherwise be three
    // full-window drawing operations (a tenth of their cost):
    // - the radial glow: from the colour brightened at the centre to transparent
    //   black at 1.2 times the larger half-size, over the colour; with straight
    //   interpolation that is centre colour -> colour by distance / reach;
    // - the noise tile at its opacity, from the top-left corner;
    // - in the pixel theme, white at 5 % on every second row.
    // All of it in physical pixels, so texture and lines stay one pixel fine on
    // high-density screens.
    const auto edge = key.colour;
    const auto centre = key.gradient ? key.colour.brighter (gradientBrighten) : key.colour;
    const float cx = static_cast<float> (pw) / 2.0f, cy = static_cast<float> (ph) / 2.0f;
    // In a 1200 x 600 image the reach is 1.2 * 600 = 720, so the blend is at about 0.83 in the
    // middle of the left edge and 0.93 in the corners.
    const float reach = gradientReach * std::max (cx, cy);
    const float inverseReach = reach > 0.0f ? 1.0f / reach : 0.0f;
    const float o = key.noise ? key.noiseOpacity : 0.0f;
    // Scanlines are as thick as one logical pixel: at scale 2 rows 0 and 1 are lightened, rows 2
    // and 3 are not.
    const int rowStep = std::max (1, juce::roundToInt (key.scale));
    constexpr float scanAlpha = 0.05f;

    const auto channels = [] (juce::Colour c) {
        return std::array<float, 3> { static_cast<float> (c.getRed()), static_cast<float> (c.getGreen()), static_cast<float> (c.getBlue()) };
    };
    const auto edgeRgb = channels (edge);
    const auto centreRgb = channels (centre);

    const juce::Image::BitmapData pixels (cachedImage, juce::Image::BitmapData::writeOnly);
    const juce::Image::BitmapData noise (noiseTexture, juce::Image::BitmapData::readOnly);
    // Without a gradient the row keeps its initial 1.0, which selects the plain edge colour
    // everywhere.
    std::vector<float> rowT (static_cast<size_t> (pw), 1.0f);
    for (int y = 0; y < ph; ++y)
    {
        if (key.gradient)
        {
            // Distances are measured from pixel centres, hence the half pixel.
            const float dy = static_cast<float> (y) + 0.5f - cy;
            for (int x = 0; x < pw; ++x)
            {
                const float dx = static_cast<float> (x) + 0.5f - cx;
                rowT[static_cast<size_t> (x)] = std::min (1.0f, std::sqrt (dx * dx + dy * dy) * inverseReach);
            }
        }
        const bool scanRow = key.scanlines && (y / rowStep) % 2 == 0;
        const auto* noiseRow = noise.getLinePointer (y % noiseSize);
        auto* out = pixels.getLinePointer (y);
        for (int x = 0; x < pw; ++x)
        {
            const float t = rowT[static_cast<size_t> (x)];
            // The tile is grey, so its red channel stands for all three. The modulo repeats it
            // every 256 pixels.
            const float grey = o > 0.0f ? static_cast<float> (reinterpret_cast<const juce::PixelARGB*> (noiseRow + (x % noiseSize) * noise.pixelStride)->getRed()) : 0.0f;
            std::array<float, 3> rgb {};
            for (size_t ch = 0; ch < 3; ++ch)
            {
                // The order matters: gradient, then noise, then scanline over both. Each step
                // blends between values from 0 to 255, so the result stays in range and adding 0.5
                // before the cast rounds it.
                float v = centreRgb[ch] + (edgeRgb[ch] - centreRgb[ch]) * t;
                v = v + (grey - v) * o;
                if (scanRow)
                    v = v + (255.0f - v) * scanAlpha;
                rgb[ch] = v;
            }
            auto* pixel = reinterpret_cast<juce::PixelRGB*> (out + x * pixels.pixelStride);
            pixel->setARGB (255, static_cast<juce::uint8> (rgb[0] + 0.5f), static_cast<juce::uint8> (rgb[1] + 0.5f), static_cast<juce::uint8> (rgb[2] + 0.5f));
        }
    }
    cachedKey = key;
    cacheValid = true;
    ++cacheRebuilds;
}

void BackgroundAnimator::paint (juce::Graphics& g)
{
    // A playhead's strip over a pad is all pad: nothing of the background shows.
    if (opaqueContent)
    {
        // Done before the cache is looked at, so a repaint hidden entirely behind the page costs
        // neither a rebuild nor a copy.
        for (const auto& covered : opaqueContent())
            g.excludeClipRegion (covered);
        if (g.isClipEmpty())
            return;
    }
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto key = keyFor (scale);
    if (!cacheValid || !(key == cachedKey))
        rebuildCache (key);

    // At scale 1 the pixels are copied straight across. Otherwise the image is larger or smaller
    // than the component and is scaled back by the inverse, so its pixels land on the display's
    // own.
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
    // At a height of 560 and phase 0.5 the bright line covers rows 280 and 281, with fainter ones
    // on 278 to 279 and 282 to 283.
    const auto y = bounds.getY() + static_cast<int> (scanPhase * static_cast<float> (bounds.getHeight()));
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.fillRect (bounds.getX(), y, bounds.getWidth(), 2);
    g.setColour (juce::Colours::white.withAlpha (0.032f));
    g.fillRect (bounds.getX(), y - 2, bounds.getWidth(), 2);
    g.fillRect (bounds.getX(), y + 2, bounds.getWidth(), 2);
}
} // namespace zarnquill
