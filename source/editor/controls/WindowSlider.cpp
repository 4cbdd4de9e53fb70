#include "WindowSlider.h"

namespace zarnquill
{
namespace
{
bool aModifierKeyIsHeld (const juce::ModifierKeys& mods)
{
    return mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown();
}
} // namespace

void WindowSlider::mouseDown (const juce::MouseEvent& event)
{
    held = !event.mods.isPopupMenu();
    juce::Slider::mouseDown (event);
}

void WindowSlider::mouseUp (const juce::MouseEvent& event)
{
    juce::Slider::mouseUp (event);
    held = false;
}

void WindowSlider::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (!isEnabled())
        return juce::Component::mouseWheelMove (event, wheel);

    if (held)
    {
        // The drag is already one change in progress: the nudge joins it. (The
        // framework's own wheel handling ignores the wheel while a button is down.)
        const auto amount = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;
        if (amount == 0.0f)
            return;
        const auto range = getRange();
        const auto step = getInterval() > 0.0 ? getInterval() : range.getLength() / 100.0;
        const auto direction = (amount < 0.0f) != wheel.isReversed ? -1.0 : 1.0;
        setValue (range.clipValue (getValue() + direction * step), juce::sendNotificationSync);
        return;
    }
    if (aModifierKeyIsHeld (event.mods))
        return juce::Slider::mouseWheelMove (event, wheel);
    juce::Component::mouseWheelMove (event, wheel);
}
} // namespace zarnquill
