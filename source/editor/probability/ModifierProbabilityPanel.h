#pragma once

#include "editor/controls/WindowSlider.h"
#include "editor/controls/WindowUndo.h"
#include "editor/theme/ThemeEngine.h"
#include "processor/EditorConnection.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <vector>

namespace zarnquill
{
// A slider that a pop-up-menu click (right button, or Ctrl + left) does not move, so
// that the click can open the controller menu instead. The wheel scrolls the page
// over it (WindowSlider).
class ProbSlider : public WindowSlider
{
public:
    ProbSlider();
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
};

// The "Probability" tab: a weight slider per modifier type under its category's
// heading, a target-probability slider per pad, value and controller labels, a
// controller-learn menu on every slider that takes one, a reset to 100 % and the
// probability preset files. The sliders are attached to the host parameters, so
// moving one is automation. Every change made here (a slider moved, a preset
// loaded, the reset) is a step of the window's undo history, and "Undo" takes back
// the window's last step.
class ModifierProbabilityPanel : public juce::Component,
                                 private juce::Timer,
                                 private ThemeListener,
                                 private WindowUndo::Listener
{
public:
    ModifierProbabilityPanel (EditorConnection& connection, juce::File presetFolder, WindowUndo& undo);
    ~ModifierProbabilityPanel() override;

    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;

    struct Row
    {
        int index = 0; // the type's number, or the pad for a pad row
        bool isPad = false;
        bool learnsController = false;
        juce::String parameterId;
        std::unique_ptr<juce::Label> headerLabel; // only where a category starts
        juce::Label nameLabel, valueLabel, ccLabel;
        ProbSlider slider;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    // One refresh of the labels and learn indicators (the 10 Hz timer's tick).
    void refresh();
    void resetAllToDefault();
    // Takes back the window's last change ("Undo").
    void undoLastChange();
    bool canUndo() const { return undo.canUndo(); }
    juce::TextButton& getUndoButton() noexcept { return undoButton; }
    juce::Viewport& getViewport() noexcept { return viewport; }

    // The preset bar.
    void rebuildPresetCombo();
    void onPresetSelected();
    void onSavePreset();
    void onSaveAsPreset();
    void onDeletePreset();
    // The part of Save As after the dialog: overwrite asks first unless `confirmed`.
    void saveAs (const juce::String& typedName, bool confirmed);
    void deleteChosenPreset();
    // What the menus and dialogs would show, for tests.
    std::function<void (const juce::String& title, const juce::String& message, std::function<void (bool)> answer)> askUser;
    std::function<void (const juce::String& suggestedName)> showSaveAsDialog;

    // A row's controller menu, headed by what the row sets.
    juce::PopupMenu buildControllerMenu (Row& row);
    void showControllerMenu (Row& row);
    void armLearn (Row& row);
    void clearController (Row& row);

    std::vector<std::unique_ptr<Row>>& getRows() noexcept { return rows; }
    juce::ComboBox& getPresetCombo() noexcept { return presetCombo; }
    juce::TextButton& getResetButton() noexcept { return resetButton; }
    const juce::Label& getStatusLabel() const noexcept { return statusLabel; }
    const juce::String& getCurrentPresetName() const noexcept { return currentPresetName; }
    ProbabilityPresetManager& getPresetManager() noexcept { return presetManager; }

private:
    void timerCallback() override { refresh(); }
    void themeChanged() override;
    void undoHistoryChanged() override;
    void layoutContent();
    void addRow (std::unique_ptr<Row> row, const juce::String& header);
    void applyPreset (const ProbabilityPreset& preset);
    ProbabilityPreset captureCurrentSettings (const juce::String& name) const;
    // Sets parameters to values as one step of the undo history.
    void setParameters (const juce::String& stepName, const std::vector<std::pair<juce::String, float>>& values);
    float parameterValue (const juce::String& id) const;
    void updateLabels (Row& row);
    void showStatus (const juce::String& text);

    EditorConnection& connection;
    WindowUndo& undo;
    juce::Viewport viewport;
    juce::Component content;
    std::vector<std::unique_ptr<Row>> rows;
    juce::Label padHeader;
    juce::TextButton resetButton { "Reset All to 100%" }, undoButton { "Undo" };
    ProbabilityPresetManager presetManager;
    juce::ComboBox presetCombo;
    juce::TextButton saveButton { "Save" }, saveAsButton { "Save As" }, deleteButton { "Delete" };
    juce::Label statusLabel;
    juce::String currentPresetName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModifierProbabilityPanel)
};
} // namespace zarnquill
