/*
 * Builds a scrolling page of slider rows bound to host parameters, with a preset bar above and the
 * reset and undo buttons below. The labels are not fed by the sliders: the timer, a theme change
 * and the edits made here lead to updateLabels(), which rereads the parameters and the controller
 * assignments from the connection. A preset load and the reset both collect id and value pairs and
 * hand them to setParameters() as a single undo step. Combo ids are positions in
 * presetManager.presetNames plus one, so the two are rebuilt together. Dialogs answer through
 * callbacks, which is why saving under a name and deleting are split into a part before the answer
 * and a part after it.
 */
#include "ModifierProbabilityPanel.h"

#include "editor/controls/InWindowDialog.h"
#include "editor/controls/WindowMenus.h"
#include "editor/shell/SafeCallback.h"
#include "editor/theme/ThemeFonts.h"

namespace zarnquill
{
namespace
{
constexpr int sliderRowHeight = 32;
constexpr int headerHeight = 26;
constexpr int presetBarHeight = 36;
constexpr int bottomStripHeight = 32;
constexpr int resizeGripRoom = 20;

bool isMenuClick (const juce::MouseEvent& event)
{
    return event.mods.isPopupMenu();
}

// Rounds before comparing, so 0.004 becomes 0 and reads "OFF", while 0.006 becomes 1 and reads
// "1%".
juce::String percentText (float value)
{
    const int percent = juce::roundToInt (value * 100.0f);
    return percent < 1 ? juce::String ("OFF") : juce::String (percent) + "%";
}
} // namespace

ProbSlider::ProbSlider()
{
    // No text box, since the row shows the value in a label of its own.
    setSliderStyle (juce::Slider::LinearHorizontal);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
}

// A menu click is kept from the base class, so no drag starts. The panel still hears the same
// click through its mouse listener on the content and opens the menu from there.
void ProbSlider::mouseDown (const juce::MouseEvent& event)
{
    if (!isMenuClick (event))
        WindowSlider::mouseDown (event);
}

void ProbSlider::mouseDrag (const juce::MouseEvent& event)
{
    // The test matches the one in mouseDown: a press withheld there gave the slider no start for
    // this drag.
    if (!isMenuClick (event))
        juce::Slider::mouseDrag (event);
}

void ProbSlider::mouseUp (const juce::MouseEvent& event)
{
    if (!isMenuClick (event))
        WindowSlider::mouseUp (event);
}

// The rows come first, because the theme, timer and undo callbacks registered at the end walk over
// them or set up widgets made here. themeChanged() and undoHistoryChanged() are also called by
// hand to set the first state.
ModifierProbabilityPanel::ModifierProbabilityPanel (EditorConnection& editorConnection, juce::File presetFolder, WindowUndo& windowUndo)
    : connection (editorConnection),
      undo (windowUndo),
      presetManager (std::move (presetFolder))
{
    auto& parameters = connection.getParameters();
    juce::String previousCategory;
    for (const auto& info : EditorConnection::probabilityRows())
    {
        auto row = std::make_unique<Row>();
        row->index = info.type;
        row->learnsController = info.learnsController;
        row->parameterId = info.parameterId;
        row->nameLabel.setText (info.name, juce::dontSendNotification);
        // The attachment keeps a reference to the slider, so the slider must not move in memory:
        // each Row is on the heap, and a growing vector moves only the pointers. Row declares the
        // attachment after the slider, so it is destroyed first.
        row->attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, info.parameterId, row->slider);
        undo.watch (row->slider, info.name);
        row->slider.setTooltip ("How often " + info.name + " is drawn: 0 % never, 100 % as often as the most likely"
                                + (info.learnsController ? ". Right-click to assign a MIDI controller." : juce::String()));
        // A heading is passed only when the category differs from the row before: categories A, A,
        // B give the headings A, none, B. The entries must therefore come grouped, or a category
        // would get a second heading.
        addRow (std::move (row), info.category != previousCategory ? info.category : juce::String());
        previousCategory = info.category;
    }
    padHeader.setText ("Pad Target Probability", juce::dontSendNotification);
    content.addAndMakeVisible (padHeader);
    // The pad rows are appended after the type rows. layoutContent() relies on this, as it places
    // the pad heading once, before the first pad row it meets.
    for (int pad = 0; pad < 8; ++pad)
    {
        auto row = std::make_unique<Row>();
        row->index = pad;
        row->isPad = true;
        row->learnsController = true;
        row->parameterId = EditorConnection::padProbabilityParameterId (pad);
        row->nameLabel.setText ("Pad " + juce::String (pad + 1), juce::dontSendNotification);
        row->attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, row->parameterId, row->slider);
        undo.watch (row->slider, "Pad " + juce::String (pad + 1) + " target probability");
        row->slider.setTooltip ("How likely Pad " + juce::String (pad + 1) + " is to be among a modifier's targets. Right-click to assign a MIDI controller.");
        addRow (std::move (row), {});
    }

    // The viewport must not delete the content, which is a member of the panel.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
    // With true, clicks on nested components are reported too, which is how mouseDown() learns of
    // a click on a slider.
    content.addMouseListener (this, true);

    resetButton.onClick = [this] { resetAllToDefault(); };
    resetButton.setTooltip ("Set every weight and pad probability to 100 %");
    undoButton.onClick = [this] { undoLastChange(); };
    addAndMakeVisible (resetButton);
    addAndMakeVisible (undoButton);

    presetCombo.setTextWhenNothingSelected ("(no preset)");
    presetCombo.setTextWhenNoChoicesAvailable ("(no presets saved)");
    presetCombo.onChange = [this] { onPresetSelected(); };
    saveButton.onClick = [this] { onSavePreset(); };
    saveAsButton.onClick = [this] { onSaveAsPreset(); };
    deleteButton.onClick = [this] { onDeletePreset(); };
    presetCombo.setTooltip ("Load a saved probability preset (yours, shared by every project)");
    saveButton.setTooltip ("Save the weights over the chosen preset (with none chosen, under a new name)");
    saveAsButton.setTooltip ("Save the weights under a new name");
    deleteButton.setTooltip ("Delete the chosen preset, after asking");
    for (auto* component : std::initializer_list<juce::Component*> { &presetCombo, &saveButton, &saveAsButton, &deleteButton, &statusLabel })
        addAndMakeVisible (component);
    rebuildPresetCombo();

    // The default dialogs, inside the plug-in window; tests put their own answers in.
    askUser = [this] (const juce::String& title, const juce::String& message, std::function<void (bool)> answer) {
        // The title picks the confirming button: one that starts with "Delete" gets "Delete", any
        // other gets "Overwrite". Changing the titles passed in by onDeletePreset() or saveAs()
        // can thus change the button. Button 0 counts as yes, everything else as no.
        InWindowDialog::ask (*this, { title, message, { title.startsWith ("Delete") ? "Delete" : "Overwrite", "Cancel" }, false, {} },
            whileAlive (*this, [answer] (ModifierProbabilityPanel&, int button, const juce::String&) { answer (button == 0); }));
    };
    showSaveAsDialog = [this] (const juce::String& suggested) {
        InWindowDialog::ask (*this, { "Save Probability Preset", "Enter a name for this preset:", { "Save", "Cancel" }, true, suggested },
            whileAlive (*this, [] (ModifierProbabilityPanel& panel, int button, const juce::String& name) {
                // Passes false for `confirmed`, so a name that is already taken still leads to the
                // overwrite question.
                if (button == 0)
                    panel.saveAs (name.trim(), false);
            }));
    };

    ThemeEngine::getInstance().addListener (this);
    themeChanged();
    refresh();
    undo.addListener (this);
    undoHistoryChanged();
    startTimerHz (10);
}

ModifierProbabilityPanel::~ModifierProbabilityPanel()
{
    // The undo history and the theme engine are not owned by the panel and would keep a pointer to
    // it, so it signs off before its members are destroyed.
    stopTimer();
    undo.removeListener (this);
    ThemeEngine::getInstance().removeListener (this);
    content.removeMouseListener (this);
}

// Takes over the row, makes its labels and slider visible in the content and appends it; the order
// of the calls is the order on the page. An empty header leaves headerLabel null, which the layout
// and theme code test for.
void ModifierProbabilityPanel::addRow (std::unique_ptr<Row> row, const juce::String& header)
{
    if (header.isNotEmpty())
    {
        row->headerLabel = std::make_unique<juce::Label>();
        row->headerLabel->setText (header, juce::dontSendNotification);
        content.addAndMakeVisible (*row->headerLabel);
    }
    row->valueLabel.setJustificationType (juce::Justification::centredLeft);
    row->ccLabel.setJustificationType (juce::Justification::centred);
    // Must run after the attachment is made, because that sets a range taken from the parameter.
    // This range, 0 to 1 in steps of 0.01, is the one that stays.
    row->slider.setRange (0.0, 1.0, 0.01);
    for (auto* component : std::initializer_list<juce::Component*> { &row->nameLabel, &row->slider, &row->valueLabel, &row->ccLabel })
        content.addAndMakeVisible (component);
    rows.push_back (std::move (row));
}

void ModifierProbabilityPanel::themeChanged()
{
    const auto& fonts = ThemeFonts::getInstance();
    for (auto& row : rows)
    {
        if (row->headerLabel != nullptr)
        {
            row->headerLabel->setFont (fonts.headingFont (15.0f));
            row->headerLabel->setColour (juce::Label::textColourId, ThemeEngine::color (ColorRole::TextPrimary));
        }
        row->nameLabel.setFont (fonts.bodyFont (14.0f));
        row->nameLabel.setColour (juce::Label::textColourId, ThemeEngine::color (ColorRole::TextSecondary));
        row->valueLabel.setFont (fonts.monoFont (13.0f));
        row->valueLabel.setColour (juce::Label::textColourId, ThemeEngine::color (ColorRole::TextSecondary));
        row->ccLabel.setFont (fonts.monoFont (11.0f));
        row->slider.setColour (juce::Slider::trackColourId, ThemeEngine::color (ColorRole::Accent));
        row->slider.setColour (juce::Slider::backgroundColourId, ThemeEngine::color (ColorRole::Control));
    }
    padHeader.setFont (fonts.headingFont (15.0f));
    padHeader.setColour (juce::Label::textColourId, ThemeEngine::color (ColorRole::TextPrimary));
    statusLabel.setColour (juce::Label::textColourId, ThemeEngine::color (ColorRole::TextSecondary));
    // The controller label's colour depends on whether its row is learning, so it is set in
    // updateLabels() and not in the loop above.
    refresh();
}

// The preset bar takes its height first, the button strip what it needs of the rest, and the
// viewport what remains: a height of 300 gives 36, 32 and 232. In a very low window the strip and
// the viewport shrink to 0 instead of going negative.
void ModifierProbabilityPanel::resized()
{
    const auto bounds = getLocalBounds();
    const int width = bounds.getWidth();
    const int height = bounds.getHeight();
    const int available = juce::jmax (0, width - 8);
    const int barHeight = juce::jmin (height, presetBarHeight);
    int x = bounds.getX() + 4;
    // Places one component and moves x on by the width it got plus a gap of 4. Those at the right
    // end shrink first: at a width of 400 the Delete button starts at 348 and gets 48 of its 60
    // pixels, and the status label gets 0.
    const auto place = [&] (juce::Component& component, int wanted) {
        const int room = juce::jmax (0, bounds.getX() + 4 + available - x);
        component.setBounds (x, bounds.getY() + 2, juce::jmin (wanted, room), juce::jmax (0, barHeight - 4));
        x += juce::jmin (wanted, room) + 4;
    };
    place (presetCombo, 200);
    place (saveButton, 60);
    place (saveAsButton, 72);
    place (deleteButton, 60);
    place (statusLabel, 320);

    const int stripHeight = juce::jmin (height - barHeight, bottomStripHeight);
    const int resetWidth = juce::jmin (available, 160);
    // The window's resize grip sits in the bottom-right corner: the buttons keep clear of it.
    resetButton.setBounds (bounds.getX() + available + 4 - resizeGripRoom - resetWidth, bounds.getY() + height - stripHeight + 2, resetWidth, juce::jmax (0, stripHeight - 4));
    // 80 wide with a gap of 4, hence the offset of 84 from the reset button.
    undoButton.setBounds (resetButton.getX() - 84, resetButton.getY(), 80, resetButton.getHeight());
    viewport.setBounds (bounds.getX(), bounds.getY() + barHeight, width, juce::jmax (0, height - barHeight - stripHeight));
    // Comes last because it reads the visible width of the viewport, which depends on the bounds
    // just set.
    layoutContent();
}

void ModifierProbabilityPanel::layoutContent()
{
    const int visibleWidth = viewport.getMaximumVisibleWidth();
    // The fixed columns use up 274 pixels, so this minimum leaves the slider 20. At a width of 500
    // the slider runs from 168 to 394, the value starts at 398 and the controller label at 450.
    const int width = juce::jmax (visibleWidth, 294);
    int y = 6;
    const auto placeRow = [&] (Row& row) {
        row.nameLabel.setBounds (14, y, 150, sliderRowHeight);
        row.slider.setBounds (168, y, width - 274, sliderRowHeight);
        row.valueLabel.setBounds (width - 102, y, 48, sliderRowHeight);
        row.ccLabel.setBounds (width - 50, y, 40, sliderRowHeight);
        y += sliderRowHeight;
    };
    bool padsStarted = false;
    for (auto& row : rows)
    {
        // True once, at the first pad row. The heading sits 8 below the last type row and is 24
        // high; the step of 34 leaves 2 pixels under it.
        if (row->isPad && !padsStarted)
        {
            padsStarted = true;
            padHeader.setBounds (6, y + 8, visibleWidth - 12, 24);
            y += 34;
        }
        if (row->headerLabel != nullptr)
        {
            row->headerLabel->setBounds (6, y, visibleWidth - 12, 24);
            y += headerHeight;
        }
        placeRow (*row);
    }
    content.setSize (visibleWidth, y + 6);
}

// Reads the host parameter and not the slider, as its normalised value from 0 to 1. An id the
// processor does not know gives 1, the same value the reset sets.
float ModifierProbabilityPanel::parameterValue (const juce::String& id) const
{
    if (auto* parameter = connection.getParameters().getParameter (id))
        return parameter->getValue();
    return 1.0f;
}

void ModifierProbabilityPanel::setParameters (const juce::String& stepName, const std::vector<std::pair<juce::String, float>>& values)
{
    std::vector<WindowUndo::ParameterValue> step;
    // Ids without a parameter are dropped and values are limited to 0 to 1, so a 1.7 from a preset
    // file is set as 1.
    for (const auto& [id, value] : values)
        if (auto* parameter = connection.getParameters().getParameter (id))
            step.push_back ({ parameter, juce::jlimit (0.0f, 1.0f, value) });
    undo.setParameters (stepName, step);
    refresh();
}

void ModifierProbabilityPanel::updateLabels (Row& row)
{
    row.valueLabel.setText (percentText (parameterValue (row.parameterId)), juce::dontSendNotification);
    // Types and pads are numbered separately and each kind has its own learn state, so the row
    // must ask for its own kind: pad 2 waiting must not light up the type with number 2.
    const int learning = row.isPad ? connection.getPadLearnPad() : connection.getWeightLearnSlot();
    const bool armed = row.learnsController && learning == row.index;
    // -1 means no controller. Controller 0 is a real one and shows as "CC0", which is why the test
    // below is >= 0. While a row is learning, "LEARN" takes the place of the number.
    const int controller = !row.learnsController ? -1 : (row.isPad ? connection.getPadController (row.index) : connection.getWeightController (row.index));
    row.ccLabel.setText (armed ? juce::String ("LEARN") : controller >= 0 ? "CC" + juce::String (controller)
                                                                          : juce::String(),
        juce::dontSendNotification);
    row.ccLabel.setColour (juce::Label::textColourId, ThemeEngine::color (armed ? ColorRole::Accent : ColorRole::TextSecondary));
}

void ModifierProbabilityPanel::refresh()
{
    // The audio thread stores a learned controller and disarms learning itself; the
    // labels only follow.
    for (auto& row : rows)
        updateLabels (*row);
}

void ModifierProbabilityPanel::undoHistoryChanged()
{
    undoButton.setEnabled (undo.canUndo());
    undoButton.setTooltip (undo.describeUndo() + ": takes back the window's last change of a slider, a preset load or the reset");
}

// Receives clicks on the panel itself and, through the listener set in the constructor, on the
// content and what lies in it. A menu click on a slider opens that row's menu; a menu click
// elsewhere does nothing and leaves a waiting learn armed.
void ModifierProbabilityPanel::mouseDown (const juce::MouseEvent& event)
{
    for (auto& row : rows)
        if (event.eventComponent == &row->slider && isMenuClick (event))
        {
            showControllerMenu (*row);
            return;
        }
    if (isMenuClick (event))
        return;
    // Any other click cancels a controller learn that is waiting.
    if (connection.getWeightLearnSlot() >= 0)
        connection.armWeightControllerLearn (-1);
    if (connection.getPadLearnPad() >= 0)
        connection.armPadControllerLearn (-1);
}

// The item numbers 1 and 2 are the ones showControllerMenu() acts on, so they must change
// together.
juce::PopupMenu ModifierProbabilityPanel::buildControllerMenu (Row& row)
{
    const int controller = row.isPad ? connection.getPadController (row.index) : connection.getWeightController (row.index);
    // True when any row of the same kind is waiting, not just this one, so Learn is greyed out
    // until that learn ends or is cancelled.
    const bool learnArmed = (row.isPad ? connection.getPadLearnPad() : connection.getWeightLearnSlot()) >= 0;
    juce::PopupMenu menu;
    menu.addSectionHeader (row.isPad ? row.nameLabel.getText() + " target probability" : row.nameLabel.getText());
    menu.addItem (1, "MIDI CC Learn", !learnArmed);
    menu.addItem (2, controller >= 0 ? "Clear CC (" + juce::String (controller) + ")" : juce::String ("Clear CC"), controller >= 0);
    return menu;
}

void ModifierProbabilityPanel::showControllerMenu (Row& row)
{
    // A type that takes no controller gets no menu, although its slider still ignores the menu
    // click.
    if (!row.learnsController)
        return;
    // The rows live as long as the panel, which the callback reaches only while it exists.
    WindowMenus::show (buildControllerMenu (row), row.slider, whileAlive (*this, [target = &row] (ModifierProbabilityPanel& panel, int choice) {
        if (choice == 1)
            panel.armLearn (*target);
        else if (choice == 2)
            panel.clearController (*target);
    }));
}

// Only arms the learn. The controller itself arrives later and shows up through refresh();
// updating the label here makes "LEARN" appear at once and not up to 100 ms later.
void ModifierProbabilityPanel::armLearn (Row& row)
{
    if (row.isPad)
        connection.armPadControllerLearn (row.index);
    else
        connection.armWeightControllerLearn (row.index);
    updateLabels (row);
}

// Also disarms learning for this kind of row, so that a controller moved just afterwards is not
// assigned straight away. If another row was the one waiting, its label follows on the next timer
// tick.
void ModifierProbabilityPanel::clearController (Row& row)
{
    if (row.isPad)
    {
        connection.setPadController (row.index, -1);
        connection.armPadControllerLearn (-1);
    }
    else
    {
        connection.setWeightController (row.index, -1);
        connection.armWeightControllerLearn (-1);
    }
    updateLabels (row);
}

void ModifierProbabilityPanel::undoLastChange()
{
    undo.undo();
    refresh();
}

// Covers the pad rows as well as the types. The button's own text names the undo step, so the two
// stay the same if the text changes.
void ModifierProbabilityPanel::resetAllToDefault()
{
    std::vector<std::pair<juce::String, float>> values;
    for (auto& row : rows)
        values.emplace_back (row->parameterId, 1.0f);
    setParameters (resetButton.getButtonText(), values);
}

void ModifierProbabilityPanel::showStatus (const juce::String& text)
{
    statusLabel.setText (text, juce::dontSendNotification);
}

// Rereads the preset list and fills the combo from it without notifications; otherwise restoring
// the selection would run onPresetSelected() and load the preset over the current sliders.
void ModifierProbabilityPanel::rebuildPresetCombo()
{
    presetManager.refreshList();
    presetCombo.clear (juce::dontSendNotification);
    // Ids start at 1 because a ComboBox uses 0 for "nothing selected".
    for (int i = 0; i < presetManager.presetNames.size(); ++i)
        presetCombo.addItem (presetManager.presetNames[i], i + 1);
    // Clearing the combo dropped the selection, so it is found again by name, as positions may
    // have shifted. A name no longer in the list is forgotten, and Save then asks for a new one.
    if (currentPresetName.isNotEmpty())
    {
        const int index = presetManager.presetNames.indexOf (currentPresetName);
        if (index >= 0)
            presetCombo.setSelectedId (index + 1, juce::dontSendNotification);
        else
            currentPresetName.clear();
    }
}

void ModifierProbabilityPanel::onPresetSelected()
{
    const int id = presetCombo.getSelectedId();
    // Also catches id 0, which the combo reports when nothing is selected.
    if (id < 1 || id > presetManager.presetNames.size())
        return;
    // The file the user picked names the preset; the name written inside it is only
    // a label, so Save and Delete act on the picked file.
    const auto picked = presetManager.presetNames[id - 1];
    const auto preset = presetManager.loadPreset (picked);
    if (!preset)
    {
        showStatus ("\"" + picked + "\" is not a preset that can be loaded");
        return;
    }
    // Set before applyPreset(), which builds the name of the undo step from it.
    currentPresetName = picked;
    applyPreset (*preset);
    showStatus ("Loaded \"" + picked + "\"");
}

void ModifierProbabilityPanel::applyPreset (const ProbabilityPreset& preset)
{
    // What the file does not hold stays as it is: a foreign or partial file does not
    // reset the sliders.
    std::vector<std::pair<juce::String, float>> values;
    // Types and pads are looked up differently: weights in a map by type, where a missing entry is
    // skipped, and pads by position.
    for (auto& row : rows)
    {
        if (row->isPad)
            continue;
        const auto found = preset.modifierWeights.find (static_cast<ModifierType> (row->index));
        if (found != preset.modifierWeights.end())
            values.emplace_back (row->parameterId, found->second);
    }
    // The condition asks whether the preset holds a value, not whether it is zero, so a pad stored
    // as 0 is set to 0.
    for (auto& row : rows)
        if (row->isPad)
            if (const auto probability = preset.padProbabilities[static_cast<size_t> (row->index)])
                values.emplace_back (row->parameterId, *probability);
    setParameters ("Load \"" + currentPresetName + "\"", values);
}

// Fills in a value for each row, so a preset captured here sets all the sliders when loaded,
// unlike a partial file. The values come from the parameters and so include changes made by the
// host.
ProbabilityPreset ModifierProbabilityPanel::captureCurrentSettings (const juce::String& name) const
{
    ProbabilityPreset preset;
    preset.name = name;
    for (const auto& row : rows)
    {
        if (row->isPad)
            preset.padProbabilities[static_cast<size_t> (row->index)] = parameterValue (row->parameterId);
        else
            preset.modifierWeights[static_cast<ModifierType> (row->index)] = parameterValue (row->parameterId);
    }
    return preset;
}

// Writes over the chosen preset without asking; with none chosen it goes the way of Save As.
void ModifierProbabilityPanel::onSavePreset()
{
    if (currentPresetName.isEmpty())
        return onSaveAsPreset();
    if (presetManager.savePreset (captureCurrentSettings (currentPresetName)))
        showStatus ("Saved \"" + currentPresetName + "\"");
    else
        showStatus ("Could not save \"" + currentPresetName + "\"");
    // Runs after a failed save too, so that the list matches what is stored. The status is written
    // before it because the rebuild empties currentPresetName when the list does not hold it.
    rebuildPresetCombo();
}

void ModifierProbabilityPanel::onSaveAsPreset()
{
    if (showSaveAsDialog)
        showSaveAsDialog (currentPresetName.isNotEmpty() ? currentPresetName : juce::String ("My Preset"));
}

// Can run twice for one save: the first pass finds the name taken, asks and returns, and a yes
// calls it again with `confirmed` set. The second pass looks the name up afresh. If askUser is
// empty, an existing preset is overwritten without a question.
void ModifierProbabilityPanel::saveAs (const juce::String& typedName, bool confirmed)
{
    const auto name = typedName.trim();
    if (name.isEmpty())
        return;
    const auto existing = presetManager.findExisting (name);
    if (existing.isNotEmpty() && !confirmed && askUser)
    {
        // The answer may come after this method has returned, so the name is captured by value.
        // `this` is a bare pointer; the default askUser passes the answer on only while the panel
        // exists.
        askUser ("Overwrite Preset?", "A preset named \"" + existing + "\" already exists. Overwrite?", [this, name] (bool yes) {
            if (yes)
                saveAs (name, true);
        });
        return;
    }
    // An overwrite goes to the existing file, also where the names differ only in
    // case (one file on case-insensitive systems, so one preset everywhere).
    const auto savedName = existing.isNotEmpty() ? existing : name;
    if (!presetManager.savePreset (captureCurrentSettings (savedName)))
    {
        showStatus ("Could not save \"" + savedName + "\"");
        return;
    }
    // Kept in its sanitised form because the rebuild on the next line looks it up in presetNames
    // and clears a name it does not find there.
    currentPresetName = ProbabilityPresetManager::sanitiseFilename (savedName);
    rebuildPresetCombo();
    showStatus ("Saved \"" + currentPresetName + "\"");
}

// Without askUser nothing is deleted, whereas saveAs() goes ahead without it.
void ModifierProbabilityPanel::onDeletePreset()
{
    if (currentPresetName.isEmpty())
        return;
    if (askUser)
        askUser ("Delete Preset?", "Delete \"" + currentPresetName + "\"?", [this] (bool yes) {
            if (yes)
                deleteChosenPreset();
        });
}

void ModifierProbabilityPanel::deleteChosenPreset()
{
    // A copy, since currentPresetName is emptied before the last message names the preset.
    const auto name = currentPresetName;
    if (!presetManager.deletePreset (name))
    {
        showStatus ("Could not delete \"" + name + "\"");
        return;
    }
    // Reached only when the delete succeeded; a failure keeps the preset chosen. The sliders stay
    // where they are, as only the stored preset is gone.
    currentPresetName.clear();
    presetCombo.setSelectedId (0, juce::dontSendNotification);
    rebuildPresetCombo();
    showStatus ("Deleted \"" + name + "\"");
}
} // namespace zarnquill
