/*
 * Runs a modal question as a child component of the plug-in window, from ask() to its own
 * deletion. Buttons, the text field's keys and the dialog's keys all lead to answer(), which lets
 * the first one through, takes the dialog out of the window and then runs the callback. If the
 * window is deleted first, the dialog goes the same way with its callback cleared. The done flag
 * and the host pointer keep these two endings from running twice or touching a window that has
 * gone.
 */
#include "InWindowDialog.h"

#include "WindowMenus.h"
#include "editor/theme/ThemeEngine.h"
#include "editor/theme/ThemeFonts.h"

namespace zarnquill
{
namespace
{
constexpr int padding = 18;
constexpr int titleHeight = 28;
constexpr int fieldHeight = 28;
constexpr int buttonHeight = 30;
constexpr int buttonWidth = 96;
constexpr int maxBoxWidth = 440;
constexpr float dimming = 0.45f;
} // namespace

// The returned reference is valid only until the dialog is answered or its window closes, so
// callers should not keep it.
InWindowDialog& InWindowDialog::ask (juce::Component& inWindow, Question question, Answer answer)
{
    auto& host = *WindowMenus::windowOf (inWindow);
    // No one else owns the dialog: JUCE does not delete child components with their parent, and
    // dismiss() arranges the deletion.
    auto* dialog = new InWindowDialog (host, std::move (question), std::move (answer));
    host.addAndMakeVisible (dialog);
    dialog->setBounds (host.getLocalBounds());
    // Modal: the window's other controls take no clicks until it is answered.
    dialog->enterModalState (true, nullptr, false);
    // Focus can only be taken by a component that is already showing, so this comes last.
    // Selecting the text lets typing replace it.
    if (dialog->question.asksForText)
    {
        dialog->textField.grabKeyboardFocus();
        dialog->textField.selectAll();
    }
    return *dialog;
}

void InWindowDialog::confirm (juce::Component& inWindow, const juce::String& title, const juce::String& message, const juce::String& yesButton,
    std::function<void()> yes)
{
    // Cancel and Escape arrive as index 1 and do nothing. An empty `yes` is allowed too.
    ask (inWindow, { title, message, { yesButton, "Cancel" }, false, {} }, [yes = std::move (yes)] (int button, const juce::String&) {
        if (button == 0 && yes)
            yes();
    });
}

InWindowDialog::InWindowDialog (juce::Component& hostComponent, Question q, Answer a)
    : juce::Component (q.title),
      host (&hostComponent),
      question (std::move (q)),
      answered (std::move (a))
{
    setAlwaysOnTop (true);
    setWantsKeyboardFocus (true);
    for (int i = 0; i < question.buttons.size(); ++i)
    {
        // Each button answers with its position in the question's list, so that order is what the
        // callback's index refers to.
        auto* button = buttons.add (new juce::TextButton (question.buttons[i]));
        button->onClick = [this, i] { answer (i); };
        addAndMakeVisible (button);
    }
    if (question.asksForText)
    {
        textField.setText (question.text, juce::dontSendNotification);
        // The field handles these two keys itself while it has the focus, so keyPressed() does not
        // see them then.
        textField.onReturnKey = [this] { answer (0); };
        textField.onEscapeKey = [this] { answer (buttons.size() - 1); };
        textField.setFont (ThemeFonts::getInstance().bodyFont (15.0f));
        const auto colour = [] (ColorRole role) { return ThemeEngine::color (role); };
        textField.setColour (juce::TextEditor::backgroundColourId, colour (ColorRole::Control));
        textField.setColour (juce::TextEditor::textColourId, colour (ColorRole::TextPrimary));
        textField.setColour (juce::TextEditor::outlineColourId, colour (ColorRole::Border));
        textField.setColour (juce::TextEditor::focusedOutlineColourId, colour (ColorRole::Accent));
        textField.setColour (juce::TextEditor::highlightColourId, colour (ColorRole::Accent).withAlpha (0.3f));
        textField.setColour (juce::CaretComponent::caretColourId, colour (ColorRole::TextPrimary));
        addAndMakeVisible (textField);
    }
    // Keeps the layer as large as the window, and tells the dialog when the window is deleted.
    hostComponent.addComponentListener (this);
}

InWindowDialog::~InWindowDialog()
{
    if (auto* h = host.getComponent())
        h->removeComponentListener (this);
}

// Matches the exact label and returns the first such button, or null. The button stays owned by
// the dialog.
juce::TextButton* InWindowDialog::getButton (const juce::String& text)
{
    for (auto* button : buttons)
        if (button->getButtonText() == text)
            return button;
    return nullptr;
}

void InWindowDialog::answer (int button)
{
    if (done)
        return;
    done = true;
    // Callback and text are taken out before the dialog is dismissed, and the callback runs last:
    // by then the window is free again, so it may ask another question. The members read after
    // dismiss() are still there because deletion is deferred.
    const auto callback = std::move (answered);
    const auto text = textField.getText();
    dismiss();
    // An index outside the list closes the dialog without an answer. With no buttons at all,
    // Escape gives -1 and ends here.
    if (callback && button >= 0 && button < buttons.size())
        callback (button, text);
}

void InWindowDialog::dismiss()
{
    // Set here as well, since a closing window reaches this without passing through answer().
    done = true;
    exitModalState (0);
    setVisible (false);
    if (auto* h = host.getComponent())
    {
        h->removeComponentListener (this);
        h->removeChildComponent (this);
    }
    // With the host cleared, the destructor has no listener left to remove.
    host = nullptr;
    // Deleted once the button press that answered it has finished.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<InWindowDialog> (this)] { delete safe.getComponent(); });
}

void InWindowDialog::componentBeingDeleted (juce::Component&)
{
    // The window closes: the question goes unanswered.
    answered = nullptr;
    dismiss();
}

void InWindowDialog::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // A move needs nothing, because the bounds are relative to the window. Setting new bounds runs
    // resized(), which places the box again.
    if (wasResized)
        setBounds (component.getLocalBounds());
}

// Used both to measure the message and to draw it. Both callers must pass the same width, or the
// lines would wrap differently from the height reserved for them.
juce::TextLayout InWindowDialog::messageLayout (float width) const
{
    juce::AttributedString text;
    text.append (question.message, ThemeFonts::getInstance().bodyFont (15.0f), ThemeEngine::color (ColorRole::TextPrimary));
    text.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayout (text, width);
    return layout;
}

void InWindowDialog::resized()
{
    const auto area = getLocalBounds().reduced (20);
    const int width = juce::jmin (maxBoxWidth, area.getWidth());
    const auto messageHeight = static_cast<int> (std::ceil (messageLayout (static_cast<float> (width - 2 * padding)).getHeight()));
    // For a message 36 high this gives 18 + 28 + 36 + 12 + 30 + 18 = 142, and 40 more with a text
    // field. The box never exceeds the window less its 20-pixel margins.
    const int height = padding + titleHeight + messageHeight + 12 + (question.asksForText ? fieldHeight + 12 : 0) + buttonHeight + padding;
    box = juce::Rectangle<int> (width, juce::jmin (height, area.getHeight())).withCentre (area.getCentre());

    auto inner = box.reduced (padding);
    auto buttonRow = inner.removeFromBottom (buttonHeight);
    // Laid out from the right, last button first, so the first ends up leftmost. In a row 404
    // wide, two buttons take 308 to 404 and 204 to 300.
    for (int i = buttons.size(); --i >= 0;)
    {
        buttons[i]->setBounds (buttonRow.removeFromRight (buttonWidth));
        buttonRow.removeFromRight (8);
    }
    if (question.asksForText)
    {
        inner.removeFromBottom (12);
        textField.setBounds (inner.removeFromBottom (fieldHeight));
    }
}

void InWindowDialog::paint (juce::Graphics& g)
{
    const auto& palette = ThemeEngine::getInstance().getDisplayedPalette();
    g.fillAll (juce::Colours::black.withAlpha (dimming));

    const auto b = box.toFloat();
    g.setColour (palette.getColor (ColorRole::Surface));
    g.fillRoundedRectangle (b, palette.cornerRadius + 2.0f);
    g.setColour (palette.getColor (ColorRole::Border));
    // Half a pixel inwards, so the one-pixel outline falls on whole pixels inside the box.
    g.drawRoundedRectangle (b.reduced (0.5f), palette.cornerRadius + 2.0f, 1.0f);

    auto inner = box.reduced (padding).toFloat();
    g.setColour (palette.getColor (ColorRole::Accent));
    g.setFont (ThemeFonts::getInstance().headingFont (18.0f));
    // Takes the title's row off the top, leaving the message the same place that resized() counted
    // on. Buttons and field are child components and paint themselves afterwards.
    g.drawText (question.title, inner.removeFromTop (static_cast<float> (titleHeight)), juce::Justification::centredLeft, true);
    messageLayout (inner.getWidth()).draw (g, inner);
}

bool InWindowDialog::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey)
    {
        answer (0);
        return true;
    }
    if (key == juce::KeyPress::escapeKey)
    {
        answer (buttons.size() - 1);
        return true;
    }
    return false;
}
} // namespace zarnquill
