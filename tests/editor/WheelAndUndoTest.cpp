// The mouse wheel and the window's undo, through the real editor: the wheel over a
// slider scrolls the Probability page and moves the slider only while it is held
// or with a modifier key, and Undo takes back every slider change made in the
// window, one step at a time, newest first.
#include "EditorRig.h"
#include "processor/ParameterLayout.h"
#include "support/MessagePump.h"

namespace wheel_and_undo_test
{

using namespace zarnquill;
using namespace zarnquill::editortest;

namespace
{
using WheelAndUndo = ThemeFixture;

struct Window
{
    Window()
        : rig ("Neon Rave (Dark)", [] {
              AnimationConfig config;
              config.enabled = true; // so that the Animation Speed slider takes changes
              return config;
          }())
    {
        probability = dynamic_cast<ModifierProbabilityPanel*> (rig.editor->getTabs().getTabContentComponent (1));
        settings = dynamic_cast<SettingsPanelContent*> (rig.editor->getTabs().getTabContentComponent (2));
        rig.editor->getTabs().setCurrentTabIndex (1, false);
        viewport = findChild<juce::Viewport> (*probability);
        undoButton = findChild<juce::TextButton> (*probability, [] (juce::TextButton& b) { return b.getButtonText() == "Undo"; });
    }

    juce::Slider& rowSlider (const juce::String& name)
    {
        for (auto& row : probability->getRows())
            if (row->nameLabel.getText() == name)
                return row->slider;
        throw std::runtime_error ("no row " + name.toStdString());
    }
    float parameter (const juce::String& id) { return rig.processor.parameters.getParameter (id)->getValue(); }

    void pressUndo()
    {
        undoButton->triggerClick();
        testsupport::pumpMessagesFor (30);
    }

    EditorRig rig;
    ModifierProbabilityPanel* probability = nullptr;
    SettingsPanelContent* settings = nullptr;
    juce::Viewport* viewport = nullptr;
    juce::TextButton* undoButton = nullptr;
};

const juce::Time start = juce::Time::getCurrentTime();
int eventCount = 0;

// Each event at its own moment: the slider ignores a wheel event repeated at the
// same time.
juce::MouseEvent eventAt (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods, juce::Point<float> downAt = {})
{
    const auto time = start + juce::RelativeTime::milliseconds (++eventCount);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, time, downAt, time, 1, false);
}

juce::MouseWheelDetails notchDown()
{
    juce::MouseWheelDetails wheel;
    wheel.deltaX = 0.0f;
    wheel.deltaY = -50.0f / 256.0f; // one notch of an X11 wheel
    wheel.isReversed = false;
    wheel.isSmooth = false;
    wheel.isInertial = false;
    return wheel;
}

void turnWheel (juce::Slider& slider, int notches, juce::ModifierKeys mods)
{
    for (int i = 0; i < notches; ++i)
        slider.mouseWheelMove (eventAt (slider, slider.getLocalBounds().getCentre().toFloat(), mods), notchDown());
}

const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };

// Pressed at 30 % of the slider's width, dragged to 70 % and up a little (which
// turns a knob), released.
void drag (juce::Slider& slider)
{
    const juce::Point<float> from (0.3f * static_cast<float> (slider.getWidth()), 0.5f * static_cast<float> (slider.getHeight()));
    const auto to = from + juce::Point<float> (0.4f * static_cast<float> (slider.getWidth()), -40.0f);
    slider.mouseDown (eventAt (slider, from, left, from));
    slider.mouseDrag (eventAt (slider, to, left, from));
    slider.mouseUp (eventAt (slider, to, left, from));
}
} // namespace

TEST_F (WheelAndUndo, TheWheelScrollsTheProbabilityPageAndMovesASliderOnlyWhenMeantTo)
{
    Window w;
    ASSERT_NE (w.viewport, nullptr);
    ASSERT_NE (w.undoButton, nullptr);
    auto& slider = w.rowSlider ("Delay Dub Burst");
    const auto value = [&] { return slider.getValue(); };
    ASSERT_EQ (value(), 1.0);
    w.viewport->setViewPosition (0, 0);

    turnWheel (slider, 15, {});
    EXPECT_EQ (value(), 1.0) << "a plain wheel leaves the slider alone";
    const auto scrolled = w.viewport->getViewPositionY();
    EXPECT_GT (scrolled, 100) << "and scrolls the page";

    turnWheel (slider, 15, juce::ModifierKeys::shiftModifier);
    EXPECT_LT (value(), 0.9) << "with a modifier key the wheel moves the slider";
    EXPECT_EQ (w.viewport->getViewPositionY(), scrolled) << "and not the page";

    w.pressUndo();
    EXPECT_EQ (value(), 1.0) << "one Undo takes back the whole turn of the wheel";

    // Held down, the wheel fine-tunes the slider by one step a notch.
    const juce::Point<float> at (0.5f * static_cast<float> (slider.getWidth()), 0.5f * static_cast<float> (slider.getHeight()));
    slider.mouseDown (eventAt (slider, at, left, at));
    const auto held = value();
    slider.mouseWheelMove (eventAt (slider, at, left, at), notchDown());
    EXPECT_NEAR (value(), held - 0.01, 1e-9);
    EXPECT_EQ (w.viewport->getViewPositionY(), scrolled);
    slider.mouseUp (eventAt (slider, at, left, at));
    w.pressUndo();
    EXPECT_EQ (value(), 1.0) << "the press and the nudge are one change";
}

TEST_F (WheelAndUndo, UndoTakesBackEverySliderChangeMadeInTheWindowNewestFirst)
{
    Window w;
    auto& s = w.rig.processor.getSettings();
    struct Case
    {
        const char* name;
        juce::Slider& slider;
        std::function<double()> truth; // what the slider changes in the engine
    };
    const Case cases[] = {
        { "a weight", w.rowSlider ("Delay Dub Burst"), [&] { return w.parameter ("prob_" + juce::String (static_cast<int> (ModifierType::BufferDelayDubBurst))); } },
        { "a pad's probability", w.rowSlider ("Pad 3"), [&] { return w.parameter ("padProb_2"); } },
        { "Bars / Modifier", w.settings->barsSlider, [&] { return s.barsBetweenModifiers.get(); } },
        { "Animation Speed", w.settings->animationSpeedSlider, [&] { return s.animationSpeed.get(); } },
        { "the volume knob", w.rig.editor->getSessionContent().getVolumeKnob(), [&] { return w.parameter (ParameterLayout::masterVolumeId); } },
    };
    std::vector<double> before;
    for (const auto& c : cases)
    {
        before.push_back (c.truth());
        drag (c.slider);
        EXPECT_NE (c.truth(), before.back()) << c.name << " was moved";
    }
    // Undo by the button and by the keyboard in turn.
    const juce::KeyPress undoKey ('z', juce::ModifierKeys::commandModifier, 0);
    for (size_t i = std::size (cases); i-- > 0;)
    {
        SCOPED_TRACE (cases[i].name);
        if (i % 2 == 0)
            w.pressUndo();
        else
            EXPECT_TRUE (w.rig.editor->keyPressed (undoKey));
        EXPECT_NEAR (cases[i].truth(), before[i], 1e-6);
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE (cases[j].truth(), before[j]) << cases[j].name << " is not undone yet";
    }
    EXPECT_FALSE (w.undoButton->isEnabled()) << "nothing left to undo";
    w.rig.editor->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0));
    EXPECT_NE (cases[0].truth(), before[0]) << "redone";
}
} // namespace wheel_and_undo_test
