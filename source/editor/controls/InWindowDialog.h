#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zarnquill
{
// A question asked inside the plug-in window instead of in a desktop window of its
// own (which can open behind a floating plug-in window and leave it frozen): a
// layer over the whole window dims it and keeps its clicks, with the question in a
// box in the middle, drawn in the theme. Return presses the first button, Escape
// the last. Once answered the layer goes; when the window closes unanswered, the
// question goes with it and nothing is answered. Message thread only.
class InWindowDialog : public juce::Component,
                       private juce::ComponentListener
{
public:
    struct Question
    {
        juce::String title;
        juce::String message;
        juce::StringArray buttons; // the first is the one Return presses
        bool asksForText = false;
        juce::String text; // what the text field starts with
    };
    // The index of the button pressed, and the text field's contents.
    using Answer = std::function<void (int button, const juce::String& text)>;

    // Shows the question over the plug-in window that holds `inWindow` (its
    // editor, else its top-level component). The dialog deletes itself.
    static InWindowDialog& ask (juce::Component& inWindow, Question question, Answer answer);
    // A yes-or-no question: `yes` runs when the first button is pressed.
    static void confirm (juce::Component& inWindow, const juce::String& title, const juce::String& message, const juce::String& yesButton,
        std::function<void()> yes);

    const Question& getQuestion() const noexcept { return question; }
    juce::TextButton* getButton (const juce::String& text);
    juce::TextEditor& getTextField() noexcept { return textField; }
    juce::Rectangle<int> getBoxBounds() const noexcept { return box; }
    // Answers as a press of the button with this index would.
    void answer (int button);

    ~InWindowDialog() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void inputAttemptWhenModal() override {}

private:
    InWindowDialog (juce::Component& host, Question question, Answer answer);
    void componentBeingDeleted (juce::Component& component) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void dismiss();
    juce::TextLayout messageLayout (float width) const;

    juce::Component::SafePointer<juce::Component> host;
    Question question;
    Answer answered;
    juce::OwnedArray<juce::TextButton> buttons;
    juce::TextEditor textField;
    juce::Rectangle<int> box;
    bool done = false;
};
} // namespace zarnquill
