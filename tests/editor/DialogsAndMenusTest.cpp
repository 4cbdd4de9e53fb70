// Dialogs and menus belong to the window, through the real editor: every question
// asked before something that cannot be taken back opens inside the plug-in window
// (dimming it and keeping its clicks) and acts on its answer; pop-up menus open
// inside the window, in the theme's look, headed by what they act on.
#include "SessionTabSupport.h"
#include "editor/controls/WindowMenus.h"
#include "editor/theme/ThemeLookAndFeel.h"
#include "support/MessagePump.h"

namespace dialogs_and_menus_test
{

using namespace zarnquill;
using namespace zarnquill::editortest;

namespace
{
using DialogsAndMenus = ThemeFixture;

// The dialog open inside the window, found by its title.
juce::Component* dialogIn (juce::Component& window, const juce::String& title)
{
    // Visibility is part of the match, so a dialog that has been hidden but not yet deleted counts
    // as gone.
    return findChild<juce::Component> (window, [&title] (juce::Component& c) { return c.getName() == title && c.isVisible(); });
}

// The assertion leaves this helper alone, not the calling test, which carries on to its own checks
// after a missing button.
void press (juce::Component& dialog, const juce::String& button)
{
    auto* b = findChild<juce::TextButton> (dialog, [&button] (juce::TextButton& t) { return t.getButtonText() == button; });
    ASSERT_NE (b, nullptr) << "no button " << button;
    // triggerClick() posts the click as a message, so nothing happens until the message loop runs;
    // the pump delivers it and what the answer sets off.
    b->triggerClick();
    testsupport::pumpMessagesFor (40);
}

// Matches on the beginning of the text, so the rest of an item's wording may vary. A function that
// returns a value cannot use a fatal assertion, so a missing item is recorded as a failure and 0,
// the menu result for no choice, is returned.
int itemId (const juce::PopupMenu& menu, const juce::String& startsWith)
{
    for (const auto& item : itemsOf (menu))
        if (item.text.startsWith (startsWith))
            return item.id;
    ADD_FAILURE() << "no item " << startsWith;
    return 0;
}

// Throws because a reference has to be returned and there is none to give; the test framework
// reports the exception as a failure of the running test.
ModifierProbabilityPanel& probabilityPage (SessionRig& rig)
{
    auto* page = dynamic_cast<ModifierProbabilityPanel*> (rig.editor->getTabs().getTabContentComponent (1));
    if (page == nullptr)
        throw std::runtime_error ("no Probability page");
    return *page;
}
} // namespace

// Each entry of the table brings a window to the point of asking, and the loop below answers it
// twice, first with Cancel and then with the confirming button. A new question is covered by
// adding an entry.
TEST_F (DialogsAndMenus, EveryQuestionIsAskedInsideTheWindowAndItsAnswerActs)
{
    struct Case
    {
        const char* title;
        const char* yes;
        int tab; // the page in front when it asks
        std::function<void (SessionRig&)> ask; // sets up and asks
        std::function<bool (SessionRig&)> done; // what the answer did (nothing to see for a save over)
        const char* typed = nullptr; // for a question with a text field
    };
    // Probability presets are files in a folder that outlives each rig, which is why the checks
    // look at the disk and the loop deletes the folder after every answer.
    const auto presets = EditorConnection::probabilityPresetFolder();
    const Case cases[] = {
        { "Remove Sample", "Remove", 0,
            [] (SessionRig& rig) {
                // The pad must hold a sample first, or there would be nothing to remove and so
                // nothing to ask.
                rig.loadThroughWindow (0, { rig.writeSample ("Kick.wav").getFullPathName() });
                rig.grid().mouseDown (clickAt (rig.grid(), rig.padCentre (0), shiftCommand));
            },
            [] (SessionRig& rig) { return rig.processor().getSettings().getPadPath (0).isEmpty(); } },
        { "Replace Samples", "Replace", 0,
            [] (SessionRig& rig) {
                // Kick.wav occupies the pad before Snare.wav is dropped on it, so the drop would
                // replace something. After Cancel the path must still not end in Snare.wav.
                rig.loadThroughWindow (0, { rig.writeSample ("Kick.wav").getFullPathName() });
                rig.content().loadDroppedFiles (0, { rig.writeSample ("Snare.wav").getFullPathName() });
            },
            [] (SessionRig& rig) {
                rig.settle();
                return rig.processor().getSettings().getPadPath (0).endsWith ("Snare.wav");
            } },
        { "Save Preset", "Save", 0,
            [] (SessionRig& rig) {
                // The slot is filled and the editor polled before the menu is built, so the menu
                // is made for an occupied slot.
                rig.editor->getConnection().capturePreset (1);
                rig.editor->pollEngine();
                rig.bar().handleMenuResult (1, itemId (rig.bar().buildContextMenu (1), "Save to"));
            },
            nullptr },
        { "Clear Preset", "Clear", 0,
            [] (SessionRig& rig) {
                rig.editor->getConnection().capturePreset (1);
                rig.editor->pollEngine();
                rig.bar().handleMenuResult (1, itemId (rig.bar().buildContextMenu (1), "Clear Preset"));
            },
            [] (SessionRig& rig) { return !rig.editor->getConnection().isPresetSlotOccupied (1); } },
        { "Relink Samples", "Relink", 0,
            [] (SessionRig& rig) {
                // The search folders are emptied so that the lost samples are not found through
                // them before the question is asked.
                rig.processor().getSampleFinder().setSampleFolders ({});
                ASSERT_TRUE (rig.folder.file ("found").createDirectory());
                const auto first = rig.writeSample ("found/First.wav");
                rig.writeSample ("found/Second.wav");
                const auto gone = rig.folder.file ("gone");
                // Both pads are restored with paths in a folder that is not created here, while
                // files of the same names lie in "found". Pointing pad 0 at found/First.wav lets
                // the question offer Second.wav beside it, and the check therefore looks at pad 1.
                restoreState (rig.processor(), "{\"pads\":[\"" + gone.getChildFile ("First.wav").getFullPathName() + "\",\"" + gone.getChildFile ("Second.wav").getFullPathName() + "\"]}");
                rig.processor().reloadBuffersFromPadPaths();
                rig.settle();
                testsupport::pumpMessagesFor (200); // the reloader has taken the restore in
                rig.content().relinkLocatedFile (0, first);
            },
            [] (SessionRig& rig) {
                rig.settle();
                return rig.processor().getSettings().getPadPath (1).endsWith ("found/Second.wav");
            } },
        { "Overwrite Preset?", "Overwrite", 1,
            [] (SessionRig& rig) {
                probabilityPage (rig).saveAs ("Night", false);
                // The weight changes between the two saves under one name, so the file tells which
                // save it holds: 0.25 after Overwrite, the earlier weight after Cancel. The check
                // needs a starting weight other than 0.25.
                rig.processor().parameters.getParameter ("prob_2")->setValueNotifyingHost (0.25f);
                probabilityPage (rig).saveAs ("Night", false);
            },
            [] (SessionRig& rig) {
                const auto saved = probabilityPage (rig).getPresetManager().loadPreset ("Night");
                return saved && std::abs (saved->modifierWeights.at (static_cast<ModifierType> (2)) - 0.25f) < 1e-6f;
            } },
        { "Delete Preset?", "Delete", 1,
            [] (SessionRig& rig) {
                // The preset is saved first so that there is a file to delete; after Cancel it
                // must still exist.
                probabilityPage (rig).saveAs ("Gone Soon", false);
                probabilityPage (rig).onDeletePreset();
            },
            [presets] (SessionRig&) { return !presets.getChildFile ("Gone Soon.json").exists(); } },
        { "Save Probability Preset", "Save", 1, [] (SessionRig& rig) { probabilityPage (rig).onSaveAsPreset(); },
            [presets] (SessionRig&) { return presets.getChildFile ("Evening.json").existsAsFile(); }, "Evening" },
    };

    for (const auto& c : cases)
        for (const bool answerYes : { false, true })
        {
            SCOPED_TRACE (juce::String (c.title) + (answerYes ? ", yes" : ", cancelled"));
            // A new processor and editor for every answer, so a pad or slot changed by one case
            // cannot decide the next.
            SessionRig rig ("Warm Paper (Light)");
            // Gives the page the window's own way of asking, which the rig holds, so that a real
            // dialog opens and waits for a press.
            rig.content().askFirst = rig.windowsOwnAsk;
            // Switched before asking, so the question comes up over the page it belongs to.
            rig.editor->getTabs().setCurrentTabIndex (c.tab, false);
            c.ask (rig);
            auto* dialog = dialogIn (*rig.editor, c.title);
            ASSERT_NE (dialog, nullptr) << "the question is asked inside the plug-in window";
            EXPECT_EQ (dialog->getBounds(), rig.editor->getLocalBounds()) << "over the whole window";
            // Passing false accepts the dialog anywhere among the modal components, not just as
            // the foremost one.
            EXPECT_TRUE (dialog->isCurrentlyModal (false)) << "the window's other controls wait for the answer";
            // The name is typed before either button is pressed, so the Cancel round also shows
            // that a filled-in name alone writes no file.
            if (c.typed != nullptr)
                findChild<juce::TextEditor> (*dialog)->setText (c.typed);
            press (*dialog, answerYes ? c.yes : "Cancel");
            EXPECT_EQ (dialogIn (*rig.editor, c.title), nullptr) << "answered, it is gone";
            if (c.done != nullptr)
            {
                // One predicate serves both rounds: it must hold after the confirming button and
                // must not after Cancel. For "Remove Sample" the pad's path is empty in the first
                // case and still set in the second.
                EXPECT_EQ (c.done (rig), answerYes);
            }
            // Without this, a preset written in one round, such as Evening.json, would still be
            // there in the next and could make its check pass or change what is asked.
            presets.deleteRecursively();
        }
}

TEST_F (DialogsAndMenus, AQuestionOpenWhenTheWindowClosesGoesUnanswered)
{
    SessionRig rig ("Neon Rave (Dark)");
    rig.content().askFirst = rig.windowsOwnAsk;
    rig.loadThroughWindow (0, { rig.writeSample ("Kick.wav").getFullPathName() });
    rig.grid().mouseDown (clickAt (rig.grid(), rig.padCentre (0), shiftCommand));
    ASSERT_NE (dialogIn (*rig.editor, "Remove Sample"), nullptr);
    // Closes the editor with the question still open. The processor belongs to the rig and lives
    // on, so the pad can be read afterwards.
    rig.editor.reset();
    // Messages posted while closing are delivered here, so a late answer from the dialog would
    // take effect before the checks and show up in them.
    testsupport::pumpMessagesFor (50);
    EXPECT_FALSE (rig.processor().getSettings().getPadPath (0).isEmpty()) << "nothing removed";
    // A modal component left behind would go on blocking input to other windows.
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

TEST_F (DialogsAndMenus, MenusOpenInsideTheWindowInTheThemesLookHeadedByWhatTheyActOn)
{
    const auto* theme = "Warm Paper (Light)";
    SessionRig rig (theme);
    rig.loadThroughWindow (2, { rig.writeSample ("Kick Loop.wav").getFullPathName() });
    auto& probability = probabilityPage (rig);
    // The row is looked up by its label rather than by index, so reordering the rows does not
    // point the test at another weight.
    ModifierProbabilityPanel::Row* burst = nullptr;
    for (auto& row : probability.getRows())
        if (row->nameLabel.getText() == "Delay Dub Burst")
            burst = row.get();
    ASSERT_NE (burst, nullptr);

    // Showing a menu needs a display: the test sees what would be shown, where and
    // in which look.
    struct Shown
    {
        juce::StringArray headings;
        juce::Component* parent = nullptr;
        juce::LookAndFeel* look = nullptr;
    };
    std::vector<Shown> shown;
    WindowMenus::interceptForTests ([&shown] (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options, juce::LookAndFeel& look) {
        shown.push_back ({ headingsOf (menu), options.getParentComponent(), &look });
    });
    // Declared after the list that the interceptor writes to, so it is destroyed first and takes
    // the hook out while the list still exists, also when an assertion ends the test early.
    const struct Restore
    {
        ~Restore() { WindowMenus::interceptForTests (nullptr); }
    } restore;

    struct Case
    {
        const char* what;
        int tab;
        std::function<void()> rightClick;
        juce::StringArray headings;
    };
    // Indices count from zero and headings from one or A: pad index 2 is headed "Pad 3", and slot
    // index 4 is "Preset E".
    const Case cases[] = {
        { "a pad", 0, [&] { rig.grid().mouseDown (clickAt (rig.grid(), rig.padCentre (2), right)); }, { "Pad 3: Kick Loop" } },
        { "a pad's name", 0, [&] { rig.grid().mouseDown (clickAt (rig.grid().getNameLabel (2), { 4, 4 }, right)); }, { "Pad 3: Kick Loop" } },
        { "a preset slot", 0, [&] { rig.bar().mouseDown (clickAt (rig.bar(), rig.bar().getSlotBounds (4).getCentre(), right)); }, { "Preset E (empty)" } },
        { "the modifiers switch", 0, [&] { rig.content().getModifiersSwitch().mouseDown (clickAt (rig.content().getModifiersSwitch(), { 5, 5 }, right)); }, { "Modifiers" } },
        { "a weight", 1, [&] { probability.mouseDown (clickAt (burst->slider, { 5, 5 }, right)); }, { "Delay Dub Burst" } },
    };
    const auto& colours = palette (theme);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        rig.editor->getTabs().setCurrentTabIndex (c.tab, false);
        // Emptied for each case so that the size check below counts the menus of this click alone.
        shown.clear();
        c.rightClick();
        // Fatal, because the lines after it read the first entry, which does not exist if no menu
        // was asked for.
        ASSERT_EQ (shown.size(), 1u) << "one menu";
        EXPECT_EQ (shown[0].parent, rig.editor.get()) << "it opens inside the plug-in window";
        EXPECT_EQ (shown[0].look, &rig.editor->getThemeLookAndFeel()) << "in the window's look";
        EXPECT_EQ (shown[0].headings, c.headings);

        // Drawn in the theme's colours, not the framework's dark grey.
        juce::Image image (juce::Image::RGB, 120, 60, true);
        juce::Graphics g (image);
        // Drawing through the look that was recorded checks the one the menu would really use,
        // without a display.
        shown[0].look->drawPopupMenuBackground (g, 120, 60);
        shown[0].look->drawPopupMenuSectionHeader (g, { 0, 0, 120, 30 }, "Pad 3");
        // Sampled from rows 34 to 53, below the heading that ends at row 30, and a few pixels in
        // from the sides, so that plain background is measured.
        EXPECT_LE (channelDistance (meanColour (image, { 4, 34, 100, 20 }), colours.getColor (ColorRole::Surface)), 1);
        int accentPixels = 0;
        // Scans the heading's 120 x 30 pixels. Text edges are blended with the background, so a
        // near match counts and a handful of pixels is enough.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 120; ++x)
                accentPixels += channelDistance (image.getPixelAt (x, y), colours.getColor (ColorRole::Accent)) < 30 ? 1 : 0;
        EXPECT_GT (accentPixels, 10) << "the heading in the accent colour";
    }

    // The framework's own menus (a combo box's list) open inside the window too.
    auto* settings = dynamic_cast<SettingsPanelContent*> (rig.editor->getTabs().getTabContentComponent (2));
    rig.editor->getTabs().setCurrentTabIndex (2, false);
    auto& box = settings->themeBox;
    auto* label = findChild<juce::Label> (box);
    ASSERT_NE (label, nullptr);
    auto& look = box.getLookAndFeel();
    // Asks the look for the options it would open the list with, and for the parent they name,
    // since the list itself cannot be shown without a display.
    EXPECT_EQ (look.getParentComponentForMenuOptions (look.getOptionsForComboBoxPopupMenu (box, *label)), rig.editor.get());
}
} // namespace dialogs_and_menus_test
