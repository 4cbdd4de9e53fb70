/*
 * Shows the pads in two rows of four and turns clicks, menu choices and file drops on them into
 * callbacks. The state of a pad comes in through setPadView, which compares it with the stored
 * view, keeps the new one and repaints no more than the difference needs. Painting is split in
 * two: paintStill draws the slow-changing part into a kept image, which has to be invalidated when
 * something it shows changes, and paintPad lays the playhead, badges, outlines and flashes over
 * it. While the grid is on screen a timer advances the flashes and fetches finished waveforms.
 * Painting and hit tests share the rectangles that resized() works out.
 */
#include "PadGridComponent.h"

#include "PadFitMenu.h"
#include "editor/controls/WindowMenus.h"
#include "editor/theme/ThemeEngine.h"
#include "editor/theme/ThemeFonts.h"
#include "playback/PadFitText.h"
#include "playback/SampleFileCheck.h"

#include <algorithm>

namespace zarnquill
{
namespace
{
// Length of a flash's fill in timer ticks, and also the divisor for its opacity in paintPad, so
// the fade starts at full strength whatever the length.
constexpr int flashTicks = 10;
// The glow runs on its own clock, apart from flashTicks, and only when the theme's animation
// settings allow it.
constexpr int flashGlowMs = 400;
constexpr float lengthBadgeFontHeight = 11.0f;
// Also sets the smallest pad that gets a badge: getLengthBadgeBounds asks for a body of two badge
// heights, 30 pixels.
constexpr float lengthBadgeHeight = 15.0f;

// One character, so labelTextFor can count it as 1 when it cuts a long name. The bytes are UTF-8
// and have to go through CharPointer_UTF8, as juce::String takes a plain char pointer for ASCII.
juce::String ellipsis()
{
    return juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
}

// The tempo is compared exactly: the smallest difference counts as a new length, which costs
// setPadView one more repaint and nothing else.
bool sameLength (const LoopLength& a, const LoopLength& b)
{
    return a.bars == b.bars && a.source == b.source && a.bpm == b.bpm;
}

// isCommandDown is the Cmd key on macOS and the same as Ctrl elsewhere, so Ctrl and Cmd are both
// asked for.
bool anyClickModifier (const juce::ModifierKeys& mods)
{
    return mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown() || mods.isPopupMenu();
}

// Whether the clip reaches an outline stroked `thickness` wide along a rounded
// rectangle: a repaint well inside it (a playhead's strip) misses it.
bool clipReachesOutline (juce::Graphics& g, juce::Rectangle<float> outline, float radius, float thickness)
{
    // Half of a stroke lies outside the line it follows: a stroke 2 wide reaches 1 pixel out, 2
    // with the extra one.
    const auto reach = thickness / 2.0f + 1.0f; // a pixel more for smoothing
    const auto outer = outline.expanded (reach).getSmallestIntegerContainer();
    // Every pixel in here is further than `reach` from the outline, also where its
    // corners curve inwards.
    const auto clear = outline.reduced (reach + 0.3f * radius).toNearestIntEdges().reduced (1);
    // On a small pad nothing is left inside the outline, and bands worked out from an empty
    // rectangle would mean nothing; the whole outer rectangle is tested instead.
    if (clear.isEmpty())
        return g.clipRegionIntersects (outer);
    // Four bands that cover outer without clear and don't overlap. With outer at 0 to 100 and
    // clear at 10 to 90 both ways, the one above is 100 by 10 and the left one 10 by 80.
    const juce::Rectangle<int> bands[] = {
        { outer.getX(), outer.getY(), outer.getWidth(), clear.getY() - outer.getY() }, // above
        { outer.getX(), clear.getBottom(), outer.getWidth(), outer.getBottom() - clear.getBottom() }, // below
        { outer.getX(), clear.getY(), clear.getX() - outer.getX(), clear.getHeight() }, // left
        { clear.getRight(), clear.getY(), outer.getRight() - clear.getRight(), clear.getHeight() }, // right
    };
    return std::any_of (std::begin (bands), std::end (bands), [&g] (const auto& band) { return g.clipRegionIntersects (band); });
}
} // namespace

// Names the key that mouseDown tests with isCommandDown, so that menu and tooltip texts match what
// the click does on each system.
juce::String shortcutKeyName()
{
#if JUCE_MAC
    return "Cmd";
#else
    return "Ctrl";
#endif
}

// Builds one label per pad, then starts listening to the theme and the timer once all the labels
// exist, since themeChanged goes through each of them.
PadGridComponent::PadGridComponent (WaveformThumbnails::Opener opener)
    : thumbnails (std::move (opener))
{
    for (int pad = 0; pad < numPads; ++pad)
    {
        auto label = std::make_unique<juce::Label>();
        label->setJustificationType (juce::Justification::centred);
        // It takes the pointer so that its tooltip shows; its clicks reach the grid.
        label->addMouseListener (this, false);
        // The grid gets only a reference here; nameLabels owns the label. Moving the unique_ptr
        // below leaves the label itself where it is, so the reference stays good.
        addAndMakeVisible (*label);
        nameLabels[static_cast<size_t> (pad)] = std::move (label);
        // Has to follow the move above: updateLabel finds the label through nameLabels.
        updateLabel (pad);
    }
    ThemeEngine::getInstance().addListener (this);
    startTimerHz (timerHz);
}

// The timer and the theme listener go first, before the members their callbacks use are destroyed.
PadGridComponent::~PadGridComponent()
{
    stopTimer();
    ThemeEngine::getInstance().removeListener (this);
}

// Label colours and kept images hold colours looked up under the previous theme, so a repaint
// alone would go on showing them.
void PadGridComponent::themeChanged()
{
    for (int pad = 0; pad < numPads; ++pad)
    {
        updateLabel (pad);
        stills[static_cast<size_t> (pad)].invalidate();
    }
    repaint();
}

// Hidden, the grid does no timer work; waveforms that finish meanwhile are left with thumbnails
// until it shows again. A call that changes nothing returns early and leaves the timer's rhythm
// and running flashes alone.
void PadGridComponent::setOnScreen (bool shows)
{
    if (shows == onScreen)
        return;
    onScreen = shows;
    if (onScreen)
    {
        startTimerHz (timerHz);
        // Fetches at once what finished while the timer stood still, so that the first paint can
        // show it without waiting for a tick.
        collectWaveforms();
        repaint();
    }
    else
    {
        stopTimer();
        // A flash is news of the moment: one from before the grid was hidden would
        // be stale when it shows again.
        endFlashes();
    }
}

// A flash lives in three places: the animator, the tick count and the glow value. The glow is
// zeroed after its animator is stopped, so that no value the animator's callback wrote is left to
// be painted.
void PadGridComponent::endFlashes()
{
    for (size_t i = 0; i < numPads; ++i)
    {
        flashAnimators[i].stop();
        flashFrames[i] = 0;
        flashGlow[i] = 0.0f;
    }
}

bool PadGridComponent::isAudioPath (const juce::String& path)
{
    return SampleFileCheck::hasSampleExtension (path);
}

int PadGridComponent::countAudioFiles (const juce::StringArray& paths)
{
    int n = 0;
    for (const auto& p : paths)
        n += isAudioPath (p) ? 1 : 0;
    return n;
}

// Cuts a path down to the file name without its last extension: "C:\Kits\kick.01.wav" has no "/",
// so the first cut keeps it whole, the second leaves "kick.01.wav" and the last "kick.01". An
// empty path gives an empty text.
juce::String PadGridComponent::labelTextFor (const juce::String& path)
{
    if (path.isEmpty())
        return {};
    if (path.equalsIgnoreCase ("[missing]"))
        return "[missing]";
    // The last part of the path, whichever system wrote it.
    auto name = path.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
    if (name.containsChar ('.'))
        name = name.upToLastOccurrenceOf (".", false, false);
    // The ellipsis takes one of the allowed characters, so the result is exactly maxNameLength
    // long.
    if (name.length() > maxNameLength)
        name = name.substring (0, maxNameLength - 1) + ellipsis();
    return name;
}

// Works out text, tooltip and colour in steps where a later one overrides an earlier one: a load
// problem wins over a search, and a search over a missing file.
void PadGridComponent::updateLabel (int pad)
{
    auto& label = *nameLabels[static_cast<size_t> (pad)];
    const auto& view = views[static_cast<size_t> (pad)];
    // Either the view's flag or the literal path "[missing]" marks the file as missing.
    auto missing = view.path.isNotEmpty() && (view.missing || view.path.equalsIgnoreCase ("[missing]"));
    // The name is in the tooltip; the label says plainly what is wrong.
    auto text = missing ? juce::String ("[missing]") : labelTextFor (view.path);
    auto tooltip = missing ? "Missing: " + view.path + ". Right-click to locate it." : view.path;
    if (view.path.isEmpty())
        tooltip = "Pad " + juce::String (pad + 1) + " is empty: drop an audio file on it, or right-click and choose Load Sample...";
    // While the search runs the file isn't given up yet: clearing missing keeps the label out of
    // the error colour.
    if (missing && view.searching)
    {
        text = "Searching" + ellipsis();
        tooltip = "Looking for " + view.path + " near the session and in the sample folders";
        missing = false;
    }
    // A failed load keeps the pad's audio; the label says why until the next load.
    if (view.problem.isNotEmpty())
    {
        text = "Load failed!";
        tooltip = view.problem;
        // From here on missing only means "use the error colour"; the file itself may well exist.
        missing = true;
    }
    label.setTooltip (tooltip);
    label.setFont (ThemeFonts::getInstance().controlLabelFont (14.0f));
    label.setColour (juce::Label::textColourId, ThemeEngine::color (missing ? ColorRole::Error : ColorRole::TextSecondary));
    label.setText (text, juce::dontSendNotification);
}

// Sorts what changed into groups and does the least each needs: a label update, a new kept image,
// a whole-pad repaint, or just the strips the playhead left and entered. The last case matters
// most, as the playhead moves all the while a pad plays. A new field in PadView has to join one of
// these groups, or a change in it alone is dropped by the early return.
void PadGridComponent::setPadView (int pad, const PadView& view)
{
    if (pad < 0 || pad >= numPads)
        return;
    const auto i = static_cast<size_t> (pad);
    auto& current = views[i];
    const bool pathChanged = current.path != view.path || current.loaded != view.loaded;
    const bool labelChanged = pathChanged || current.problem != view.problem || current.searching != view.searching || current.missing != view.missing;
    // What the pad's kept image shows, and what is drawn over it.
    const bool stillChanged = pathChanged || current.durationSamples != view.durationSamples || current.loopWindow.active != view.loopWindow.active || current.loopWindow.start != view.loopWindow.start || current.loopWindow.end != view.loopWindow.end || current.showLoopWindow != view.showLoopWindow;
    const bool learningChanged = current.learning != view.learning;
    const bool statesChanged = learningChanged || current.playing != view.playing || current.selected != view.selected || current.note != view.note || current.fit != view.fit || !sameLength (current.foundLength, view.foundLength);
    // Taken before the view is overwritten, as both functions read the stored one; afterwards the
    // place to wipe the old playhead from would be lost.
    const auto playheadBefore = getPlayheadStrip (pad);
    const auto xBefore = playheadX (pad);
    if (!labelChanged && !stillChanged && !statesChanged && current.playheadSamples == view.playheadSamples)
        return;
    // current refers into views, so what is called below (updateLabel, cursorAt, playheadX)
    // already sees the new state.
    current = view;
    // juce::File expects an absolute path. An empty one, or a text like "[missing]", is passed on
    // as an empty File instead.
    if (pathChanged)
        thumbnails.request (pad, view.path.isNotEmpty() && juce::File::isAbsolutePath (view.path) ? juce::File (view.path) : juce::File());
    if (labelChanged)
        updateLabel (pad);
    // The cursor depends on the learning state and would otherwise stay as it was until the mouse
    // moves.
    if (learningChanged)
        updateMouseCursor();
    if (stillChanged)
        stills[i].invalidate();
    // Repainting the whole pad also covers any playhead move that came with the change.
    if (stillChanged || statesChanged)
    {
        repaintPad (pad);
    }
    else if (playheadX (pad) != xBefore)
    {
        // Strips a few pixels apart go as one rectangle: drawing within one
        // rectangle costs far less than within two with a sliver between them.
        const auto playheadAfter = getPlayheadStrip (pad);
        constexpr int joinedGap = 16;
        // Both directions are tested because the playhead can jump back. From a strip at 100 to
        // 108 to one at 110 to 118 the gap is 2, and the two go as one; from 300 to 308 back to 20
        // to 28 it is 272, and they go apart.
        if (playheadAfter.getX() - playheadBefore.getRight() < joinedGap && playheadBefore.getX() - playheadAfter.getRight() < joinedGap)
        {
            repaint (playheadBefore.getUnion (playheadAfter));
        }
        else
        {
            repaint (playheadBefore);
            repaint (playheadAfter);
        }
    }
}

void PadGridComponent::repaintPad (int pad)
{
    repaint (getPadArea (pad));
}

// Maps the playhead's sample position onto the waveform's width: at 12000 of 48000 samples, with
// the waveform starting at 14 and 100 wide, it gives 39. A duration of zero counts as 1 to avoid
// dividing by it, and a position outside the sample stops at the nearer edge. The inset of 6 has
// to match the one in paintStill, or the playhead would drift from the waveform.
float PadGridComponent::playheadX (int pad) const
{
    const auto& view = views[static_cast<size_t> (pad)];
    const auto inner = bodies[static_cast<size_t> (pad)].toFloat().reduced (6.0f);
    const auto duration = juce::jmax (view.durationSamples, 1.0);
    return inner.getX() + static_cast<float> (juce::jlimit (0.0, 1.0, view.playheadSamples / duration)) * inner.getWidth();
}

// Has to hold all that paintPlayhead draws, or a moving playhead leaves traces. At x = 39.4 the
// triangle spans 36.4 to 42.4, which rounds out to 36 to 43 and becomes 35 to 44. Empty for a pad
// that isn't loaded or has no room.
juce::Rectangle<int> PadGridComponent::getPlayheadStrip (int pad) const
{
    const auto body = bodies[static_cast<size_t> (pad)];
    if (!views[static_cast<size_t> (pad)].loaded || body.isEmpty())
        return {};
    // The triangle is the widest part (3 either side), top and bottom are whole
    // pixels; a pixel more either side for smoothing.
    const auto inner = body.toFloat().reduced (6.0f);
    const auto x = playheadX (pad);
    return juce::Rectangle<float> (x - 3.0f, inner.getY(), 6.0f, inner.getHeight()).getSmallestIntegerContainer().expanded (1, 0);
}

juce::RectangleList<int> PadGridComponent::getOpaqueArea() const
{
    // Inside the rounded body, clear of its corners' curves and smoothed edges,
    // every pixel is the pad's own colour or drawn over it.
    const auto& palette = ThemeEngine::getInstance().getDisplayedPalette();
    // A rounded corner's curve cuts its diagonal about 0.293 of the radius in from either side, so
    // 0.3 clears it. A radius of 8 gives 2.4, rounded up to 3, plus 1 for smoothing: 4.
    const auto inset = static_cast<int> (std::ceil (0.3f * palette.cornerRadius)) + 1;
    juce::RectangleList<int> area;
    for (int pad = 0; pad < numPads; ++pad)
    {
        const auto i = static_cast<size_t> (pad);
        // A pad whose theme colour lets the background through is left out. Adding without merging
        // is enough, since each body is narrower than its column and no two overlap.
        if (palette.getColor (views[i].loaded ? ColorRole::PadLoaded : ColorRole::PadEmpty).isOpaque())
            area.addWithoutMerging (bodies[i].reduced (inset));
    }
    return area;
}

juce::MouseCursor PadGridComponent::getMouseCursor()
{
    return cursorAt (getMouseXYRelative());
}

juce::MouseCursor PadGridComponent::cursorAt (juce::Point<int> point) const
{
    const int pad = getPadAt (point);
    // The pad is tested first because getPadAt gives -1 between pads, which must not be used as an
    // index.
    return pad >= 0 && views[static_cast<size_t> (pad)].learning ? juce::MouseCursor::WaitCursor : juce::MouseCursor::NormalCursor;
}

// Returns whether any pad got a new waveform. The waveform is part of the kept image, so that has
// to be invalidated as well as the pad repainted.
bool PadGridComponent::collectWaveforms()
{
    // Bit n of the result stands for pad n: a value of 5 means pads 0 and 2 have new peaks.
    const auto changed = thumbnails.takeFinished (peaks);
    for (int pad = 0; pad < numPads; ++pad)
        if ((changed & (1u << pad)) != 0)
        {
            stills[static_cast<size_t> (pad)].invalidate();
            repaintPad (pad);
        }
    return changed != 0;
}

// Flashes the given pads, or all of them when the list is empty. The fill that counts down in
// ticks is shown either way; the softer glow comes on top only if animation is on. A pad that is
// still flashing starts afresh.
void PadGridComponent::flashPads (const juce::Array<int>& targets)
{
    const auto& config = ThemeEngine::getInstance().animation;
    const bool animated = config.enabled && config.padPulseEnabled;
    for (int pad = 0; pad < numPads; ++pad)
    {
        if (!targets.isEmpty() && !targets.contains (pad))
            continue;
        const auto i = static_cast<size_t> (pad);
        flashFrames[i] = flashTicks;
        if (animated)
            flashAnimators[i].start (
                flashGlowMs,
                [this, pad] (float eased) {
                    // As eased goes from 0 to 1 the glow falls from 0.5 to 0; at 0.75 it is 0.125.
                    flashGlow[static_cast<size_t> (pad)] = (1.0f - eased) * 0.5f;
                    repaintPad (pad);
                },
                {},
                Animator::Easing::EaseOut);
        repaintPad (pad);
    }
}

void PadGridComponent::advanceAnimations()
{
    for (int pad = 0; pad < numPads; ++pad)
    {
        const auto i = static_cast<size_t> (pad);
        // Assumes one call per timer tick: the step is the timer's period in seconds, taken from
        // the same timerHz the timer is started with.
        if (flashAnimators[i].isRunning())
            flashAnimators[i].tick (1.0 / timerHz); // repaints the pad itself
        if (flashFrames[i] > 0)
        {
            // The repaint follows the step down, so the one made at 0 is what wipes the fill off
            // the pad.
            --flashFrames[i];
            repaintPad (pad);
        }
    }
}

void PadGridComponent::timerCallback()
{
    advanceAnimations();
    collectWaveforms();
}

// Pads 0 to 3 are the lower row and 4 and up the upper one. At 808 by 208, rows are 100 high and
// columns 200 wide: pad 0's body is at (8, 108), 188 by 68, with its label from y = 180, and pad
// 5's body is at (208, 8). Sizes stop at zero, so a tiny grid gives empty bodies, which the
// painting code skips.
void PadGridComponent::resized()
{
    const auto w = juce::jmax (0, getWidth() - 8);
    const auto h = juce::jmax (0, getHeight() - 8);
    const auto rowHeight = h / 2;
    const auto column = w / 4;
    // A label is 20 pixels high at most and shrinks with a low row.
    const auto labelHeight = juce::jmax (0, juce::jmin (rowHeight - 4, 20));
    for (int pad = 0; pad < numPads; ++pad)
    {
        const auto k = pad % 4;
        const auto top = pad >= 4 ? 0 : rowHeight;
        bodies[static_cast<size_t> (pad)] = { 8 + k * column, top + 8, juce::jmax (0, column - 12), juce::jmax (0, rowHeight - labelHeight - 12) };
        nameLabels[static_cast<size_t> (pad)]->setBounds (6 + k * column, top + rowHeight - labelHeight, juce::jmax (0, column - 8), labelHeight);
    }
}

// Gives the pad whose body or name label holds the point, or -1 in the gaps between them, which
// callers have to test for.
int PadGridComponent::getPadAt (juce::Point<int> point) const
{
    for (int pad = 0; pad < numPads; ++pad)
        if (bodies[static_cast<size_t> (pad)].contains (point))
            return pad;
    for (int pad = 0; pad < numPads; ++pad)
        if (nameLabels[static_cast<size_t> (pad)]->getBounds().contains (point))
            return pad;
    return -1;
}

void PadGridComponent::mouseDown (const juce::MouseEvent& event)
{
    // The event may come from a name label, which the grid listens to; its position is then
    // relative to that label and has to be converted before it is compared with the bodies.
    const auto e = event.getEventRelativeTo (this);
    const auto pad = getPadAt (e.getPosition());
    if (pad < 0)
        return;
    // The order of the tests below counts. The menu comes first, as Ctrl+click on macOS is a menu
    // click too, and Shift with Cmd or Ctrl comes before Shift alone, or removing a sample would
    // start MIDI learn instead.
    const auto& mods = e.mods;
    // On a pad's name only its menu: the clicks that change a pad are on the pad.
    if (!bodies[static_cast<size_t> (pad)].contains (e.getPosition()))
    {
        if (mods.isPopupMenu())
            showContextMenu (pad);
        return;
    }
    // A callback may not be set, and calling an empty std::function throws.
    const auto call = [pad] (const std::function<void (int)>& f) {
        if (f)
            f (pad);
    };
    // Modifier clicks never change the selection.
    if (mods.isPopupMenu())
        showContextMenu (pad);
    else if (mods.isShiftDown() && mods.isCommandDown())
        call (onRemoveSample);
    else if (mods.isShiftDown())
        call (onMidiLearn);
    else if (mods.isAltDown() || mods.isCommandDown())
        call (onClearMidiNote);
    else if (!anyClickModifier (mods))
        call (onSelectionToggled);
}

// Only builds the menu; showContextMenu puts it up. The ids used here must stay clear of
// PadFitMenu's, 100 to 116, because handleMenuResult acts on its own ids first and offers just the
// rest to PadFitMenu.
juce::PopupMenu PadGridComponent::buildContextMenu (int pad) const
{
    const auto& view = views[static_cast<size_t> (juce::jlimit (0, numPads - 1, pad))];
    juce::PopupMenu menu;
    // Headed by the pad it acts on.
    const auto name = labelTextFor (view.path);
    menu.addSectionHeader ("Pad " + juce::String (pad + 1) + (name.isNotEmpty() ? ": " + name : juce::String (" (empty)")));
    // Needs a path to look for, and stays out while a search for the file is already running.
    if (!view.searching && view.missing && view.path.isNotEmpty())
        menu.addItem (locateItem, juce::String::fromUTF8 ("Locate\xe2\x80\xa6"));
    menu.addItem (loadSampleItem, "Load Sample...");
    // Can also be chosen when there is a path but no audio, so that a pad with a missing file can
    // be emptied.
    menu.addItem (removeSampleItem, "Remove Sample    [Shift+" + shortcutKeyName() + "+Click]", view.path.isNotEmpty() || view.loaded);
    if (view.loaded)
    {
        menu.addSeparator();
        PadFitMenu::addTo (menu, view.fit, view.foundLength);
    }
    menu.addSeparator();
    // Both wordings share one id: starting and cancelling go out through the same onMidiLearn
    // callback.
    menu.addItem (midiLearnItem, juce::String (view.learning ? "Cancel MIDI Learn" : "MIDI Learn") + "    [Shift+Click]");
    menu.addItem (clearNoteItem, "Clear MIDI Note    [" + shortcutKeyName() + "+Click]", view.note >= 0);
    if (view.note >= 0)
    {
        menu.addSeparator();
        // For reading only: the item is disabled, so its id never comes back as a result.
        menu.addItem (-1, "MIDI Note: " + juce::String (view.note), false);
    }
    return menu;
}

// Takes the id of the chosen item; 0, JUCE's result for a menu closed without a choice, matches no
// case and ends up at PadFitMenu, which has no item for it.
void PadGridComponent::handleMenuResult (int pad, int result)
{
    const auto call = [pad] (const std::function<void (int)>& f) {
        if (f)
            f (pad);
    };
    switch (result)
    {
        case loadSampleItem: call (onLoadSample); break;
        case locateItem: call (onLocateSample); break;
        case removeSampleItem: call (onRemoveSample); break;
        case midiLearnItem: call (onMidiLearn); break;
        case clearNoteItem: call (onClearMidiNote); break;
        default:
            if (pad >= 0 && pad < numPads && onFitChosen)
            {
                // Read at the time of the choice, so the new fit builds on what the pad holds now
                // and not on what it held when the menu was built.
                const auto& view = views[static_cast<size_t> (pad)];
                if (const auto fit = PadFitMenu::fitFor (result, view.fit, view.foundLength))
                    onFitChosen (pad, *fit);
            }
            break;
    }
}

void PadGridComponent::showContextMenu (int pad)
{
    WindowMenus::show (buildContextMenu (pad), *this, [this, pad] (int result) { handleMenuResult (pad, result); });
}

// One audio file among the dragged ones is enough; the others don't stop the drag.
bool PadGridComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    return countAudioFiles (files) > 0;
}

void PadGridComponent::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    if (!isInterestedInFileDrag (files))
        return;
    dragActive = true;
    // Counts the audio files only, as this sets how many pads paintDropHighlight marks.
    dragFileCount = countAudioFiles (files);
    dragHoverPad = getPadAt ({ x, y });
    repaint();
}

void PadGridComponent::fileDragMove (const juce::StringArray& files, int x, int y)
{
    if (!isInterestedInFileDrag (files))
        return;
    dragActive = true;
    dragFileCount = countAudioFiles (files);
    const auto hover = getPadAt ({ x, y });
    // Moves come in a stream while the highlight changes only from pad to pad, so the grid is
    // repainted just then.
    if (hover != dragHoverPad)
    {
        dragHoverPad = hover;
        repaint();
    }
}

void PadGridComponent::fileDragExit (const juce::StringArray&)
{
    dragActive = false;
    dragHoverPad = -1;
    repaint();
}

void PadGridComponent::filesDropped (const juce::StringArray& files, int x, int y)
{
    const auto pad = getPadAt ({ x, y });
    // The drag is over even if the drop missed the pads, so the highlight is cleared before the
    // pad is tested and before the callback runs.
    dragActive = false;
    dragHoverPad = -1;
    repaint();
    if (pad >= 0 && onFilesDropped)
        onFilesDropped (pad, files);
}

void PadGridComponent::paint (juce::Graphics& g)
{
    for (int pad = 0; pad < numPads; ++pad)
        paintPad (g, pad);
    // Drawn last so that it lies over all the pads: it can span several of them.
    paintDropHighlight (g);
}

// Draws one bar per pixel column from the lowest to the highest peak that falls into it. The bars
// are gathered first and filled in one go under a single gradient.
void PadGridComponent::paintWaveform (juce::Graphics& g, int pad, juce::Rectangle<float> inner)
{
    const auto& palette = ThemeEngine::getInstance().getDisplayedPalette();
    const auto& p = peaks[static_cast<size_t> (pad)];
    const auto wave = palette.getColor (ColorRole::Waveform);
    g.setGradientFill (juce::ColourGradient (wave.withAlpha (0.6f), inner.getX(), inner.getY(), wave.darker (0.3f).withAlpha (0.6f), inner.getX(), inner.getBottom(), false));
    const auto columns = juce::jmax (1, static_cast<int> (inner.getWidth()));
    const auto mid = inner.getCentreY();
    const auto half = inner.getHeight() / 2.0f;
    juce::RectangleList<float> bars;
    for (int x = 0; x < columns; ++x)
    {
        const auto from = static_cast<size_t> (x * p.size() / columns);
        // Each column takes at least one peak. With 1000 peaks on 200 columns, column 3 takes 15
        // to 19; with only 100 peaks it would take 1 up to 2, an empty range without the lower
        // bound if rounding made both ends equal, so neighbouring columns share a peak instead.
        const auto to = static_cast<size_t> (juce::jmax<int> (static_cast<int> (from) + 1, (x + 1) * p.size() / columns));
        // Start values the wrong way round: if no peak is read, hi stays below lo and the column
        // is skipped, as happens throughout when there are no peaks yet.
        float lo = 1.0f, hi = -1.0f;
        for (auto i = from; i < to && i < p.minima.size(); ++i)
        {
            lo = juce::jmin (lo, p.minima[i]);
            hi = juce::jmax (hi, p.maxima[i]);
        }
        if (hi < lo)
            continue;
        // y grows downwards, so the highest peak gives the top of the bar. Peaks beyond full scale
        // are cut to stay inside the pad.
        const auto top = mid - juce::jlimit (-1.0f, 1.0f, hi) * half;
        const auto bottom = mid - juce::jlimit (-1.0f, 1.0f, lo) * half;
        // At least a pixel high, so silence still shows as a line.
        bars.addWithoutMerging ({ inner.getX() + static_cast<float> (x), top, 1.0f, juce::jmax (1.0f, bottom - top) });
    }
    g.fillRectList (bars);
}

// Draws a pad from the bottom up: kept image, playhead, badges, selection, learning, playing,
// flash. Later parts cover earlier ones, so the order is part of the look.
void PadGridComponent::paintPad (juce::Graphics& g, int pad)
{
    const auto i = static_cast<size_t> (pad);
    const auto& view = views[i];
    if (bodies[i].isEmpty() || !g.clipRegionIntersects (getPadArea (pad)))
        return;
    // Every path drawn is clipped to the region repainted: the pad's own part of it
    // is a strip or two, the whole of it up to sixteen.
    const juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (getPadArea (pad));
    const auto& palette = ThemeEngine::getInstance().getDisplayedPalette();
    const auto colour = [&palette] (ColorRole role) { return palette.getColor (role); };
    auto& fonts = ThemeFonts::getInstance();
    const auto body = bodies[i].toFloat();
    const auto r = palette.cornerRadius;

    // The border's smoothing reaches a pixel outside the body.
    stills[i].draw (g, bodies[i].expanded (1), [this, pad] (juce::Graphics& still) { paintStill (still, pad); });
    if (view.loaded)
        paintPlayhead (g, pad);

    // What is drawn over the playhead, each part only where the repaint reaches it:
    // a playhead's strip mostly misses the badges and always the outlines.
    const auto reaches = [&g] (juce::Rectangle<float> area) { return g.clipRegionIntersects (area.getSmallestIntegerContainer().expanded (1)); };
    // Has to be given the same expansion and stroke width as the outline it guards; with smaller
    // ones a repaint could wipe part of an outline without drawing it again.
    const auto reachesFrame = [&g, &body, r] (float expandedBy, float thickness) { return clipReachesOutline (g, body.expanded (expandedBy), r, thickness); };

    const juce::Rectangle<float> numberBadge (body.getX() + 4.0f, body.getY() + 4.0f, 20.0f, 18.0f);
    if (reaches (numberBadge))
    {
        g.setColour (colour (ColorRole::Accent).withAlpha (0.3f));
        g.fillRoundedRectangle (numberBadge, 3.0f);
        g.setColour (colour (ColorRole::TextPrimary));
        g.setFont (fonts.monoBoldFont (12.0f));
        g.drawText (juce::String (pad + 1), numberBadge, juce::Justification::centred, false);
    }

    const juce::Rectangle<float> noteBadge (body.getRight() - 40.0f, body.getY() + 4.0f, 36.0f, 18.0f);
    // Makes way for the learning display, and a note below 0 means that none is set.
    if (!view.learning && view.note >= 0 && reaches (noteBadge))
    {
        g.setColour (colour (ColorRole::Control));
        g.fillRoundedRectangle (noteBadge, 3.0f);
        g.setColour (colour (ColorRole::TextSecondary));
        g.setFont (fonts.monoFont (12.0f));
        g.drawText (juce::String (view.note), noteBadge, juce::Justification::centred, false);
    }

    if (const auto badge = getLengthBadgeBounds (pad); !badge.isEmpty() && reaches (badge))
        paintLengthBadge (g, pad);

    // The fill covers the whole body, so even a playhead's strip needs it redrawn; only the two
    // outlines can be skipped.
    if (view.selected)
    {
        g.setColour (colour (ColorRole::Selection));
        g.fillRoundedRectangle (body, r);
        if (reachesFrame (1.5f, 2.0f))
        {
            g.setColour (colour (ColorRole::Accent).withAlpha (palette.glowIntensity));
            g.drawRoundedRectangle (body.expanded (1.5f), r, 2.0f);
        }
        if (reachesFrame (3.5f, 1.5f))
        {
            g.setColour (colour (ColorRole::Accent).withAlpha (0.08f));
            g.drawRoundedRectangle (body.expanded (3.5f), r + 1.0f, 1.5f);
        }
    }

    if (view.learning)
    {
        juce::Path outline;
        outline.addRoundedRectangle (body.expanded (2.0f), r);
        juce::Path dashed;
        const float dashes[] = { 6.0f, 4.0f };
        juce::PathStrokeType (2.5f).createDashedStroke (dashed, outline, dashes, 2);
        g.setColour (colour (ColorRole::Warning));
        g.fillPath (dashed);
        const juce::Rectangle<float> badge (body.getCentreX() - 28.0f, body.getCentreY() - 10.0f, 56.0f, 20.0f);
        // Filled with the warning colour still set from the dashes.
        g.fillRoundedRectangle (badge, 3.0f);
        g.setColour (colour (ColorRole::Background));
        g.setFont (fonts.monoBoldFont (13.0f));
        g.drawText ("LEARN", badge, juce::Justification::centred, false);
    }

    if (view.playing && reachesFrame (2.0f, 2.0f))
    {
        g.setColour (colour (ColorRole::Active).withAlpha (0.85f));
        g.drawRoundedRectangle (body.expanded (2.0f), r, 2.0f);
    }

    const auto flashColour = colour (ColorRole::AccentSecondary);
    if (flashFrames[i] > 0)
    {
        // Fades in even steps: 0.25 with all 10 ticks left, 0.125 with 5.
        g.setColour (flashColour.withAlpha (static_cast<float> (flashFrames[i]) / flashTicks * 0.25f));
        g.fillRoundedRectangle (body.expanded (2.0f), r);
    }
    if (flashGlow[i] > 0.001f)
    {
        const auto glow = body.expanded (4.0f);
        // A radial gradient from the body's centre that has faded out by the corner of the glow.
        g.setGradientFill (juce::ColourGradient (flashColour.withAlpha (flashGlow[i]), body.getCentre(), flashColour.withAlpha (0.0f), glow.getTopLeft(), true));
        g.fillRoundedRectangle (glow, r + 1.0f);
    }
}

// Draws into the image that stills keeps, so nothing here follows a change by itself. What it
// reads has to be covered by stillChanged in setPadView or by the invalidation in themeChanged or
// collectWaveforms; anything that moves or flashes belongs in paintPad.
void PadGridComponent::paintStill (juce::Graphics& g, int pad)
{
    const auto& palette = ThemeEngine::getInstance().getDisplayedPalette();
    const auto colour = [&palette] (ColorRole role) { return palette.getColor (role); };
    const auto& view = views[static_cast<size_t> (pad)];
    const auto body = bodies[static_cast<size_t> (pad)].toFloat();
    const auto r = palette.cornerRadius;

    g.setColour (colour (view.loaded ? ColorRole::PadLoaded : ColorRole::PadEmpty));
    g.fillRoundedRectangle (body, r);
    const auto vignette = body.reduced (1.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, vignette.getCentre(), juce::Colours::black.withAlpha (0.25f), vignette.getTopLeft(), true));
    g.fillRoundedRectangle (vignette, r);
    g.setColour (colour (ColorRole::Border));
    g.drawRoundedRectangle (body, r, 1.0f);

    const auto inner = body.reduced (6.0f);
    if (view.loaded)
    {
        g.setColour (colour (ColorRole::Border).withAlpha (0.3f));
        for (int q = 1; q <= 3; ++q)
        {
            const auto y = inner.getY() + inner.getHeight() * static_cast<float> (q) / 4.0f;
            g.drawLine (inner.getX(), y, inner.getRight(), y, 1.0f);
        }
        paintWaveform (g, pad, inner);

        const auto duration = juce::jmax (view.durationSamples, 1.0);
        // The same mapping as playheadX, so the playhead crosses the loop's edges where they are
        // drawn.
        const auto xAt = [&] (double samples) { return inner.getX() + static_cast<float> (juce::jlimit (0.0, 1.0, samples / duration)) * inner.getWidth(); };
        if (view.showLoopWindow && view.loopWindow.active)
        {
            const auto x1 = xAt (static_cast<double> (view.loopWindow.start));
            const auto x2 = xAt (static_cast<double> (view.loopWindow.end));
            // At least a pixel wide, so that a very short loop can still be seen.
            const juce::Rectangle<float> window (x1, inner.getY(), juce::jmax (x2 - x1, 1.0f), inner.getHeight());
            const auto warning = colour (ColorRole::Warning);
            g.setColour (warning.withAlpha (0.12f));
            g.fillRect (window);
            {
                // Ends with this block, so the clip doesn't cut the edge lines below, half of
                // whose width lies outside the window.
                juce::Graphics::ScopedSaveState save (g);
                g.reduceClipRegion (window.getSmallestIntegerContainer());
                g.setColour (warning.withAlpha (0.1f));
                // Each line leans right by the full height, so the first starts one height to the
                // left to fill the upper left corner. With a height of 56 and a window 40 wide, a
                // runs from -56 to 92, and the clip trims what sticks out.
                for (float a = -inner.getHeight(); a < window.getWidth() + inner.getHeight(); a += 4.0f)
                    g.drawLine (x1 + a, inner.getBottom(), x1 + a + inner.getHeight(), inner.getY(), 0.5f);
            }
            g.setColour (warning.withAlpha (0.85f));
            g.drawLine (x1, inner.getY(), x1, inner.getBottom(), 1.5f);
            g.drawLine (x2, inner.getY(), x2, inner.getBottom(), 1.5f);
        }
    }
    else
    {
        juce::Path outline;
        outline.addRoundedRectangle (inner, r / 2.0f);
        juce::Path dashed;
        const float dashes[] = { 4.0f, 4.0f };
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, outline, dashes, 2);
        g.setColour (colour (ColorRole::Border).withAlpha (0.5f));
        g.fillPath (dashed);
        const auto c = inner.getCentre();
        g.setColour (colour (ColorRole::TextSecondary).withAlpha (0.5f));
        g.drawLine (c.x - 7.0f, c.y, c.x + 7.0f, c.y, 1.5f);
        g.drawLine (c.x, c.y - 7.0f, c.x, c.y + 7.0f, 1.5f);
    }
}

// Stays within 3 pixels either side of the playhead's x. Anything wider needs getPlayheadStrip
// widened too, or it would leave traces as it moves.
void PadGridComponent::paintPlayhead (juce::Graphics& g, int pad)
{
    const auto inner = bodies[static_cast<size_t> (pad)].toFloat().reduced (6.0f);
    const auto xp = playheadX (pad);
    const auto playhead = ThemeEngine::getInstance().getDisplayedPalette().getColor (ColorRole::Playhead);
    g.setColour (playhead.withAlpha (0.12f));
    g.fillRect (xp - 2.0f, inner.getY(), 4.0f, inner.getHeight());
    g.setColour (playhead);
    // The line as the rectangle it is: filled without building a path.
    g.fillRect (juce::Rectangle<float> (xp - 1.0f, inner.getY() + 4.0f, 2.0f, inner.getHeight() - 4.0f));
    juce::Path triangle;
    // The tip reaches a pixel below the top of the line, so no gap shows between them.
    triangle.addTriangle (xp - 3.0f, inner.getY(), xp + 3.0f, inner.getY(), xp, inner.getY() + 5.0f);
    g.fillPath (triangle);
}

// Goes from the special to the general: the name label's own tooltip, the length badge, an empty
// pad, then the list of clicks. A pad with a path but no audio isn't empty and gets that list.
juce::String PadGridComponent::tooltipAt (juce::Point<int> point) const
{
    const auto pad = getPadAt (point);
    if (pad < 0)
        return {};
    const auto i = static_cast<size_t> (pad);
    if (!bodies[i].contains (point))
        return nameLabels[i]->getTooltip();
    const auto& view = views[i];
    if (getLengthBadgeBounds (pad).contains (point.toFloat()))
        return PadFitText::lengthLine (view.fit, view.foundLength) + ". Right-click to fit it to another length or play it at its own speed.";
    const auto number = juce::String (pad + 1);
    if (!view.loaded && view.path.isEmpty())
        return "Pad " + number + " is empty: drop audio files here (they fill this pad and the ones after it), or right-click and choose Load Sample...";
    return "Pad " + number + ": click to make it a target of the next modifier (click again to undo). Shift+Click learns its MIDI note, "
           + shortcutKeyName() + "+Click clears it, Shift+" + shortcutKeyName() + "+Click removes the sample. Right-click for its menu; drop a file to replace it.";
}

// The one source of the badge's text for measuring and for drawing, so the box always fits what is
// written in it.
juce::String PadGridComponent::getLengthBadgeText (int pad) const
{
    if (pad < 0 || pad >= numPads)
        return {};
    const auto& view = views[static_cast<size_t> (pad)];
    return PadFitText::badge (view.fit, view.loaded);
}

// Sits in the lower right corner, 4 pixels in. An empty result means no badge, and painting and
// tooltips both go by that.
juce::Rectangle<float> PadGridComponent::getLengthBadgeBounds (int pad) const
{
    const auto text = getLengthBadgeText (pad);
    if (text.isEmpty())
        return {};
    const auto body = bodies[static_cast<size_t> (pad)].toFloat();
    const auto font = ThemeFonts::getInstance().monoFont (lengthBadgeFontHeight);
    // A text 22.3 wide gives 23 plus 8 for the sides, 31; on a narrow pad the width stops 4 pixels
    // short of either side.
    const auto width = juce::jmin (body.getWidth() - 8.0f, std::ceil (font.getStringWidthFloat (text)) + 8.0f);
    if (width <= 0.0f || body.getHeight() < 2.0f * lengthBadgeHeight)
        return {};
    return { body.getRight() - 4.0f - width, body.getBottom() - 4.0f - lengthBadgeHeight, width, lengthBadgeHeight };
}

void PadGridComponent::paintLengthBadge (juce::Graphics& g, int pad)
{
    // Small and quiet, over the waveform's corner: it is looked up now and then,
    // not watched like the playhead.
    const auto badge = getLengthBadgeBounds (pad);
    if (badge.isEmpty())
        return;
    const auto& palette = ThemeEngine::getInstance().getDisplayedPalette();
    g.setColour (palette.getColor (ColorRole::Control).withAlpha (0.8f));
    g.fillRoundedRectangle (badge, 3.0f);
    g.setColour (palette.getColor (ColorRole::TextSecondary));
    g.setFont (ThemeFonts::getInstance().monoFont (lengthBadgeFontHeight));
    g.drawText (getLengthBadgeText (pad), badge, juce::Justification::centred, false);
}

void PadGridComponent::paintDropHighlight (juce::Graphics& g)
{
    if (!dragActive || dragHoverPad < 0)
        return;
    const auto& palette = ThemeEngine::getInstance().getDisplayedPalette();
    const auto accent = palette.getColor (ColorRole::Accent);
    const auto r = palette.cornerRadius;
    // Marks the pad under the pointer and one more for each further file: three files over pad 2
    // mark pads 2 to 4. Files beyond the last pad are not shown.
    const auto last = juce::jmin (dragHoverPad + juce::jmax (dragFileCount, 1), numPads) - 1;
    for (int pad = dragHoverPad; pad <= last; ++pad)
    {
        const bool first = pad == dragHoverPad;
        const auto body = bodies[static_cast<size_t> (pad)].toFloat().expanded (2.0f);
        g.setColour (accent.withAlpha (first ? 0.1f : 0.06f));
        g.fillRoundedRectangle (body, r);
        juce::Path outline;
        outline.addRoundedRectangle (body, r);
        juce::Path dashed;
        const float dashes[] = { 5.0f, 3.0f };
        juce::PathStrokeType (first ? 2.0f : 1.2f).createDashedStroke (dashed, outline, dashes, 2);
        g.setColour (accent.withAlpha (first ? 0.85f : 0.45f));
        g.fillPath (dashed);
        if (first)
        {
            g.setColour (palette.getColor (ColorRole::TextPrimary).withAlpha (0.9f));
            g.setFont (ThemeFonts::getInstance().bodyFont (15.0f));
            auto text = bodies[static_cast<size_t> (pad)].reduced (10);
            // Keeps the text clear of the length badge: it ends 28 pixels above the body's bottom,
            // while the badge takes up the last 19.
            text.removeFromBottom (18);
            g.drawFittedText (dragFileCount < 2 ? juce::String ("Drop to load") : "Drop to load " + juce::String (dragFileCount), text, juce::Justification::centred, 1);
        }
    }
}
} // namespace zarnquill
