// The theme engine: the built-in palettes, theme switches with and without the
// eased transition, and the listeners that follow them.
#include "EditorTestSupport.h"
#include "editor/theme/Animator.h"

namespace theme_engine_test
{

using namespace zarnquill;
using namespace zarnquill::editortest;

namespace
{
// Registered by address, so a test takes it out of the engine again before it goes out of scope.
struct CountingListener : public ThemeListener
{
    void themeChanged() override
    {
        ++calls;
        // The colour is read inside the callback, so each entry holds what was on screen at the
        // moment of that notification.
        seen.push_back (ThemeEngine::color (ColorRole::Background));
    }
    int calls = 0;
    std::vector<juce::Colour> seen;
};

using ThemeEngineTest = ThemeFixture;

// The blend factor expected after a given number of ticks. The cast comes before the division, so
// the progress stays a fraction and does not drop to 0 until the last tick.
float eased (int tick)
{
    const auto t = static_cast<float> (tick) / ThemeEngine::transitionSteps;
    return Animator::ease (Animator::Easing::EaseInOut, t);
}
} // namespace

TEST_F (ThemeEngineTest, ThirteenPalettesInListOrderWithTheirColours)
{
    // Comparing the arrays checks order and length as well as spelling: the names are expected
    // alphabetically, light and dark mixed.
    const juce::StringArray expected { "Arctic Sky (Light)", "Daylight (Light)", "Game Boy (Light)", "Gruvbox (Dark)", "Ivory (Light)",
        "Marathon (Dark)", "Neon Rave (Dark)", "Pixel Grid (Dark)", "Silver (Light)", "Studio Clean (Dark)",
        "Ultraviolet (Dark)", "Vintage Ember (Dark)", "Warm Paper (Light)" };
    EXPECT_EQ (engine().getAvailableThemeNames(), expected);

    // Cells picked across the table (first and last column, first and last role,
    // the translucent selection and the two numbers).
    struct Cell
    {
        const char* theme;
        ColorRole role;
        // Packed as alpha, red, green, blue: 0x262D7DD2 has alpha 0x26 (38 of 255) over the opaque
        // colour 2D7DD2.
        juce::uint32 argb;
    };
    const Cell cells[] = {
        { "Arctic Sky (Light)", ColorRole::Background, 0xFFEFF4FB },
        { "Arctic Sky (Light)", ColorRole::Selection, 0x262D7DD2 },
        { "Daylight (Light)", ColorRole::Selection, 0x2E0078D4 },
        { "Game Boy (Light)", ColorRole::Active, 0xFF9BBC0F },
        { "Gruvbox (Dark)", ColorRole::Highlight, 0xFFFE8019 },
        { "Marathon (Dark)", ColorRole::TextSecondary, 0xFF8878A8 },
        { "Neon Rave (Dark)", ColorRole::AccentTertiary, 0xFF39FF14 },
        { "Pixel Grid (Dark)", ColorRole::TextPrimary, 0xFF33FF33 },
        { "Silver (Light)", ColorRole::Waveform, 0xFF6690BE },
        { "Studio Clean (Dark)", ColorRole::Playhead, 0xFFEBEBEB },
        { "Ultraviolet (Dark)", ColorRole::Error, 0xFFFF4080 },
        { "Vintage Ember (Dark)", ColorRole::Accent, 0xFFFF6B2B },
        { "Warm Paper (Light)", ColorRole::Active, 0xFFC06030 },
        { "Warm Paper (Light)", ColorRole::TextOnAccent, 0xFFFFFDF8 },
    };
    for (const auto& cell : cells)
        EXPECT_EQ (palette (cell.theme).getColor (cell.role).getARGB(), cell.argb) << cell.theme << " role " << static_cast<int> (cell.role);

    EXPECT_FLOAT_EQ (palette ("Marathon (Dark)").glowIntensity, 0.9f);
    EXPECT_FLOAT_EQ (palette ("Ivory (Light)").glowIntensity, 0.0f);
    EXPECT_FLOAT_EQ (palette ("Pixel Grid (Dark)").cornerRadius, 2.0f);

    // Relations that hold in every column of the table: a slip in one cell breaks one.
    for (const auto& p : builtInPalettes())
    {
        SCOPED_TRACE (p.name);
        EXPECT_EQ (p.getColor (ColorRole::SliderFill), p.getColor (ColorRole::Accent));
        EXPECT_EQ (p.getColor (ColorRole::PadEmpty), p.getColor (ColorRole::BackgroundAlt));
        // Forcing the alpha to full leaves just the red, green and blue to compare. Arctic Sky's
        // selection 0x262D7DD2 becomes 0xFF2D7DD2, which must then be its accent.
        EXPECT_EQ (p.getColor (ColorRole::Selection).withAlpha (1.0f), p.getColor (ColorRole::Accent));
        // The two permitted strengths are 0x26 = 38 and 0x2E = 46, about 15 % and 18 % opaque.
        EXPECT_TRUE (p.getColor (ColorRole::Selection).getAlpha() == 38 || p.getColor (ColorRole::Selection).getAlpha() == 46);
        for (int role = 0; role < numColorRoles; ++role)
        {
            // Selection is the one translucent role, and its alpha was checked above.
            if (static_cast<ColorRole> (role) != ColorRole::Selection)
            {
                EXPECT_TRUE (p.getColor (static_cast<ColorRole> (role)).isOpaque()) << "role " << role;
            }
        }
    }
}

TEST_F (ThemeEngineTest, LookupIgnoresCaseAndUnknownNamesOrRolesChangeNothing)
{
    // Starts on a different palette from the one asked for next. If the lower-case name were not
    // found, Gruvbox would stay and the check would fail.
    showTheme ("Gruvbox (Dark)");
    engine().setTheme ("neon rave (dark)");
    EXPECT_EQ (engine().getCurrentPalette().name, "Neon Rave (Dark)");

    CountingListener listener;
    // The listener is attached around the unknown name alone, so its count of 0 speaks for that
    // call and not for the valid switch before it.
    engine().addListener (&listener);
    engine().setTheme ("No Such Theme");
    engine().removeListener (&listener);
    EXPECT_EQ (engine().getCurrentPalette().name, "Neon Rave (Dark)");
    EXPECT_EQ (listener.calls, 0);

    // Role values above and below the known range both give opaque magenta instead of a palette
    // entry.
    EXPECT_EQ (engine().getColor (static_cast<ColorRole> (23)).getARGB(), 0xFFFF00FFu);
    EXPECT_EQ (engine().getColor (static_cast<ColorRole> (-1)).getARGB(), 0xFFFF00FFu);
}

TEST_F (ThemeEngineTest, WithoutAnimationsASwitchIsImmediateAndToldOnce)
{
    CountingListener listener;
    engine().addListener (&listener);
    // No tick follows this call, so the new background must already be in place when setTheme
    // returns, and the single notification must have come from inside it.
    engine().setTheme ("Ivory (Light)");
    engine().removeListener (&listener);
    EXPECT_EQ (listener.calls, 1);
    EXPECT_FALSE (engine().isTransitioning());
    EXPECT_EQ (engine().getColor (ColorRole::Background), palette ("Ivory (Light)").getColor (ColorRole::Background));
}

// Drives the transition by hand, one advanceTransition per tick, and compares each step with a
// blend worked out from copies of the two palettes. It relies on the fixture starting on Neon
// Rave, which the first background check confirms.
TEST_F (ThemeEngineTest, AnimatedSwitchBlendsOverFifteenEasedTicksAndEndsExactly)
{
    engine().animation.enabled = true;
    const auto from = palette ("Neon Rave (Dark)");
    const auto to = palette ("Warm Paper (Light)");
    CountingListener listener;
    engine().addListener (&listener);
    engine().setTheme (to.name);
    // The switch notifies once by itself, before any tick and while the old colours still show.
    // That call is the 1 in the total checked after the loop.
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (engine().getColor (ColorRole::Background), from.getColor (ColorRole::Background)) << "starts from the colours on screen";

    for (int tick = 1; tick <= ThemeEngine::transitionSteps; ++tick)
    {
        engine().advanceTransition();
        const auto x = eased (tick);
        // Selection is included because it is translucent, so its alpha goes through the blend
        // along with the three colour channels.
        for (auto role : { ColorRole::Background, ColorRole::Accent, ColorRole::Selection })
            EXPECT_EQ (engine().getColor (role), lerp (from.getColor (role), to.getColor (role), x))
                << "tick " << tick << " role " << static_cast<int> (role);
        // The radius is recomputed here in floating point and may differ by rounding, hence the
        // tolerance. The blended colours above must match exactly.
        EXPECT_NEAR (engine().getDisplayedPalette().cornerRadius, from.cornerRadius + (to.cornerRadius - from.cornerRadius) * x, 1e-5);
    }
    engine().removeListener (&listener);
    EXPECT_EQ (listener.calls, 1 + ThemeEngine::transitionSteps);
    EXPECT_FALSE (engine().isTransitioning());
    // The loop above sampled three roles. At the end every role must equal the target exactly,
    // with no remainder of the blend.
    for (int role = 0; role < numColorRoles; ++role)
        EXPECT_EQ (engine().getColor (static_cast<ColorRole> (role)), to.getColor (static_cast<ColorRole> (role)));
    EXPECT_EQ (engine().getDisplayedPalette().glowIntensity, to.glowIntensity);

    // A further tick with nothing running changes nothing.
    engine().advanceTransition();
    EXPECT_EQ (engine().getColor (ColorRole::Background), to.getColor (ColorRole::Background));
}

TEST_F (ThemeEngineTest, ASwitchInMidTransitionStartsFromTheBlendOnScreen)
{
    engine().animation.enabled = true;
    engine().setTheme ("Daylight (Light)");
    for (int tick = 0; tick < 7; ++tick)
        engine().advanceTransition();
    const auto halfway = engine().getColor (ColorRole::Background);
    // Proves that the colour is a true mixture. If it equalled either end, the checks below could
    // pass for an engine that restarts from a whole palette.
    ASSERT_NE (halfway, palette ("Neon Rave (Dark)").getColor (ColorRole::Background));
    ASSERT_NE (halfway, palette ("Daylight (Light)").getColor (ColorRole::Background));

    engine().setTheme ("Gruvbox (Dark)");
    EXPECT_EQ (engine().getColor (ColorRole::Background), halfway);
    engine().advanceTransition();
    // The first tick of the new transition moves from the captured blend towards Gruvbox by the
    // first eased fraction. The abandoned Daylight target no longer plays a part.
    EXPECT_EQ (engine().getColor (ColorRole::Background), lerp (halfway, palette ("Gruvbox (Dark)").getColor (ColorRole::Background), eased (1)));
}

TEST_F (ThemeEngineTest, ListenersAreAddedInOrderAndRemovedEverywhere)
{
    CountingListener a, b;
    // Counts are taken relative to this number, so listeners that were there beforehand do not
    // matter.
    const auto before = engine().getNumListeners();
    engine().addListener (&a);
    engine().addListener (nullptr);
    engine().addListener (&b);
    engine().addListener (&a);
    // Four calls add three entries: the null pointer is ignored, while the second registration of
    // a counts again.
    EXPECT_EQ (engine().getNumListeners(), before + 3);
    engine().setTheme ("Silver (Light)");
    // A listener is told once per registration, so a hears this one switch twice and b once.
    EXPECT_EQ (a.calls, 2);
    EXPECT_EQ (b.calls, 1);

    // One removal takes out both entries of a. Its count therefore stays at 2 through the next
    // switch, while b goes from 1 to 2.
    engine().removeListener (&a);
    engine().setTheme ("Gruvbox (Dark)");
    EXPECT_EQ (a.calls, 2);
    EXPECT_EQ (b.calls, 2);
    engine().removeListener (&b);
    EXPECT_EQ (engine().getNumListeners(), before);
}

TEST_F (ThemeEngineTest, ATransitionEndsAtOnceWhenItsLastListenerLeaves)
{
    // Any other listener would keep the transition alive after window leaves, so the test has to
    // start with none.
    ASSERT_EQ (engine().getNumListeners(), 0);
    CountingListener window;
    engine().addListener (&window);
    engine().animation.enabled = true;
    engine().setTheme ("Marathon (Dark)");
    engine().advanceTransition();
    // One tick in, the transition must still be running. Otherwise the check after the removal
    // would pass without the removal having ended anything.
    ASSERT_TRUE (engine().isTransitioning());
    engine().removeListener (&window);
    EXPECT_FALSE (engine().isTransitioning());
    // Ending early lands on the target palette and does not freeze the blend that was on screen.
    EXPECT_EQ (engine().getColor (ColorRole::Background), palette ("Marathon (Dark)").getColor (ColorRole::Background));
}

TEST (Animator, EasingsAndCompletion)
{
    struct Case
    {
        Animator::Easing easing;
        float t, expected;
    };
    // The quadratic values can be checked by hand: EaseOut at 0.5 is 1 - 0.5² = 0.75, and
    // EaseInOut at 0.25 is 2 * 0.25² = 0.125. The four Bounce points fall one in each arc of the
    // usual curve, the first being 7.5625 * 0.2² = 0.3025.
    const Case cases[] = {
        { Animator::Easing::Linear, 0.25f, 0.25f },
        { Animator::Easing::EaseOut, 0.5f, 0.75f },
        { Animator::Easing::EaseInOut, 0.25f, 0.125f },
        { Animator::Easing::EaseInOut, 0.75f, 0.875f },
        { Animator::Easing::Bounce, 0.2f, 0.3025f },
        { Animator::Easing::Bounce, 0.5f, 0.765625f },
        { Animator::Easing::Bounce, 0.8f, 0.94f },
        { Animator::Easing::Bounce, 1.0f, 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (Animator::ease (c.easing, c.t), c.expected, 1e-4) << static_cast<int> (c.easing) << " at " << c.t;

    Animator animator;
    std::vector<float> updates;
    int completions = 0;
    // The duration is in milliseconds but tick takes seconds. Ticks of 66.7 ms against 180 ms give
    // progress 0.37, 0.74 and then 1.11, which is cut to 1 and completes the run.
    animator.start (
        180, [&] (float v) { updates.push_back (v); },
        [&] { ++completions; },
        Animator::Easing::EaseOut);
    for (int i = 0; i < 4; ++i)
        animator.tick (1.0 / 15.0);
    EXPECT_FALSE (animator.isRunning());
    EXPECT_EQ (completions, 1);
    ASSERT_EQ (updates.size(), 3u) << "two steps, then the final value at the third; the fourth tick does nothing";
    // Progress after the first tick is 0.0667 / 0.18 = 0.370, which EaseOut turns into 1 - 0.630²
    // = 0.604.
    EXPECT_NEAR (updates[0], 1.0f - std::pow (1.0f - (1.0f / 15.0f) / 0.18f, 2.0f), 1e-5);
    EXPECT_EQ (updates.back(), 1.0f);

    Animator looping;
    looping.setLooping (true);
    // Lies outside the range of the animation, so a callback that did not run would show.
    float last = -1.0f;
    looping.start (100, [&] (float v) { last = v; });
    // 250 ms is two and a half rounds of 100 ms. The whole rounds drop away and progress 0.5 is
    // left, with the animation still running.
    looping.tick (0.25);
    EXPECT_TRUE (looping.isRunning());
    EXPECT_NEAR (last, 0.5f, 1e-5);
}
} // namespace theme_engine_test
