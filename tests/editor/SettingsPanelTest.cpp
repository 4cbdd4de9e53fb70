// The Settings tab: its controls write the session through the editor's door, the
// ends of a range never cross, rows follow the cadence mode, and a restored session
// shows at once (its next edit does not write stale values back).
#include "EditorRig.h"
#include "EngineHarness.h"
#include "editor/settings/SettingsPanelContent.h"

namespace settings_panel_test
{

using namespace zarnquill;
using namespace zarnquill::editortest;

namespace
{
struct SettingsPanel : public ThemeFixture
{
    SettingsPanel() { panel.setSize (900, 600); }

    void restore (const juce::String& chunk) { restoreState (processor, chunk); }

    SessionSettings& settings() { return processor.getSettings(); }

    TavriloAudioProcessor processor { 0 };
    EditorConnection connection { processor };
    SettingsPanelContent panel { connection };
};
} // namespace

TEST_F (SettingsPanel, RangesNeverCrossAndEachEndIsWritten)
{
    struct Case
    {
        const char* name;
        juce::Slider SettingsPanelContent::*moved;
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
        restore (R"({"pads":[],"barsRangeMin":2,"barsRangeMax":8,"timedIntervalMinSec":30,"timedIntervalMaxSec":60})");
        panel.refreshFromSession();
        (panel.*c.moved).setValue (c.to, juce::sendNotificationSync);
        if (c.bars)
        {
            EXPECT_EQ (settings().barsRangeMin.get(), c.expectedMin) << c.name;
            EXPECT_EQ (settings().barsRangeMax.get(), c.expectedMax) << c.name;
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

TEST_F (SettingsPanel, RowsFollowTheCadenceModeAndKeepTheirPlaces)
{
    const auto minBarsTop = panel.minBarsSlider.getY();
    panel.cadenceBox.setSelectedId (2, juce::sendNotificationSync); // Variable
    EXPECT_EQ (settings().cadenceMode.get(), 1);
    EXPECT_FALSE (panel.barsSlider.isVisible());
    EXPECT_TRUE (panel.minBarsSlider.isVisible());
    EXPECT_TRUE (panel.maxBarsSlider.isVisible());
    EXPECT_FALSE (panel.minTimeSlider.isVisible());
    EXPECT_EQ (panel.minBarsSlider.getY(), minBarsTop) << "a hidden row leaves its gap";

    panel.cadenceBox.setSelectedId (3, juce::sendNotificationSync); // Timed
    EXPECT_EQ (settings().cadenceMode.get(), 2);
    EXPECT_TRUE (panel.minTimeSlider.isVisible());
    EXPECT_FALSE (panel.minBarsSlider.isVisible());
}

TEST_F (SettingsPanel, PartsGoThroughTheCallbackWhenOneIsSetAndToTheEngineOtherwise)
{
    std::vector<int> reported;
    panel.onPartsChanged = [&] (int parts) { reported.push_back (parts); };
    panel.partsBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (reported, std::vector<int> { 3 });
    EXPECT_EQ (settings().numParts.get(), 1) << "the panel leaves the count to the callback";

    panel.onPartsChanged = nullptr;
    settings().activePart = 0;
    panel.partsBox.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (settings().numParts.get(), 4);
}

TEST_F (SettingsPanel, AnimationQuantiseAndFitSettingsCanBeSet)
{
    EXPECT_FALSE (panel.backgroundModeButtons[2].isEnabled()) << "the background follows only while animations are on";
    panel.animationToggles[0].setToggleState (true, juce::sendNotificationSync);
    ASSERT_TRUE (settings().animationsEnabled.get());
    EXPECT_TRUE (ThemeEngine::getInstance().animation.enabled);
    ASSERT_TRUE (panel.backgroundModeButtons[2].isEnabled());
    panel.backgroundModeButtons[2].setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (settings().backgroundMode.get(), 2);
    EXPECT_EQ (ThemeEngine::getInstance().animation.backgroundMode, AnimationConfig::reactive);
    panel.animationSpeedSlider.setValue (1.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (settings().animationSpeed.get(), 1.5f);

    ASSERT_FALSE (settings().quantizeEnabled.get());
    panel.quantizeToggle.setToggleState (true, juce::sendNotificationSync);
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

TEST_F (SettingsPanel, ARestoredSessionShowsAndTheNextEditDoesNotWriteStaleValuesBack)
{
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
    ASSERT_TRUE (page->fitNewLoopsToggle.getToggleState());
    auto& restored = rig.processor;
    const juce::String chunk = R"({"pads":[],"cadenceMode":2,"timedIntervalMinSec":7,"timedIntervalMaxSec":9,"fitNewLoops":false})";
    restoreState (restored, chunk);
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
    processor.transportState.store (1);
    panel.partsBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (settings().numParts.get(), 1);
    EXPECT_EQ (connection.getSessionControls().numParts, 3) << "the panel shows what is coming";

    processor.appState.musicalCueReached();
    EXPECT_EQ (settings().numParts.get(), 3);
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
