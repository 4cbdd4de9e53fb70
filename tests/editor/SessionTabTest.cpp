// The Session tab driven through its real components: mouse and file-drop events
// into the pad grid and the preset bar, the next-modifier display's texts, and the
// whole tab on a real processor through the editor's door.
#include "SessionRig.h"
#include "editor/theme/ThemeFonts.h"
#include "support/MessagePump.h"

#include <sys/stat.h>
#include <thread>

using namespace zarnquill;
using namespace zarnquill::editortest;

namespace
{
using SessionTab = ThemeFixture;

juce::MouseEvent clickAt (juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    return juce::MouseEvent (source, p.toFloat(), mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), p.toFloat(),
        juce::Time::getCurrentTime(), 1, false);
}

const juce::ModifierKeys plain {};
const juce::ModifierKeys shift { juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys alt { juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys command { juce::ModifierKeys::commandModifier | juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys shiftCommand { juce::ModifierKeys::shiftModifier | juce::ModifierKeys::commandModifier | juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };

// Every item of a menu: its text, id and whether it is enabled.
struct Item
{
    juce::String text;
    int id;
    bool enabled;
};
std::vector<Item> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (!it.getItem().isSeparator)
            items.push_back ({ it.getItem().text, it.getItem().itemID, it.getItem().isEnabled });
    return items;
}

// Callbacks of the grid, recorded.
struct GridCalls
{
    explicit GridCalls (PadGridComponent& grid)
    {
        grid.onSelectionToggled = [this] (int pad) { log.add ("select " + juce::String (pad)); };
        grid.onMidiLearn = [this] (int pad) { log.add ("learn " + juce::String (pad)); };
        grid.onClearMidiNote = [this] (int pad) { log.add ("clear note " + juce::String (pad)); };
        grid.onRemoveSample = [this] (int pad) { log.add ("remove " + juce::String (pad)); };
        grid.onLoadSample = [this] (int pad) { log.add ("load " + juce::String (pad)); };
        grid.onFilesDropped = [this] (int pad, const juce::StringArray& paths) { log.add ("drop " + juce::String (pad) + " " + paths.joinIntoString (",")); };
    }
    juce::StringArray log;
};

struct Grid
{
    Grid()
    {
        grid.setBounds (0, 0, 800, 400);
    }
    PadGridComponent grid { [] (const juce::File& f) { return EditorConnection::openSample (f); } };
    GridCalls calls { grid };
};
} // namespace

// --- The next-modifier display ---------------------------------------------------

TEST (UpcomingModifierDisplayText, DetailOfEveryKindOfSettings)
{
    using D = ModifierDescriptor;
    struct Case
    {
        const char* what;
        std::function<void (D&)> set;
        const char* detail;
    };
    const Case cases[] = {
        { "speed", [] (D& d) { d.speedFactor = 0.5; }, "0.50x" },
        { "stretch", [] (D& d) { d.stretchRatio = 1.25; }, "1.25x" },
        { "slices", [] (D& d) { d.sliceCountText = ModifierShortText::fromString ("16"); }, "16 slices" },
        { "reverb without fade", [] (D& d) { d.reverbWet = 0.5; }, "Wet 50%" },
        { "reverb with fade", [] (D& d) { d.reverbWet = 0.5; d.fadeBars = 2.0; }, "Wet 50% | Fade: 2 bars" },
        { "reverb instant", [] (D& d) { d.reverbWet = 0.5; d.fadeBars = 0.0; }, "Wet 50% | Fade: Instant" },
        { "reverb one bar", [] (D& d) { d.reverbWet = 0.25; d.fadeBars = 1.0; }, "Wet 25% | Fade: 1 bar" },
        { "delay", [] (D& d) {
             d.delayDivision = ModifierShortText::fromString ("1/8D");
             d.delayWet = 0.4;
             d.delayFeedback = 0.55;
             d.delayPingPong = true;
         },
            "1/8D | Wet 40% | Feedback 55% | Ping-Pong" },
        { "delay with choices, wow and flutter", [] (D& d) {
             d.delayDivision = ModifierShortText::fromString ("1/8");
             d.delayDivisionChoices.add ("1/8");
             d.delayDivisionChoices.add ("1/16T");
             d.delayWowFlutter = true;
             d.delayPingPong = false;
         },
            "1/8,1/16T | Wow/Flutter" },
        { "delay with only a wet level", [] (D& d) { d.delayWet = 0.3; }, "Wet 30%" },
        { "chorus", [] (D& d) { d.chorusMix = 0.6; d.chorusDepth = 0.333; d.chorusRateHz = 1.26; }, "Mix 60% | Depth 0.33 | Rate 1.3 Hz" },
        { "pan, rate not shown", [] (D& d) { d.panMix = 1.0; d.panDepth = 0.5; d.panRateHz = 2.0; }, "Mix 100% | Depth 0.50" },
        { "ping pong quarter", [] (D& d) { d.pingPongDivision = 0.3; }, "Quarter note" },
        { "ping pong whole", [] (D& d) { d.pingPongDivision = 1.0; }, "Whole note" },
        { "ping pong sixteenth", [] (D& d) { d.pingPongDivision = 0.0625; }, "1/16 note" },
        { "burst of one bar", [] (D& d) { d.burstBars = 1; }, "1 bar" },
        { "burst of four bars", [] (D& d) { d.burstBars = 4; }, "4 bars" },
        { "filter jump", [] (D& d) { d.masterFilterJump = true; d.fadeBars = 2.0; }, "2 bars | Jump to target then decay" },
        { "filter ramp", [] (D& d) { d.masterFilterJump = false; }, "Ramp up then ramp down" },
        { "grains spread", [] (D& d) {
             d.grainMix = 0.5;
             d.grainDensity = 12.5;
             d.grainSizeMs = 80.0;
             d.grainPitchSpread = 24.0;
             d.fadeBars = 1.0;
         },
            "Mix 50% | 12.5 g/s | 80ms | \xc2\xb1"
            "2 oct | 1 bars" },
        { "grains unison, instant", [] (D& d) { d.grainMix = 0.2; d.grainPitchSpread = 0.0; d.fadeBars = 0.0; }, "Mix 20% | unison | instant" },
        { "nothing drawn", [] (D&) {}, "" },
    };
    for (const auto& c : cases)
    {
        D d;
        c.set (d);
        EXPECT_EQ (UpcomingModifierDisplay::describeDetail (d), juce::String (juce::CharPointer_UTF8 (c.detail))) << c.what;
    }
}

TEST (UpcomingModifierDisplayText, SubtitleDropsTheVariantSummaryAfterTheLastArrow)
{
    EXPECT_EQ (UpcomingModifierDisplay::subtitleOf ("Plays the loop backwards"), "Plays the loop backwards");
    EXPECT_EQ (UpcomingModifierDisplay::subtitleOf ("Echoes -> tail  -> 1/8 wet 40%"), "Echoes -> tail");
    EXPECT_EQ (UpcomingModifierDisplay::subtitleOf ("-> only a summary"), "");
}

TEST (UpcomingModifierDisplayText, NoUpcomingModifierShowsDashesOnly)
{
    UpcomingModifierDisplay display;
    ModifierDescriptor d;
    d.name = ModifierName::fromString ("Speed");
    d.description = ModifierDescription::fromString ("Changes the speed -> 0.5x");
    d.speedFactor = 0.5;
    display.setUpcoming (d);
    EXPECT_EQ (display.getNameText(), "Speed");
    EXPECT_EQ (display.getDetailText(), "0.50x");
    EXPECT_EQ (display.getSubtitleText(), "Changes the speed");
    display.setUpcoming (std::nullopt);
    EXPECT_EQ (display.getNameText(), "--");
    EXPECT_TRUE (display.getDetailText().isEmpty());
    EXPECT_TRUE (display.getSubtitleText().isEmpty());
}

TEST (UpcomingModifierDisplayText, ALongNameShrinksInsteadOfBeingCut)
{
    // Room for 300 pixels, a 200-pixel detail: a 150-pixel name must shrink by a
    // third; one that fits keeps the default height; the floor holds.
    EXPECT_FLOAT_EQ (UpcomingModifierDisplay::nameFontHeightFor (300.0f, 80.0f, 200.0f, 10.0f), UpcomingModifierDisplay::defaultNameHeight);
    EXPECT_NEAR (UpcomingModifierDisplay::nameFontHeightFor (300.0f, 135.0f, 200.0f, 10.0f), UpcomingModifierDisplay::defaultNameHeight * 90.0f / 135.0f, 1e-4);
    EXPECT_FLOAT_EQ (UpcomingModifierDisplay::nameFontHeightFor (100.0f, 300.0f, 200.0f, 10.0f), UpcomingModifierDisplay::smallestNameHeight);

    // A detail too long to sit beside even the smallest name moves to the next line.
    EXPECT_TRUE (UpcomingModifierDisplay::detailFitsBesideName (300.0f, 135.0f, 200.0f, 10.0f));
    EXPECT_FALSE (UpcomingModifierDisplay::detailFitsBesideName (564.0f, 260.0f, 580.0f, 10.0f));
    EXPECT_TRUE (UpcomingModifierDisplay::detailFitsBesideName (100.0f, 300.0f, 0.0f, 0.0f)) << "no detail";
}

// --- The pad grid ----------------------------------------------------------------

TEST_F (SessionTab, PadLabelsMarkMissingFilesAndCutLongNames)
{
    testaudio::TempFolder folder;
    const auto present = folder.file ("Fourteen Chars.wav"); // 14 characters without extension
    present.replaceWithText ("x");
    const auto longer = folder.file ("Fifteen Letters.wav");
    longer.replaceWithText ("x");
    struct Case
    {
        juce::String path;
        const char* label;
        bool missing;
    };
    const Case cases[] = {
        { "", "", false },
        { "[missing]", "[missing]!", true },
        { "[MISSING]", "[MISSING]!", true },
        { "Kick", "Kick", false },
        { present.getFullPathName(), "Fourteen Chars", false },
        { longer.getFullPathName(), "Fifteen Lette\xe2\x80\xa6", false },
        { folder.file ("gone.wav").getFullPathName(), "gone!", true },
        { folder.file ("A Long Gone Sample.wav").getFullPathName(), "A Long Gone S\xe2\x80\xa6", true },
    };
    Grid g;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        PadView view;
        view.path = c.path;
        g.grid.setPadView (3, view);
        const auto& label = g.grid.getNameLabel (3);
        EXPECT_EQ (label.getText(), juce::String (juce::CharPointer_UTF8 (c.label)));
        EXPECT_LE (label.getText().length(), PadGridComponent::maxNameLength);
        EXPECT_EQ (label.findColour (juce::Label::textColourId), ThemeEngine::color (c.missing ? ColorRole::Error : ColorRole::TextSecondary));
    }
}

TEST_F (SessionTab, PadLabelsTakeANewThemesColours)
{
    Grid g;
    PadView view;
    view.path = "[missing]";
    g.grid.setPadView (0, view);
    view.path = "Kick";
    g.grid.setPadView (1, view);
    showTheme ("Warm Paper (Light)");
    EXPECT_EQ (g.grid.getNameLabel (0).findColour (juce::Label::textColourId), palette ("Warm Paper (Light)").getColor (ColorRole::Error));
    EXPECT_EQ (g.grid.getNameLabel (1).findColour (juce::Label::textColourId), palette ("Warm Paper (Light)").getColor (ColorRole::TextSecondary));
}

TEST_F (SessionTab, PlainClickTogglesSelectionAndModifierClicksDoOtherThings)
{
    struct Case
    {
        const char* what;
        juce::ModifierKeys mods;
        const char* call;
    };
    const Case cases[] = {
        { "plain", plain, "select 5" },
        { "shift: learn", shift, "learn 5" },
        { "alt: clear the note", alt, "clear note 5" },
        { "command: clear the note", command, "clear note 5" },
        { "shift and command: remove", shiftCommand, "remove 5" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Grid g;
        g.grid.mouseDown (clickAt (g.grid, g.grid.getPadBounds (5).getCentre(), c.mods));
        EXPECT_EQ (g.calls.log.joinIntoString ("; "), c.call);
    }

    Grid g;
    g.grid.mouseDown (clickAt (g.grid, { 2, 2 }, plain)); // between the pads
    EXPECT_TRUE (g.calls.log.isEmpty());
}

TEST_F (SessionTab, PadContextMenuEnablesItemsByState)
{
    Grid g;
    auto items = itemsOf (g.grid.buildContextMenu (2));
    ASSERT_EQ (items.size(), 4u);
    EXPECT_EQ (items[0].text, "Load Sample...");
    EXPECT_TRUE (items[0].enabled);
    EXPECT_EQ (items[1].text, "Remove Sample    [Shift+" + shortcutKeyName() + "+Click]");
    EXPECT_FALSE (items[1].enabled) << "an empty pad has nothing to remove";
    EXPECT_TRUE (items[2].text.startsWith ("MIDI Learn"));
    EXPECT_TRUE (items[2].enabled);
    EXPECT_FALSE (items[3].enabled) << "no note to clear";

    PadView view;
    view.path = "/somewhere/loop.wav";
    view.note = 40;
    g.grid.setPadView (2, view);
    items = itemsOf (g.grid.buildContextMenu (2));
    ASSERT_EQ (items.size(), 5u);
    EXPECT_TRUE (items[1].enabled);
    EXPECT_TRUE (items[3].enabled);
    EXPECT_EQ (items[4].text, "MIDI Note: 40");
    EXPECT_FALSE (items[4].enabled);

    for (int id = PadGridComponent::loadSampleItem; id <= PadGridComponent::clearNoteItem; ++id)
        g.grid.handleMenuResult (2, id);
    g.grid.handleMenuResult (2, 0); // dismissed
    EXPECT_EQ (g.calls.log.joinIntoString ("; "), "load 2; remove 2; learn 2; clear note 2");
}

TEST_F (SessionTab, ThreeFilesDraggedOverPadSixHighlightPadsSixAndSeven)
{
    Grid g;
    const auto before = render (g.grid);
    const juce::StringArray files { "/a/one.wav", "/a/two.flac", "/a/notes.txt", "/a/three.AIFF" };
    const auto at = g.grid.getPadBounds (6).getCentre();
    ASSERT_TRUE (g.grid.isInterestedInFileDrag (files));
    g.grid.fileDragEnter (files, at.x, at.y);
    EXPECT_EQ (g.grid.getDragHoverPad(), 6);
    EXPECT_EQ (g.grid.getDragFileCount(), 3);

    const auto during = render (g.grid);
    const auto changed = [&] (int pad) {
        const auto edge = g.grid.getPadBounds (pad).withTrimmedTop (30).removeFromLeft (3).translated (-2, 0);
        return channelDistance (meanColour (before, edge), meanColour (during, edge)) > 3;
    };
    EXPECT_TRUE (changed (6));
    EXPECT_TRUE (changed (7));
    EXPECT_FALSE (changed (5));
    EXPECT_FALSE (changed (2)) << "the pad below is not part of the run";

    g.grid.filesDropped (files, at.x, at.y);
    EXPECT_FALSE (g.grid.isDragActive());
    EXPECT_EQ (g.calls.log.joinIntoString ("; "), "drop 6 " + files.joinIntoString (","));
}

TEST_F (SessionTab, DragsWithoutAudioAndDropsOutsidePadsAreIgnored)
{
    Grid g;
    const juce::StringArray text { "/a/readme.txt", "/a/song" };
    EXPECT_FALSE (g.grid.isInterestedInFileDrag (text));
    g.grid.fileDragEnter (text, 100, 100);
    EXPECT_FALSE (g.grid.isDragActive());

    g.grid.filesDropped ({ "/a/one.wav" }, 2, 2);
    EXPECT_TRUE (g.calls.log.isEmpty());
}

TEST_F (SessionTab, FlashTintsTargetsForTenTicksAndAllPadsWhenThereAreNone)
{
    Grid g;
    g.grid.flashPads ({ 1, 9 });
    EXPECT_EQ (g.grid.getFlashFrames (1), 10);
    EXPECT_EQ (g.grid.getFlashFrames (0), 0);
    for (int i = 0; i < 10; ++i)
        g.grid.advanceAnimations();
    EXPECT_EQ (g.grid.getFlashFrames (1), 0);

    g.grid.flashPads ({});
    for (int pad = 0; pad < PadGridComponent::numPads; ++pad)
        EXPECT_EQ (g.grid.getFlashFrames (pad), 10);
}

// --- Waveforms off the message thread --------------------------------------------

TEST_F (SessionTab, WaveformIsSummarisedOnItsOwnThreadWhileTheFileIsHeld)
{
    // The opener blocks until released, as a slow disk would: the grid must take
    // the new path and return while the summary waits.
    testaudio::TempFolder folder;
    const auto file = folder.file ("long.wav");
    ASSERT_TRUE (testaudio::writeAudioFile (file, testaudio::sine (1, 48000, 48000.0, 100.0), 48000.0, 16));
    juce::WaitableEvent release;
    std::atomic<bool> openedOnMessageThread { false };
    PadGridComponent grid ([&] (const juce::File& f) {
        openedOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        release.wait (20000);
        return EditorConnection::openSample (f);
    });
    grid.setBounds (0, 0, 800, 400);
    PadView view;
    view.path = file.getFullPathName();
    view.loaded = true;
    grid.setPadView (0, view); // returns although the opener is held
    EXPECT_FALSE (grid.collectWaveforms());
    EXPECT_FALSE (grid.getThumbnails().isIdle());
    release.signal();
    for (int i = 0; i < 500 && !grid.getThumbnails().isIdle(); ++i)
        juce::Thread::sleep (10);
    EXPECT_TRUE (grid.collectWaveforms());
    EXPECT_TRUE (grid.hasWaveform (0));
    EXPECT_FALSE (openedOnMessageThread.load());
}

TEST_F (SessionTab, ANamedPipeNeverHoldsTheSummaryThread)
{
    testaudio::TempFolder folder;
    const auto pipe = folder.file ("pipe.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    Grid g;
    PadView view;
    view.path = pipe.getFullPathName();
    g.grid.setPadView (4, view);
    for (int i = 0; i < 500 && !g.grid.getThumbnails().isIdle(); ++i)
        juce::Thread::sleep (10);
    EXPECT_TRUE (g.grid.getThumbnails().isIdle()) << "the summary thread is stuck opening a pipe";
    g.grid.collectWaveforms();
    EXPECT_FALSE (g.grid.hasWaveform (4));
}

// --- The preset bar --------------------------------------------------------------

TEST_F (SessionTab, PresetBarClicksSaveRecallLearnAndClearNotes)
{
    PresetBarComponent bar;
    bar.setBounds (0, 0, 900, 38);
    juce::StringArray log;
    bar.onSave = [&] (int s) { log.add ("save " + juce::String (s)); };
    bar.onRecall = [&] (int s) { log.add ("recall " + juce::String (s)); };
    bar.onClear = [&] (int s) { log.add ("clear " + juce::String (s)); };
    bar.onMidiLearn = [&] (int s) { log.add ("learn " + juce::String (s)); };
    bar.onClearMidiNote = [&] (int s) { log.add ("clear note " + juce::String (s)); };
    const auto at = bar.getSlotBounds (3).getCentre();

    bar.mouseDown (clickAt (bar, at, plain));
    EXPECT_EQ (bar.getHighlightType(), PresetBarComponent::HighlightType::Save);
    bar.setSlot (3, true, -1, false);
    bar.mouseDown (clickAt (bar, at, plain));
    EXPECT_EQ (bar.getHighlightType(), PresetBarComponent::HighlightType::Recall);
    bar.mouseDown (clickAt (bar, at, shift));
    bar.mouseDown (clickAt (bar, at, shiftCommand));
    bar.mouseDown (clickAt (bar, at, alt));
    EXPECT_EQ (log.joinIntoString ("; "), "save 3; recall 3; learn 3; clear note 3; clear note 3");

    for (int i = 0; i < 10; ++i)
        bar.advanceAnimations();
    EXPECT_EQ (bar.getHighlightSlot(), -1) << "the highlight ends after 600 ms";
}

TEST_F (SessionTab, PresetMenuDisablesRecallAndClearForAnEmptySlot)
{
    PresetBarComponent bar;
    auto items = itemsOf (bar.buildContextMenu (1));
    ASSERT_EQ (items.size(), 5u);
    EXPECT_EQ (items[0].text, "Save to Preset B");
    EXPECT_EQ (items[1].text, "Recall Preset B");
    EXPECT_FALSE (items[1].enabled);
    EXPECT_FALSE (items[2].enabled);
    EXPECT_FALSE (items[4].enabled);
    bar.setSlot (1, true, 50, false);
    items = itemsOf (bar.buildContextMenu (1));
    ASSERT_EQ (items.size(), 6u);
    EXPECT_TRUE (items[1].enabled);
    EXPECT_TRUE (items[2].enabled);
    EXPECT_TRUE (items[4].enabled);
    EXPECT_EQ (items[5].text, "MIDI Note: 50");
}

TEST (PresetBarPulse, OneBeatLongWithinLimits)
{
    EXPECT_EQ (PresetBarComponent::pulsePeriodMs (120.0), 500);
    EXPECT_EQ (PresetBarComponent::pulsePeriodMs (20.0), 2000);
    EXPECT_EQ (PresetBarComponent::pulsePeriodMs (400.0), 200);
}

// --- The whole tab on a real processor -------------------------------------------

TEST_F (SessionTab, ClickingPadsSelectsThroughTheProcessorAndAFiringEndsTheSelection)
{
    SessionRig rig ("Neon Rave (Dark)");
    auto& handler = rig.processor().getControlRequests();
    handler.setPadSelected (4, true); // by MIDI, before the click
    rig.editor->pollEngine();
    EXPECT_TRUE (rig.grid().getPadView (4).selected) << "the window shows a selection made elsewhere";

    rig.grid().mouseDown (clickAt (rig.grid(), rig.padCentre (2), plain));
    rig.grid().mouseDown (clickAt (rig.grid(), rig.padCentre (3), shift)); // learns, does not select
    EXPECT_TRUE (handler.isPadSelected (2));
    EXPECT_FALSE (handler.isPadSelected (3));
    EXPECT_EQ (rig.processor().appState.scheduler.getUserSelectedBuffers(), juce::Array<int> ({ 2, 4 }));
    EXPECT_TRUE (rig.grid().getPadView (2).selected);

    // A firing used the selection up: the scheduler's is empty; the pads go dark.
    rig.processor().appState.scheduler.setUserSelectedBuffers ({});
    handler.tick();
    rig.editor->pollEngine();
    EXPECT_FALSE (rig.grid().getPadView (2).selected);
    EXPECT_FALSE (rig.grid().getPadView (4).selected);
    rig.processor().cancelNoteLearn();
}

TEST_F (SessionTab, LearningArmedInTheWindowShowsCancelsAndEndsWithTheWindow)
{
    SessionRig rig ("Neon Rave (Dark)");
    auto& processor = rig.processor();
    rig.grid().mouseDown (clickAt (rig.grid(), rig.padCentre (5), shift));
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
    rig.bar().mouseDown (clickAt (rig.bar(), rig.bar().getSlotBounds (2).getCentre(), shift));
    EXPECT_FALSE (rig.grid().getPadView (1).learning);
    EXPECT_TRUE (rig.bar().isLearning (2));
    processor.learnedNote.store (61);
    processor.getControlRequests().tick();
    rig.editor->pollEngine();
    EXPECT_FALSE (rig.bar().isLearning (2));
    EXPECT_EQ (processor.getSettings().presetMidiNotes[2].get(), 61);

    // The modifiers switch learns too; closing the window cancels it.
    rig.content().getModifiersSwitch().mouseDown (clickAt (rig.content().getModifiersSwitch(), { 5, 5 }, shift));
    EXPECT_EQ (processor.noteLearnTarget.load(), EditorConnection::modifiersSwitchTarget);
    rig.editor.reset();
    EXPECT_FALSE (processor.noteLearnActive.load());
}

TEST_F (SessionTab, ModifiersSwitchTurnsModifiersOffAndOnAndTheTitleShowsIt)
{
    SessionRig rig ("Neon Rave (Dark)");
    auto& settings = rig.processor().getSettings();
    auto& sw = rig.content().getModifiersSwitch();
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
    broken.replaceWithText ("RIFF this is not a wave file at all");
    rig.loadThroughWindow (0, { broken.getFullPathName() });
    auto& settings = rig.processor().getSettings();
    EXPECT_EQ (settings.getPadPath (0), good.getFullPathName());
    EXPECT_TRUE (rig.grid().getPadView (0).loaded);
    EXPECT_EQ (rig.grid().getNameLabel (0).getText(), "Load failed!");
    EXPECT_TRUE (rig.grid().getNameLabel (0).getTooltip().isNotEmpty());

    // Remove Sample goes through the clear request and forgets the path.
    rig.grid().mouseDown (clickAt (rig.grid(), rig.padCentre (0), shiftCommand));
    EXPECT_EQ (rig.questions.joinIntoString ("; "), "Replace the samples on Pad 1?; Remove the sample from Pad 1?");
    EXPECT_TRUE (settings.getPadPath (0).isEmpty());
    rig.harness.installLoadedPads();
    rig.editor->pollEngine();
    EXPECT_FALSE (rig.grid().getPadView (0).loaded);
    EXPECT_TRUE (rig.grid().getNameLabel (0).getText().isEmpty());
}

TEST_F (SessionTab, RemovingASampleWhileItLoadsCancelsTheLoad)
{
    SessionRig rig ("Neon Rave (Dark)");
    const auto file = rig.writeSample ("Late.wav");
    rig.content().loadFileIntoPad (3, file);
    rig.grid().mouseDown (clickAt (rig.grid(), rig.padCentre (3), shiftCommand));
    rig.settle();
    EXPECT_FALSE (rig.grid().getPadView (3).loaded);
    EXPECT_TRUE (rig.processor().getSettings().getPadPath (3).isEmpty());
}

namespace
{
template <typename Type>
Type* findChild (
    juce::Component& parent, std::function<bool (Type&)> matches = [] (Type&) { return true; })
{
    for (auto* child : parent.getChildren())
    {
        if (auto* typed = dynamic_cast<Type*> (child); typed != nullptr && matches (*typed))
            return typed;
        if (auto* found = findChild<Type> (*child, matches))
            return found;
    }
    return nullptr;
}

// Opens "Load Sample..." on a pad through its menu and answers JUCE's file dialog:
// with a file typed into its name box and Open, or, with no file, by closing it.
void answerLoadSampleDialog (SessionRig& rig, int pad, const juce::File& file)
{
    rig.content().useNativeFileDialog = false;
    rig.grid().handleMenuResult (pad, PadGridComponent::loadSampleItem);
    auto* dialog = findChild<juce::FileChooserDialogBox> (*rig.editor);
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

    answerLoadSampleDialog (rig, 4, {});
    rig.settle();
    EXPECT_TRUE (settings.getPadPath (4).isEmpty()) << "Cancel loads nothing";
    EXPECT_FALSE (rig.grid().getPadView (4).loaded);

    answerLoadSampleDialog (rig, 4, file);
    rig.settle();
    EXPECT_EQ (settings.getPadPath (4), file.getFullPathName());
    EXPECT_TRUE (rig.grid().getPadView (4).loaded);
    EXPECT_EQ (rig.grid().getNameLabel (4).getText(), "Chosen");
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
    rig.editor.reset();
    testsupport::pumpMessagesFor (100);
    rig.harness.waitForLoads();
    rig.harness.installLoadedPads();
    EXPECT_FALSE (rig.processor().getBufferManager().getBuffer (1)->hasAudioLoaded());
    EXPECT_TRUE (rig.processor().getSettings().getPadPath (1).isEmpty());
}

TEST_F (SessionTab, ASessionRestoredWhileTheWindowLoadsAPadIsNoFailedLoad)
{
    SessionRig rig ("Neon Rave (Dark)");
    const auto mine = rig.writeSample ("Mine.wav");
    const auto restored = rig.writeSample ("Restored.wav", 0.5);
    auto& settings = rig.processor().getSettings();
    settings.setPadPath (2, restored.getFullPathName());
    const auto session = savedState (rig.processor());
    settings.setPadPath (2, {});

    // The session arrives before the window's load is installed and takes the pad.
    rig.content().loadFileIntoPad (2, mine);
    restoreState (rig.processor(), session);
    rig.processor().reloadBuffersFromPadPaths();
    rig.settle();
    EXPECT_EQ (settings.getPadPath (2), restored.getFullPathName());
    EXPECT_EQ (rig.grid().getNameLabel (2).getText(), "Restored");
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
    rig.loadThroughWindow (0, { other.getFullPathName(), other.getFullPathName(), other.getFullPathName() });
    rig.grid().mouseDown (clickAt (rig.grid(), rig.padCentre (1), shiftCommand));
    rig.bar().handleMenuResult (4, 1); // save over the filled slot
    rig.bar().handleMenuResult (4, 3); // clear it
    EXPECT_EQ (rig.questions.joinIntoString ("; "), "Replace the samples on Pad 2?; Remove the sample from Pad 2?; Replace what Preset E holds?; Clear Preset E?");
    EXPECT_EQ (settings.getPadPath (1), first.getFullPathName());
    EXPECT_TRUE (settings.getPadPath (0).isEmpty()) << "a refused drop loads none of its files";
    EXPECT_TRUE (connection.isPresetSlotOccupied (4));

    rig.answerYes = true;
    rig.bar().handleMenuResult (4, 3);
    EXPECT_FALSE (connection.isPresetSlotOccupied (4));
}

TEST_F (SessionTab, TheHostHearsOfChangesToSamplesPresetsAndLearnedNotes)
{
    struct Notices : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override { count += details.nonParameterStateChanged ? 1 : 0; }
        int count = 0;
    } notices;
    SessionRig rig ("Neon Rave (Dark)");
    auto& processor = rig.processor();
    processor.addListener (&notices);
    struct Step
    {
        const char* what;
        std::function<void()> act;
    };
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
        { "a sample removed", [&] { rig.grid().mouseDown (clickAt (rig.grid(), rig.padCentre (0), shiftCommand)); } },
    };
    for (const auto& step : steps)
    {
        const auto before = notices.count;
        step.act();
        EXPECT_GE (notices.count, before + 1) << step.what;
    }
    const auto settled = notices.count;
    for (int i = 0; i < 5; ++i)
        rig.editor->pollEngine();
    EXPECT_EQ (notices.count, settled) << "polling alone changes nothing";
    processor.removeListener (&notices);
}

TEST_F (SessionTab, TitleFillsTowardsTheNextModifierAndTurnsAmberWhenModifiersAreOff)
{
    SessionRig rig ("Neon Rave (Dark)");
    auto& settings = rig.processor().getSettings();
    settings.barsBetweenModifiers = 4;
    settings.modifiersEnabled = true;
    rig.processor().appState.scheduler.setSuppressed (false);
    rig.loadThroughWindow (0, { rig.writeSample ("Run.wav").getFullPathName() });
    rig.harness.setPlaying (true);
    for (int i = 0; i < 200; ++i) // about a bar at 120 BPM
        rig.harness.playBlock();
    rig.editor->pollEngine();
    auto& content = rig.content();
    EXPECT_GT (content.getTitleProgress(), 0.05f);
    EXPECT_LT (content.getTitleProgress(), 0.95f);
    EXPECT_FALSE (content.isTitleInactive());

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
    bar.mouseDown (clickAt (bar, slotA, plain));
    EXPECT_TRUE (rig.processor().appState.isPresetSlotOccupied (0));
    EXPECT_TRUE (bar.hasData (0));

    // Something plays: the recall waits for the next modifier or cue.
    rig.harness.setPlaying (true);
    for (int i = 0; i < 4; ++i)
        rig.harness.playBlock();
    bar.mouseDown (clickAt (bar, slotA, plain));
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
        ASSERT_TRUE (expected.isValid()) << "missing golden image; scripts/update-golden-images.sh makes it";
        ASSERT_EQ (actual.getBounds(), expected.getBounds());
        EXPECT_LT (meanDifference (actual, expected), 1.5);
    }
}

TEST_F (SessionTab, ALongDelaySummaryLeavesTheNameWholeAtTheDefaultSize)
{
    SessionRig rig ("Neon Rave (Dark)", 1200, 800);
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
    const auto nameLine = juce::Rectangle<int> (70, 12, display.getWidth() - 140, (display.getHeight() - 24) / 2);
    int accentColumns = 0;
    for (int x = nameLine.getX(); x < nameLine.getRight(); ++x)
    {
        bool hit = false;
        for (int y = nameLine.getY(); y < nameLine.getBottom() && !hit; ++y)
            hit = channelDistance (image.getPixelAt (x, y), accent) < 30;
        accentColumns += hit ? 1 : 0;
    }
    const auto nameWidth = ThemeFonts::getInstance().modifierNameFont (UpcomingModifierDisplay::defaultNameHeight).getStringWidthFloat (display.getNameText());
    EXPECT_GT (accentColumns, static_cast<int> (nameWidth * 0.5f));
}
