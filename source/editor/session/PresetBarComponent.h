#pragma once

#include "editor/theme/Animator.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace zarnquill
{
// The strip of eight modifier-preset slots "A" to "H": empty, filled, highlighted
// after a save or recall, pulsing once a beat while a recall waits, learning a
// note, showing its note. Clicks and menu choices become callbacks. Pointed at, a
// slot says what a click on it does.
class PresetBarComponent : public juce::Component,
                           public juce::TooltipClient,
                           private juce::Timer
{
public:
    static constexpr int numSlots = 8;
    enum class HighlightType
    {
        None,
        Save,
        Recall
    };

    PresetBarComponent();
    ~PresetBarComponent() override;

    std::function<void (int slot)> onSave, onRecall, onClear, onMidiLearn, onClearMidiNote;

    // Display values the hub writes; each repaints only on a change.
    void setSlot (int slot, bool hasData, int note, bool learning);
    bool hasData (int slot) const { return slots[static_cast<size_t> (slot)].hasData; }
    bool isLearning (int slot) const { return slots[static_cast<size_t> (slot)].learning; }

    void triggerHighlight (int slot, HighlightType type);
    void startPendingGlow (int slot, double bpm);
    void stopPendingGlow();
    int getPendingSlot() const noexcept { return pendingSlot; }
    int getHighlightSlot() const noexcept { return highlightSlot; }
    HighlightType getHighlightType() const noexcept { return highlightType; }
    float getSlotGlow (int slot) const { return slotGlow[static_cast<size_t> (slot)]; }
    // The pending pulse's period: one beat, 2 s below 30 BPM, tempo capped at 300.
    static int pulsePeriodMs (double bpm);

    int getSlotAtPoint (juce::Point<int> point) const;
    juce::Rectangle<int> getSlotBounds (int slot) const { return areas[static_cast<size_t> (slot)]; }
    static juce::String slotLabel (int slot);
    juce::PopupMenu buildContextMenu (int slot) const;
    juce::String tooltipAt (juce::Point<int> point) const;
    juce::String getTooltip() override { return tooltipAt (getMouseXYRelative()); }
    void handleMenuResult (int slot, int result);

    // One 15 Hz animation step (the timer's tick).
    void advanceAnimations();
    // Whether anyone can see the bar: while not, its animations stand still.
    void setOnScreen (bool onScreen);

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    struct Slot
    {
        bool hasData = false;
        int note = -1;
        bool learning = false;
    };
    void timerCallback() override { advanceAnimations(); }
    void showContextMenu (int slot);
    void saveClicked (int slot);
    void recallClicked (int slot);

    std::array<Slot, numSlots> slots;
    std::array<juce::Rectangle<int>, numSlots> areas;
    std::array<float, numSlots> slotGlow {};
    std::array<Animator, numSlots> highlightAnimators;
    std::array<Animator, numSlots> pendingAnimators;
    int highlightSlot = -1;
    HighlightType highlightType = HighlightType::None;
    int pendingSlot = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBarComponent)
};
} // namespace zarnquill
