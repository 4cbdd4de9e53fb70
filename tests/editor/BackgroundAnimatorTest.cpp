// The animated background: its texture, the colour it derives from the theme in
// each mode, the reactive pulse, the pixel theme's scanlines, and that it redraws
// only what visibly changed.
#include "editor/background/BackgroundAnimator.h"
#include "EditorTestSupport.h"

namespace background_animator_test
{

using namespace zarnquill;
using namespace zarnquill::editortest;

namespace
{
AnimationConfig animated (int mode)
{
    AnimationConfig config;
    config.enabled = true;
    config.backgroundMode = mode;
    return config;
}

// The bounds are fixed at 320 x 200 because the tests below read pixels at absolute positions:
// (319, 199) is the last pixel, and half height is row 100.
struct BackgroundTest : public ThemeFixture
{
    BackgroundTest() { background.setBounds (0, 0, 320, 200); }
    BackgroundAnimator background;
};

// The colour noise at opacity o over c averages to (grey 127.5).
juce::Colour withMeanNoise (juce::Colour c, float glowIntensity)
{
    // The opacity runs from 0.03 without glow to 0.05 at an intensity of 1. At 0.05 a channel
    // value of 20 becomes 20 * 0.95 + 127.5 * 0.05 = 25.375, which rounds to 25.
    const auto o = 0.03f + 0.02f * glowIntensity;
    const auto ch = [o] (juce::uint8 v) { return static_cast<juce::uint8> (juce::roundToInt (static_cast<float> (v) * (1.0f - o) + 127.5f * o)); };
    return juce::Colour (ch (c.getRed()), ch (c.getGreen()), ch (c.getBlue()));
}
} // namespace

TEST (BackgroundNoise, TextureFollowsTheSeededSequenceRowByRow)
{
    const auto noise = BackgroundAnimator::generateNoiseTexture (4, 2);
    // The expected sequence is computed here on its own, one step per pixel from left to right and
    // then down, so a change to the seed, the step or the fill order fails the test.
    juce::uint32 a = 0xDEADBEEFu;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // Unsigned arithmetic wraps at 32 bits, which the sequence relies on. The grey is
            // taken from bits 16 to 23 of the new value.
            a = a * 1664525u + 1013904223u;
            const auto grey = static_cast<juce::uint8> ((a >> 16) & 0xFF);
            EXPECT_EQ (noise.getPixelAt (x, y), juce::Colour (grey, grey, grey)) << x << "," << y;
        }
}

TEST_F (BackgroundTest, StaticOrDisabledIsTheFlatThemeColourWithNoiseOnlyWhereTheThemeGlows)
{
    struct Case
    {
        const char* theme;
        AnimationConfig config;
    };
    // Two themes run with the default configuration, animations off, and two with animations on
    // but a static background. Both routes have to end in the same flat colour.
    const Case cases[] = { { "Ivory (Light)", {} }, { "Studio Clean (Dark)", animated (AnimationConfig::staticBackground) },
        { "Marathon (Dark)", {} }, { "Arctic Sky (Light)", animated (AnimationConfig::staticBackground) } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.theme);
        showTheme (c.theme, c.config);
        const auto& p = palette (c.theme);
        const auto b = p.getColor (ColorRole::Background);
        const auto image = render (background);
        // The branch follows the palette's own glow value, so a theme whose glow is changed later
        // is checked against the other expectation without editing the table.
        if (p.glowIntensity <= 0.01f)
        {
            EXPECT_EQ (image.getPixelAt (0, 0), b);
            EXPECT_EQ (image.getPixelAt (160, 100), b) << "no gradient either";
            EXPECT_EQ (image.getPixelAt (319, 199), b);
        }
        else
        {
            // Single pixels are unpredictable under the noise, so the mean of a large area is
            // compared, with one level of tolerance per channel distance for rounding.
            EXPECT_LE (channelDistance (meanColour (image, { 0, 0, 256, 128 }), withMeanNoise (b, p.glowIntensity)), 1);
            int differing = 0;
            for (int x = 0; x < 64; ++x)
                differing += image.getPixelAt (x, 7) != image.getPixelAt (x + 1, 7) ? 1 : 0;
            // At an opacity near 0.03 the 256 greys shrink to about eight levels, so some
            // neighbours match by chance. Asking for more than half of the 64 pairs leaves room
            // for that.
            EXPECT_GT (differing, 32) << "the texture varies from pixel to pixel";
        }
    }
}

TEST_F (BackgroundTest, SlowCycleTurnsTheHueAndKeepsLightThemesPale)
{
    showTheme ("Daylight (Light)", animated (AnimationConfig::slowCycle));
    const auto base = palette ("Daylight (Light)").getColor (ColorRole::Background);
    for (float offset : { 0.0f, 0.2f, 0.45f, 0.8f })
    {
        // Setting the phase directly reaches any point of the cycle without ticking there.
        background.setPhases (offset, 0.0f);
        const auto c = background.getDerivedColour();
        EXPECT_LE (c.getSaturation(), 0.12f + 1e-3f) << offset;
        EXPECT_NEAR (c.getBrightness(), base.getBrightness(), 0.01f);
    }

    showTheme ("Gruvbox (Dark)", animated (AnimationConfig::slowCycle));
    background.setPhases (0.5f, 0.0f);
    const auto dark = background.getDerivedColour();
    const auto gruvbox = palette ("Gruvbox (Dark)").getColor (ColorRole::Background);
    EXPECT_GE (dark.getSaturation(), 0.55f - 0.02f) << "dark themes are lifted to a visible colour";
    EXPECT_GE (dark.getBrightness(), 0.14f - 0.01f);
    // Hue wraps at 1, so the difference is shifted up by one and reduced again: a base of 0.8
    // turned by half a cycle gives 0.3, and 0.3 - 0.8 + 1 = 0.5.
    EXPECT_NEAR (std::fmod (dark.getHue() - gruvbox.getHue() + 1.0f, 1.0f), 0.5f, 0.02f);

    // 50 s for a full turn at the default rate and speed: 750 ticks.
    background.setPhases (0.0f, 0.0f);
    // 375 of the 750 ticks are half a turn, hence the expected offset of 0.5. The tolerance
    // absorbs the rounding that adds up over the steps.
    for (int tick = 0; tick < 375; ++tick)
        background.advance();
    EXPECT_NEAR (background.getHueOffset(), 0.5f, 1e-3f);
}

TEST_F (BackgroundTest, ReactivePulseTintsTowardsItsColourAndFadesIn800Ms)
{
    showTheme ("Studio Clean (Dark)", animated (AnimationConfig::reactive));
    const auto accent = palette ("Studio Clean (Dark)").getColor (ColorRole::Accent);
    // Taken before the pulse, since the tint is expected to be a blend from this colour: 35 % of
    // the way to the accent at full level.
    const auto before = background.getDerivedColour();
    background.triggerReactivePulse (accent);
    EXPECT_FLOAT_EQ (background.getPulseLevel(), 0.35f);
    EXPECT_EQ (background.getDerivedColour(), before.interpolatedWith (accent, 0.35f));

    int ticks = 0;
    // The limit of 100 ticks ends the loop if the level never reaches zero; the count below then
    // fails instead of the test hanging.
    while (background.getPulseLevel() > 0.0f && ticks < 100)
    {
        background.advance();
        ++ticks;
    }
    EXPECT_EQ (ticks, 12) << "800 ms at 15 ticks a second";

    showTheme ("Studio Clean (Dark)", animated (AnimationConfig::slowCycle));
    background.setPhases (0.0f, 0.0f);
    const auto cycling = background.getDerivedColour();
    background.triggerReactivePulse (accent);
    EXPECT_EQ (background.getDerivedColour(), cycling) << "no tint outside the reactive mode";
}

TEST_F (BackgroundTest, RedrawsOnlyOnAVisibleChange)
{
    // Static: nothing moves, nothing is redrawn.
    showTheme ("Neon Rave (Dark)", animated (AnimationConfig::staticBackground));
    // The first render fills the cache, so the count read after it is a baseline that later
    // rebuilds are measured against.
    render (background);
    const auto afterFirst = background.getCacheRebuildCount();
    int repaints = 0;
    for (int tick = 0; tick < 150; ++tick)
        repaints += background.advance() ? 1 : 0;
    // Rendering once more catches a rebuild that would be put off until the next paint, which the
    // return values of advance() alone would not show.
    render (background);
    EXPECT_EQ (repaints, 0);
    EXPECT_EQ (background.getCacheRebuildCount(), afterFirst);

    // Slow cycle: a repaint and a rebuild only when the 8-bit colour moves, which
    // for this dark theme is far from every tick.
    showTheme ("Neon Rave (Dark)", animated (AnimationConfig::slowCycle));
    render (background);
    const auto rebuildsBefore = background.getCacheRebuildCount();
    repaints = 0;
    constexpr int ticks = 150; // ten seconds
    for (int tick = 0; tick < ticks; ++tick)
        if (background.advance())
        {
            ++repaints;
            render (background);
        }
    EXPECT_GT (repaints, 0) << "the colour does move";
    EXPECT_LT (repaints, ticks / 2);
    // Rendering follows each tick that asked for a repaint, so equal counts mean that every
    // request rebuilt the image once and none was made for an unchanged picture.
    EXPECT_EQ (background.getCacheRebuildCount() - rebuildsBefore, repaints);

    // A theme change always redraws.
    const auto beforeTheme = background.getCacheRebuildCount();
    // The theme is switched through the engine with no tick in between, so the rebuild has to come
    // from the theme change itself.
    engine().setTheme ("Gruvbox (Dark)");
    render (background);
    EXPECT_EQ (background.getCacheRebuildCount(), beforeTheme + 1);
}

TEST_F (BackgroundTest, PixelThemeDrawsScanlinesAndASweepingBand)
{
    showTheme (palettes::pixelTheme, animated (AnimationConfig::staticBackground));
    // The second phase places the band: 0.5 of the 200 rows is row 100.
    background.setPhases (0.0f, 0.5f);
    const auto image = render (background);
    // Every second row is lighter (white at 5 %) than the row below it, on average.
    const auto even = meanColour (image, { 0, 10, 320, 1 });
    // Whole rows are averaged so that differences between single pixels do not hide the line
    // pattern. Row 100 is even like row 10, so the band is compared with a row that is lightened
    // too.
    const auto odd = meanColour (image, { 0, 11, 320, 1 });
    EXPECT_GT (even.getBrightness(), odd.getBrightness());
    // The band at half height (y 100, 101) is brighter still.
    EXPECT_GT (meanColour (image, { 0, 100, 320, 1 }).getBrightness(), even.getBrightness());
    // The background mode is static here, so the band alone is the reason to repaint.
    EXPECT_TRUE (background.advance()) << "the band moves on every tick";

    showTheme (palettes::pixelTheme); // animations off: no scanlines
    const auto plain = render (background);
    EXPECT_LE (channelDistance (meanColour (plain, { 0, 10, 320, 1 }), meanColour (plain, { 0, 11, 320, 1 })), 2);
    EXPECT_FALSE (background.advance());
}

TEST_F (BackgroundTest, CachedImageIsDrawnAtTheDisplaysScale)
{
    showTheme ("Marathon (Dark)");
    const auto once = render (background, 1.0f);
    const auto twice = render (background, 2.0f);
    ASSERT_EQ (twice.getWidth(), 640);
    // At 2x the texture is one physical pixel fine: neighbouring physical pixels
    // differ as often as at 1x, instead of coming in identical pairs.
    int pairsDiffering = 0;
    // Steps by two to compare the physical pixels that share one logical pixel. An image cached at
    // 1x and enlarged would make pixels 0 and 1 equal, then 2 and 3, and so on through all 128
    // pairs.
    for (int x = 0; x < 256; x += 2)
        pairsDiffering += twice.getPixelAt (x, 9) != twice.getPixelAt (x + 1, 9) ? 1 : 0;
    EXPECT_GT (pairsDiffering, 64);
    EXPECT_EQ (once.getWidth(), 320);
}
} // namespace background_animator_test
