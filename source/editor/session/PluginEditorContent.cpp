/*
 * Joins the window's parts (title, upcoming display, preset bar, pad grid, modifiers switch,
 * volume knob) to the engine through an EditorConnection. A click or a drop arrives as a callback
 * that changes the engine, and a poll then reads the state back and hands it to the components, so
 * they show what the engine holds and not what was clicked. poll() does the whole round and hardly
 * anything while off screen; pollPads() and pollPresets() refresh one part at once after a change.
 * What the engine does not keep stays here: load problems, the target armed from this window, and
 * the recall, pause and title progress last shown, against which a new poll is compared.
 */
#include "PluginEditorContent.h"

#include "editor/controls/InWindowDialog.h"
#include "editor/controls/WindowMenus.h"
#include "editor/theme/ThemeFonts.h"
#include "playback/SampleFileCheck.h"
#include "processor/ParameterLayout.h"

namespace zarnquill
{
namespace
{
constexpr int numSlots = PresetBarComponent::numSlots;
// paintTitle() also draws this word in two halves, "ZARN" and "QUILL", placed by their own widths.
// Change all three together, or the halves no longer cover the dim word beneath them.
const char* const titleText = "ZARNQUILL";

// Takes a slice off r, with the amount held between 0 and what is left, so a layout too small for
// its parts gives thin or empty slices and no negative sizes. Asked for 245 of a width of 100, it
// returns 100 and leaves r with a width of 0.
juce::Rectangle<int> clampedRemoveFromLeft (juce::Rectangle<int>& r, int amount)
{
    return r.removeFromLeft (juce::jmax (0, juce::jmin (amount, r.getWidth())));
}

juce::Rectangle<int> clampedRemoveFromTop (juce::Rectangle<int>& r, int amount)
{
    return r.removeFromTop (juce::jmax (0, juce::jmin (amount, r.getHeight())));
}

juce::Rectangle<int> clampedRemoveFromRight (juce::Rectangle<int>& r, int amount)
{
    return r.removeFromRight (juce::jmax (0, juce::jmin (amount, r.getWidth())));
}

// The entry the next-modifier display shows while a recall waits.
ModifierDescriptor queuedRecallEntry (int slot)
{
    // No modifier stands behind this entry, hence the type NoModifier: it carries a name and a
    // description for the display to show, and the fields not set here keep their defaults.
    const auto label = PresetBarComponent::slotLabel (slot);
    ModifierDescriptor d;
    d.type = ModifierType::NoModifier;
    d.category = ModifierCategory::Special;
    d.name = ModifierName::fromString ("Preset " + label);
    d.description = ModifierDescription::fromString ("Recall saved modifier snapshot (slot " + label + ")");
    return d;
}
} // namespace

// ---------------------------------------------------------------------------------

void ModifiersSwitch::setState (bool enabled, int newNote, bool isLearning)
{
    // Comes with each poll on screen, mostly with nothing new: without this test the switch would
    // repaint at each of them.
    if (on == enabled && note == newNote && learning == isLearning)
        return;
    on = enabled;
    note = newNote;
    learning = isLearning;
    repaint();
}

// The ids 1 to 3 are the ones handleMenuResult() acts on; the note line has -1 and is disabled, as
// it only informs. A note counts from 0 up, since 0 is a valid MIDI note and -1 means none.
juce::PopupMenu ModifiersSwitch::buildContextMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Modifiers");
    menu.addItem (1, on ? "Switch Modifiers Off" : "Switch Modifiers On");
    menu.addSeparator();
    menu.addItem (2, juce::String (learning ? "Cancel MIDI Learn" : "MIDI Learn") + "    [Shift+Click]");
    menu.addItem (3, "Clear MIDI Note    [" + shortcutKeyName() + "+Click]", note >= 0);
    if (note >= 0)
    {
        menu.addSeparator();
        menu.addItem (-1, "MIDI Note: " + juce::String (note), false);
    }
    return menu;
}

// Ids other than 1 to 3 do nothing, which covers the 0 JUCE reports for a menu closed without a
// choice. Starting and cancelling a learn share one callback, because arming a target a second
// time cancels it.
void ModifiersSwitch::handleMenuResult (int result)
{
    const auto call = [] (const std::function<void()>& f) {
        if (f)
            f();
    };
    if (result == 1)
        call (onToggle);
    else if (result == 2)
        call (onMidiLearn);
    else if (result == 3)
        call (onClearMidiNote);
}

// The order of the tests decides what a combination means. The menu comes first because on macOS a
// Ctrl+click counts as a popup click too. Shift learns even with Alt held, but Shift with the
// command key falls through to clearing the note.
void ModifiersSwitch::mouseDown (const juce::MouseEvent& e)
{
    const auto& mods = e.mods;
    if (mods.isPopupMenu())
    {
        WindowMenus::show (buildContextMenu(), *this, [this] (int result) { handleMenuResult (result); });
    }
    else if (mods.isShiftDown() && !mods.isCommandDown())
    {
        if (onMidiLearn)
            onMidiLearn();
    }
    else if (mods.isAltDown() || mods.isCommandDown())
    {
        if (onClearMidiNote)
            onClearMidiNote();
    }
    else if (!mods.isShiftDown() && onToggle)
    {
        onToggle();
    }
}

void ModifiersSwitch::paint (juce::Graphics& g)
{
    const auto& palette = ThemeEngine::getInstance().getDisplayedPalette();
    auto& fonts = ThemeFonts::getInstance();
    const auto b = getLocalBounds().toFloat().reduced (1.0f);
    const auto accent = palette.getColor (on ? ColorRole::Accent : ColorRole::Warning);
    g.setColour (on ? accent.withAlpha (0.25f) : palette.getColor (ColorRole::Control).withAlpha (0.6f));
    g.fillRoundedRectangle (b, 6.0f);
    if (learning)
    {
        juce::Path outline;
        outline.addRoundedRectangle (b, 6.0f);
        juce::Path dashed;
        const float dashes[] = { 6.0f, 4.0f };
        // createDashedStroke() returns the dashes as closed shapes, so the result is filled and
        // not stroked. The 2 is the number of entries in the array: 6 px of line, 4 px of gap.
        juce::PathStrokeType (2.0f).createDashedStroke (dashed, outline, dashes, 2);
        g.setColour (palette.getColor (ColorRole::Warning));
        g.fillPath (dashed);
    }
    else
    {
        g.setColour (accent.withAlpha (0.8f));
        g.drawRoundedRectangle (b, 6.0f, 1.5f);
    }
    auto text = b;
    // The badge gets 16 px, or half the height when there is less than 32: a switch 48 px high has
    // 46 inside its margin, 16 for the badge and 30 for the text; one 20 px high splits its 18
    // into 9 and 9.
    auto badge = text.removeFromBottom (juce::jmin (16.0f, text.getHeight() / 2.0f));
    g.setFont (fonts.monoBoldFont (12.0f));
    g.setColour (palette.getColor (on ? ColorRole::TextPrimary : ColorRole::Warning));
    g.drawFittedText (on ? "MODIFIERS ON" : "MODIFIERS OFF", text.toNearestInt(), juce::Justification::centred, 1);
    g.setFont (fonts.monoFont (10.0f));
    // Learning goes before the note: a switch that has a note and is learning another shows
    // "LEARN" until that ends.
    if (learning)
    {
        g.setColour (palette.getColor (ColorRole::Warning));
        g.drawText ("LEARN", badge, juce::Justification::centred, false);
    }
    else if (note >= 0)
    {
        g.setColour (palette.getColor (ColorRole::TextSecondary));
        g.drawText ("Note " + juce::String (note), badge, juce::Justification::centred, false);
    }
}

// ---------------------------------------------------------------------------------

PluginEditorContent::PluginEditorContent (EditorConnection& c, WindowUndo& u)
    : connection (c),
      undo (u),
      padGrid ([] (const juce::File& file) { return EditorConnection::openSample (file); })
{
    // The theme engine is shared and can outlive this window, so the destructor has to take the
    // listener out again.
    ThemeEngine::getInstance().addListener (this);
    // Asked inside the plug-in window; the button says what it does ("Remove",
    // "Replace", "Save", "Clear", "Relink"). A question still open when the window
    // closes goes with it, unanswered.
    askFirst = [this] (const juce::String& title, const juce::String& question, std::function<void()> proceed) {
        // The button's text is the first word of the title: "Relink Samples" gives "Relink". A
        // title passed to askFirst therefore has to begin with the verb of what proceed does.
        InWindowDialog::confirm (*this, title, question, title.upToFirstOccurrenceOf (" ", false, false), std::move (proceed));
    };

    addAndMakeVisible (upcomingDisplay);
    addAndMakeVisible (presetBar);
    addAndMakeVisible (padGrid);
    addAndMakeVisible (modifiersSwitch);
    wirePadGrid();
    wirePresetBar();

    // Asks the engine for the present state instead of the switch, whose picture is as old as the
    // last poll; a MIDI note may have changed it since.
    modifiersSwitch.onToggle = [this] { connection.setModifiersEnabled (!connection.areModifiersEnabled()); poll(); };
    modifiersSwitch.onMidiLearn = [this] { armLearn (EditorConnection::modifiersSwitchTarget); };
    modifiersSwitch.onClearMidiNote = [this] {
        connection.setModifiersSwitchNote (-1);
        connection.notifySessionChanged();
        poll();
    };

    modifiersSwitch.setTooltip ("Switch the modifiers on or off. Shift+Click learns a MIDI note for it, " + shortcutKeyName() + "+Click clears it; right-click for its menu.");
    volumeKnob.setTooltip ("The volume of the whole output, -12 dB to +12 dB: the mix and every pad's bus");
    volumeKnob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    volumeKnob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 54, 16);
    // The attachment takes the knob's range from the parameter and keeps the two in step both
    // ways. It refers to the knob, so the destructor lets it go while the knob still exists.
    volumeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (connection.getParameters(), ParameterLayout::masterVolumeId, volumeKnob);
    addAndMakeVisible (volumeKnob);
    volumeLabel.setJustificationType (juce::Justification::centred);
    volumeLabel.setFont (ThemeFonts::getInstance().controlLabelFont (15.0f));
    addAndMakeVisible (volumeLabel);

    applyThemeColours();
    // The window opens on the engine's state: a selection made by MIDI stays.
    poll();
}

PluginEditorContent::~PluginEditorContent()
{
    // Learning armed from this window ends with it; one armed by another window or
    // by a tool is left alone.
    if (learnArmedHere >= 0 && connection.getNoteLearnTarget() == learnArmedHere)
        connection.cancelNoteLearn();
    ThemeEngine::getInstance().removeListener (this);
    // The chooser has this component as its parent, so it goes before the component does, and an
    // open dialog goes with it.
    fileChooser.reset();
    volumeAttachment.reset();
}

// The pad numbers in these callbacks count from 0; the texts shown to the user add 1. The
// callbacks that change a pad directly end in pollPads(), so the grid follows at once and not at
// the next poll().
void PluginEditorContent::wirePadGrid()
{
    padGrid.onSelectionToggled = [this] (int pad) {
        connection.setPadSelected (pad, !connection.isPadSelected (pad));
        pollPads();
    };
    padGrid.onMidiLearn = [this] (int pad) { armLearn (pad); };
    // Clearing a learned note is at once, and undoable like the window's other changes.
    padGrid.onClearMidiNote = [this] (int pad) {
        // Read before the change, because undoing needs the note that was there: a pad on note 36
        // goes to -1 and comes back to 36. Both directions use the same setNote, so an undo also
        // tells the host and refreshes the grid.
        const int note = connection.getPadNote (pad);
        const auto setNote = [this, pad] (int n) {
            connection.setPadNote (pad, n);
            connection.notifySessionChanged();
            pollPads();
        };
        undo.perform ("note of Pad " + juce::String (pad + 1), [setNote] { setNote (-1); }, [setNote, note] { setNote (note); });
    };
    padGrid.onRemoveSample = [this] (int pad) {
        if (padHasSample (pad))
            askFirst ("Remove Sample", "Remove the sample from Pad " + juce::String (pad + 1) + "?", [this, pad] { removeSample (pad); });
        else
            removeSample (pad); // a load in flight is cancelled without asking
    };
    padGrid.onLoadSample = [this] (int pad) { openFileChooser (pad); };
    padGrid.onLocateSample = [this] (int pad) { openLocateChooser (pad); };
    padGrid.onFilesDropped = [this] (int pad, const juce::StringArray& paths) { loadDroppedFiles (pad, paths); };
    padGrid.onFitChosen = [this] (int pad, const PadFit& fit) {
        connection.setPadFit (pad, fit);
        pollPads();
    };
}

void PluginEditorContent::wirePresetBar()
{
    presetBar.onSave = [this] (int slot) {
        // Shared by both ways below: run at once for an empty slot, or handed to the question and
        // run when it is answered with yes. The slot is copied into it, as that can be later than
        // this call.
        const auto save = [this, slot] {
            connection.capturePreset (slot);
            pollPresets();
        };
        if (connection.isPresetSlotOccupied (slot))
            askFirst ("Save Preset", "Replace what Preset " + PresetBarComponent::slotLabel (slot) + " holds?", save);
        else
            save();
    };
    // A recall may wait in the engine instead of happening now. pollPresets() finds out which it
    // was and lights the slot or starts its pulse.
    presetBar.onRecall = [this] (int slot) {
        connection.recallPreset (slot);
        pollPresets();
    };
    presetBar.onClear = [this] (int slot) {
        askFirst ("Clear Preset", "Clear Preset " + PresetBarComponent::slotLabel (slot) + "?", [this, slot] {
            connection.clearPresetSlot (slot);
            pollPresets();
        });
    };
    // Pads, presets and the modifiers switch share one range of learn targets: a pad is its own
    // number, a preset is firstPresetTarget plus its slot. noteOfTarget() takes the sum apart
    // again.
    presetBar.onMidiLearn = [this] (int slot) { armLearn (EditorConnection::firstPresetTarget + slot); };
    presetBar.onClearMidiNote = [this] (int slot) {
        const int note = connection.getPresetNote (slot);
        const auto setNote = [this, slot] (int n) {
            connection.setPresetNote (slot, n);
            // Ends a learn still waiting on this slot: otherwise the next note played would
            // overwrite the one just set or cleared.
            if (connection.getNoteLearnTarget() == EditorConnection::firstPresetTarget + slot)
                connection.cancelNoteLearn();
            connection.notifySessionChanged();
            pollPresets();
        };
        undo.perform ("note of Preset " + PresetBarComponent::slotLabel (slot), [setNote] { setNote (-1); }, [setNote, note] { setNote (note); });
    };
}

// The stored path counts as well as the loaded sample: a pad whose file has gone missing holds no
// audio but still has something to lose, so removing or replacing it asks first.
bool PluginEditorContent::padHasSample (int pad) const
{
    return connection.getPadInfo (pad).loaded || connection.getPadPath (pad).isNotEmpty();
}

// The problem text is emptied before the poll, since pollPads() copies it into the pad's view and
// would otherwise show the old failure on an emptied pad.
void PluginEditorContent::removeSample (int pad)
{
    connection.requestPadClear (pad);
    loadProblems[static_cast<size_t> (pad)] = {};
    pollPads();
}

void PluginEditorContent::armLearn (int target)
{
    // Arming the armed target again cancels it (the processor decides).
    learnArmedHere = connection.armNoteLearn (target) ? target : -1;
    // Kept so that noticeFinishedLearning() can tell a learned note from a cancelled learn. With
    // the learn just cancelled the target is -1, for which noteOfTarget() gives -1.
    noteWhenArmed = noteOfTarget (learnArmedHere);
    poll();
}

// A target outside the three ranges, -1 included, gives -1, the same answer as a target without a
// note.
int PluginEditorContent::noteOfTarget (int target) const
{
    if (target >= 0 && target < numPads)
        return connection.getPadNote (target);
    if (target == EditorConnection::modifiersSwitchTarget)
        return connection.getModifiersSwitchNote();
    if (target >= EditorConnection::firstPresetTarget && target < EditorConnection::firstPresetTarget + numSlots)
        return connection.getPresetNote (target - EditorConnection::firstPresetTarget);
    return -1;
}

// Runs at the start of poll(), ahead of the test for being on screen, so a note learned while the
// window is hidden still reaches the host.
void PluginEditorContent::noticeFinishedLearning()
{
    // Learning armed here has ended: a new note is a change the host should save.
    if (learnArmedHere < 0 || connection.getNoteLearnTarget() == learnArmedHere)
        return;
    // A pad that went from 36 to 38 has changed the session. A learn that was cancelled, or that
    // brought the same 36 again, has not, and the host is not told.
    if (noteOfTarget (learnArmedHere) != noteWhenArmed)
        connection.notifySessionChanged();
    learnArmedHere = -1;
}

void PluginEditorContent::openFileChooser (int pad)
{
    // Starts where the pad's sample is, else where the last one was chosen. The
    // window is the dialog's parent: a dialog of JUCE's own (no desktop dialog
    // available) then opens inside the plug-in window instead of behind the host's.
    auto start = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // The path is tested for being absolute before a juce::File is made of it, because JUCE
    // asserts on a relative one. An empty pad's empty path fails the same test and leads on to the
    // last folder, or to the home folder.
    if (const auto stored = connection.getPadPath (pad); juce::File::isAbsolutePath (stored) && juce::File (stored).getParentDirectory().isDirectory())
        start = juce::File (stored).getParentDirectory();
    else if (lastChosenFolder.isDirectory())
        start = lastChosenFolder;
    launchChooser ("Load sample for Pad " + juce::String (pad + 1), start, [this, pad] (const juce::File& result) { loadFileIntoPad (pad, result); });
}

void PluginEditorContent::launchChooser (const juce::String& title, const juce::File& start, std::function<void (const juce::File&)> chosen)
{
    // launchAsync() returns while the dialog is still open, so the chooser has to live on in a
    // member. Opening another one replaces it and closes the dialog before it.
    fileChooser = std::make_unique<juce::FileChooser> (title, start, SampleFileCheck::chooserPatterns(), useNativeFileDialog, false, this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
        [safe = juce::Component::SafePointer<PluginEditorContent> (this), chosen = std::move (chosen)] (const juce::FileChooser& chooser) {
            // The answer can come after the window is gone. The callers' chosen functions hold a
            // plain this, so they run only once the safe pointer has shown that the component
            // still exists. A cancelled dialog gives an empty File and leaves lastChosenFolder as
            // it was.
            auto* content = safe.getComponent();
            const auto result = chooser.getResult();
            if (content == nullptr || result == juce::File())
                return;
            content->lastChosenFolder = result.getParentDirectory();
            chosen (result);
        });
}

void PluginEditorContent::openLocateChooser (int pad)
{
    // Starts where the sample was, as far as that folder still exists, else where
    // the last file was chosen.
    const auto missing = connection.getPadPath (pad);
    auto start = lastChosenFolder.isDirectory() ? lastChosenFolder : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // Climbs from the file's folder until one exists: for /samples/old/kicks/k.wav with "old" gone
    // it tries /samples/old/kicks and /samples/old, then starts in /samples. A root is its own
    // parent, which ends the loop before the root is tried; then the start chosen above stands.
    if (juce::File::isAbsolutePath (missing))
        for (auto folder = juce::File (missing).getParentDirectory(); folder.getParentDirectory() != folder; folder = folder.getParentDirectory())
            if (folder.isDirectory())
            {
                start = folder;
                break;
            }
    launchChooser ("Locate " + EditorConnection::storedFileName (missing) + " for Pad " + juce::String (pad + 1), start,
        [this, pad] (const juce::File& result) { relinkLocatedFile (pad, result); });
}

void PluginEditorContent::relinkLocatedFile (int pad, const juce::File& file)
{
    if (pad < 0 || pad >= numPads)
        return;
    juce::String whyNot;
    auto& problem = loadProblems[static_cast<size_t> (pad)];
    // On a refusal whyNot reads on from the file's name to make one sentence. A refusal without a
    // reason empties the pad's text instead of leaving an older one.
    if (!connection.requestPadRelink (pad, file, whyNot))
    {
        problem = whyNot.isNotEmpty() ? file.getFileName() + " " + whyNot : juce::String();
        pollPads();
        return;
    }
    problem = {};

    // Samples that went missing together usually turn up together.
    const auto folder = file.getParentDirectory();
    std::vector<std::pair<int, juce::File>> others;
    juce::StringArray padNumbers;
    // Gathers the other pads that the chosen folder could serve: marked missing, with a stored
    // path and no load under way.
    for (int other = 0; other < numPads; ++other)
    {
        const auto path = connection.getPadPath (other);
        const auto info = connection.getPadInfo (other);
        if (other == pad || info.loadInFlight || !info.missing || path.isEmpty())
            continue;
        // The match is by file name alone: a pad missing /old/snare.wav is offered /new/snare.wav
        // when the user picked a file in /new. An empty name is ruled out because getChildFile()
        // would then give the folder itself.
        const auto name = EditorConnection::storedFileName (path);
        const auto candidate = folder.getChildFile (name);
        if (name.isNotEmpty() && EditorConnection::isOpenableSample (candidate))
        {
            others.emplace_back (other, candidate);
            padNumbers.add (juce::String (other + 1));
        }
    }
    // Refreshes before the question, so the pad just relinked does not go on looking missing while
    // the question waits for its answer.
    pollPads();
    if (others.empty())
        return;
    const bool one = others.size() == 1;
    // With pads 3 and 5 found, this asks "Pads 3, 5 also miss samples that are in ...". The list
    // is copied into the answer's function, because that runs after this method has returned.
    askFirst ("Relink Samples",
        juce::String (one ? "Pad " : "Pads ") + padNumbers.joinIntoString (", ") + (one ? " also misses a sample that is in " : " also miss samples that are in ") + folder.getFullPathName() + (one ? ". Relink it too?" : ". Relink them too?"),
        [this, others] {
            for (const auto& [other, candidate] : others)
            {
                juce::String ignored;
                // Only pads still missing: one may have been given a sample meanwhile.
                if (connection.getPadInfo (other).missing)
                    connection.requestPadRelink (other, candidate, ignored);
            }
            pollPads();
        });
}

void PluginEditorContent::loadFileIntoPad (int pad, const juce::File& file)
{
    if (pad < 0 || pad >= numPads)
        return;
    juce::String whyNot;
    auto& problem = loadProblems[static_cast<size_t> (pad)];
    // True means the request was taken, not that the sample is loaded: how the load ended comes
    // later through pollPadLoad() in pollPads(). A refusal without a reason leaves the pad's text
    // as it was.
    if (connection.requestPadLoad (pad, file, whyNot))
        problem = {};
    else if (whyNot.isNotEmpty())
        problem = file.getFileName() + " " + whyNot;
    pollPads();
}

void PluginEditorContent::loadDroppedFiles (int pad, const juce::StringArray& paths)
{
    if (pad < 0 || pad >= numPads)
        return;
    // Only audio files take a pad: a text file dropped with them is skipped.
    juce::StringArray audio;
    // The number of files taken so far is also the offset of the next pad, so skipped files leave
    // no gap. With eight pads, dropping a.wav, notes.txt, b.wav and c.wav on pad index 6 puts a on
    // 6 and b on 7; c would need index 8 and is left out.
    for (const auto& path : paths)
        if (PadGridComponent::isAudioPath (path) && pad + audio.size() < numPads)
            audio.add (path);

    // Collects the pads that would lose a sample, so that one question covers the whole drop. A
    // drop on empty pads loads at once, and one without audio files does nothing.
    juce::StringArray replaced;
    for (int i = 0; i < audio.size(); ++i)
        if (padHasSample (pad + i))
            replaced.add (juce::String (pad + i + 1));

    // Holds its own copy of the file list, as the question may be answered long after the drop.
    const auto load = [this, pad, audio] {
        for (int i = 0; i < audio.size(); ++i)
            loadFileIntoPad (pad + i, juce::File (audio[i]));
    };
    if (replaced.isEmpty())
        load();
    else
        askFirst ("Replace Samples", "Replace the samples on " + juce::String (replaced.size() == 1 ? "Pad " : "Pads ") + replaced.joinIntoString (", ") + "?", load);
}

void PluginEditorContent::showFiredModifier (const FiredModifier& fired)
{
    // The grid's timer stands still off screen, so a flash begun now would not fade until the grid
    // shows again, long after the modifier fired.
    if (!onScreen)
        return;
    juce::Array<int> targets;
    // Only the first numTargets entries of the array belong to this modifier.
    for (int i = 0; i < fired.numTargets; ++i)
        targets.add (fired.targets[static_cast<size_t> (i)]);
    padGrid.flashPads (targets);
}

void PluginEditorContent::setWindowOnScreen (bool shows)
{
    windowOnScreen = shows;
    updateOnScreen();
}

void PluginEditorContent::visibilityChanged()
{
    updateOnScreen();
}

void PluginEditorContent::updateOnScreen()
{
    // Two things have to hold: the window is showing and this component is visible in it. Both
    // setWindowOnScreen() and visibilityChanged() end here, and only a change of the combined
    // answer goes further.
    const bool shows = windowOnScreen && isVisible();
    if (shows == onScreen)
        return;
    // Set before the poll below, which would otherwise take its off-screen path and leave the
    // components with old values.
    onScreen = shows;
    padGrid.setOnScreen (shows);
    presetBar.setOnScreen (shows);
    if (shows)
    {
        // Catches up with what changed meanwhile, all of it drawn afresh.
        poll();
        repaint();
    }
}

void PluginEditorContent::poll()
{
    noticeFinishedLearning();
    if (!onScreen)
    {
        // A slot lit now would be news of the past when the tab shows again, as a
        // flash would be.
        int slot = -1;
        bool captured = false;
        connection.pollPresetDone (slot, captured);
        return;
    }
    pollPads();
    pollPresets();
    // Comes after pollPresets(), which brings shownQueuedRecall up to date: pollUpcoming() reads
    // it to know whether the display belongs to a waiting recall.
    pollUpcoming();
    pollTitle();
    const auto target = connection.getNoteLearnTarget();
    modifiersSwitch.setState (connection.areModifiersEnabled(), connection.getModifiersSwitchNote(), target == EditorConnection::modifiersSwitchTarget);
}

void PluginEditorContent::pollPads()
{
    const auto learnTarget = connection.getNoteLearnTarget();
    const bool showWindows = connection.getNumParts() > 1;
    for (int pad = 0; pad < numPads; ++pad)
    {
        auto& problem = loadProblems[static_cast<size_t> (pad)];
        // Only a load that ended changes the text here. With another outcome it stays, so a
        // refusal written by loadFileIntoPad() remains readable through the polls that follow.
        const auto outcome = connection.pollPadLoad (pad);
        if (outcome == PadLoadOutcome::loaded)
            problem = {};
        const auto info = connection.getPadInfo (pad);
        if (outcome == PadLoadOutcome::failed)
        {
            // Why, as the engine found it when it tried the file.
            const auto why = connection.getPadLoadProblem (pad);
            // A failed load need not empty the pad. With a sample still loaded and no reason from
            // the engine this reads "Load failed: the file gave no audio. The pad keeps its
            // sample."
            problem = "Load failed: " + (why.isNotEmpty() ? why : juce::String ("the file gave no audio")) + (info.loaded ? ". The pad keeps its sample." : ".");
        }

        // Built afresh for each pad at each poll. The grid compares it with the view it has and
        // repaints only the difference, so there is no need to look for changes here.
        PadView view;
        view.path = connection.getPadPath (pad);
        view.problem = problem;
        view.loaded = info.loaded;
        view.playing = info.playing;
        view.selected = connection.isPadSelected (pad);
        view.learning = learnTarget == pad;
        view.searching = info.searching;
        view.missing = info.missing;
        view.note = connection.getPadNote (pad);
        view.durationSamples = info.durationSamples;
        view.playheadSamples = info.playheadSamples;
        view.loopWindow = info.loopWindow;
        view.showLoopWindow = showWindows;
        view.fit = info.fit;
        view.foundLength = info.foundLength;
        padGrid.setPadView (pad, view);
    }
}

void PluginEditorContent::pollPresets()
{
    const auto learnTarget = connection.getNoteLearnTarget();
    for (int slot = 0; slot < numSlots; ++slot)
        presetBar.setSlot (slot, connection.isPresetSlotOccupied (slot), connection.getPresetNote (slot),
            learnTarget == EditorConnection::firstPresetTarget + slot);

    // A capture or a recall done at once by a MIDI note lights its slot as a click does.
    int doneSlot = -1;
    bool captured = false;
    // The slot's range is checked because it is used as an index into the bar; -1 stands for
    // nothing done.
    if (connection.pollPresetDone (doneSlot, captured) && doneSlot >= 0 && doneSlot < numSlots)
        presetBar.triggerHighlight (doneSlot, captured ? PresetBarComponent::HighlightType::Save : PresetBarComponent::HighlightType::Recall);

    // The queued recall, whoever asked for it (a click or a MIDI note): the slot
    // pulses and the display names it until the engine has carried it out.
    const auto queued = connection.getQueuedPresetRecall();
    // Goes on only when the queue has changed; otherwise the pulse would be started anew at each
    // poll.
    if (queued == shownQueuedRecall)
        return;
    shownQueuedRecall = queued;
    // When one queued recall takes the place of another, the pulse moves straight to the new slot.
    // A number outside the slots means nothing is waiting, and the display goes back to the pause
    // or to the last upcoming modifier.
    if (queued >= 0 && queued < numSlots)
    {
        presetBar.startPendingGlow (queued, connection.getTempo());
        upcomingDisplay.setUpcoming (queuedRecallEntry (queued));
    }
    else
    {
        presetBar.stopPendingGlow();
        showUpcoming();
    }
}

void PluginEditorContent::pollUpcoming()
{
    // While the host is stopped or the modifiers are off nothing is announced: the
    // display says so instead of naming a modifier that is not coming.
    std::optional<ModifierDescriptor> upcoming;
    bool changed = false;
    // True means there is news, and the news may be that no modifier is coming: upcoming is then
    // empty. It is stored even while a recall has the display, so that showUpcoming() has the
    // right entry when the recall is done.
    if (connection.pollUpcoming (upcoming))
    {
        lastUpcoming = upcoming;
        changed = true;
    }
    if (const auto pause = connection.getModifierPause(); pause != shownPause)
    {
        shownPause = pause;
        changed = true;
    }
    // A waiting recall keeps the display. pollPresets() calls showUpcoming() itself once the queue
    // is empty, so nothing noted here is lost.
    if (changed && shownQueuedRecall < 0)
        showUpcoming();
}

// The pause text goes before the modifier. lastUpcoming is kept meanwhile and shows again when the
// text is empty.
void PluginEditorContent::showUpcoming()
{
    if (shownPause.isNotEmpty())
        upcomingDisplay.showPaused (shownPause);
    else
        upcomingDisplay.setUpcoming (lastUpcoming);
}

void PluginEditorContent::pollTitle()
{
    const auto p = connection.getModifierProgress();
    if (p.progress == titleProgress && p.inactive == titleInactive)
        return;
    // Keeps the old edge for the strip below. The 0.001 is the limit paintTitle() uses to choose
    // between the two colours and the fill, and the two must agree: going from 0 to 0.02 recolours
    // all letters and repaints the whole title, going from 0.02 to 0.04 only the strip between.
    const auto before = titleProgress;
    // Empty, the title is drawn in its two colours; amber when inactive.
    const bool lookChanged = p.inactive != titleInactive || (p.progress > 0.001f) != (before > 0.001f);
    titleProgress = p.progress;
    titleInactive = p.inactive;
    repaint (lookChanged ? titleArea : titleStripBetween (before, titleProgress));
}

// titleInk is written by paintTitle(), so it is empty until the title has been painted once; the
// whole area is the answer until then.
juce::Rectangle<int> PluginEditorContent::titleStripBetween (float progress, float otherProgress) const
{
    // Only the letters between the fill's old and new edge change (the two layers
    // are clipped a little past the edge on either side).
    if (titleInk.isEmpty())
        return titleArea;
    // Where the fill ends for a progress from 0 to 1, as in paintTitle(): with letters from x 20
    // to 220, 0.5 is at 120.
    const auto edge = [this] (float p) { return titleInk.getStart() + titleInk.getLength() * p; };
    // The order of the two values does not matter, so a progress that falls back is covered too.
    // Going from 0.5 to 0.6 with edges at 120 and 140 gives 118 to 144. The right margin is the
    // wider one because the fill is painted 2 px past its edge and then rounded outwards.
    const auto from = juce::jmin (edge (progress), edge (otherProgress)) - 2.0f;
    const auto to = juce::jmax (edge (progress), edge (otherProgress)) + 4.0f;
    const auto area = titleArea.toFloat();
    return juce::Rectangle<float> (from, area.getY(), to - from, area.getHeight()).getSmallestIntegerContainer().getIntersection (titleArea);
}

// The knob and the label hold copies of their colours and need them set again; the title and the
// frame read the palette as they paint, so a repaint is enough for them.
void PluginEditorContent::themeChanged()
{
    applyThemeColours();
    repaint();
}

void PluginEditorContent::applyThemeColours()
{
    const auto colour = [] (ColorRole role) { return ThemeEngine::color (role); };
    volumeKnob.setColour (juce::Slider::rotarySliderFillColourId, colour (ColorRole::Accent));
    volumeKnob.setColour (juce::Slider::rotarySliderOutlineColourId, colour (ColorRole::Control));
    volumeKnob.setColour (juce::Slider::thumbColourId, colour (ColorRole::Accent).brighter (0.2f));
    volumeKnob.setColour (juce::Slider::textBoxBackgroundColourId, colour (ColorRole::Control));
    volumeKnob.setColour (juce::Slider::textBoxTextColourId, colour (ColorRole::TextPrimary));
    volumeKnob.setColour (juce::Slider::textBoxOutlineColourId, colour (ColorRole::Border));
    volumeLabel.setColour (juce::Label::textColourId, colour (ColorRole::TextSecondary));
    // The label holds its font as it does its colour, and a change of theme can bring another
    // font.
    volumeLabel.setFont (ThemeFonts::getInstance().controlLabelFont (15.0f));
}

void PluginEditorContent::resized()
{
    // The rows are cut from the top and the grid takes the rest. At 900 x 600 the margin leaves
    // 884 x 584; the header (110), the preset bar (38) and two gaps of 6 use 160, so the grid is
    // 424 high. A low window takes from the grid first.
    auto work = getLocalBounds().reduced (8);
    auto header = clampedRemoveFromTop (work, 110);
    clampedRemoveFromTop (work, 6);

    auto titleColumn = clampedRemoveFromLeft (header, 245);
    titleArea = titleColumn.reduced (4, 8);

    // The volume column holds the knob with its label and, beside it, the
    // modifiers switch.
    auto volumeColumn = clampedRemoveFromRight (header, 245).reduced (2);
    // The switch takes its half before the label is cut, so the label is centred over the knob
    // alone. A full column is 241 x 106 inside its margin: 120 wide for the switch, drawn 112 x
    // 48, and 121 for the knob, which is a 90 px square under the 16 px label.
    auto switchArea = clampedRemoveFromRight (volumeColumn, volumeColumn.getWidth() / 2);
    modifiersSwitch.setBounds (switchArea.withSizeKeepingCentre (switchArea.getWidth() - 8, juce::jmin (48, switchArea.getHeight())));
    volumeLabel.setBounds (clampedRemoveFromTop (volumeColumn, 16));
    const auto side = juce::jmin (volumeColumn.getHeight(), volumeColumn.getWidth());
    volumeKnob.setBounds (volumeColumn.withSizeKeepingCentre (side, side));

    // Has to follow both column cuts: the display gets what they leave of the header, 394 of 884
    // px before its margin.
    upcomingDisplay.setBounds (header.reduced (4));

    presetBar.setBounds (clampedRemoveFromTop (work, 38));
    clampedRemoveFromTop (work, 6);
    padGrid.setBounds (work);
}

void PluginEditorContent::paint (juce::Graphics& g)
{
    // The frame and the title only where the repaint reaches them (a playhead's
    // strip reaches neither).
    if (!getLocalBounds().reduced (1).contains (g.getClipBounds()))
    {
        g.setColour (ThemeEngine::color (ColorRole::Border));
        g.drawRect (getLocalBounds(), 1);
    }
    if (g.clipRegionIntersects (titleArea))
        paintTitle (g);
}

// Draws the same glyphs in two layers clipped at the progress edge: dim to the right of it, filled
// to the left. Both use one arrangement, so the letters meet exactly at the edge.
void PluginEditorContent::paintTitle (juce::Graphics& g)
{
    const auto& palette = ThemeEngine::getInstance().getDisplayedPalette();
    const auto font = ThemeFonts::getInstance().displayFont (30.0f);
    const auto area = titleArea.toFloat();
    juce::GlyphArrangement glyphs;
    const auto width = font.getStringWidthFloat (titleText);
    const auto x = area.getX() + (area.getWidth() - width) / 2.0f;
    // Centres the line by its font height and then goes down by the ascent, as glyphs are placed
    // on their baseline: in an area 94 high, a height of 30 and an ascent of 24 put it 32 + 24 =
    // 56 below the top.
    const auto baseline = area.getY() + font.getAscent() + (area.getHeight() - font.getHeight()) / 2.0f;
    glyphs.addLineOfText (font, titleText, x, baseline);
    const auto box = glyphs.getBoundingBox (0, -1, true);
    const auto x0 = box.getX();
    const auto x1 = box.getRight();
    // The edge runs over the width of the letters and not of the area, so the fill begins to show
    // at once and is complete at exactly 1.
    const auto progressX = x0 + (x1 - x0) * titleProgress;
    // Remembered for titleStripBetween(), which works out between paints where the edge was and
    // where it is now.
    titleInk = { x0, x1 };

    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (juce::Rectangle<float> (progressX, area.getY(), x1 + 2.0f - progressX, area.getHeight()).getSmallestIntegerContainer());
        g.setColour (palette.getColor (ColorRole::TextSecondary).withAlpha (0.25f));
        glyphs.draw (g);
    }
    if (titleProgress > 0.001f)
    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (juce::Rectangle<float> (x0, area.getY(), progressX + 2.0f - x0, area.getHeight()).getSmallestIntegerContainer());
        // The gradient spans the whole word and not just the filled part. A letter thus keeps its
        // colour as the fill grows, which is what allows pollTitle() to repaint a strip only; a
        // gradient ending at the edge would recolour the letters already filled.
        if (titleInactive)
            g.setColour (palette.getColor (ColorRole::Warning));
        else
            g.setGradientFill (juce::ColourGradient (palette.getColor (ColorRole::AccentSecondary), x0, box.getCentreY(), palette.getColor (ColorRole::Accent), x1, box.getCentreY(), false));
        glyphs.draw (g);
    }
    else if (!titleInactive)
    {
        // Without progress the two colours are drawn over the dim word, from the same x and with
        // the same font. An inactive title without progress skips this and stays dim.
        g.setFont (font);
        const auto first = juce::String ("ZARN");
        const auto firstWidth = font.getStringWidthFloat (first);
        g.setColour (palette.getColor (ColorRole::Accent));
        g.drawText (first, juce::Rectangle<float> (x, area.getY(), firstWidth + 2.0f, area.getHeight()), juce::Justification::centredLeft, false);
        g.setColour (palette.getColor (ColorRole::TextPrimary));
        g.drawText ("QUILL", juce::Rectangle<float> (x + firstWidth, area.getY(), width, area.getHeight()), juce::Justification::centredLeft, false);
    }
}
} // namespace zarnquill
