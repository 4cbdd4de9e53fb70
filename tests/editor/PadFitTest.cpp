// A pad's length and fit in the window, on a real processor: the pad's menu says how
// long the sample is and where that came from, offers the usual lengths, its own
// speed and stretch or tape, and each choice reaches the engine; the badge on the pad
// follows; the Settings switch decides whether new loops are fitted.
#include "SessionTabSupport.h"
#include "editor/session/PadFitMenu.h"
#include "editor/settings/SettingsPanelContent.h"

#include <algorithm>
#include <stdexcept>

namespace pad_fit_test
{

using namespace zarnquill;
using namespace zarnquill::editortest;

namespace
{
// Every item of a menu and of its submenus, in order, with its tick.
struct Entry
{
    juce::String text;
    int id;
    bool enabled;
    bool ticked;
};
std::vector<Entry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<Entry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (const auto& item = it.getItem(); !item.isSeparator && !item.isSectionHeader)
            entries.push_back ({ item.text, item.itemID, item.isEnabled, item.isTicked });
    return entries;
}

juce::StringArray tickedIn (const juce::PopupMenu& menu)
{
    juce::StringArray ticked;
    for (const auto& entry : entriesOf (menu))
        if (entry.ticked)
            ticked.add (entry.text);
    return ticked;
}

// The id of the item with that text; 0 (which chooses nothing) when there is none.
int idOf (const juce::PopupMenu& menu, const juce::String& text)
{
    for (const auto& entry : entriesOf (menu))
        if (entry.text == text && entry.enabled && entry.id != 0)
            return entry.id;
    ADD_FAILURE() << "no item \"" << text << "\"";
    return 0;
}

// The line heading the length items, or empty.
juce::String lengthLineIn (const juce::PopupMenu& menu)
{
    for (const auto& entry : entriesOf (menu))
        if (entry.text.startsWith ("Length: "))
        {
            EXPECT_FALSE (entry.enabled) << "the length line is a heading, not a choice";
            return entry.text;
        }
    return {};
}

juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

// A loop whose name says 95 BPM, two bars long at that tempo.
constexpr double twoBarsAt95 = 8.0 * 60.0 / 95.0;

SettingsPanelContent& settingsPage (SessionRig& rig)
{
    auto* page = dynamic_cast<SettingsPanelContent*> (rig.editor->getTabs().getTabContentComponent (2));
    if (page == nullptr)
        throw std::runtime_error ("the Settings tab is not the third");
    return *page;
}
} // namespace

// Each row chooses an item in the pad's menu (none in a file's first row) and says
// what the engine's fit is then, and what the menu and the badge show of it.
TEST_F (SessionTab, ThePadMenuSaysTheLengthAndEachFitChoiceReachesTheEngine)
{
    using Mode = PadFit::Mode;
    using By = PadFit::By;
    using Source = LoopLength::Source;
    struct Step
    {
        const char* choose; // nullptr: as loaded
        Mode mode;
        By by;
        double bars;
        Source source;
        const char* line;
        std::vector<const char*> ticked;
        const char* badge;
    };
    struct Case
    {
        const char* file;
        double seconds;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        { "Groove 95bpm.wav", twoBarsAt95,
            {
                { nullptr, Mode::fitted, By::stretch, 2.0, Source::fileName, "Length: 2 bars (from file name 95 BPM)", { "Fit to", "2 bars", "Fit by: Stretch" }, "2 bars" },
                { "4 bars", Mode::fitted, By::stretch, 4.0, Source::user, "Length: 4 bars (chosen)", { "Fit to", "4 bars", "Fit by: Stretch" }, "4 bars" },
                { "Fit by: Tape", Mode::fitted, By::tape, 4.0, Source::user, "Length: 4 bars (chosen)", { "Fit to", "4 bars", "Fit by: Tape" }, "4 bars" },
                // At its own speed the pad keeps its length, and the menu still says it.
                { "Own speed (no fit)", Mode::own, By::tape, 4.0, Source::user, "Length: 4 bars (chosen)", { "Own speed (no fit)", "Fit by: Tape" }, "own" },
                // Fitting it again takes the length its file gave.
                { "Fit by: Stretch", Mode::fitted, By::stretch, 2.0, Source::fileName, "Length: 2 bars (from file name 95 BPM)", { "Fit to", "2 bars", "Fit by: Stretch" }, "2 bars" },
                { "\xc2\xbd bar", Mode::fitted, By::stretch, 0.5, Source::user, "Length: \xc2\xbd bar (chosen)", { "Fit to", "\xc2\xbd bar", "Fit by: Stretch" }, "\xc2\xbd bar" },
                { "32 bars", Mode::fitted, By::stretch, 32.0, Source::user, "Length: 32 bars (chosen)", { "Fit to", "32 bars", "Fit by: Stretch" }, "32 bars" },
            } },
        // Shorter than a beat: a one-shot, with no length to fit to.
        { "Hit.wav", 0.25,
            {
                { nullptr, Mode::own, By::stretch, 0.0, Source::none, "Length: not found (plays at its own speed)", { "Own speed (no fit)", "Fit by: Stretch" }, "own" },
                { "Fit by: Tape", Mode::own, By::tape, 0.0, Source::none, "Length: not found (plays at its own speed)", { "Own speed (no fit)", "Fit by: Tape" }, "own" },
                { "1 bar", Mode::fitted, By::tape, 1.0, Source::user, "Length: 1 bar (chosen)", { "Fit to", "1 bar", "Fit by: Tape" }, "1 bar" },
            } },
    };

    for (const auto& c : cases)
    {
        SessionRig rig ("Neon Rave (Dark)");
        constexpr int pad = 2;
        rig.loadThroughWindow (pad, { rig.writeSample (c.file, c.seconds).getFullPathName() });
        ASSERT_TRUE (rig.grid().getPadView (pad).loaded) << c.file;
        for (const auto& step : c.steps)
        {
            const auto what = juce::String (c.file) + ", " + (step.choose != nullptr ? utf8 (step.choose) : juce::String ("as loaded"));
            SCOPED_TRACE (what);
            if (step.choose != nullptr)
                rig.grid().handleMenuResult (pad, idOf (rig.grid().buildContextMenu (pad), utf8 (step.choose)));

            const auto fit = rig.processor().getSettings().getPadFit (pad);
            EXPECT_EQ (fit.mode, step.mode);
            EXPECT_EQ (fit.by, step.by);
            EXPECT_DOUBLE_EQ (fit.bars, step.bars);
            EXPECT_EQ (fit.source, step.source);

            const auto menu = rig.grid().buildContextMenu (pad);
            EXPECT_EQ (lengthLineIn (menu), utf8 (step.line));
            juce::StringArray expectedTicks;
            for (const auto* text : step.ticked)
                expectedTicks.add (utf8 (text));
            EXPECT_EQ (tickedIn (menu).joinIntoString (" | "), expectedTicks.joinIntoString (" | "));
            EXPECT_EQ (rig.grid().getLengthBadgeText (pad), utf8 (step.badge));
        }
    }
}

TEST_F (SessionTab, ThePadMenuOffersTheUsualLengthsUnderFitToAndNothingOfItOnAnEmptyPad)
{
    SessionRig rig ("Neon Rave (Dark)");
    rig.loadThroughWindow (0, { rig.writeSample ("Groove 95bpm.wav", twoBarsAt95).getFullPathName() });

    // The pad's own items come first; the lengths are the submenu's items, in order,
    // right after its own entry.
    const auto entries = entriesOf (rig.grid().buildContextMenu (0));
    EXPECT_EQ (entries.front().text, "Load Sample...");
    const auto fitTo = std::find_if (entries.begin(), entries.end(), [] (const Entry& e) { return e.text == "Fit to"; });
    ASSERT_NE (fitTo, entries.end());
    juce::StringArray lengths;
    for (auto it = std::next (fitTo); it != entries.end() && lengths.size() < 7; ++it)
        lengths.add (it->text);
    EXPECT_EQ (lengths.joinIntoString (", "), utf8 ("\xc2\xbd bar, 1 bar, 2 bars, 4 bars, 8 bars, 16 bars, 32 bars"));

    // An empty pad has no length to show or choose.
    const auto isFitItem = [] (const Entry& e) { return e.text == "Fit to" || e.id >= PadFitMenu::ownSpeedItem || e.text.startsWith ("Length: "); };
    for (const auto& entry : entriesOf (rig.grid().buildContextMenu (5)))
        EXPECT_FALSE (isFitItem (entry)) << entry.text;

    // Removing the sample takes the length items and the badge with it.
    rig.grid().mouseDown (clickAt (rig.grid(), rig.padCentre (0), shiftCommand));
    rig.harness.installLoadedPads();
    rig.editor->pollEngine();
    for (const auto& entry : entriesOf (rig.grid().buildContextMenu (0)))
        EXPECT_FALSE (isFitItem (entry)) << entry.text;
    EXPECT_TRUE (rig.grid().getLengthBadgeText (0).isEmpty());
}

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

TEST_F (SessionTab, TheSettingsSwitchDecidesWhetherLoopsLoadedFromThenOnAreFitted)
{
    SessionRig rig ("Neon Rave (Dark)");
    auto& page = settingsPage (rig);
    auto& settings = rig.processor().getSettings();
    ASSERT_TRUE (page.fitNewLoopsToggle.getToggleState());

    page.fitNewLoopsToggle.setToggleState (false, juce::sendNotificationSync);
    ASSERT_FALSE (settings.fitNewLoops.get());
    rig.loadThroughWindow (0, { rig.writeSample ("Groove 95bpm.wav", twoBarsAt95).getFullPathName() });
    EXPECT_FALSE (settings.getPadFit (0).isFitted());
    EXPECT_EQ (rig.grid().getLengthBadgeText (0), "own");
    EXPECT_EQ (lengthLineIn (rig.grid().buildContextMenu (0)), "Length: 2 bars (from file name 95 BPM)") << "the file's length is known all the same";

    page.fitNewLoopsToggle.setToggleState (true, juce::sendNotificationSync);
    ASSERT_TRUE (settings.fitNewLoops.get());
    rig.loadThroughWindow (1, { rig.writeSample ("Other 95bpm.wav", twoBarsAt95).getFullPathName() });
    EXPECT_TRUE (settings.getPadFit (1).isFitted());
    EXPECT_EQ (rig.grid().getLengthBadgeText (1), "2 bars");
    EXPECT_FALSE (settings.getPadFit (0).isFitted()) << "a pad already loaded keeps its fit";
}
} // namespace pad_fit_test
