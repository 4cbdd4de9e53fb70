// The Session tab's components driven alone: mouse and file-drop events into the
// pad grid and the preset bar, the next-modifier display's texts, the waveforms.
// The whole tab on a real processor is in SessionTabProcessorTest.cpp.
#include "SessionTabSupport.h"
#include "editor/theme/ThemeFonts.h"
#include "support/MessagePump.h"

#include <sys/stat.h>
#include <thread>

namespace session_tab_test
{

using namespace zarnquill;
using namespace zarnquill::editortest;

namespace
{
// Callbacks of the grid, recorded.
struct GridCalls
{
    // The callbacks capture this, so the recorder must stay at the address where it was built for
    // as long as the grid can call them.
    explicit GridCalls (PadGridComponent& grid)
    {
        grid.onSelectionToggled = [this] (int pad) { log.add ("select " + juce::String (pad)); };
        grid.onMidiLearn = [this] (int pad) { log.add ("learn " + juce::String (pad)); };
        grid.onClearMidiNote = [this] (int pad) { log.add ("clear note " + juce::String (pad)); };
        grid.onRemoveSample = [this] (int pad) { log.add ("remove " + juce::String (pad)); };
        grid.onLoadSample = [this] (int pad) { log.add ("load " + juce::String (pad)); };
        grid.onLocateSample = [this] (int pad) { log.add ("locate " + juce::String (pad)); };
        // The paths are joined by commas after the pad number, so two files on pad 6 read "drop 6
        // /a/one.wav,/a/two.flac".
        grid.onFilesDropped = [this] (int pad, const juce::StringArray& paths) { log.add ("drop " + juce::String (pad) + " " + paths.joinIntoString (",")); };
    }
    juce::StringArray log;
};

// A grid with its recorder. The member order matters: calls binds to grid in its initialiser, so
// grid has to be declared, and so constructed, first.
struct Grid
{
    Grid()
    {
        // Pads get their places from the component's size, and tests ask getPadBounds for click
        // positions, so the size is set before anything else happens.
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
        // Sets only the fields the case is about. Whatever is left unset in the descriptor must
        // add no part to the text.
        std::function<void (D&)> set;
        const char* detail;
    };
    // Each row pairs a few settings with the full text expected, including the order of its parts
    // and the " | " between them.
    const Case cases[] = {
        { "speed", [] (D& d) { d.speedFactor = 0.5; }, "0.50x" },
        { "stretch", [] (D& d) { d.stretchRatio = 1.25; }, "1.25x" },
        { "slices", [] (D& d) { d.sliceCountText = ModifierShortText::fromString ("16"); }, "16 slices" },
        { "reverb without fade", [] (D& d) { d.reverbWet = 0.5; }, "Wet 50%" },
        { "reverb with fade", [] (D& d) { d.reverbWet = 0.5; d.fadeBars = 2.0; }, "Wet 50% | Fade: 2 bars" },
        { "reverb instant", [] (D& d) { d.reverbWet = 0.5; d.fadeBars = 0.0; }, "Wet 50% | Fade: Instant" },
        { "reverb one bar", [] (D& d) { d.reverbWet = 0.25; d.fadeBars = 1.0; }, "Wet 25% | Fade: 1 bar" },
        { "delay", [] (D& d) {
             // With everything set, the parts come as division, wet, feedback, ping-pong. Levels
             // are stored as fractions and shown as percentages, so 0.55 reads "Feedback 55%".
             d.delayDivision = ModifierShortText::fromString ("1/8D");
             d.delayWet = 0.4;
             d.delayFeedback = 0.55;
             d.delayPingPong = true;
         },
            "1/8D | Wet 40% | Feedback 55% | Ping-Pong" },
        { "delay with choices, wow and flutter", [] (D& d) {
             // Both the drawn division and the list of choices are set here. The list wins: the
             // text shows "1/8,1/16T" and not the single "1/8". A ping-pong flag that is set but
             // false adds nothing.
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
             // A pitch spread of 24 is shown in octaves, 24 / 12 = 2. The expected literal is
             // split after the plus-minus bytes because a hex escape takes in every hex digit that
             // follows, so the "2" would otherwise become part of it.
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
        // A new descriptor for each case keeps one row's settings from leaking into the next.
        D d;
        c.set (d);
        // The plus-minus sign is two UTF-8 bytes, so the expected text has to be decoded as UTF-8
        // before it is compared.
        EXPECT_EQ (UpcomingModifierDisplay::describeDetail (d), juce::String (juce::CharPointer_UTF8 (c.detail))) << c.what;
    }
}

TEST (UpcomingModifierDisplayText, SubtitleDropsTheVariantSummaryAfterTheLastArrow)
{
    // Without an arrow the description comes back whole.
    EXPECT_EQ (UpcomingModifierDisplay::subtitleOf ("Plays the loop backwards"), "Plays the loop backwards");
    // Only the last arrow cuts. The earlier "-> tail" stays, and the two spaces left before the
    // cut are trimmed.
    EXPECT_EQ (UpcomingModifierDisplay::subtitleOf ("Echoes -> tail  -> 1/8 wet 40%"), "Echoes -> tail");
    // An arrow at the very start leaves nothing in front of it, so the subtitle is empty.
    EXPECT_EQ (UpcomingModifierDisplay::subtitleOf ("-> only a summary"), "");
}

// A modifier is shown first so that all three texts are filled; clearing it must then replace the
// name and empty the other two, leaving no stale text.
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
    // An empty optional is how the display is told that nothing is coming up.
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
    // The room left for the name is 300 - 200 - 10 = 90 pixels. A name 135 wide at the default
    // height is scaled by 90 / 135, two thirds; the 80-pixel name above fits and is not scaled.
    EXPECT_NEAR (UpcomingModifierDisplay::nameFontHeightFor (300.0f, 135.0f, 200.0f, 10.0f), UpcomingModifierDisplay::defaultNameHeight * 90.0f / 135.0f, 1e-4);
    // Here 100 - 200 - 10 is negative, so scaling alone would give a useless height and the
    // smallest height applies.
    EXPECT_FLOAT_EQ (UpcomingModifierDisplay::nameFontHeightFor (100.0f, 300.0f, 200.0f, 10.0f), UpcomingModifierDisplay::smallestNameHeight);

    // A detail too long to sit beside even the smallest name moves to the next line.
    EXPECT_TRUE (UpcomingModifierDisplay::detailFitsBesideName (300.0f, 135.0f, 200.0f, 10.0f));
    // The 580-pixel detail is wider than the whole 564 pixels, so no name size could leave room
    // for it.
    EXPECT_FALSE (UpcomingModifierDisplay::detailFitsBesideName (564.0f, 260.0f, 580.0f, 10.0f));
    // A detail of zero width counts as fitting, even though the name alone is wider than the
    // space.
    EXPECT_TRUE (UpcomingModifierDisplay::detailFitsBesideName (100.0f, 300.0f, 0.0f, 0.0f)) << "no detail";
}

// --- The pad grid ----------------------------------------------------------------

TEST_F (SessionTab, PadLabelsMarkMissingFilesAndCutLongNames)
{
    testaudio::TempFolder folder;
    const auto present = folder.file ("Fourteen Chars.wav"); // 14 characters without extension
    // The content is not audio. The label depends on the path and the view's flags, so a file that
    // could not be decoded serves as well.
    present.replaceWithText ("x");
    // One character over the limit: the label keeps 13 characters, "Fifteen Lette", and the
    // ellipsis brings it to 14.
    const auto longer = folder.file ("Fifteen Letters.wav");
    longer.replaceWithText ("x");
    struct Case
    {
        juce::String path;
        const char* label;
        // The expected outcome, not an input: whether the label is to appear in the error colour
        // with the path in its tooltip.
        bool missing;
        // This flag and the next are inputs, copied into the PadView. Rows that leave them out get
        // false.
        bool searching = false;
        bool engineFoundItMissing = false; // what the engine tells the window
    };
    const auto gone = folder.file ("A Long Gone Sample.wav").getFullPathName();
    // The "[missing]" marker in the path itself is enough to report a missing sample, in either
    // letter case and without the engine's flag. When both flags are set, searching wins over
    // missing; searching alone leaves the name of a present file as it is.
    const Case cases[] = {
        { "", "", false },
        { "[missing]", "[missing]", true },
        { "[MISSING]", "[missing]", true },
        { "Kick", "Kick", false },
        { present.getFullPathName(), "Fourteen Chars", false },
        { longer.getFullPathName(), "Fifteen Lette\xe2\x80\xa6", false },
        { folder.file ("gone.wav").getFullPathName(), "[missing]", true, false, true },
        { gone, "[missing]", true, false, true },
        // The window never looks at the disk itself: what the engine has not found
        // missing shows by its name.
        { folder.file ("gone.wav").getFullPathName(), "gone", false },
        // A restored session still looking for it: not reported missing yet.
        { gone, "Searching\xe2\x80\xa6", false, true, true },
        { present.getFullPathName(), "Fourteen Chars", false, true },
    };
    // One grid and one pad serve all rows, so each new view must also replace the text and colour
    // left by the row before, such as going from the error colour back to the normal one.
    Grid g;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path + (c.searching ? " (searching)" : ""));
        PadView view;
        view.path = c.path;
        view.searching = c.searching;
        view.missing = c.engineFoundItMissing;
        g.grid.setPadView (3, view);
        auto& label = g.grid.getNameLabel (3);
        EXPECT_EQ (label.getText(), juce::String (juce::CharPointer_UTF8 (c.label)));
        if (c.missing)
        {
            EXPECT_TRUE (label.getTooltip().contains (c.path)) << "the tooltip names the file";
        }
        // length() counts characters and not bytes, so the ellipsis counts as one although it
        // takes three bytes in UTF-8.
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
    // No setPadView follows the theme change, so the labels have to recolour themselves, and each
    // must keep its role: error for pad 0, secondary text for pad 1.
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
    // Shift with command has a meaning of its own. Code that tested shift or command alone first
    // would log "learn 5" or "clear note 5" instead of "remove 5".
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
        // A new grid for each case starts with an empty log, so the comparison also proves that a
        // click makes exactly one call.
        Grid g;
        g.grid.mouseDown (clickAt (g.grid, g.grid.getPadBounds (5).getCentre(), c.mods));
        EXPECT_EQ (g.calls.log.joinIntoString ("; "), c.call);
    }

    Grid g;
    // With the 800 by 400 size set in Grid, this point near the corner lies on no pad, so the
    // click must not be given to the nearest one.
    g.grid.mouseDown (clickAt (g.grid, { 2, 2 }, plain)); // between the pads
    EXPECT_TRUE (g.calls.log.isEmpty());
}

TEST_F (SessionTab, PadContextMenuEnablesItemsByState)
{
    Grid g;
    auto items = itemsOf (g.grid.buildContextMenu (2));
    // An ASSERT, since the checks below index into the vector and must not run if it is shorter.
    ASSERT_EQ (items.size(), 4u);
    EXPECT_EQ (items[0].text, "Load Sample...");
    EXPECT_TRUE (items[0].enabled);
    // The shortcut's name comes from a helper instead of a literal, so the expected text follows
    // whatever that helper returns.
    EXPECT_EQ (items[1].text, "Remove Sample    [Shift+" + shortcutKeyName() + "+Click]");
    EXPECT_FALSE (items[1].enabled) << "an empty pad has nothing to remove";
    EXPECT_TRUE (items[2].text.startsWith ("MIDI Learn"));
    EXPECT_TRUE (items[2].enabled);
    EXPECT_FALSE (items[3].enabled) << "no note to clear";

    testaudio::TempFolder folder;
    const auto present = folder.file ("loop.wav");
    present.replaceWithText ("x");
    PadView view;
    view.path = present.getFullPathName();
    view.note = 40;
    g.grid.setPadView (2, view);
    items = itemsOf (g.grid.buildContextMenu (2));
    // The note adds a fifth item, which only states the note and is therefore disabled. The first
    // four keep their places.
    ASSERT_EQ (items.size(), 5u);
    EXPECT_EQ (items[0].text, "Load Sample...");
    EXPECT_TRUE (items[1].enabled);
    EXPECT_TRUE (items[3].enabled);
    EXPECT_EQ (items[4].text, "MIDI Note: 40");
    EXPECT_FALSE (items[4].enabled);

    // A missing sample can be located; not while the session still looks for it.
    view.path = folder.file ("gone.wav").getFullPathName();
    // A missing file puts "Locate" at the top and moves the others down by one: 5 + 1 = 6 items.
    view.missing = true;
    g.grid.setPadView (2, view);
    items = itemsOf (g.grid.buildContextMenu (2));
    ASSERT_EQ (items.size(), 6u);
    EXPECT_EQ (items[0].text, juce::String (juce::CharPointer_UTF8 ("Locate\xe2\x80\xa6")));
    EXPECT_TRUE (items[0].enabled);
    EXPECT_EQ (items[1].text, "Load Sample...");
    // missing stays true, so it is the searching flag alone that takes "Locate" away again and
    // brings the count back to five.
    view.searching = true;
    g.grid.setPadView (2, view);
    EXPECT_EQ (itemsOf (g.grid.buildContextMenu (2)).size(), 5u);

    // Walks the ids from load to locate, which relies on them being consecutive and in the order
    // of the expected log. The handler acts on the id alone: "locate 2" is logged although the
    // menu just built did not offer it.
    for (int id = PadGridComponent::loadSampleItem; id <= PadGridComponent::locateItem; ++id)
        g.grid.handleMenuResult (2, id);
    // JUCE reports a menu closed without a choice as 0, and the log must gain no entry from it.
    g.grid.handleMenuResult (2, 0); // dismissed
    EXPECT_EQ (g.calls.log.joinIntoString ("; "), "load 2; remove 2; learn 2; clear note 2; locate 2");
}

TEST_F (SessionTab, ThreeFilesDraggedOverPadSixHighlightPadsSixAndSeven)
{
    Grid g;
    // Must be drawn before the drag begins, as it is the reference for the comparison below.
    const auto before = render (g.grid);
    // Three of the four count as audio. The text file is left out of the count, and the extension
    // check ignores case, so ".AIFF" is accepted.
    const juce::StringArray files { "/a/one.wav", "/a/two.flac", "/a/notes.txt", "/a/three.AIFF" };
    const auto at = g.grid.getPadBounds (6).getCentre();
    ASSERT_TRUE (g.grid.isInterestedInFileDrag (files));
    g.grid.fileDragEnter (files, at.x, at.y);
    EXPECT_EQ (g.grid.getDragHoverPad(), 6);
    EXPECT_EQ (g.grid.getDragFileCount(), 3);

    const auto during = render (g.grid);
    const auto changed = [&] (int pad) {
        // A strip three pixels wide on the pad's left edge, moved two pixels out so that it spans
        // the border: two columns outside the pad and one inside. The top 30 pixels are left out.
        const auto edge = g.grid.getPadBounds (pad).withTrimmedTop (30).removeFromLeft (3).translated (-2, 0);
        // Averages over the strip are compared, and a difference of 3 or less does not count as a
        // highlight.
        return channelDistance (meanColour (before, edge), meanColour (during, edge)) > 3;
    };
    EXPECT_TRUE (changed (6));
    EXPECT_TRUE (changed (7));
    EXPECT_FALSE (changed (5));
    EXPECT_FALSE (changed (2)) << "the pad below is not part of the run";

    // The drop hands on the complete list, text file included, so whoever receives onFilesDropped
    // has to pick out the audio files. The drop also ends the drag state.
    g.grid.filesDropped (files, at.x, at.y);
    EXPECT_FALSE (g.grid.isDragActive());
    EXPECT_EQ (g.calls.log.joinIntoString ("; "), "drop 6 " + files.joinIntoString (","));
}

// What the file chooser and Help offer, a drag offers too: an Ogg Vorbis file was
// refused by drag and drop alone.
TEST_F (SessionTab, EveryKindOfSampleTheChooserOffersCanBeDropped)
{
    // None of these files exists, so the answer must come from the name alone. Each is offered by
    // itself because a mixed list is accepted as soon as it holds one audio file.
    Grid g;
    for (const char* name : { "/a/one.wav", "/a/two.aif", "/a/three.aiff", "/a/four.flac", "/a/five.ogg", "/a/SIX.OGG", "/a/seven.mp3" })
        EXPECT_TRUE (g.grid.isInterestedInFileDrag ({ name })) << name;
}

TEST_F (SessionTab, DragsWithoutAudioAndDropsOutsidePadsAreIgnored)
{
    Grid g;
    const juce::StringArray text { "/a/readme.txt", "/a/song" };
    EXPECT_FALSE (g.grid.isInterestedInFileDrag (text));
    // Called although the grid has just declined the files, to show that entering with no audio
    // among them does not start a drag either.
    g.grid.fileDragEnter (text, 100, 100);
    EXPECT_FALSE (g.grid.isDragActive());

    // A good file this time, but the point is off the pads, so there is no pad to report.
    g.grid.filesDropped ({ "/a/one.wav" }, 2, 2);
    EXPECT_TRUE (g.calls.log.isEmpty());
}

TEST_F (SessionTab, FlashTintsTargetsForTenTicksAndAllPadsWhenThereAreNone)
{
    Grid g;
    g.grid.flashPads ({ 1, 9 });
    EXPECT_EQ (g.grid.getFlashFrames (1), 10);
    EXPECT_EQ (g.grid.getFlashFrames (0), 0);
    // Each tick takes the flash down until it reaches zero after the tenth.
    for (int i = 0; i < 10; ++i)
        g.grid.advanceAnimations();
    EXPECT_EQ (g.grid.getFlashFrames (1), 0);

    // An empty list of targets stands for the whole grid, not for no pads.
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
    // 48000 samples at 48 kHz, one second of real audio, so that a waveform can be made from it.
    ASSERT_TRUE (testaudio::writeAudioFile (file, testaudio::sine (1, 48000, 48000.0, 100.0), 48000.0, 16));
    // The opener captures this event and the flag below by reference and runs on another thread,
    // so both are declared before the grid and outlive it.
    juce::WaitableEvent release;
    // Atomic because the opener writes it on the summary thread while the test reads it on its
    // own.
    std::atomic<bool> openedOnMessageThread { false };
    PadGridComponent grid ([&] (const juce::File& f) {
        openedOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        // The limit of 20 seconds lets a failing test end: if the opener did run on the message
        // thread, the test could never reach release.signal().
        release.wait (20000);
        return EditorConnection::openSample (f);
    });
    grid.setBounds (0, 0, 800, 400);
    PadView view;
    view.path = file.getFullPathName();
    view.loaded = true;
    grid.setPadView (0, view); // returns although the opener is held
    // Nothing is finished while the opener waits, so there is nothing to collect and the
    // thumbnails are still busy.
    EXPECT_FALSE (grid.collectWaveforms());
    EXPECT_FALSE (grid.getThumbnails().isIdle());
    release.signal();
    // Polls for at most 500 x 10 ms = 5 seconds and ends early once the summary is done.
    for (int i = 0; i < 500 && !grid.getThumbnails().isIdle(); ++i)
        juce::Thread::sleep (10);
    // Being idle only means that the work is finished. The result is taken over by this call,
    // which returns true because there is something new.
    EXPECT_TRUE (grid.collectWaveforms());
    EXPECT_TRUE (grid.hasWaveform (0));
    EXPECT_FALSE (openedOnMessageThread.load());
}

TEST_F (SessionTab, ANamedPipeNeverHoldsTheSummaryThread)
{
    testaudio::TempFolder folder;
    const auto pipe = folder.file ("pipe.wav");
    // Opening a pipe for reading normally blocks until someone opens it for writing, and nobody
    // does here. Its name ends in .wav, so the extension cannot give it away.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    Grid g;
    PadView view;
    view.path = pipe.getFullPathName();
    g.grid.setPadView (4, view);
    // Bounded to about 5 seconds, so a blocked thread shows up as a failed check below and not as
    // an endless wait.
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

    // A plain click depends on the slot's state: it saves into an empty slot and recalls a filled
    // one.
    bar.mouseDown (clickAt (bar, at, plain));
    EXPECT_EQ (bar.getHighlightType(), PresetBarComponent::HighlightType::Save);
    // The save callback here only logs, so the test itself marks the slot as filled, with -1 for
    // no note.
    bar.setSlot (3, true, -1, false);
    bar.mouseDown (clickAt (bar, at, plain));
    EXPECT_EQ (bar.getHighlightType(), PresetBarComponent::HighlightType::Recall);
    bar.mouseDown (clickAt (bar, at, shift));
    // Unlike on the pads, shift with command clears the note here, just as alt does. None of these
    // clicks reaches onClear.
    bar.mouseDown (clickAt (bar, at, shiftCommand));
    bar.mouseDown (clickAt (bar, at, alt));
    EXPECT_EQ (log.joinIntoString ("; "), "save 3; recall 3; learn 3; clear note 3; clear note 3");

    // The recall click above set the highlight. Ten ticks must use it up, after which the slot
    // reads -1 for none.
    for (int i = 0; i < 10; ++i)
        bar.advanceAnimations();
    EXPECT_EQ (bar.getHighlightSlot(), -1) << "the highlight ends after 600 ms";
}

TEST_F (SessionTab, PresetMenuDisablesRecallAndClearForAnEmptySlot)
{
    PresetBarComponent bar;
    // Slots count from 0 and are shown as letters, so slot 1 is Preset B.
    auto items = itemsOf (bar.buildContextMenu (1));
    ASSERT_EQ (items.size(), 5u);
    EXPECT_EQ (items[0].text, "Save to Preset B");
    EXPECT_EQ (items[1].text, "Recall Preset B");
    EXPECT_FALSE (items[1].enabled);
    EXPECT_FALSE (items[2].enabled);
    EXPECT_FALSE (items[4].enabled);
    // Filling the slot enables recall and clear, while the note enables the item that clears it
    // and adds the sixth item that names it.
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
    // One beat lasts 60000 / bpm milliseconds: 60000 / 120 = 500, within the limits.
    EXPECT_EQ (PresetBarComponent::pulsePeriodMs (120.0), 500);
    // 60000 / 20 = 3000, held down to the upper limit of 2000.
    EXPECT_EQ (PresetBarComponent::pulsePeriodMs (20.0), 2000);
    // 60000 / 400 = 150, raised to the lower limit of 200.
    EXPECT_EQ (PresetBarComponent::pulsePeriodMs (400.0), 200);
}
} // namespace session_tab_test
