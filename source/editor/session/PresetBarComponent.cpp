/*
 * Keeps eight slots' display state, turns mouse clicks and menu choices into callbacks, and paints
 * the result. Nothing here saves or recalls a preset: the owner does that in the callbacks and
 * reports back through setSlot, startPendingGlow and stopPendingGlow. The timer ticks two
 * animators per slot, whose steps write slotGlow and ask for a repaint, and paint turns the glow
 * into opacity. One highlightSlot and highlightType serve the whole bar, so a newer highlight
 * takes over from an older one. The slot rectangles come from resized; until it has run they are
 * empty and catch no click.
 */
#include "PresetBarComponent.h"

#include "PadGridComponent.h"
#include "editor/controls/WindowMenus.h"
#include "editor/theme/ThemeEngine.h"
#include "editor/theme/ThemeFonts.h"

#include <cmath>

namespace zarnquill
{
namespace
{
// Sets both the timer's rate and the step handed to the animators (1 / timerHz), so the two stay
// in agreement. At 15 Hz the 600 ms highlight lasts about nine ticks.
constexpr int timerHz = 15;
constexpr int highlightMs = 600;

// Numbering starts at 1 because a JUCE popup menu returns 0 when it is dismissed without a choice.
enum MenuItem
{
    saveItem = 1,
    recallItem,
    clearItem,
    learnItem,
    clearNoteItem
};

bool isSlot (int slot) noexcept
{
    return slot >= 0 && slot < PresetBarComponent::numSlots;
}
} // namespace

// The bar starts out ticking, as if on screen; the owner calls setOnScreen (false) to halt it.
PresetBarComponent::PresetBarComponent()
{
    startTimerHz (timerHz);
}

PresetBarComponent::~PresetBarComponent()
{
    stopTimer();
}

// The running timer itself is the on-screen flag, so a repeated call with the same value returns
// early and does not restart the interval. While stopped, the animators get no ticks, and slots
// and highlights keep their state for the next showing.
void PresetBarComponent::setOnScreen (bool onScreen)
{
    if (onScreen == isTimerRunning())
        return;
    if (onScreen)
        startTimerHz (timerHz);
    else
        stopTimer();
}

juce::String PresetBarComponent::slotLabel (int slot)
{
    return isSlot (slot) ? juce::String::charToString (static_cast<juce::juce_wchar> ('A' + slot)) : juce::String();
}

// 120 BPM gives 60000 / 120 = 500 ms. The early return also covers a tempo of zero or less, which
// would otherwise divide by zero or give a negative period, and it meets the formula at 30 BPM,
// where both give 2000. The cap keeps the period at 200 ms or more, which is three timer ticks.
int PresetBarComponent::pulsePeriodMs (double bpm)
{
    if (bpm < 30.0)
        return 2000;
    return static_cast<int> (std::lround (60000.0 / juce::jmin (bpm, 300.0)));
}

// Cheap to call on every poll: unchanged values return before any repaint. The margin of 3 covers
// the outer highlight outline, which reaches 2.75 pixels beyond the slot (2 of expansion plus half
// of its 1.5 stroke).
void PresetBarComponent::setSlot (int slot, bool hasData, int note, bool learning)
{
    if (!isSlot (slot))
        return;
    auto& s = slots[static_cast<size_t> (slot)];
    if (s.hasData == hasData && s.note == note && s.learning == learning)
        return;
    s = { hasData, note, learning };
    repaint (areas[static_cast<size_t> (slot)].expanded (3));
}

void PresetBarComponent::triggerHighlight (int slot, HighlightType type)
{
    if (!isSlot (slot))
        return;
    highlightSlot = slot;
    highlightType = type;
    const auto i = static_cast<size_t> (slot);
    highlightAnimators[i].start (
        highlightMs,
        [this, i] (float t) {
            // A quick rise and a slow fall: t = 0.1 gives 0.5, t = 0.2 the peak of 1, t = 0.6 is
            // back at 0.5, and t = 1 ends at 0.
            slotGlow[i] = juce::jlimit (0.0f, 1.0f, t < 0.2f ? t / 0.2f : 1.0f - (t - 0.2f) / 0.8f);
            repaint (areas[i].expanded (4));
        },
        [this, slot, i] {
            slotGlow[i] = 0.0f;
            // Clears the highlight only if it still belongs to this slot. If A is saved and then B
            // within 600 ms, A's end must leave B's highlight alone; and a slot with a waiting
            // recall stays highlighted until stopPendingGlow.
            if (highlightSlot == slot && pendingSlot != slot)
            {
                highlightSlot = -1;
                highlightType = HighlightType::None;
            }
            repaint();
        },
        Animator::Easing::EaseOut);
    repaint();
}

void PresetBarComponent::startPendingGlow (int slot, double bpm)
{
    if (!isSlot (slot))
        return;
    // Must come before the fields below are set, since it resets pendingSlot and may reset the
    // highlight. It also means that at most one slot pulses at a time.
    stopPendingGlow();
    const auto i = static_cast<size_t> (slot);
    // A save or recall flash still running on this slot would write the same slotGlow as the
    // pulse.
    highlightAnimators[i].stop();
    pendingSlot = slot;
    highlightSlot = slot;
    highlightType = HighlightType::Recall;
    pendingAnimators[i].setLooping (true);
    pendingAnimators[i].start (pulsePeriodMs (bpm), [this, i] (float t) {
        // The glow swings between 0.35 and 1: t = 0 gives 0.35, t = 0.25 gives 0.675, t = 0.5
        // gives 1. It is back at 0.35 at t = 1, so the loop has no jump, and a waiting slot stays
        // visibly lit at its dimmest.
        slotGlow[i] = (std::sin (juce::MathConstants<float>::twoPi * t - juce::MathConstants<float>::halfPi) * 0.5f + 0.5f) * 0.65f + 0.35f;
        repaint (areas[i].expanded (4)); // a glow step changes its slot alone
    });
    repaint();
}

// Does nothing when no recall waits, so it can be called freely. The highlight is dropped only if
// it is still on the pending slot; one that has since moved to another slot plays on.
void PresetBarComponent::stopPendingGlow()
{
    if (!isSlot (pendingSlot))
        return;
    const auto i = static_cast<size_t> (pendingSlot);
    pendingAnimators[i].stop();
    highlightAnimators[i].stop();
    slotGlow[i] = 0.0f;
    if (highlightSlot == pendingSlot)
    {
        highlightSlot = -1;
        highlightType = HighlightType::None;
    }
    pendingSlot = -1;
    repaint();
}

void PresetBarComponent::advanceAnimations()
{
    for (size_t i = 0; i < numSlots; ++i)
    {
        highlightAnimators[i].tick (1.0 / timerHz);
        pendingAnimators[i].tick (1.0 / timerHz);
    }
}

// Slots sit in pairs, one pair to each quarter of the width. At 808 by 68, w is 800, q is 200 and
// e is 100: slot 0 starts at x = 8, slot 1 at 108, slot 2 at 208, each 88 wide and 60 high with 12
// pixels between. In a very narrow bar the widths stop at 0, and such slots contain no point.
void PresetBarComponent::resized()
{
    const auto w = juce::jmax (0, getWidth() - 8);
    const auto h = juce::jmax (0, getHeight() - 8);
    const auto q = w / 4;
    const auto e = w / 8;
    for (int k = 0; k < numSlots; ++k)
    {
        const auto width = (k % 2 == 0) ? e - 12 : q - e - 12;
        areas[static_cast<size_t> (k)] = { 8 + (k / 2) * q + (k % 2) * e, 4, juce::jmax (0, width), h };
    }
}

int PresetBarComponent::getSlotAtPoint (juce::Point<int> point) const
{
    for (int k = 0; k < numSlots; ++k)
        if (areas[static_cast<size_t> (k)].contains (point))
            return k;
    return -1;
}

// The wording mirrors the branches of mouseDown, so a change to what a click does belongs in both.
// Gaps between slots give an empty string.
juce::String PresetBarComponent::tooltipAt (juce::Point<int> point) const
{
    const auto slot = getSlotAtPoint (point);
    if (slot < 0)
        return {};
    const auto name = "Preset " + slotLabel (slot);
    const auto midi = " Shift+Click learns a MIDI note for it; right-click for its menu.";
    if (slots[static_cast<size_t> (slot)].hasData)
        return name + ": click to recall every pad's modifier state (while the music plays, at the next modifier or cue)." + midi;
    return name + " is empty: click to save every pad's modifier state into it." + midi;
}

void PresetBarComponent::saveClicked (int slot)
{
    triggerHighlight (slot, HighlightType::Save);
    if (onSave)
        onSave (slot);
}

// The flash starts before the callback, so a handler that calls startPendingGlow from inside
// onRecall stops the flash and takes the slot over.
void PresetBarComponent::recallClicked (int slot)
{
    triggerHighlight (slot, HighlightType::Recall);
    if (onRecall)
        onRecall (slot);
}

// The order of the tests decides mixed clicks. The menu comes first, which on macOS includes
// Ctrl+Click; Shift with Command falls through to clearing the note, while Shift with Alt learns.
// A plain click saves only into an empty slot, so overwriting a filled one takes the menu.
void PresetBarComponent::mouseDown (const juce::MouseEvent& e)
{
    const auto slot = getSlotAtPoint (e.getPosition());
    if (slot < 0)
        return;
    const auto& mods = e.mods;
    if (mods.isPopupMenu())
        showContextMenu (slot);
    else if (mods.isShiftDown() && !mods.isCommandDown())
    {
        if (onMidiLearn)
            onMidiLearn (slot);
    }
    else if (mods.isAltDown() || mods.isCommandDown())
    {
        if (onClearMidiNote)
            onClearMidiNote (slot);
    }
    else if (slots[static_cast<size_t> (slot)].hasData)
        recallClicked (slot);
    else
        saveClicked (slot);
}

juce::PopupMenu PresetBarComponent::buildContextMenu (int slot) const
{
    const auto& s = slots[static_cast<size_t> (juce::jlimit (0, numSlots - 1, slot))];
    const auto letter = slotLabel (slot);
    juce::PopupMenu menu;
    menu.addSectionHeader ("Preset " + letter + (s.hasData ? juce::String() : juce::String (" (empty)")));
    menu.addItem (saveItem, "Save to Preset " + letter);
    menu.addItem (recallItem, "Recall Preset " + letter, s.hasData);
    menu.addItem (clearItem, "Clear Preset " + letter, s.hasData);
    menu.addSeparator();
    // One callback serves both wordings: onMidiLearn is called whether the slot is learning or
    // not, and its handler has to tell starting from cancelling.
    menu.addItem (learnItem, juce::String (s.learning ? "Cancel MIDI Learn" : "MIDI Learn") + "    [Shift+Click]");
    menu.addItem (clearNoteItem, "Clear MIDI Note    [" + shortcutKeyName() + "+Click]", s.note >= 0);
    if (s.note >= 0)
    {
        menu.addSeparator();
        menu.addItem (-1, "MIDI Note: " + juce::String (s.note), false);
    }
    return menu;
}

// Save and recall go through the click methods so that they flash just as a click does; the other
// choices only call out. A dismissed menu lands in the default case.
void PresetBarComponent::handleMenuResult (int slot, int result)
{
    const auto call = [slot] (const std::function<void (int)>& f) {
        if (f)
            f (slot);
    };
    switch (result)
    {
        case saveItem: saveClicked (slot); break;
        case recallItem: recallClicked (slot); break;
        case clearItem: call (onClear); break;
        case learnItem: call (onMidiLearn); break;
        case clearNoteItem: call (onClearMidiNote); break;
        default: break;
    }
}

void PresetBarComponent::showContextMenu (int slot)
{
    WindowMenus::show (buildContextMenu (slot), *this, [this, slot] (int result) { handleMenuResult (slot, result); });
}

void PresetBarComponent::paint (juce::Graphics& g)
{
    const auto& palette = ThemeEngine::getInstance().getDisplayedPalette();
    const auto colour = [&palette] (ColorRole role) { return palette.getColor (role); };
    auto& fonts = ThemeFonts::getInstance();
    for (int k = 0; k < numSlots; ++k)
    {
        const auto i = static_cast<size_t> (k);
        if (!g.clipRegionIntersects (areas[i].expanded (4)))
            continue; // a glowing slot repaints alone
        const auto& s = slots[i];
        const auto a = areas[i].toFloat();
        const bool highlighted = k == highlightSlot && highlightType != HighlightType::None;
        const auto h = colour (highlightType == HighlightType::Recall ? ColorRole::AccentSecondary : ColorRole::Accent);
        const auto glow = slotGlow[i];

        // The fill ranks highlight over data over empty. A highlighted slot's opacity runs from
        // 0.15 at no glow to 0.5 at full glow.
        g.setColour (highlighted ? h.withAlpha (0.15f + 0.35f * glow) : s.hasData ? colour (ColorRole::Accent).withAlpha (0.25f)
                                                                                  : colour (ColorRole::Control).withAlpha (0.5f));
        g.fillRoundedRectangle (a, 5.0f);

        // The outline has its own ranking, with learning first: a slot that is both learning and
        // highlighted keeps the highlight fill but gets the dashed outline.
        if (s.learning)
        {
            juce::Path outline;
            outline.addRoundedRectangle (a.reduced (1.0f), 4.0f);
            juce::Path dashed;
            const float dashes[] = { 6.0f, 4.0f };
            // Dashes of 6 with gaps of 4. The result is already the shape of the stroke, so it is
            // filled rather than stroked.
            juce::PathStrokeType (2.0f).createDashedStroke (dashed, outline, dashes, 2);
            g.setColour (colour (ColorRole::Warning));
            g.fillPath (dashed);
        }
        else if (highlighted)
        {
            g.setColour (h.withAlpha (0.6f + 0.4f * glow));
            g.drawRoundedRectangle (a.reduced (0.5f), 5.0f, 2.0f);
            g.setColour (h.withAlpha (0.15f * glow));
            g.drawRoundedRectangle (a.expanded (2.0f), 6.0f, 1.5f);
        }
        else if (s.hasData)
        {
            g.setColour (colour (ColorRole::Accent).withAlpha (0.6f));
            g.drawRoundedRectangle (a.reduced (0.5f), 5.0f, 1.5f);
        }
        else
        {
            g.setColour (colour (ColorRole::Border));
            g.drawRoundedRectangle (a.reduced (0.5f), 5.0f, 1.0f);
        }

        auto letterBox = a;
        // Makes room for the badge drawn below, so the letter is centred in what remains above it.
        // The test has to match the two badge cases.
        if (s.learning || s.note >= 0)
            letterBox.removeFromBottom (14.0f);
        g.setColour (colour (s.hasData ? ColorRole::TextPrimary : ColorRole::TextSecondary));
        g.setFont (fonts.monoBoldFont (13.0f));
        g.drawText (slotLabel (k), letterBox, juce::Justification::centred, false);

        const auto cx = a.getCentreX();
        const auto by = a.getBottom() - 16.0f;
        g.setFont (fonts.monoFont (10.0f));
        if (s.learning)
        {
            const juce::Rectangle<float> badge (cx - 24.0f, by, 48.0f, 14.0f);
            g.setColour (colour (ColorRole::Warning));
            g.fillRoundedRectangle (badge, 3.0f);
            g.setColour (colour (ColorRole::Background));
            g.drawText ("LEARN", badge, juce::Justification::centred, false);
        }
        else if (s.note >= 0)
        {
            const juce::Rectangle<float> badge (cx - 14.0f, by, 28.0f, 14.0f);
            g.setColour (colour (ColorRole::Control));
            g.fillRoundedRectangle (badge, 3.0f);
            g.setColour (colour (ColorRole::TextSecondary));
            g.drawText (juce::String (s.note), badge, juce::Justification::centred, false);
        }
    }
}
} // namespace zarnquill
