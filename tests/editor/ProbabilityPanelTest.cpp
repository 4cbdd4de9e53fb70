// The Probability tab driven through its real components: rows and headings, menu
// clicks that must not move a slider, controller learning completed by a controller
// through the processor, reset and undo, and the preset files (Save with nothing
// chosen, overwrite asked ignoring case, delete, partial files, the picked file).
#include "EditorRig.h"
#include "EngineHarness.h"
#include "editor/probability/ModifierProbabilityPanel.h"
#include "support/TestAudio.h"

namespace probability_panel_test
{

using namespace zarnquill;
using namespace zarnquill::editortest;

namespace
{
// A panel on a real processor with a temporary preset folder. The two dialogs are replaced by
// hooks that record what was asked, so tests run without a window waiting for input. Declaration
// order matters: the panel is built from the connection, folder and undo, which must exist before
// it and outlive it.
struct ProbabilityPanel : public ThemeFixture
{
    ProbabilityPanel()
    {
        panel.setSize (900, 700);
        // Answers at once, within the call, with whatever answerYes holds then. A test must
        // therefore set answerYes before the action that asks.
        panel.askUser = [this] (const juce::String& title, const juce::String& message, std::function<void (bool)> answer) {
            questions.add (title + ": " + message);
            answer (answerYes);
        };
        // Records the suggested name and goes no further. Tests that want a file call saveAs
        // themselves, in place of the dialog's OK.
        panel.showSaveAsDialog = [this] (const juce::String& suggested) { suggestedNames.add (suggested); };
    }

    // Types and pads are both numbered from 0, so isPad has to be checked with the index: type 2
    // and pad 2 are different rows. A missing row throws, which fails the test instead of
    // returning a bad reference.
    ModifierProbabilityPanel::Row& typeRow (int type)
    {
        for (auto& row : panel.getRows())
            if (!row->isPad && row->index == type)
                return *row;
        throw std::runtime_error ("no row");
    }
    ModifierProbabilityPanel::Row& padRow (int pad)
    {
        for (auto& row : panel.getRows())
            if (row->isPad && row->index == pad)
                return *row;
        throw std::runtime_error ("no row");
    }
    // Parameters are read and written in the normalised range 0 to 1, so 0.5 here is 50 % on the
    // panel.
    float value (const juce::String& id) { return engine.processor().parameters.getParameter (id)->getValue(); }
    void set (const juce::String& id, float v) { engine.processor().parameters.getParameter (id)->setValueNotifyingHost (v); }

    // Builds a single click in the middle of a component. Position and press position are the same
    // and the drag flag is false, so it counts as a click and not as a drag.
    juce::MouseEvent click (juce::Component& on, juce::ModifierKeys mods)
    {
        const auto centre = on.getLocalBounds().getCentre().toFloat();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &on, &on,
            juce::Time::getCurrentTime(), centre, juce::Time::getCurrentTime(), 1, false);
    }

    testaudio::TempFolder temp;
    juce::File folder = temp.file ("ProbabilityPresets");
    EngineHarness engine { EngineHarness::Setup::of (HostMode::none, 0, 48000.0, 256) };
    EditorConnection connection { engine.processor() };
    WindowUndo undo;
    ModifierProbabilityPanel panel { connection, folder, undo };
    juce::StringArray questions, suggestedNames;
    // False stands for Cancel, so a test that forgets to choose an answer does not delete or
    // overwrite.
    bool answerYes = false;
};
} // namespace

TEST_F (ProbabilityPanel, TwentyNineTypesUnderFourHeadingsAndEightPads)
{
    int types = 0, pads = 0;
    juce::StringArray headings;
    for (auto& row : panel.getRows())
    {
        (row->isPad ? pads : types)++;
        // A heading label belongs to the first row of its group and is null on the others, so
        // collecting the non-null ones gives the headings in order.
        if (row->headerLabel != nullptr)
            headings.add (row->headerLabel->getText());
        // Pads and types 0 to 25 can be bound to a controller; types 26 to 28 cannot, and type 26
        // is checked below to show an empty controller label.
        EXPECT_EQ (row->learnsController, row->isPad || row->index <= 25) << row->nameLabel.getText();
    }
    EXPECT_EQ (types, 29);
    EXPECT_EQ (pads, 8);
    EXPECT_EQ (headings, (juce::StringArray { "Buffer", "Channel Effect", "Master Effect", "Special" }));
    EXPECT_EQ (typeRow (26).nameLabel.getText(), "Quarter-Note Burst");
    EXPECT_EQ (typeRow (26).ccLabel.getText(), "");
}

TEST_F (ProbabilityPanel, AMenuClickDoesNotMoveTheSliderAndALeftClickDoes)
{
    auto& slider = typeRow (3).slider;
    const auto before = slider.getValue();
    slider.mouseDown (click (slider, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    slider.mouseUp (click (slider, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    EXPECT_EQ (slider.getValue(), before);

    // Starts away from the middle, so that arriving near 0.5 proves the click moved the slider.
    // The tolerance of 0.02 allows for the pixel width of the track.
    set ("prob_3", 0.2f);
    slider.mouseDown (click (slider, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    slider.mouseUp (click (slider, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    EXPECT_NEAR (value ("prob_3"), 0.5f, 0.02f) << "a plain click in the middle moves it there";
}

TEST_F (ProbabilityPanel, LearningArmedHereIsCompletedByAControllerThroughTheProcessor)
{
    panel.armLearn (typeRow (4));
    EXPECT_EQ (typeRow (4).ccLabel.getText(), "LEARN");

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 100), 0);
    // The controller message goes through the processor's audio block as it would in a host. The
    // panel finds out at the next refresh, not from the message itself.
    engine.playBlock (256, &midi);
    panel.refresh();
    EXPECT_EQ (typeRow (4).ccLabel.getText(), "CC74");
    EXPECT_EQ (connection.getWeightController (4), 74);

    // A left click anywhere else cancels a learn that waits.
    panel.armLearn (padRow (2));
    ASSERT_EQ (connection.getPadLearnPad(), 2);
    // The click is made on another row's label but delivered to the panel, which has to treat
    // clicks on its children as clicks elsewhere.
    panel.mouseDown (click (typeRow (0).nameLabel, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    EXPECT_EQ (connection.getPadLearnPad(), -1);
    panel.refresh();
    EXPECT_EQ (padRow (2).ccLabel.getText(), "");

    // Clearing updates the label directly; no refresh comes between the call and the checks. A
    // controller of -1 means none.
    panel.clearController (typeRow (4));
    EXPECT_EQ (connection.getWeightController (4), -1);
    EXPECT_EQ (typeRow (4).ccLabel.getText(), "");
}

TEST_F (ProbabilityPanel, ResetSetsAllThirtySevenToOneHundredAndCanBeUndone)
{
    // One type and one pad are moved first, so the undo has something of each kind to bring back.
    // The reset covers 29 types and 8 pads, and a single undo restores them together.
    set ("prob_0", 0.3f);
    set ("padProb_5", 0.0f);
    panel.resetAllToDefault();
    for (auto& row : panel.getRows())
    {
        EXPECT_FLOAT_EQ (value (row->parameterId), 1.0f) << row->parameterId;
        EXPECT_EQ (row->valueLabel.getText(), "100%");
    }
    ASSERT_TRUE (panel.canUndo());
    panel.undoLastChange();
    EXPECT_NEAR (value ("prob_0"), 0.3f, 1e-6f);
    // A value of 0 is shown as "OFF", not as "0%".
    EXPECT_EQ (padRow (5).valueLabel.getText(), "OFF");
}

TEST_F (ProbabilityPanel, SaveWithNothingChosenAsksForANameAndAnOverwriteIsAskedIgnoringCase)
{
    panel.onSavePreset();
    EXPECT_EQ (suggestedNames, juce::StringArray { "My Preset" });

    set ("prob_2", 0.4f);
    panel.saveAs ("Night Set", false);
    ASSERT_TRUE (folder.getChildFile ("Night Set.json").existsAsFile());
    EXPECT_EQ (panel.getCurrentPresetName(), "Night Set");
    EXPECT_TRUE (questions.isEmpty());

    // The weight differs from the saved 0.4, so the value read back tells which happened: 0.4
    // after Cancel, 0.9 after a confirmed overwrite.
    set ("prob_2", 0.9f);
    answerYes = false;
    panel.saveAs ("night set", false);
    ASSERT_EQ (questions.size(), 1);
    // The question quotes the spelling of the existing preset, not the one just typed, so the user
    // sees which preset is at stake.
    EXPECT_EQ (questions[0], "Overwrite Preset?: A preset named \"Night Set\" already exists. Overwrite?");
    EXPECT_NEAR (panel.getPresetManager().loadPreset ("Night Set")->modifierWeights.at (static_cast<ModifierType> (2)), 0.4f, 1e-6f)
        << "Cancel writes nothing";

    answerYes = true;
    panel.saveAs ("night set", false);
    // Loaded under the old spelling: the overwrite must land in the existing preset even though
    // the typed name differs in case.
    EXPECT_NEAR (panel.getPresetManager().loadPreset ("Night Set")->modifierWeights.at (static_cast<ModifierType> (2)), 0.9f, 1e-6f);
}

TEST_F (ProbabilityPanel, DeletingTheChosenPresetEmptiesTheSelection)
{
    // Saving also selects the new preset, which is why the delete below needs no further choice.
    panel.saveAs ("Gone Soon", false);
    answerYes = true;
    panel.onDeletePreset();
    EXPECT_EQ (questions[0], "Delete Preset?: Delete \"Gone Soon\"?");
    EXPECT_FALSE (folder.getChildFile ("Gone Soon.json").exists());
    // Id 0 is how a juce::ComboBox says that nothing is selected; real items have ids from 1.
    EXPECT_EQ (panel.getPresetCombo().getSelectedId(), 0);
    EXPECT_EQ (panel.getPresetCombo().getNumItems(), 0);
    EXPECT_TRUE (panel.getCurrentPresetName().isEmpty());
    EXPECT_TRUE (panel.getStatusLabel().getText().contains ("Deleted"));
}

TEST_F (ProbabilityPanel, APartialFileLeavesTheWeightsAndThePickedFileIsTheOneSaved)
{
    set ("prob_1", 0.25f);
    set ("prob_3", 0.75f);
    set ("padProb_1", 0.3f);
    // The file holds one weight and one pad: "t2" belongs to prob_2, and the first array entry to
    // pad 0. Its inner name differs from the file name and points to another folder, which sets up
    // the checks on the current name and on saving.
    ASSERT_TRUE (folder.getChildFile ("pads only.json").replaceWithText (R"({"name":"../../elsewhere","modifierWeights":{"t2":0.4},"padProbabilities":[0.5]})"));
    // The file was written without the panel's knowledge, so the list is rebuilt before its first
    // item can be picked.
    panel.rebuildPresetCombo();
    panel.getPresetCombo().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_NEAR (value ("prob_2"), 0.4f, 1e-6f);
    EXPECT_NEAR (value ("prob_1"), 0.25f, 1e-6f) << "weights the file does not hold stay as they are";
    EXPECT_NEAR (value ("prob_3"), 0.75f, 1e-6f);
    EXPECT_NEAR (value ("padProb_0"), 0.5f, 1e-6f);
    EXPECT_NEAR (value ("padProb_1"), 0.3f, 1e-6f) << "pads the file does not hold stay as they are";
    EXPECT_EQ (panel.getCurrentPresetName(), "pads only");

    panel.onSavePreset();
    EXPECT_TRUE (folder.getChildFile ("pads only.json").existsAsFile());
    // Still one file: saving goes by the file that was picked, not by the name stored in it.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*").size(), 1) << "nothing written under the name inside the file";

    ASSERT_TRUE (panel.canUndo()) << "a load can be undone";
    panel.undoLastChange();
    // Pad 0 returns to 1.0, the value it had before the load; the save in between has not taken
    // the load's place in the undo.
    EXPECT_NEAR (value ("padProb_0"), 1.0f, 1e-6f);
}
} // namespace probability_panel_test
