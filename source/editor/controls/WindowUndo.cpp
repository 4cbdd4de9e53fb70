/*
 * Turns slider gestures, batches of parameter values and pairs of functions into actions of one
 * juce::UndoManager. A gesture is measured between sliderDragStarted, which stores the value, and
 * sliderDragEnded, which compares it and records a step. Recording an action also performs it at
 * once. The paths other than a gesture clear lastSlider, so the next gesture starts a transaction
 * of its own, and listeners are told last.
 */
#include "WindowUndo.h"

namespace zarnquill
{
class WindowUndo::SliderStep : public juce::UndoableAction
{
public:
    SliderStep (juce::Component::SafePointer<juce::Slider> s, double fromValue, double toValue) : slider (std::move (s)), from (fromValue), to (toValue) {}

    bool perform() override { return put (to); }
    bool undo() override { return put (from); }
    int getSizeInUnits() override { return 1; }

    // The next change of the same slider extends this one: one step from where it
    // started to where the last ended.
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next) override
    {
        // The manager offers the next action of the same transaction here: 0.2 to 0.3 and then 0.3
        // to 0.4 become 0.2 to 0.4. The null test matters because two deleted sliders would
        // compare equal.
        if (auto* step = dynamic_cast<SliderStep*> (next); step != nullptr && slider != nullptr && step->slider == slider)
            return new SliderStep (slider, from, step->to);
        return nullptr;
    }

private:
    bool put (double value)
    {
        // A deleted slider reports failure, on which the manager clears its history.
        if (slider == nullptr)
            return false;
        slider->setValue (value, juce::sendNotificationSync);
        return true;
    }

    juce::Component::SafePointer<juce::Slider> slider;
    double from, to;
};

class WindowUndo::ParameterStep : public juce::UndoableAction
{
public:
    ParameterStep (std::vector<ParameterValue> before, std::vector<ParameterValue> after) : from (std::move (before)), to (std::move (after)) {}

    bool perform() override { return put (to); }
    bool undo() override { return put (from); }
    int getSizeInUnits() override { return static_cast<int> (to.size()); }

private:
    static bool put (const std::vector<ParameterValue>& values)
    {
        // Values already in place are skipped, so the host hears only of real changes.
        for (const auto& v : values)
            if (v.parameter != nullptr && v.parameter->getValue() != v.value)
                v.parameter->setValueNotifyingHost (v.value);
        return true;
    }

    std::vector<ParameterValue> from, to;
};

class WindowUndo::ChangeStep : public juce::UndoableAction
{
public:
    // Both functions are called without a test, so neither may be empty.
    ChangeStep (std::function<void()> doIt, std::function<void()> undoIt) : forward (std::move (doIt)), back (std::move (undoIt)) {}

    bool perform() override
    {
        forward();
        return true;
    }
    bool undo() override
    {
        back();
        return true;
    }

private:
    std::function<void()> forward, back;
};

WindowUndo::WindowUndo() = default;

WindowUndo::~WindowUndo()
{
    // Sliders deleted earlier have turned null; the others must not keep a pointer to this object.
    for (auto& slider : watched)
        if (slider != nullptr)
            slider->removeListener (this);
}

void WindowUndo::watch (juce::Slider& slider, const juce::String& name)
{
    slider.addListener (this);
    watched.emplace_back (&slider);
    names[&slider] = name;
}

void WindowUndo::sliderDragStarted (juce::Slider* slider)
{
    valuesAtStart[slider] = slider->getValue();
}

void WindowUndo::sliderDragEnded (juce::Slider* slider)
{
    const auto start = valuesAtStart.find (slider);
    if (start == valuesAtStart.end())
        return;
    const auto from = start->second;
    // Erased before the comparison, so that a gesture without a change leaves no start behind.
    valuesAtStart.erase (start);
    const auto to = slider->getValue();
    if (from == to)
        return;

    const auto now = juce::Time::getMillisecondCounter();
    // Unsigned subtraction survives the counter's wrap: 4294967000 and then 200 gives 496 ms,
    // still the same step. The time is renewed with each recorded change, so a long run of wheel
    // notches stays one step.
    const bool sameStep = slider == lastSlider && now - lastStepMs < sameStepMs && history.canUndo();
    if (!sameStep)
        history.beginNewTransaction (names[slider]);
    history.perform (new SliderStep (slider, from, to));
    lastSlider = slider;
    lastStepMs = now;
    changed();
}

void WindowUndo::setParameters (const juce::String& name, const std::vector<ParameterValue>& values)
{
    std::vector<ParameterValue> before;
    for (const auto& v : values)
        if (v.parameter != nullptr)
            before.push_back ({ v.parameter, v.parameter->getValue() });
    history.beginNewTransaction (name);
    history.perform (new ParameterStep (std::move (before), values));
    lastSlider = nullptr;
    changed();
}

void WindowUndo::perform (const juce::String& name, std::function<void()> doIt, std::function<void()> undoIt)
{
    history.beginNewTransaction (name);
    history.perform (new ChangeStep (std::move (doIt), std::move (undoIt)));
    lastSlider = nullptr;
    changed();
}

bool WindowUndo::undo()
{
    lastSlider = nullptr;
    const auto done = history.undo();
    changed();
    return done;
}

bool WindowUndo::redo()
{
    lastSlider = nullptr;
    const auto done = history.redo();
    changed();
    return done;
}

juce::String WindowUndo::describeUndo() const
{
    return history.canUndo() ? "Undo " + history.getUndoDescription() : juce::String ("Nothing to undo");
}
} // namespace zarnquill
