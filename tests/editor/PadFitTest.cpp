// A pad's length and fit in the window, on a real processor: the badge on the pad
// says how long the loop is when it is fitted to the song, "own" at its own speed.
#include "SessionTabSupport.h"

namespace pad_fit_test
{

using namespace zarnquill;
using namespace zarnquill::editortest;

namespace
{
// A loop whose name says 95 BPM, two bars long at that tempo.
constexpr double twoBarsAt95 = 8.0 * 60.0 / 95.0;
} // namespace

TEST_F (SessionTab, TheLengthBadgeIsDrawnInThePadsCornerInTheThemesTextColour)
{
    for (const auto* theme : { "Neon Rave (Dark)", "Warm Paper (Light)" })
    {
        SCOPED_TRACE (theme);
        SessionRig rig (theme);
        rig.loadThroughWindow (0, { rig.writeSample ("Groove 95bpm.wav", twoBarsAt95).getFullPathName() });
        EXPECT_EQ (rig.grid().getLengthBadgeText (0), "2 bars");
        EXPECT_TRUE (rig.grid().getLengthBadgeText (1).isEmpty()) << "nothing on an empty pad";
        EXPECT_TRUE (rig.grid().getLengthBadgeBounds (1).isEmpty());
        const auto badge = rig.grid().getLengthBadgeBounds (0).getSmallestIntegerContainer();
        const auto body = rig.grid().getPadBounds (0);
        ASSERT_FALSE (badge.isEmpty());
        EXPECT_TRUE (body.contains (badge)) << "inside the pad";
        EXPECT_GT (badge.getX(), body.getCentreX()) << "in its right half";
        EXPECT_GT (badge.getY(), body.getCentreY()) << "in its lower half";
        EXPECT_LT (badge.getWidth(), body.getWidth() / 2) << "small beside the pad";

        // Text-coloured pixels are in the badge, and not beside it over the waveform.
        const auto text = ThemeEngine::color (ColorRole::TextSecondary);
        const auto textPixels = [&] (juce::Rectangle<int> area) {
            const auto image = render (rig.grid());
            int n = 0;
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    n += channelDistance (image.getPixelAt (x, y), text) < 40 ? 1 : 0;
            return n;
        };
        EXPECT_GT (textPixels (badge), 8);
        EXPECT_EQ (textPixels (badge.translated (-badge.getWidth() - 4, 0)), 0);
    }
}
} // namespace pad_fit_test
