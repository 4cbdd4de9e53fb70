#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace zarnquill
{
// The plug-in window's one undo history. Every slider the window shows is watched:
// each change the user makes with it (a drag, the wheel, a typed value, a double
// click) is one step, from its value before to its value after, undone by putting
// the slider back, which writes its parameter or setting as the user's own move
// would. Changes the host, a MIDI controller or automation make are not the user's
// and are not recorded. Changes of the same slider less than a second apart (the
// notches of one turn of the wheel) make one step. Whole-page changes (a preset
// loaded, a reset) are recorded as one step of parameter values. Message thread
// only.
class WindowUndo : private juce::Slider::Listener
{
public:
    WindowUndo();
    ~WindowUndo() override;

    // Records the user's changes of this slider under `name` (what the Undo button's
    // tooltip says).
    void watch (juce::Slider& slider, const juce::String& name);

    // Sets parameters to new values (0..1) as one step.
    struct ParameterValue
    {
        juce::RangedAudioParameter* parameter = nullptr;
        float value = 0.0f;
    };
    void setParameters (const juce::String& name, const std::vector<ParameterValue>& values);
    // Any other change the window makes at once (clearing a learned note): done now as
    // one step, and `undoIt` puts back what it changed.
    void perform (const juce::String& name, std::function<void()> doIt, std::function<void()> undoIt);

    // Told whenever a step is recorded, undone or redone (an Undo button follows).
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void undoHistoryChanged() = 0;
    };
    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    bool canUndo() const { return history.canUndo(); }
    bool canRedo() const { return history.canRedo(); }
    bool undo();
    bool redo();
    // "Undo" followed by what the next undo puts back, e.g. "Undo Delay Dub Burst".
    juce::String describeUndo() const;

    static constexpr juce::uint32 sameStepMs = 1000;

private:
    class SliderStep;
    class ParameterStep;
    class ChangeStep;

    void sliderValueChanged (juce::Slider*) override {}
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void changed() { listeners.call ([] (Listener& l) { l.undoHistoryChanged(); }); }

    juce::UndoManager history { 0, 100 };
    juce::ListenerList<Listener> listeners;
    std::vector<juce::Component::SafePointer<juce::Slider>> watched;
    std::map<const juce::Slider*, juce::String> names;
    std::map<const juce::Slider*, double> valuesAtStart;
    const juce::Slider* lastSlider = nullptr;
    juce::uint32 lastStepMs = 0;
};
} // namespace zarnquill
