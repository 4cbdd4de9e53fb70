// The Settings tab: its controls write the session through the editor's door, the
// ends of a range never cross, rows follow the cadence mode, and a restored session
// shows at once (its next edit does not write stale values back).
#include "EditorRig.h"
#include "EngineHarness.h"
#include "editor/settings/SettingsPanelContent.h"
#include "support/MessagePump.h"

namespace settings_panel_test
{

using namespace zarnquill;
using namespace zarnquill::editortest;

namespace
{
// Each test gets its own processor, connection, undo and panel, with no editor window around them.
// Nothing here passes a restored state on to the panel, so a test that restores a chunk calls
// refreshFromSession before it reads a control.
struct SettingsPanel : public ThemeFixture
{
    // A new component has no size. Giving it one makes JUCE call resized(), so the rows have real
    // bounds by the time a test compares their positions.
    SettingsPanel() { panel.setSize (900, 600); }

    void restore (const juce::String& chunk) { restoreState (processor, chunk); }

    SessionSettings& settings() { return processor.getSettings(); }

    TavriloAudioProcessor processor { 0 };
    EditorConnection connection { processor };
    WindowUndo undo;
    // Members are built in the order they are declared and destroyed in reverse. The panel stays
    // last so that the connection and undo it is given exist before it and outlive it.
    SettingsPanelContent panel { connection, undo };
};

// Clicks go through the button as a mouse click does (posted, then delivered).
void click (juce::Button& button)
{
    // JUCE only posts the click here, so a caller that looked at the session straight away would
    // still see the state from before it. Pumping the message loop before returning lets callers
    // check the result on the next line.
    button.triggerClick();
    testsupport::pumpMessagesFor (30);
}
} // namespace

TEST_F (SettingsPanel, RangesNeverCrossAndEachEndIsWritten)
{
    struct Case
    {
        const char* name;
        // A pointer to member lets the table name a slider without holding an object; the loop
        // applies it to the fixture's panel.
        WindowSlider SettingsPanelContent::*moved;
        double to;
        int expectedMin, expectedMax; // bars, or seconds for the time rows
        bool bars;
    };
    const Case cases[] = {
        { "min bars past max", &SettingsPanelContent::minBarsSlider, 12, 12, 12, true },
        { "max bars below min", &SettingsPanelContent::maxBarsSlider, 1, 1, 1, true },
        { "max time below min", &SettingsPanelContent::maxTimeSlider, 5, 5, 5, false },
        { "min time past max", &SettingsPanelContent::minTimeSlider, 90, 90, 90, false },
    };
    for (const auto& c : cases)
    {
        // Every case starts again from 2 to 8 bars and 30 to 60 seconds. Moving the minimum to 12
        // bars passes the maximum of 8, so both must become 12; without the restore the next case
        // would start from 12 and 12. Likewise a maximum of 5 seconds pulls the minimum down from
        // 30.
        restore (R"({"pads":[],"barsRangeMin":2,"barsRangeMax":8,"timedIntervalMinSec":30,"timedIntervalMaxSec":60})");
        // The sliders have to show the restored range before one of them moves, or the move would
        // be weighed against the ends left by the case before.
        panel.refreshFromSession();
        (panel.*c.moved).setValue (c.to, juce::sendNotificationSync);
        if (c.bars)
        {
            EXPECT_EQ (settings().barsRangeMin.get(), c.expectedMin) << c.name;
            EXPECT_EQ (settings().barsRangeMax.get(), c.expectedMax) << c.name;
            // The session and the sliders are checked apart, because the end that was pushed along
            // has to be both stored and shown, not just one of the two.
            EXPECT_EQ (panel.minBarsSlider.getValue(), c.expectedMin) << c.name;
            EXPECT_EQ (panel.maxBarsSlider.getValue(), c.expectedMax) << c.name;
        }
        else
        {
            EXPECT_DOUBLE_EQ (settings().timedIntervalMinSec.get(), c.expectedMin) << c.name;
            EXPECT_DOUBLE_EQ (settings().timedIntervalMaxSec.get(), c.expectedMax) << c.name;
            EXPECT_EQ (panel.minTimeSlider.getValue(), c.expectedMin) << c.name;
            EXPECT_EQ (panel.maxTimeSlider.getValue(), c.expectedMax) << c.name;
        }
    }
}

TEST_F (SettingsPanel, RowsFollowTheCadenceModeAndTheRowsBelowCloseUp)
{
    struct Case
    {
        int id; // of the cadence box
        std::vector<juce::Slider*> shown; // the mode's rows, top to bottom
    };
    // The order is 2, 3, 1 so that each selection differs from the one before. JUCE sends no
    // change when a combo box is given the id it already has, and the rows would then not be asked
    // to move.
    const Case cases[] = {
        { 2, { &panel.minBarsSlider, &panel.maxBarsSlider } }, // Variable
        { 3, { &panel.minTimeSlider, &panel.maxTimeSlider } }, // Timed
        { 1, { &panel.barsSlider } }, // Fixed
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        panel.cadenceBox.setSelectedId (c.id, juce::sendNotificationSync);
        // Combo box ids start at 1, because JUCE keeps 0 for "nothing selected", while the stored
        // mode starts at 0. Id 3 is therefore stored as mode 2.
        EXPECT_EQ (settings().cadenceMode.get(), c.id - 1);
        // All five sliders are checked, not just the expected ones, so a row left over from the
        // previous mode fails as well as a missing one.
        for (auto* slider : { &panel.barsSlider, &panel.minBarsSlider, &panel.maxBarsSlider, &panel.minTimeSlider, &panel.maxTimeSlider })
            EXPECT_EQ (slider->isVisible(), std::find (c.shown.begin(), c.shown.end(), slider) != c.shown.end());
        // No hole: each shown row starts where the one above ends, and so does Quantize.
        int bottom = panel.cadenceBox.getBottom();
        for (auto* slider : c.shown)
        {
            // The expected top is carried from row to row: the first shown slider starts at the
            // bottom of the cadence box, the next at the bottom of that slider. A hidden row that
            // still took up space would show here as a difference.
            EXPECT_EQ (slider->getY(), bottom);
            bottom = slider->getBottom();
        }
        EXPECT_EQ (panel.quantizeToggle.getY(), bottom);
        EXPECT_EQ (panel.fitNewLoopsToggle.getY(), panel.quantizeToggle.getBottom());
    }
}

TEST_F (SettingsPanel, PartsGoThroughTheCallbackWhenOneIsSetAndToTheEngineOtherwise)
{
    std::vector<int> reported;
    // The lambda refers to a local vector, while the panel belongs to the fixture and outlives the
    // test body. The callback is cleared further down, before the vector goes out of scope.
    panel.onPartsChanged = [&] (int parts) { reported.push_back (parts); };
    panel.partsBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (reported, std::vector<int> { 3 });
    EXPECT_EQ (settings().numParts.get(), 1) << "the panel leaves the count to the callback";

    panel.onPartsChanged = nullptr;
    settings().activePart = 0;
    // Four is neither the id picked before nor the count in the session, so the box reports a
    // change whichever of the two it was showing.
    panel.partsBox.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (settings().numParts.get(), 4);
}

TEST_F (SettingsPanel, AnimationQuantiseAndFitSettingsCanBeSet)
{
    EXPECT_FALSE (panel.backgroundModeButtons[2].isEnabled()) << "the background follows only while animations are on";
    // A synchronous notification runs the panel's handler inside this call, so the checks can
    // follow without pumping messages. Button 0 is the main switch; the background buttons are
    // disabled until it is on.
    panel.animationToggles[0].setToggleState (true, juce::sendNotificationSync);
    ASSERT_TRUE (settings().animationsEnabled.get());
    // An animation edit has to reach two places: the session, which is what gets restored, and the
    // shared ThemeEngine. Checking one alone would miss a panel that updates only the other.
    EXPECT_TRUE (ThemeEngine::getInstance().animation.enabled);
    ASSERT_TRUE (panel.backgroundModeButtons[2].isEnabled());
    panel.backgroundModeButtons[2].setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (settings().backgroundMode.get(), 2);
    EXPECT_EQ (ThemeEngine::getInstance().animation.backgroundMode, AnimationConfig::reactive);
    panel.animationSpeedSlider.setValue (1.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (settings().animationSpeed.get(), 1.5f);

    // Quantize must be off to begin with, otherwise switching it on would change nothing and the
    // check below would pass without the panel writing anything.
    ASSERT_FALSE (settings().quantizeEnabled.get());
    panel.quantizeToggle.setToggleState (true, juce::sendNotificationSync);
    // The id is only the entry's place in the list, while the session stores the divisor of the
    // bar: id 5 is written as 16.
    panel.quantizeBox.setSelectedId (5, juce::sendNotificationSync); // 1/16
    EXPECT_TRUE (settings().quantizeEnabled.get());
    EXPECT_EQ (settings().quantizeSubdivision.get(), 16);

    ASSERT_TRUE (settings().fitNewLoops.get()) << "new loops are fitted unless the user says otherwise";
    EXPECT_TRUE (panel.fitNewLoopsToggle.getToggleState());
    EXPECT_EQ (panel.fitNewLoopsToggle.getButtonText(), "Fit new loops to the tempo");
    panel.fitNewLoopsToggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (settings().fitNewLoops.get());
    EXPECT_TRUE (settings().quantizeEnabled.get()) << "the switch writes its own setting alone";
    panel.fitNewLoopsToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (settings().fitNewLoops.get());
}

TEST_F (SettingsPanel, BackgroundModeShowsTheOneChoiceTheSessionHolds)
{
    // The main switch comes first because JUCE ignores a triggered click on a disabled button, and
    // the mode clicks below would then do nothing.
    click (panel.animationToggles[0]);
    ASSERT_TRUE (settings().animationsEnabled.get());
    // Round the modes and back, each click from the one before.
    for (const int mode : { 1, 2, 0, 2, 1 })
    {
        SCOPED_TRACE (mode);
        click (panel.backgroundModeButtons[static_cast<size_t> (mode)]);
        // All three buttons are read after each click, so both a second button left on and a
        // clicked button that switched itself off are caught. The button's index is also the
        // number stored in the session and in ThemeEngine.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (panel.backgroundModeButtons[static_cast<size_t> (i)].getToggleState(), i == mode) << "button " << i;
        EXPECT_EQ (settings().backgroundMode.get(), mode);
        EXPECT_EQ (ThemeEngine::getInstance().animation.backgroundMode, mode);
    }
}

TEST_F (SettingsPanel, EveryAnimationSwitchChangesWhatTheWindowDraws)
{
    click (panel.animationToggles[0]);
    ASSERT_TRUE (ThemeEngine::getInstance().animation.enabled);
    // Each switch offered turns on something the window draws; none is a dead end.
    struct Case
    {
        const char* name;
        bool AnimationConfig::*drawn;
    };
    const Case cases[] = { { "Pad glow effects", &AnimationConfig::padPulseEnabled }, { "Knob glow on change", &AnimationConfig::knobGlowEnabled } };
    // The extra one is the main switch at index 0, which is why the loop reads index i + 1. A
    // switch added to the panel without a case in this table fails here.
    ASSERT_EQ (panel.animationToggles.size(), std::size (cases) + 1);
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        auto& toggle = panel.animationToggles[i + 1];
        EXPECT_EQ (toggle.getButtonText(), cases[i].name);
        // The flag is compared with its own earlier value, so the test holds whether the switch
        // starts on or off.
        const bool before = ThemeEngine::getInstance().animation.*cases[i].drawn;
        click (toggle);
        EXPECT_NE (ThemeEngine::getInstance().animation.*cases[i].drawn, before) << cases[i].name;
    }
}

// The Settings page of an open editor, drawn.
struct SettingsPage
{
    // The lambda is called on the spot to build the config, because the rig needs it in the
    // initialiser list. The tab is selected before the snapshot, so the image shows the Settings
    // page.
    SettingsPage (const juce::String& theme, bool animations)
        : rig (theme, [animations] {
              AnimationConfig config;
              config.enabled = animations;
              return config;
          }())
    {
        rig.editor->getTabs().setCurrentTabIndex (2, false);
        page = dynamic_cast<SettingsPanelContent*> (rig.editor->getTabs().getTabContentComponent (2));
        image = rig.snapshot();
    }
    // The snapshot is read in the editor's coordinates, while each control measures from its own
    // corner, so an area has to be converted before it is used to pick pixels.
    juce::Rectangle<int> inEditor (juce::Component& c, juce::Rectangle<int> area) { return rig.editor->getLocalArea (&c, area); }

    EditorRig rig;
    SettingsPanelContent* page = nullptr;
    juce::Image image;
};

TEST_F (SettingsPanel, DisabledControlsAreDimmed)
{
    // With animations off, the switches and the speed that depend on them are
    // disabled: each draws with less contrast to the page than when enabled.
    struct Control
    {
        const char* name;
        // A function rather than a fixed rectangle, because the enabled and the disabled page each
        // have their own controls to measure.
        std::function<juce::Rectangle<int> (SettingsPage&)> area; // where it draws its own colours
    };
    // The strip is 36 by 18 pixels, centred vertically: in a button 30 pixels high it covers rows
    // 6 to 23. It leaves out the label text, which would blur the colour being measured.
    const auto track = [] (juce::ToggleButton& b) { return juce::Rectangle<int> (2, b.getHeight() / 2 - 9, 36, 18); };
    const Control controls[] = {
        { "Pad glow effects", [&] (SettingsPage& s) { return s.inEditor (s.page->animationToggles[1], track (s.page->animationToggles[1])); } },
        { "Slow Cycle", [&] (SettingsPage& s) { return s.inEditor (s.page->backgroundModeButtons[1], track (s.page->backgroundModeButtons[1])); } },
        { "Animation Speed", [] (SettingsPage& s) {
             auto& slider = s.page->animationSpeedSlider;
             return s.inEditor (slider, slider.getLookAndFeel().getSliderLayout (slider).sliderBounds.withSizeKeepingCentre (slider.getWidth() / 3, 12));
         } },
    };
    for (const auto* theme : { "Warm Paper (Light)", "Neon Rave (Dark)" })
    {
        // Both editors live at once, but each takes its snapshot in its constructor, so the image
        // of the first is finished before the second is built.
        SettingsPage off (theme, false), on (theme, true);
        ASSERT_FALSE (off.page->animationSpeedSlider.isEnabled());
        ASSERT_TRUE (on.page->animationSpeedSlider.isEnabled());
        // The page's own colour, from a bare patch beside the animation column.
        const auto bare = on.inEditor (*on.page, { on.page->getWidth() - 60, on.page->animationToggles[1].getY(), 30, 20 });
        for (const auto& control : controls)
        {
            SCOPED_TRACE (juce::String (theme) + ", " + control.name);
            // Contrast is the distance between the control's mean colour and the page's. The same
            // bare patch position is read in both images.
            const auto contrast = [&] (SettingsPage& s) { return channelDistance (meanColour (s.image, control.area (s)), meanColour (s.image, bare)); };
            const auto enabled = contrast (on), disabled = contrast (off);
            // A control that hardly stands out when enabled would make the ratio below
            // meaningless, so this is required first. With an enabled contrast of 50, the disabled
            // one must stay under 30.
            ASSERT_GT (enabled, 8);
            EXPECT_LT (disabled, 0.6 * enabled) << "enabled " << enabled << ", disabled " << disabled;
        }
    }
}

TEST_F (SettingsPanel, TheDisabledSpeedValueCanBeReadInEveryTheme)
{
    for (const auto& palette : builtInPalettes())
    {
        SCOPED_TRACE (palette.name);
        SettingsPage s (palette.name, false);
        auto& slider = s.page->animationSpeedSlider;
        ASSERT_FALSE (slider.isEnabled());
        juce::Label* box = nullptr;
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                box = label;
        // JUCE keeps a slider's value text in a child Label, which is what the loop above looks
        // for. Without one there is no text to measure, so the test stops here.
        ASSERT_NE (box, nullptr);
        ASSERT_EQ (box->getText(), "1.00x");
        // The text against the box it sits in: the darkest or brightest pixel inside
        // the box's outline, against the box's mean.
        const auto inner = s.inEditor (*box, box->getLocalBounds().reduced (3));
        const auto boxColour = meanColour (s.image, inner);
        // The distance counts in either direction, so one loop serves dark text on a light box and
        // light text on a dark one.
        int strongest = 0;
        for (int y = inner.getY(); y < inner.getBottom(); ++y)
            for (int x = inner.getX(); x < inner.getRight(); ++x)
                strongest = std::max (strongest, channelDistance (s.image.getPixelAt (x, y), boxColour));
        EXPECT_GE (strongest, 60) << "box " << describe (boxColour);
    }
}

TEST_F (SettingsPanel, ARestoredSessionShowsAndTheNextEditDoesNotWriteStaleValuesBack)
{
    // Two values lie outside what the controls offer: 40 bars, where the slider ends at 32, and 9
    // parts, where the box shows 4. They reveal whether a later edit writes back what is shown
    // instead of what was restored.
    restore (R"json({"pads":[],"cadenceMode":1,"barsRangeMin":3,"barsRangeMax":20,"barsBetweenModifiers":40,"numParts":9,)json"
             R"json("themeName":"Gruvbox (Dark)","quantizeEnabled":true,"quantizeSubdivision":8,"fitNewLoops":false})json");
    panel.refreshFromSession();
    EXPECT_EQ (panel.cadenceBox.getSelectedId(), 2);
    EXPECT_EQ (panel.minBarsSlider.getValue(), 3);
    EXPECT_EQ (panel.maxBarsSlider.getValue(), 20);
    EXPECT_EQ (panel.barsSlider.getValue(), 32) << "40 bars shows at the slider's end";
    EXPECT_EQ (panel.partsBox.getSelectedId(), 4);
    EXPECT_EQ (panel.themeBox.getText(), "Gruvbox (Dark)");
    EXPECT_TRUE (panel.quantizeToggle.getToggleState());
    EXPECT_EQ (panel.quantizeBox.getText(), "1/8 bar");
    EXPECT_FALSE (panel.fitNewLoopsToggle.getToggleState());

    // Editing one value keeps the others as restored.
    panel.maxBarsSlider.setValue (24, juce::sendNotificationSync);
    EXPECT_EQ (settings().barsRangeMin.get(), 3);
    EXPECT_EQ (settings().barsRangeMax.get(), 24);
    EXPECT_EQ (settings().cadenceMode.get(), 1);
    EXPECT_TRUE (settings().quantizeEnabled.get());
    EXPECT_FALSE (settings().fitNewLoops.get());
    EXPECT_EQ (settings().barsBetweenModifiers.get(), 40) << "a value the user did not touch is not clamped by the panel";
}

TEST_F (SettingsPanel, AnOpenEditorRefreshesItsSettingsPageWhenTheHostRestores)
{
    EditorRig rig ("Neon Rave (Dark)");
    auto* page = dynamic_cast<SettingsPanelContent*> (rig.editor->getTabs().getTabContentComponent (2));
    ASSERT_NE (page, nullptr);
    // The switch has to be on before the restore, so that finding it off afterwards proves the
    // page was refreshed.
    ASSERT_TRUE (page->fitNewLoopsToggle.getToggleState());
    auto& restored = rig.processor;
    const juce::String chunk = R"({"pads":[],"cadenceMode":2,"timedIntervalMinSec":7,"timedIntervalMaxSec":9,"fitNewLoops":false})";
    restoreState (restored, chunk);
    // The poll is called by hand, and refreshFromSession is not called here, so the new values can
    // reach the page only through the editor.
    rig.editor->pollEngine();
    EXPECT_EQ (page->cadenceBox.getSelectedId(), 3);
    EXPECT_EQ (page->minTimeSlider.getValue(), 7);
    EXPECT_EQ (page->maxTimeSlider.getValue(), 9);
    EXPECT_FALSE (page->fitNewLoopsToggle.getToggleState());
}

// While the host rolls, a new parts count waits for the next modifier or cue, so the
// loop windows change on the grid; with modifiers off the cue carries it out.
TEST_F (SettingsPanel, APartsChangeWaitsForTheMusicWhileTheHostRolls)
{
    // A transport state of 1 counts as rolling and 0 as stopped. The session therefore keeps its
    // single part after the pick, while the connection already reports 3.
    processor.transportState.store (1);
    panel.partsBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (settings().numParts.get(), 1);
    EXPECT_EQ (connection.getSessionControls().numParts, 3) << "the panel shows what is coming";

    processor.appState.musicalCueReached();
    EXPECT_EQ (settings().numParts.get(), 3);
    // The value -1 means no parts change is waiting. Without this reset a later cue could apply
    // the old count again.
    EXPECT_EQ (processor.appState.pendingPartsCount.load(), -1);

    panel.partsBox.setSelectedId (2, juce::sendNotificationSync);
    ModifierDescriptor reverse;
    reverse.type = ModifierType::Reverse;
    processor.appState.modifierTriggered (reverse, {});
    EXPECT_EQ (settings().numParts.get(), 2) << "a fired modifier carries it out as well";

    processor.transportState.store (0);
    panel.partsBox.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (settings().numParts.get(), 4) << "stopped, it applies at once";
}
} // namespace settings_panel_test
