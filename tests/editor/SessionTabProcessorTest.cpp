// The whole Session tab on a real processor through the editor's door: selection,
// learning, loads (dropped, chosen in the file dialog, failing, cancelled,
// superseded by a restore), destructive actions, host notices, the title, recalls,
// restores and the golden images.
#include "SessionTabSupport.h"
#include "editor/session/PadFitMenu.h"
#include "support/LogCapture.h"
#include "support/MessagePump.h"

namespace session_tab_processor_test
{

using namespace zarnquill;
using namespace zarnquill::editortest;

// --- The whole tab on a real processor -------------------------------------------

TEST_F (SessionTab, ClickingPadsSelectsThroughTheProcessorAndAFiringEndsTheSelection)
{
    SessionRig rig ("Neon Rave (Dark)");
    auto& handler = rig.processor().getControlRequests();
    // This selection goes straight to the processor's request handler and never touches the grid,
    // so the poll that follows is the one step that can bring it into the pad's view.
    handler.setPadSelected (4, true); // by MIDI, before the click
    rig.editor->pollEngine();
    EXPECT_TRUE (rig.grid().getPadView (4).selected) << "the window shows a selection made elsewhere";

    rig.grid().mouseDown (clickAt (rig.grid(), rig.padCentre (2), plain));
    rig.grid().mouseDown (clickAt (rig.grid(), rig.padCentre (3), shift)); // learns, does not select
    EXPECT_TRUE (handler.isPadSelected (2));
    EXPECT_FALSE (handler.isPadSelected (3));
    // The click on pad 2 adds to the selection that already held pad 4. Array comparison minds the
    // order, so the scheduler must list the pads ascending, { 2, 4 }, although 4 was selected
    // first.
    EXPECT_EQ (rig.processor().appState.scheduler.getUserSelectedBuffers(), juce::Array<int> ({ 2, 4 }));
    EXPECT_TRUE (rig.grid().getPadView (2).selected);

    // A firing used the selection up: the scheduler's is empty; the pads go dark.
    rig.processor().appState.scheduler.setUserSelectedBuffers ({});
    // The order matters: the tick lets the request handler react to the emptied list, and the poll
    // then carries the result into the pad views.
    handler.tick();
    rig.editor->pollEngine();
    EXPECT_FALSE (rig.grid().getPadView (2).selected);
    EXPECT_FALSE (rig.grid().getPadView (4).selected);
    // The Shift+Click on pad 3 left a note learn armed; it is ended here so that the test does not
    // finish with the processor still waiting for a note.
    rig.processor().cancelNoteLearn();
}

TEST_F (SessionTab, LearningArmedInTheWindowShowsCancelsAndEndsWithTheWindow)
{
    SessionRig rig ("Neon Rave (Dark)");
    auto& processor = rig.processor();
    rig.grid().mouseDown (clickAt (rig.grid(), rig.padCentre (5), shift));
    // There is no poll between the click and this check, so the click itself has to update the
    // pad's view as well as arm the processor.
    EXPECT_TRUE (rig.grid().getPadView (5).learning);
    EXPECT_EQ (processor.noteLearnTarget.load(), 5);
    EXPECT_TRUE (rig.grid().cursorAt (rig.padCentre (5)) == juce::MouseCursor (juce::MouseCursor::WaitCursor)) << "the waiting pad shows it";
    EXPECT_TRUE (rig.grid().cursorAt (rig.padCentre (4)) == juce::MouseCursor (juce::MouseCursor::NormalCursor));

    rig.grid().mouseDown (clickAt (rig.grid(), rig.padCentre (5), shift));
    EXPECT_FALSE (processor.noteLearnActive.load()) << "the second Shift+Click cancels";
    EXPECT_FALSE (rig.grid().getPadView (5).learning);
    EXPECT_TRUE (rig.grid().cursorAt (rig.padCentre (5)) == juce::MouseCursor (juce::MouseCursor::NormalCursor)) << "and gives it back";

    // A preset slot takes over from a pad; the learned note lands on the slot.
    rig.grid().mouseDown (clickAt (rig.grid(), rig.padCentre (1), shift));
    // There is one learn target at a time. Arming slot 2 while pad 1 waits must move the target
    // without a separate cancel, and both components have to show the move at once.
    rig.bar().mouseDown (clickAt (rig.bar(), rig.bar().getSlotBounds (2).getCentre(), shift));
    EXPECT_FALSE (rig.grid().getPadView (1).learning);
    EXPECT_TRUE (rig.bar().isLearning (2));
    // Storing 61 plays the part of an incoming MIDI note. The tick hands it to whatever is armed,
    // here slot 2, and the poll then ends the waiting look of that slot.
    processor.learnedNote.store (61);
    processor.getControlRequests().tick();
    rig.editor->pollEngine();
    EXPECT_FALSE (rig.bar().isLearning (2));
    EXPECT_EQ (processor.getSettings().presetMidiNotes[2].get(), 61);

    // The modifiers switch learns too; closing the window cancels it.
    rig.content().getModifiersSwitch().mouseDown (clickAt (rig.content().getModifiersSwitch(), { 5, 5 }, shift));
    EXPECT_EQ (processor.noteLearnTarget.load(), EditorConnection::modifiersSwitchTarget);
    // The processor belongs to the harness and outlives the editor, so its flag can still be read
    // below. After this reset content(), grid() and bar() must not be used, because each of them
    // goes through the editor.
    rig.editor.reset();
    EXPECT_FALSE (processor.noteLearnActive.load());
}

TEST_F (SessionTab, ModifiersSwitchTurnsModifiersOffAndOnAndTheTitleShowsIt)
{
    SessionRig rig ("Neon Rave (Dark)");
    auto& settings = rig.processor().getSettings();
    auto& sw = rig.content().getModifiersSwitch();
    // The starting state is read, not assumed, and everything below is relative to it. If
    // modifiers were on (before is true), the click leaves the setting false, the scheduler
    // suppressed (true), the switch off and the title inactive (true), so suppression and the
    // inactive title both equal `before`.
    const bool before = settings.modifiersEnabled.get();
    sw.mouseDown (clickAt (sw, { 5, 5 }, plain));
    EXPECT_NE (settings.modifiersEnabled.get(), before);
    EXPECT_EQ (rig.processor().appState.scheduler.isSuppressed(), before);
    EXPECT_EQ (sw.isOn(), !before);
    EXPECT_EQ (rig.content().isTitleInactive(), before);
    sw.mouseDown (clickAt (sw, { 5, 5 }, alt)); // clears its note, does not switch
    EXPECT_EQ (settings.modifiersEnabled.get(), !before);
    EXPECT_EQ (settings.modifierToggleMidiNote.get(), -1);
}

TEST_F (SessionTab, DroppedFilesLoadIntoConsecutivePadsSkippingOtherFiles)
{
    SessionRig rig ("Neon Rave (Dark)");
    const auto a = rig.writeSample ("First.wav");
    const auto b = rig.writeSample ("Second.wav");
    const auto text = rig.folder.file ("notes.txt");
    text.replaceWithText ("not audio");
    // A skipped file uses up no pad: the drop starts at pad 6, First.wav goes there, the text file
    // is passed over and Second.wav lands on pad 7. Had the text file kept its place, Second.wav
    // would have been sent to index 8, beyond the last pad.
    rig.grid().filesDropped ({ a.getFullPathName(), text.getFullPathName(), b.getFullPathName() }, rig.padCentre (6).x, rig.padCentre (6).y);
    auto& settings = rig.processor().getSettings();
    EXPECT_TRUE (settings.getPadPath (6).isEmpty()) << "the path is stored only once the file decoded";
    rig.settle();
    EXPECT_EQ (settings.getPadPath (6), a.getFullPathName());
    EXPECT_EQ (settings.getPadPath (7), b.getFullPathName());
    EXPECT_EQ (rig.grid().getNameLabel (7).getText(), "Second");
    EXPECT_TRUE (rig.grid().getPadView (6).loaded);
    EXPECT_TRUE (rig.grid().hasWaveform (6));
}

TEST_F (SessionTab, AFileThatDoesNotDecodeKeepsThePadsSampleAndSaysSo)
{
    SessionRig rig ("Neon Rave (Dark)");
    const auto good = rig.writeSample ("Good.wav");
    rig.loadThroughWindow (0, { good.getFullPathName() });
    ASSERT_TRUE (rig.grid().getPadView (0).loaded);
    const auto broken = rig.folder.file ("Broken.wav");
    // The name ends in .wav and the content starts with the tag of a real wave file, so the
    // extension gives no reason to skip it and the load fails at decoding, which is the case
    // wanted here.
    broken.replaceWithText ("RIFF this is not a wave file at all");
    rig.loadThroughWindow (0, { broken.getFullPathName() });
    auto& settings = rig.processor().getSettings();
    // A failed load may change the label and its tooltip and nothing else: the stored path and the
    // loaded state still belong to Good.wav.
    EXPECT_EQ (settings.getPadPath (0), good.getFullPathName());
    EXPECT_TRUE (rig.grid().getPadView (0).loaded);
    EXPECT_EQ (rig.grid().getNameLabel (0).getText(), "Load failed!");
    EXPECT_TRUE (rig.grid().getNameLabel (0).getTooltip().isNotEmpty());

    // Remove Sample goes through the clear request and forgets the path.
    rig.grid().mouseDown (clickAt (rig.grid(), rig.padCentre (0), shiftCommand));
    // The first load filled an empty pad and asked nothing. The load of Broken.wav met a filled
    // pad and asked to replace, before it was known that the file would not decode; the removal
    // asked the second question. The rig answers yes to both, and pad index 0 is "Pad 1" to the
    // user.
    EXPECT_EQ (rig.questions.joinIntoString ("; "), "Replace the samples on Pad 1?; Remove the sample from Pad 1?");
    EXPECT_TRUE (settings.getPadPath (0).isEmpty());
    // The path was forgotten at once, but the view is expected to show an empty pad only after the
    // engine has run a block and the window has polled.
    rig.harness.installLoadedPads();
    rig.editor->pollEngine();
    EXPECT_FALSE (rig.grid().getPadView (0).loaded);
    EXPECT_TRUE (rig.grid().getNameLabel (0).getText().isEmpty());
}

TEST_F (SessionTab, RemovingASampleWhileItLoadsCancelsTheLoad)
{
    SessionRig rig ("Neon Rave (Dark)");
    const auto file = rig.writeSample ("Late.wav");
    // Nothing waits between the load and the removal, so the removal meets a load that is still
    // under way or decoded but not yet installed. Settling before the click would turn this into
    // the removal of a loaded sample.
    rig.content().loadFileIntoPad (3, file);
    rig.grid().mouseDown (clickAt (rig.grid(), rig.padCentre (3), shiftCommand));
    // Settling waits for loads, installs what is ready and polls, which gives a load that escaped
    // the cancel every chance to show itself in the checks below.
    rig.settle();
    EXPECT_FALSE (rig.grid().getPadView (3).loaded);
    EXPECT_TRUE (rig.processor().getSettings().getPadPath (3).isEmpty());
}

namespace
{

// Opens "Load Sample..." on a pad through its menu and answers JUCE's file dialog:
// with a file typed into its name box and Open, or, with no file, by closing it.
void answerLoadSampleDialog (SessionRig& rig, int pad, const juce::File& file)
{
    // JUCE's own dialog is an ordinary component inside the editor, so it can be found and
    // operated from here; the system's native dialog could not be.
    rig.content().useNativeFileDialog = false;
    rig.grid().handleMenuResult (pad, PadGridComponent::loadSampleItem);
    auto* dialog = findChild<juce::FileChooserDialogBox> (*rig.editor);
    // A fatal assertion returns from the function it stands in, which is why this helper returns
    // void. It ends the helper and not the calling test.
    ASSERT_NE (dialog, nullptr) << "the dialog opens inside the plug-in window";
    EXPECT_TRUE (dialog->getName().contains ("Pad " + juce::String (pad + 1)));
    if (file == juce::File())
    {
        // Cancel hides the dialog, which ends it once a window shows it; off-screen
        // that is this.
        dialog->exitModalState (0);
    }
    else
    {
        findChild<juce::FileBrowserComponent> (*dialog)->setFileName (file.getFullPathName());
        testsupport::pumpMessagesFor (50); // the dialog hears of the name as the box tells it
        auto* open = findChild<juce::TextButton> (*dialog, [] (juce::TextButton& b) { return b.getButtonText() == "Open"; });
        ASSERT_NE (open, nullptr);
        ASSERT_TRUE (open->isEnabled());
        // triggerClick() only posts the click as a message. Nothing happens until the messages are
        // pumped below, which also gives the dialog time to close and the chooser to report its
        // result.
        open->triggerClick();
    }
    testsupport::pumpMessagesFor (200);
    EXPECT_EQ (findChild<juce::FileChooserDialogBox> (*rig.editor), nullptr) << "the dialog has closed";
}
} // namespace

TEST_F (SessionTab, LoadSampleOpensAFileDialogAndLoadsTheChosenFileIntoThatPad)
{
    SessionRig rig ("Neon Rave (Dark)");
    const auto file = rig.writeSample ("Chosen.wav");
    auto& settings = rig.processor().getSettings();

    // An empty file stands for Cancel. It comes first, while the pad is still empty, so that a
    // load started by mistake would show as a path or a loaded pad.
    answerLoadSampleDialog (rig, 4, {});
    rig.settle();
    EXPECT_TRUE (settings.getPadPath (4).isEmpty()) << "Cancel loads nothing";
    EXPECT_FALSE (rig.grid().getPadView (4).loaded);

    answerLoadSampleDialog (rig, 4, file);
    rig.settle();
    EXPECT_EQ (settings.getPadPath (4), file.getFullPathName());
    EXPECT_TRUE (rig.grid().getPadView (4).loaded);
    EXPECT_EQ (rig.grid().getNameLabel (4).getText(), "Chosen");
    // The dialog was opened for one pad, so the other seven have to stay empty; the comparison
    // with `pad == 4` checks both sides in one loop.
    for (int pad = 0; pad < 8; ++pad)
        EXPECT_EQ (rig.grid().getPadView (pad).loaded, pad == 4) << pad;

    // A file that does not decode leaves the pad its sample and says so; the dialog
    // opens again in the folder of the pad's sample.
    const auto broken = rig.folder.file ("Broken.wav");
    broken.replaceWithText ("RIFF this is not a wave file at all");
    answerLoadSampleDialog (rig, 4, broken);
    rig.settle();
    EXPECT_EQ (settings.getPadPath (4), file.getFullPathName());
    EXPECT_EQ (rig.grid().getNameLabel (4).getText(), "Load failed!");
    EXPECT_TRUE (rig.grid().getPadView (4).loaded);
}

TEST_F (SessionTab, ClosingTheWindowWithTheFileDialogOpenLoadsNothing)
{
    SessionRig rig ("Neon Rave (Dark)");
    rig.content().useNativeFileDialog = false;
    rig.grid().handleMenuResult (1, PadGridComponent::loadSampleItem);
    ASSERT_NE (findChild<juce::FileChooserDialogBox> (*rig.editor), nullptr);
    // The editor goes while its dialog is still open. The pumping afterwards lets messages that
    // were already queued arrive when the window no longer exists, and the wait and the install
    // bring out any load they might have started.
    rig.editor.reset();
    testsupport::pumpMessagesFor (100);
    rig.harness.waitForLoads();
    rig.harness.installLoadedPads();
    // The grid went with the editor, so the pad is read from the processor's own buffer.
    EXPECT_FALSE (rig.processor().getBufferManager().getBuffer (1)->hasAudioLoaded());
    EXPECT_TRUE (rig.processor().getSettings().getPadPath (1).isEmpty());
}

TEST_F (SessionTab, LocatingAMissingSampleRelinksItAndOffersTheOthersInThatFolder)
{
    SessionRig rig ("Neon Rave (Dark)");
    auto& processor = rig.processor();
    // Nowhere to search: the pads stay missing until the user locates them.
    processor.getSampleFinder().setSampleFolders ({});
    const auto kit = rig.folder.file ("found kit");
    ASSERT_TRUE (kit.createDirectory());
    const auto first = rig.writeSample ("found kit/First.wav");
    const auto second = rig.writeSample ("found kit/Second.wav", 0.5);
    const auto gone = rig.folder.file ("old kit");
    // The session names three files in "old kit", a folder this test never fills, so pads 0 to 2
    // all start out missing. Two of the file names exist in "found kit" and the third does not,
    // which separates pads that can be relinked from one that cannot.
    const juce::String session = "{\"pads\":[\"" + gone.getChildFile ("First.wav").getFullPathName() + "\",\"" + gone.getChildFile ("Second.wav").getFullPathName() + "\",\"" + gone.getChildFile ("Third.wav").getFullPathName() + "\"]}";
    restoreState (processor, session);
    processor.reloadBuffersFromPadPaths();
    rig.settle();
    for (int pad = 0; pad < 3; ++pad)
    {
        EXPECT_EQ (rig.grid().getNameLabel (pad).getText(), "[missing]") << pad;
        // Locate has to be the first item of a missing pad's menu. The label ends in a character
        // outside ASCII, so it goes through CharPointer_UTF8; a plain char pointer given to
        // juce::String is expected to hold ASCII.
        EXPECT_EQ (itemsOf (rig.grid().buildContextMenu (pad))[0].text, juce::String (juce::CharPointer_UTF8 ("Locate\xe2\x80\xa6")));
    }

    // The capture starts once the restore has settled, so that the lines read at the end come from
    // the relinking and not from the loads that failed before it.
    LogCapture log;
    rig.content().useNativeFileDialog = false;
    rig.grid().handleMenuResult (0, PadGridComponent::locateItem);
    auto* dialog = findChild<juce::FileChooserDialogBox> (*rig.editor);
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->getName().contains ("Locate First.wav for Pad 1")) << dialog->getName();
    findChild<juce::FileBrowserComponent> (*dialog)->setFileName (first.getFullPathName());
    testsupport::pumpMessagesFor (50);
    auto* open = findChild<juce::TextButton> (*dialog, [] (juce::TextButton& b) { return b.getButtonText() == "Open"; });
    ASSERT_NE (open, nullptr);
    open->triggerClick();
    testsupport::pumpMessagesFor (200);
    rig.settle();

    // Second.wav is in the same folder, Third.wav is not.
    EXPECT_EQ (rig.questions.joinIntoString ("; "), "Pad 2 also misses a sample that is in " + kit.getFullPathName() + ". Relink it too?");
    // The user located one file, and the yes to the question relinked pad 2 as well. Pad 3 keeps
    // its old path, so the session does not lose track of a file that may still turn up.
    auto& settings = processor.getSettings();
    EXPECT_EQ (settings.getPadPath (0), first.getFullPathName());
    EXPECT_EQ (settings.getPadPath (1), second.getFullPathName());
    EXPECT_EQ (settings.getPadPath (2), gone.getChildFile ("Third.wav").getFullPathName());
    EXPECT_EQ (rig.grid().getNameLabel (0).getText(), "First");
    EXPECT_EQ (rig.grid().getNameLabel (1).getText(), "Second");
    EXPECT_EQ (rig.grid().getNameLabel (2).getText(), "[missing]");
    // This proves that the audio was loaded and not only the path changed: Second.wav is 0.5 s
    // long, and 0.5 * 48000 = 24000 samples. First.wav, at one second, would give 48000.
    EXPECT_EQ (rig.grid().getPadView (1).durationSamples, 24000);
    const auto logged = log.texts().joinIntoString ("\n");
    EXPECT_TRUE (logged.contains ("Relinked pad 1 -> " + first.getFullPathName() + " (was " + gone.getChildFile ("First.wav").getFullPathName() + "; located by hand)")) << logged;
    EXPECT_TRUE (logged.contains ("Relinked pad 2 -> " + second.getFullPathName() + " (was " + gone.getChildFile ("Second.wav").getFullPathName() + "; located by hand)")) << logged;
}

TEST_F (SessionTab, ASessionRestoredWhileTheWindowLoadsAPadIsNoFailedLoad)
{
    SessionRig rig ("Neon Rave (Dark)");
    const auto mine = rig.writeSample ("Mine.wav");
    const auto restored = rig.writeSample ("Restored.wav", 0.5);
    auto& settings = rig.processor().getSettings();
    // The path is set only to get it into the saved state and is cleared again right after. The
    // pad is therefore empty when the window starts its own load, and the restore is the one
    // source of Restored.wav.
    settings.setPadPath (2, restored.getFullPathName());
    const auto session = savedState (rig.processor());
    settings.setPadPath (2, {});

    // The session arrives before the window's load is installed and takes the pad.
    rig.content().loadFileIntoPad (2, mine);
    // The restore follows the window's load without a settle between them, so both loads are in
    // play together. The restored file has to win in whichever order they finish decoding.
    restoreState (rig.processor(), session);
    rig.processor().reloadBuffersFromPadPaths();
    rig.settle();
    EXPECT_EQ (settings.getPadPath (2), restored.getFullPathName());
    EXPECT_EQ (rig.grid().getNameLabel (2).getText(), "Restored");
    // The length tells the two files apart: Restored.wav is half a second, 24000 samples, while
    // Mine.wav would give 48000. The label above also shows that the load that lost is not
    // reported as "Load failed!".
    EXPECT_EQ (rig.grid().getPadView (2).durationSamples, 24000);
}

TEST_F (SessionTab, DestructiveActionsAskFirstAndANoChangesNothing)
{
    SessionRig rig ("Neon Rave (Dark)");
    const auto first = rig.writeSample ("First.wav");
    const auto other = rig.writeSample ("Other.wav");
    rig.loadThroughWindow (1, { first.getFullPathName() });
    EXPECT_TRUE (rig.questions.isEmpty()) << "filling empty pads asks nothing";
    auto& settings = rig.processor().getSettings();
    auto& connection = rig.editor->getConnection();
    connection.capturePreset (4);
    rig.editor->pollEngine();

    rig.answerYes = false;
    // Three files from pad 0 cover pads 0, 1 and 2, of which only pad 1 holds a sample. The
    // question therefore names Pad 2 alone, yet the answer decides for the whole drop.
    rig.loadThroughWindow (0, { other.getFullPathName(), other.getFullPathName(), other.getFullPathName() });
    rig.grid().mouseDown (clickAt (rig.grid(), rig.padCentre (1), shiftCommand));
    rig.bar().handleMenuResult (4, 1); // save over the filled slot
    rig.bar().handleMenuResult (4, 3); // clear it
    // The joined text fixes the wording, the order and the number of the questions: one for each
    // of the four actions. Slots are lettered from A, so slot 4 is Preset E.
    EXPECT_EQ (rig.questions.joinIntoString ("; "), "Replace the samples on Pad 2?; Remove the sample from Pad 2?; Replace what Preset E holds?; Clear Preset E?");
    EXPECT_EQ (settings.getPadPath (1), first.getFullPathName());
    EXPECT_TRUE (settings.getPadPath (0).isEmpty()) << "a refused drop loads none of its files";
    EXPECT_TRUE (connection.isPresetSlotOccupied (4));

    rig.answerYes = true;
    // The same menu choice as the last refused one, now with a yes, shows that the answer made the
    // difference and that the refusal left the slot ready to be cleared.
    rig.bar().handleMenuResult (4, 3);
    EXPECT_FALSE (connection.isPresetSlotOccupied (4));
}

TEST_F (SessionTab, TheHostHearsOfChangesToSamplesFitsPresetsAndLearnedNotes)
{
    struct Notices : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        // Only notices that flag a change of state outside the parameters are counted. That flag
        // is how a host learns that its saved project is out of date, and samples, notes and
        // presets are such state.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override { count += details.nonParameterStateChanged ? 1 : 0; }
        int count = 0;
    } notices;
    // The listener is declared before the rig and so is destroyed after it; the processor never
    // outlives a listener it still knows.
    SessionRig rig ("Neon Rave (Dark)");
    auto& processor = rig.processor();
    processor.addListener (&notices);
    struct Step
    {
        const char* what;
        std::function<void()> act;
    };
    // The steps share one rig and run in this order. The fit and the removal at the end need the
    // sample that the first step put on pad 0, and the plain click on slot 1 saves because that
    // slot is still empty.
    const Step steps[] = {
        { "a sample loaded", [&] { rig.loadThroughWindow (0, { rig.writeSample ("One.wav").getFullPathName() }); } },
        { "a preset saved", [&] { rig.bar().mouseDown (clickAt (rig.bar(), rig.bar().getSlotBounds (1).getCentre(), plain)); } },
        { "a note learned", [&] {
             rig.grid().mouseDown (clickAt (rig.grid(), rig.padCentre (3), shift));
             processor.learnedNote.store (50);
             processor.getControlRequests().tick();
             rig.editor->pollEngine();
         } },
        { "the modifiers switched", [&] { rig.content().getModifiersSwitch().mouseDown (clickAt (rig.content().getModifiersSwitch(), { 4, 4 }, plain)); } },
        { "a pad's fit chosen", [&] { rig.grid().handleMenuResult (0, PadFitMenu::ownSpeedItem); } },
        { "a sample removed", [&] { rig.grid().mouseDown (clickAt (rig.grid(), rig.padCentre (0), shiftCommand)); } },
    };
    for (const auto& step : steps)
    {
        const auto before = notices.count;
        step.act();
        // One notice is the least each step owes; a step may send more, for instance a load that
        // goes through several stages.
        EXPECT_GE (notices.count, before + 1) << step.what;
    }
    const auto settled = notices.count;
    // The window polls many times a second, so a notice sent by a poll alone would make the host
    // see its project as changed while nobody touches it.
    for (int i = 0; i < 5; ++i)
        rig.editor->pollEngine();
    EXPECT_EQ (notices.count, settled) << "polling alone changes nothing";
    processor.removeListener (&notices);
}

TEST_F (SessionTab, TitleFillsTowardsTheNextModifierAndTurnsAmberWhenModifiersAreOff)
{
    SessionRig rig ("Neon Rave (Dark)");
    auto& settings = rig.processor().getSettings();
    // The setting and the scheduler's own suppressed flag are both set, so the test does not
    // depend on what the processor started with.
    settings.barsBetweenModifiers = 4;
    settings.modifiersEnabled = true;
    rig.processor().appState.scheduler.setSuppressed (false);
    rig.loadThroughWindow (0, { rig.writeSample ("Run.wav").getFullPathName() });
    rig.harness.setPlaying (true);
    // With four bars between modifiers, about one bar of music should leave the title roughly a
    // quarter full. The limits of 0.05 and 0.95 below are wide, so the exact starting point does
    // not matter; they rule out a title that stays empty or is already full.
    for (int i = 0; i < 200; ++i) // about a bar at 120 BPM
        rig.harness.playBlock();
    rig.editor->pollEngine();
    auto& content = rig.content();
    EXPECT_GT (content.getTitleProgress(), 0.05f);
    EXPECT_LT (content.getTitleProgress(), 0.95f);
    EXPECT_FALSE (content.isTitleInactive());

    // Each call renders the content again and counts the pixels of the title close to the theme's
    // warning colour, so the same lambda serves before and after the switch. Some distance is
    // allowed because smoothed edges blend with the background.
    const auto amberPixels = [&] {
        const auto image = render (content);
        const auto warning = ThemeEngine::color (ColorRole::Warning);
        int n = 0;
        const auto area = content.getTitleArea();
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += channelDistance (image.getPixelAt (x, y), warning) < 40 ? 1 : 0;
        return n;
    };
    EXPECT_EQ (amberPixels(), 0);
    content.getModifiersSwitch().mouseDown (clickAt (content.getModifiersSwitch(), { 4, 4 }, plain));
    EXPECT_TRUE (content.isTitleInactive());
    EXPECT_GT (amberPixels(), 50);
}

TEST_F (SessionTab, LoopWindowsShowOnlyWithMoreThanOnePart)
{
    SessionRig rig ("Neon Rave (Dark)");
    auto& settings = rig.processor().getSettings();
    settings.numParts = 1;
    rig.loadThroughWindow (0, { rig.writeSample ("Parts.wav").getFullPathName() });
    EXPECT_FALSE (rig.grid().getPadView (0).showLoopWindow);
    // The setting changes behind the window's back, as a restore would do it, so the poll has to
    // notice it without a click or a reload of the sample.
    settings.numParts = 2;
    rig.editor->pollEngine();
    EXPECT_TRUE (rig.grid().getPadView (0).showLoopWindow);
}

TEST_F (SessionTab, SaveThenRecallFromTheBarAndAQueuedRecallPulsesAndNamesItself)
{
    SessionRig rig ("Neon Rave (Dark)");
    rig.loadThroughWindow (0, { rig.writeSample ("Beat.wav").getFullPathName() });
    auto& bar = rig.bar();
    const auto slotA = bar.getSlotBounds (0).getCentre();
    // A plain click has two meanings: on an empty slot it saves, on a filled one it recalls. This
    // first click fills slot A, so the identical click further down is a recall.
    bar.mouseDown (clickAt (bar, slotA, plain));
    EXPECT_TRUE (rig.processor().appState.isPresetSlotOccupied (0));
    EXPECT_TRUE (bar.hasData (0));

    // Something plays: the recall waits for the next modifier or cue.
    rig.harness.setPlaying (true);
    // The engine has to process some blocks with the transport rolling before the click; otherwise
    // the recall could be carried out at once instead of being queued.
    for (int i = 0; i < 4; ++i)
        rig.harness.playBlock();
    bar.mouseDown (clickAt (bar, slotA, plain));
    // The pending recall is a slot index, so 0 means slot A is waiting and -1 means that nothing
    // is.
    EXPECT_EQ (rig.processor().appState.pendingPresetRecall.load(), 0);
    EXPECT_EQ (bar.getPendingSlot(), 0);
    EXPECT_EQ (rig.content().getUpcomingDisplay().getNameText(), "Preset A");
    EXPECT_EQ (rig.content().getUpcomingDisplay().getSubtitleText(), "Recall saved modifier snapshot (slot A)");

    // Once the engine has carried it out the pulse stops.
    rig.processor().appState.pendingPresetRecall.store (-1);
    rig.editor->pollEngine();
    EXPECT_EQ (bar.getPendingSlot(), -1);
    EXPECT_NE (rig.content().getUpcomingDisplay().getNameText(), "Preset A");

    // A recall queued by a MIDI note (the processor handles it) shows the same way;
    // the window does not take the request itself.
    rig.editor->getConnection().capturePreset (2);
    rig.processor().presetNoteRequest[2].store (true);
    rig.editor->pollEngine();
    EXPECT_TRUE (rig.processor().presetNoteRequest[2].load()) << "the window must not consume MIDI requests";
    rig.processor().getControlRequests().tick();
    rig.editor->pollEngine();
    EXPECT_EQ (bar.getPendingSlot(), 2);
    EXPECT_EQ (rig.content().getUpcomingDisplay().getNameText(), "Preset C");
}

TEST_F (SessionTab, TheWindowFollowsARestoredSession)
{
    SessionRig rig ("Neon Rave (Dark)");
    const auto file = rig.writeSample ("Restored.wav");
    auto& settings = rig.processor().getSettings();
    // The settings are written directly, which is the state a restore leaves behind. No load is
    // started or waited for, so the pad's name below has to come from the stored path after a
    // single poll.
    settings.midiNotes[2] = 70;
    settings.presetMidiNotes[6] = 90;
    settings.setPadPath (2, file.getFullPathName());
    rig.editor->pollEngine();
    EXPECT_EQ (rig.grid().getPadView (2).note, 70);
    EXPECT_EQ (rig.grid().getNameLabel (2).getText(), "Restored");
    EXPECT_EQ (itemsOf (rig.bar().buildContextMenu (6)).back().text, "MIDI Note: 90");

    // A second restore, after the first was shown, is followed too.
    settings.midiNotes[2] = 71;
    settings.setPadPath (2, {});
    rig.editor->pollEngine();
    EXPECT_EQ (rig.grid().getPadView (2).note, 71);
    EXPECT_TRUE (rig.grid().getNameLabel (2).getText().isEmpty());
}

// --- Golden images ---------------------------------------------------------------

namespace
{
// Returns the mean difference per colour channel, from 0 for equal images to 255; transparency is
// left out. If every pixel is one level off in all three channels the result is 1.0. Both images
// must have the same size, which the caller asserts first, and must not be empty, since the sum is
// divided by the area.
double meanDifference (const juce::Image& a, const juce::Image& b)
{
    long long sum = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue());
        }
    return static_cast<double> (sum) / (3.0 * a.getWidth() * a.getHeight());
}
} // namespace

TEST_F (SessionTab, SessionTabMatchesItsGoldenImagesInADarkAndALightTheme)
{
    for (const auto& look : sessionLooks)
    {
        SCOPED_TRACE (look.file);
        const auto actual = renderSessionLook (look);
        const auto expected = juce::ImageFileFormat::loadFrom (juce::File (ZARNQUILL_GOLDEN_DIR).getChildFile (look.file));
        // These two assertions are fatal because the comparison reads both images over the same
        // area. A missing or differently sized image ends the test at once, so the looks after it
        // are not compared in that run.
        ASSERT_TRUE (expected.isValid()) << "missing golden image; scripts/update-golden-images.sh makes it";
        ASSERT_EQ (actual.getBounds(), expected.getBounds());
        // The limit is an average over the whole image, which lets faint differences in smoothing
        // pass. If one pixel in fifty is off by 100 levels in each channel the mean is 2.0, and
        // the test fails.
        EXPECT_LT (meanDifference (actual, expected), 1.5);
    }
}

TEST_F (SessionTab, ALongDelaySummaryLeavesTheNameWholeAtTheDefaultSize)
{
    SessionRig rig ("Neon Rave (Dark)", 1200, 800);
    // The descriptor is filled in by hand with a long name and many delay details, so that name
    // and summary compete for the width. It goes straight to the display and no poll follows,
    // since a poll shows what the engine has coming next.
    ModifierDescriptor d;
    d.name = ModifierName::fromString ("Delay Dub Burst Extended");
    d.description = ModifierDescription::fromString ("Dub delay throws on the target pads -> 1/8D");
    d.delayDivision = ModifierShortText::fromString ("1/8D");
    for (auto* division : { "1/8D", "1/16T", "1/4" })
        d.delayDivisionChoices.add (division);
    d.delayWet = 0.4;
    d.delayFeedback = 0.55;
    d.fadeBars = 2.0;
    d.delayPingPong = true;
    d.delayWowFlutter = true;
    auto& display = rig.content().getUpcomingDisplay();
    display.setUpcoming (d);

    // The name is drawn in the accent colour on the first line, right of the badge:
    // each of its letters leaves accent pixels; a clipped name leaves none.
    const auto image = render (display);
    const auto accent = ThemeEngine::color (ColorRole::Accent);
    // The strip leaves out 70 pixels at each side and takes the upper half of what lies between
    // margins of 12. For a display 100 high that is (100 - 24) / 2 = 38 rows, from 12 to 49.
    const auto nameLine = juce::Rectangle<int> (70, 12, display.getWidth() - 140, (display.getHeight() - 24) / 2);
    int accentColumns = 0;
    for (int x = nameLine.getX(); x < nameLine.getRight(); ++x)
    {
        bool hit = false;
        // The scan of a column stops at its first accent pixel, so a column counts once however
        // tall the letter is. The total is then a width and can be compared with the width of the
        // text.
        for (int y = nameLine.getY(); y < nameLine.getBottom() && !hit; ++y)
            hit = channelDistance (image.getPixelAt (x, y), accent) < 30;
        accentColumns += hit ? 1 : 0;
    }
    // The expected width is measured with the font at its default height, so a name that was
    // shrunk or cut falls short. Half is enough because the gaps between and within letters leave
    // columns without accent: a name 300 pixels wide needs more than 150.
    const auto nameWidth = ThemeFonts::getInstance().modifierNameFont (UpcomingModifierDisplay::defaultNameHeight).getStringWidthFloat (display.getNameText());
    EXPECT_GT (accentColumns, static_cast<int> (nameWidth * 0.5f));
}
} // namespace session_tab_processor_test

namespace session_tab_processor_test
{
// NEXT names a modifier only while one is on its way: with the host stopped or the
// modifiers off it shows "--" and why (it kept announcing the last draw).
TEST_F (SessionTab, NextShowsAPauseWhileTheHostIsStoppedOrTheModifiersAreOff)
{
    SessionRig rig ("Neon Rave (Dark)");
    rig.loadThroughWindow (0, { rig.writeSample ("Beat.wav").getFullPathName() });
    auto& display = rig.content().getUpcomingDisplay();
    // The host's state reaches the display in two steps: the engine sees the transport while it
    // processes blocks, and the poll then carries that to the window. Changing the transport alone
    // would show nothing.
    const auto play = [&] (bool playing) {
        rig.harness.setPlaying (playing);
        for (int i = 0; i < 8; ++i)
            rig.harness.playBlock();
        rig.editor->pollEngine();
    };
    play (true);
    // This is fatal because the pauses checked below mean something only if a modifier was named
    // before them.
    ASSERT_NE (display.getNameText(), "--") << "playing, the next modifier is named";

    play (false);
    EXPECT_EQ (display.getNameText(), "--");
    EXPECT_EQ (display.getSubtitleText(), "Stopped");

    play (true);
    EXPECT_NE (display.getNameText(), "--");

    rig.editor->getConnection().setModifiersEnabled (false);
    // The host is kept rolling here, so the switched-off modifiers are the only reason left for
    // the pause and the subtitle has to name them and not "Stopped".
    play (true);
    EXPECT_EQ (display.getNameText(), "--");
    EXPECT_EQ (display.getSubtitleText(), "Modifiers off");
}
} // namespace session_tab_processor_test

namespace session_tab_processor_test
{
// A preset captured or recalled at once by a MIDI note lights its slot in the open
// window as a click does ("Save" then "Recall"); it showed nothing.
TEST_F (SessionTab, APresetSavedOrRecalledByMidiLightsItsSlot)
{
    SessionRig rig ("Neon Rave (Dark)");
    rig.loadThroughWindow (0, { rig.writeSample ("Beat.wav").getFullPathName() });
    auto& bar = rig.bar();
    struct Step
    {
        const char* what;
        PresetBarComponent::HighlightType expected;
    };
    // Both passes send the same request to slot 3, and the state of the slot decides the outcome.
    // The first finds it empty and captures; the second finds it filled and, as the transport was
    // never started, recalls at once. The order of the steps therefore cannot be swapped.
    for (const auto& step : { Step { "captured into the empty slot", PresetBarComponent::HighlightType::Save },
             Step { "recalled at once (nothing plays)", PresetBarComponent::HighlightType::Recall } })
    {
        SCOPED_TRACE (step.what);
        rig.processor().presetNoteRequest[3].store (true);
        rig.processor().getControlRequests().tick();
        rig.editor->pollEngine();
        EXPECT_EQ (bar.getHighlightSlot(), 3);
        // The slot is 3 in both passes, so the type is what proves that the second request
        // replaced the first highlight instead of leaving it lit.
        EXPECT_EQ (bar.getHighlightType(), step.expected);
    }
}
} // namespace session_tab_processor_test

namespace session_tab_processor_test
{
// Ctrl+Click clears a pad's or a slot's learned note at once, and the window's Undo
// puts it back (it was gone for good, while everything else destructive asks first).
TEST_F (SessionTab, ClearingALearnedNoteIsUndoable)
{
    SessionRig rig ("Neon Rave (Dark)");
    auto& connection = rig.editor->getConnection();
    auto& undo = rig.editor->getUndo();
    connection.setPadNote (2, 40);
    connection.setPresetNote (1, 60);
    // The window takes in both notes before the clicks, so each click meets a pad or slot that
    // visibly has a note to clear.
    rig.editor->pollEngine();

    rig.grid().mouseDown (clickAt (rig.grid(), rig.padCentre (2), command));
    EXPECT_EQ (connection.getPadNote (2), -1);
    rig.bar().mouseDown (clickAt (rig.bar(), rig.bar().getSlotBounds (1).getCentre(), command));
    EXPECT_EQ (connection.getPresetNote (1), -1);

    ASSERT_TRUE (undo.canUndo());
    // Pads and slots share one history. The pad was cleared first and the slot second, so the
    // first undo brings back the slot's 60 while the pad stays at -1, and the second brings back
    // the pad's 40.
    EXPECT_TRUE (undo.undo());
    EXPECT_EQ (connection.getPresetNote (1), 60) << "newest first";
    EXPECT_EQ (connection.getPadNote (2), -1);
    EXPECT_TRUE (undo.undo());
    EXPECT_EQ (connection.getPadNote (2), 40);
    // Redo repeats the step undone last, the clearing of the pad. The values are read from the
    // connection with no tick or poll between, so undo and redo have to take effect immediately.
    EXPECT_TRUE (undo.redo());
    EXPECT_EQ (connection.getPadNote (2), -1);
}
} // namespace session_tab_processor_test
