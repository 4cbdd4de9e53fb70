#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zarnquill
{
// A slider as every slider of the plug-in window takes the mouse wheel: a wheel
// turned over it passes on to what holds it (a page scrolls), so that reading down
// a page never changes what the pointer happens to cross. The wheel moves the
// slider only while it is held down (one step a notch, to fine-tune it) or with a
// modifier key held (Shift, Ctrl, Alt or Cmd: the framework's usual amount).
class WindowSlider : public juce::Slider
{
public:
    WindowSlider() = default;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

    bool isHeld() const noexcept { return held; }

private:
    bool held = false;
};
} // namespace zarnquill
