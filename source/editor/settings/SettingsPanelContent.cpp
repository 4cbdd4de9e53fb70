/*
 * Builds the settings page and keeps its controls in step with the session's controls and
 * appearance. Edits travel from a control's handler through changeSession or changeAppearance,
 * which read the current settings, alter the fields concerned and store them again. In the other
 * direction, refreshFromSession copies the stored settings into the controls without notifying, so
 * showing a value never writes it back. The cadence mode decides which rows are visible, and the
 * layout is worked out again from that visibility. Colours and fonts are pushed into the controls
 * at construction and on each theme change.
 */
#include "SettingsPanelContent.h"

#include "editor/shell/Appearance.h"
#include "editor/theme/ThemeFonts.h"

namespace zarnquill
{
namespace
{
constexpr int margin = 20;
constexpr int headingBand = 30;
constexpr int rowHeight = 34;
constexpr int labelWidth = 140;
constexpr int gap = 10;
constexpr int wideControl = 200;
constexpr int narrowControl = 160;
// Measured from the left of the content area. The widest session control ends at 140 + 10 + 260 =
// 410, which leaves 50 pixels before this column.
constexpr int animationColumnX = 460;
// Room for "Fit new loops to the tempo" in the pixel face, whose glyphs are wide.
constexpr int fitToggleWidth = 260;

// Names, fields and tooltips share one index with the toggle buttons, so the arrays must keep the
// same order. The first entry is the master switch: showAnimationSwitches greys out the others by
// position.
const char* const animationToggleNames[] = { "Enable Animations", "Pad glow effects", "Knob glow on change" };
// Where each switch lives in the session's appearance.
bool AppearanceSettings::*const animationToggleFields[] = { &AppearanceSettings::animationsEnabled, &AppearanceSettings::padPulseEnabled,
    &AppearanceSettings::knobGlowEnabled };
// The position in this list is the value stored as the background mode, so reordering the names
// would change what saved settings mean.
const char* const backgroundModeNames[] = { "Static", "Slow Cycle", "Reactive" };
const char* const animationToggleTips[] = { "Animate the window: the background's mode, theme changes, pad and knob glows",
    "A pad glows as a modifier fires on it", "A knob glows briefly when its value changes" };
const char* const backgroundModeTips[] = { "The background keeps the theme's colour", "The background's colour turns slowly",
    "The background's colour turns slowly and flashes when a modifier fires" };

// The range set here also limits later setValue calls, so a stored value outside it is shown at
// the nearest end. The text box stays editable.
void setUpSlider (juce::Slider& slider, double low, double high, double step, const juce::String& suffix, int textWidth, int textHeight)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, textWidth, textHeight);
    slider.setRange (low, high, step);
    slider.setTextValueSuffix (suffix);
}

// Finds the choice closest to the stored subdivision, so a value that is not in the list still
// selects something. The comparison is strict, so on a tie the earlier entry wins: between choices
// 4 and 8, a stored 6 would take whichever is listed first.
int quantizeIndexOf (int subdivision)
{
    int best = 0;
    for (int i = 0; i < static_cast<int> (std::size (SettingsPanelContent::quantizeChoices)); ++i)
        if (std::abs (SettingsPanelContent::quantizeChoices[i] - subdivision) < std::abs (SettingsPanelContent::quantizeChoices[best] - subdivision))
            best = i;
    return best;
}
} // namespace

// Works in a fixed order: texts, items and ranges first, then the session's values, then the
// handlers that write to the session, and the theme last. Selecting a value needs its item or
// range to exist already.
SettingsPanelContent::SettingsPanelContent (EditorConnection& editorConnection, WindowUndo& undo) : connection (editorConnection)
{
    themeLabel.setText ("Theme", juce::dontSendNotification);
    partsLabel.setText ("Parts", juce::dontSendNotification);
    cadenceLabel.setText ("Cadence Mode", juce::dontSendNotification);
    barsLabel.setText ("Bars / Modifier", juce::dontSendNotification);
    minBarsLabel.setText ("Min Bars", juce::dontSendNotification);
    maxBarsLabel.setText ("Max Bars", juce::dontSendNotification);
    minTimeLabel.setText ("Min Time", juce::dontSendNotification);
    maxTimeLabel.setText ("Max Time", juce::dontSendNotification);
    quantizeLabel.setText ("Quantize", juce::dontSendNotification);
    animationSpeedLabel.setText ("Animation Speed", juce::dontSendNotification);
    backgroundModeLabel.setText ("Background Mode", juce::dontSendNotification);

    // Item IDs start at 1 because a combo box uses 0 for no selection. refreshFromSession relies
    // on the same offset from the theme's position in this list.
    themeBox.addItemList (ThemeEngine::getInstance().getAvailableThemeNames(), 1);
    // The ID is the number of parts itself, so it is stored and restored without an offset.
    for (int parts = 1; parts <= 4; ++parts)
        partsBox.addItem (juce::String (parts) + (parts == 1 ? " part" : " parts"), parts);
    // IDs are one above the stored cadence mode: Timed has ID 3 and is stored as 2.
    cadenceBox.addItemList ({ "Fixed", "Variable", "Timed" }, 1);
    for (int i = 0; i < static_cast<int> (std::size (quantizeChoices)); ++i)
        quantizeBox.addItem ("1/" + juce::String (quantizeChoices[i]) + " bar", i + 1);

    setUpSlider (barsSlider, 1, 32, 1, {}, 44, 22);
    setUpSlider (minBarsSlider, 1, 32, 1, {}, 44, 22);
    setUpSlider (maxBarsSlider, 1, 32, 1, {}, 44, 22);
    setUpSlider (minTimeSlider, 1, 300, 1, "s", 52, 22);
    setUpSlider (maxTimeSlider, 1, 300, 1, "s", 52, 22);
    setUpSlider (animationSpeedSlider, 0.25, 2.0, 0.05, "x", 44, 20);

    addRow (themeLabel, themeBox);
    addRow (partsLabel, partsBox);
    addRow (cadenceLabel, cadenceBox);
    addRow (barsLabel, barsSlider);
    addRow (minBarsLabel, minBarsSlider);
    addRow (maxBarsLabel, maxBarsSlider);
    addRow (minTimeLabel, minTimeSlider);
    addRow (maxTimeLabel, maxTimeSlider);
    addRow (quantizeLabel, quantizeToggle);
    // The box shares the quantize row with its toggle and the fit toggle carries its own text, so
    // neither goes through addRow with a label.
    addAndMakeVisible (quantizeBox);
    addAndMakeVisible (fitNewLoopsToggle);
    for (size_t i = 0; i < animationToggles.size(); ++i)
    {
        auto& toggle = animationToggles[i];
        toggle.setButtonText (animationToggleNames[i]);
        // The member pointer is captured by value because the loop index is gone by the time of a
        // click. The toggle is captured by reference so that its state is read at that moment.
        toggle.onClick = [this, &toggle, field = animationToggleFields[i]] {
            changeAppearance ([on = toggle.getToggleState(), field] (AppearanceSettings& a) { a.*field = on; });
        };
        addAndMakeVisible (toggle);
    }
    addRow (animationSpeedLabel, animationSpeedSlider);
    // Must follow the setText calls above, since each slider is handed over together with its
    // label's current text.
    for (auto [label, slider] : { std::pair<juce::Label*, juce::Slider*> { &barsLabel, &barsSlider }, { &minBarsLabel, &minBarsSlider }, { &maxBarsLabel, &maxBarsSlider },
             { &minTimeLabel, &minTimeSlider }, { &maxTimeLabel, &maxTimeSlider }, { &animationSpeedLabel, &animationSpeedSlider } })
        undo.watch (*slider, label->getText());
    addAndMakeVisible (backgroundModeLabel);
    backgroundModeLabel.setJustificationType (juce::Justification::centredRight);
    for (size_t i = 0; i < backgroundModeButtons.size(); ++i)
    {
        auto& button = backgroundModeButtons[i];
        button.setButtonText (backgroundModeNames[i]);
        // Sibling buttons with the same non-zero group ID exclude each other, so turning one on
        // turns the others off.
        button.setRadioGroupId (42, juce::dontSendNotification);
        button.setClickingTogglesState (true);
        // The radio group switches the old choice off (running its click handler)
        // before the new one is on: only the choice that came on writes the mode.
        button.onClick = [this, &button, mode = static_cast<int> (i)] {
            if (button.getToggleState())
                changeAppearance ([mode] (AppearanceSettings& a) { a.backgroundMode = mode; });
        };
        addAndMakeVisible (button);
    }

    // Pointed at, each control says what it does.
    themeBox.setTooltip ("The window's colours (the Pixel Grid theme also changes the type)");
    partsBox.setTooltip ("Cut every pad's sample into 1 to 4 equal parts; modifiers play one part at a time. While the host plays, a change waits for the next modifier or cue.");
    cadenceBox.setTooltip ("When modifiers come. Fixed: every few bars. Variable: after a random number of bars in a range. Timed: after a random time in seconds.");
    barsSlider.setTooltip ("Bars between one modifier and the next");
    minBarsSlider.setTooltip ("The fewest bars between modifiers");
    maxBarsSlider.setTooltip ("The most bars between modifiers");
    minTimeSlider.setTooltip ("The shortest time between modifiers, in seconds");
    maxTimeSlider.setTooltip ("The longest time between modifiers, in seconds");
    quantizeToggle.setTooltip ("Snap each modifier to a grid of the bar");
    quantizeBox.setTooltip ("The grid modifiers snap to");
    fitNewLoopsToggle.setTooltip ("Loops loaded from now on play their length in bars at the song's tempo; off, at their own speed. Pads already loaded keep theirs.");
    animationSpeedSlider.setTooltip ("How fast every animation of the window runs");
    for (size_t i = 0; i < animationToggles.size(); ++i)
        animationToggles[i].setTooltip (animationToggleTips[i]);
    for (size_t i = 0; i < backgroundModeButtons.size(); ++i)
        backgroundModeButtons[i].setTooltip (backgroundModeTips[i]);

    // Runs before the handlers below are attached and sends no notifications, so opening the panel
    // does not alter the session.
    refreshFromSession();

    themeBox.onChange = [this] {
        // ID 0 means no theme is selected, as when the session names a theme that is not in the
        // list; the stored name is then left alone.
        if (themeBox.getSelectedId() > 0)
            changeAppearance ([name = themeBox.getText()] (AppearanceSettings& a) { a.themeName = FixedText<64>::fromString (name); });
    };
    // Each control writes its own setting alone: a value the user did not touch
    // stays as the session has it, even where a control shows it clamped.
    partsBox.onChange = [this] {
        const int parts = juce::jlimit (1, 4, partsBox.getSelectedId());
        // When the callback is set it takes over completely: the panel then leaves storing the new
        // part count to it.
        if (onPartsChanged)
            onPartsChanged (parts);
        else
            changeSession ([parts] (SessionControls& c) { c.numParts = parts; });
    };
    cadenceBox.onChange = [this] {
        // The mode is stored first, then the rows for the new mode are shown and laid out.
        changeSession ([this] (SessionControls& c) { c.cadenceMode = cadenceBox.getSelectedId() - 1; });
        updateCadenceVisibility();
    };
    barsSlider.onValueChange = [this] { changeSession ([this] (SessionControls& c) { c.barsBetweenModifiers = static_cast<int> (barsSlider.getValue()); }); };
    // The two ends of a range never cross: moving one past the other takes it along.
    minBarsSlider.onValueChange = [this] {
        // With a range of 4 to 8, moving the minimum to 12 takes the maximum slider to 12 as well.
        // It moves silently, so its own handler does not run and the session is written once.
        if (maxBarsSlider.getValue() < minBarsSlider.getValue())
            maxBarsSlider.setValue (minBarsSlider.getValue(), juce::dontSendNotification);
        changeSession ([this] (SessionControls& c) {
            c.barsRangeMin = static_cast<int> (minBarsSlider.getValue());
            // Compares with the session's maximum, not the slider's. If the session holds 40,
            // which the slider can only show as 32, moving the minimum to 5 keeps the 40.
            c.barsRangeMax = juce::jmax (c.barsRangeMax, c.barsRangeMin);
        });
    };
    // The mirror of the minimum's handler: with 4 to 8, pulling the maximum down to 2 stores 2 to
    // 2.
    maxBarsSlider.onValueChange = [this] {
        if (minBarsSlider.getValue() > maxBarsSlider.getValue())
            minBarsSlider.setValue (maxBarsSlider.getValue(), juce::dontSendNotification);
        changeSession ([this] (SessionControls& c) {
            c.barsRangeMax = static_cast<int> (maxBarsSlider.getValue());
            c.barsRangeMin = juce::jmin (c.barsRangeMin, c.barsRangeMax);
        });
    };
    // The same rule as for bars, in seconds: with 10 to 30, a minimum of 45 gives 45 to 45.
    minTimeSlider.onValueChange = [this] {
        if (maxTimeSlider.getValue() < minTimeSlider.getValue())
            maxTimeSlider.setValue (minTimeSlider.getValue(), juce::dontSendNotification);
        changeSession ([this] (SessionControls& c) {
            c.timedIntervalMinSec = minTimeSlider.getValue();
            c.timedIntervalMaxSec = juce::jmax (c.timedIntervalMaxSec, c.timedIntervalMinSec);
        });
    };
    maxTimeSlider.onValueChange = [this] {
        if (minTimeSlider.getValue() > maxTimeSlider.getValue())
            minTimeSlider.setValue (maxTimeSlider.getValue(), juce::dontSendNotification);
        changeSession ([this] (SessionControls& c) {
            c.timedIntervalMaxSec = maxTimeSlider.getValue();
            c.timedIntervalMinSec = juce::jmin (c.timedIntervalMinSec, c.timedIntervalMaxSec);
        });
    };
    quantizeToggle.onClick = [this] {
        changeSession ([this] (SessionControls& c) { c.quantizeEnabled = quantizeToggle.getToggleState(); });
        // Switching quantize off only greys out the grid box; the stored subdivision is kept for
        // when it is switched on again.
        quantizeBox.setEnabled (quantizeToggle.getToggleState());
    };
    quantizeBox.onChange = [this] {
        // With nothing selected the ID is 0 and the index would be -1, so it is limited to the
        // list. The session receives the subdivision itself, not its position.
        const int index = juce::jlimit (0, static_cast<int> (std::size (quantizeChoices)) - 1, quantizeBox.getSelectedId() - 1);
        changeSession ([index] (SessionControls& c) { c.quantizeSubdivision = quantizeChoices[index]; });
    };
    // Only files loaded from now on: the pads already loaded keep their fits.
    fitNewLoopsToggle.onClick = [this] { changeSession ([this] (SessionControls& c) { c.fitNewLoops = fitNewLoopsToggle.getToggleState(); }); };
    animationSpeedSlider.onValueChange = [this] {
        changeAppearance ([speed = static_cast<float> (animationSpeedSlider.getValue())] (AppearanceSettings& a) { a.animationSpeed = speed; });
    };

    // Registered once the controls are set up, as a theme change touches nearly all of them. The
    // direct call gives them their first colours without waiting for a change.
    ThemeEngine::getInstance().addListener (this);
    themeChanged();
}

SettingsPanelContent::~SettingsPanelContent()
{
    // The theme engine is a shared instance, so leaving the panel registered would let a later
    // theme change call a destroyed object.
    ThemeEngine::getInstance().removeListener (this);
}

// Only parents and aligns the pair; positions come from resized, so a new row must be placed there
// too.
void SettingsPanelContent::addRow (juce::Label& label, juce::Component& control)
{
    label.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (label);
    addAndMakeVisible (control);
}

// Shows the stored settings without notifying. This matters for values a control cannot show: 40
// bars between modifiers appears as 32 on the slider, and a notification would write that 32 into
// the session.
void SettingsPanelContent::refreshFromSession()
{
    const auto controls = connection.getSessionControls();
    const auto appearance = connection.getAppearance();
    const auto themes = ThemeEngine::getInstance().getAvailableThemeNames();
    const int themeIndex = themes.indexOf (appearance.themeName.toString());
    // An unknown theme name gives -1 and clears the selection, so the box does not claim a theme
    // the session does not have.
    if (themeIndex >= 0)
        themeBox.setSelectedId (themeIndex + 1, juce::dontSendNotification);
    else
        themeBox.setSelectedId (0, juce::dontSendNotification);
    partsBox.setSelectedId (juce::jlimit (1, 4, controls.numParts), juce::dontSendNotification);
    // Limited before the offset is added, so a stored mode of 7 shows as Timed, ID 3, instead of
    // leaving the box empty.
    cadenceBox.setSelectedId (juce::jlimit (0, 2, controls.cadenceMode) + 1, juce::dontSendNotification);
    barsSlider.setValue (controls.barsBetweenModifiers, juce::dontSendNotification);
    minBarsSlider.setValue (controls.barsRangeMin, juce::dontSendNotification);
    maxBarsSlider.setValue (controls.barsRangeMax, juce::dontSendNotification);
    minTimeSlider.setValue (controls.timedIntervalMinSec, juce::dontSendNotification);
    maxTimeSlider.setValue (controls.timedIntervalMaxSec, juce::dontSendNotification);
    quantizeToggle.setToggleState (controls.quantizeEnabled, juce::dontSendNotification);
    quantizeBox.setSelectedId (quantizeIndexOf (controls.quantizeSubdivision) + 1, juce::dontSendNotification);
    fitNewLoopsToggle.setToggleState (controls.fitNewLoops, juce::dontSendNotification);

    showAnimationSwitches (appearance);

    // Has to follow the cadence box's selection above, because the visible rows are chosen from
    // that box and not from the session.
    updateCadenceVisibility();
    quantizeBox.setEnabled (controls.quantizeEnabled);
}

// Called both on a refresh and after each appearance edit, so that the switches and their enabled
// state follow the master switch at once.
void SettingsPanelContent::showAnimationSwitches (const AppearanceSettings& appearance)
{
    for (size_t i = 0; i < animationToggles.size(); ++i)
        animationToggles[i].setToggleState (appearance.*animationToggleFields[i], juce::dontSendNotification);
    animationSpeedSlider.setValue (appearance.animationSpeed, juce::dontSendNotification);
    // Keeps the mode within the three buttons so that one of them is lit: a stored 5 lights the
    // last.
    const auto mode = static_cast<size_t> (juce::jlimit (0, 2, appearance.backgroundMode));
    for (size_t i = 0; i < backgroundModeButtons.size(); ++i)
        backgroundModeButtons[i].setToggleState (i == mode, juce::dontSendNotification);

    const bool animations = appearance.animationsEnabled;
    // Starts at 1 to leave the master switch enabled; if it were greyed out too, animations could
    // not be turned on again from here.
    for (size_t i = 1; i < animationToggles.size(); ++i)
        animationToggles[i].setEnabled (animations);
    animationSpeedSlider.setEnabled (animations);
    animationSpeedLabel.setEnabled (animations);
    backgroundModeLabel.setEnabled (animations);
    for (auto& button : backgroundModeButtons)
        button.setEnabled (animations);
}

// Starts from a fresh copy of the session's controls, so fields the change does not touch keep
// their current values. The change runs before this returns, so handlers may read their controls
// inside it.
void SettingsPanelContent::changeSession (const std::function<void (SessionControls&)>& change)
{
    auto controls = connection.getSessionControls();
    change (controls);
    connection.setSessionControls (controls);
}

// The same read, change and store as changeSession, followed by applying the result to the theme
// engine and showing it in the switches. Those are set without notifying, so this does not call
// itself again through their handlers.
void SettingsPanelContent::changeAppearance (const std::function<void (AppearanceSettings&)>& change)
{
    auto appearance = connection.getAppearance();
    change (appearance);
    connection.setAppearance (appearance);
    applyAppearance (ThemeEngine::getInstance(), appearance);
    showAnimationSwitches (appearance);
    // Repaints from the top-level component, because a new appearance also affects what is drawn
    // outside this panel.
    if (auto* top = getTopLevelComponent())
        top->repaint();
}

void SettingsPanelContent::updateCadenceVisibility()
{
    // With nothing selected the mode is -1, which matches no case and hides all the cadence rows.
    const int mode = cadenceBox.getSelectedId() - 1;
    barsLabel.setVisible (mode == 0);
    barsSlider.setVisible (mode == 0);
    for (auto* component : std::initializer_list<juce::Component*> { &minBarsLabel, &minBarsSlider, &maxBarsLabel, &maxBarsSlider })
        component->setVisible (mode == 1);
    for (auto* component : std::initializer_list<juce::Component*> { &minTimeLabel, &minTimeSlider, &maxTimeLabel, &maxTimeSlider })
        component->setVisible (mode == 2);
    // Called by hand because showing or hiding a child does not lay out its parent. It comes after
    // the visibility changes, since resized skips hidden sliders.
    resized();
    repaint();
}

// Places the session's rows from the top down, moving y on by a row at a time, and the animation
// column beside them with a y of its own. It reads the cadence sliders' visibility, so
// updateCadenceVisibility calls it again when the mode changes.
void SettingsPanelContent::resized()
{
    const auto area = getLocalBounds().reduced (margin, 16);
    const int width = juce::jmax (0, area.getWidth());
    int y = area.getY() + headingBand;
    // Cuts a row down to the room left of the area's right edge. With 300 pixels available, the
    // label takes 140 and a control asking for 200 gets 300 - 140 - 10 = 150; widths stop at zero.
    const auto place = [&] (juce::Label& label, juce::Component& control, int controlWidth, int x, int top) {
        const int available = juce::jmax (0, width - (x - area.getX()));
        label.setBounds (x, top, juce::jmin (labelWidth, available), rowHeight);
        control.setBounds (x + labelWidth + gap, top, juce::jmax (0, juce::jmin (controlWidth, available - labelWidth - gap)), rowHeight);
    };
    const int x = area.getX();
    place (themeLabel, themeBox, wideControl, x, y);
    // Leaves room for the Session heading drawn in paint. The next row starts at 30 + 34 + 41 =
    // 105 below the area's top, just under the heading's line, which covers pixel 103. Changing
    // either sum means changing the other.
    y += rowHeight + 41;
    place (partsLabel, partsBox, narrowControl, x, y);
    place (cadenceLabel, cadenceBox, narrowControl, x, y += rowHeight);
    // Only the chosen cadence mode's rows take room: the rows below follow them.
    const std::pair<juce::Label*, juce::Slider*> cadenceRows[] = { { &barsLabel, &barsSlider }, { &minBarsLabel, &minBarsSlider },
        { &maxBarsLabel, &maxBarsSlider }, { &minTimeLabel, &minTimeSlider }, { &maxTimeLabel, &maxTimeSlider } };
    // Fixed mode places one row here, while Variable and Timed place two, which moves quantize and
    // the fit toggle one row further down.
    for (const auto& [label, slider] : cadenceRows)
        if (slider->isVisible())
            place (*label, *slider, wideControl, x, y += rowHeight);
    place (quantizeLabel, quantizeToggle, 100, x, y += rowHeight);
    // Follows the toggle's actual right edge, which may have been cut down. The box is 34 - 8 = 26
    // high and starts 4 lower, which centres it in the row.
    quantizeBox.setBounds (quantizeToggle.getRight() + gap, y + 4, 110, rowHeight - 8);
    y += rowHeight;
    fitNewLoopsToggle.setBounds (x + labelWidth + gap, y, juce::jmax (0, juce::jmin (fitToggleWidth, width - labelWidth - gap)), rowHeight);

    // The animation settings in a column of their own, right of the session's.
    const int column = area.getX() + animationColumnX;
    int animationY = area.getY() + headingBand;
    for (auto& toggle : animationToggles)
    {
        toggle.setBounds (column + labelWidth + gap, animationY, 240, rowHeight);
        animationY += rowHeight;
    }
    place (animationSpeedLabel, animationSpeedSlider, wideControl, column, animationY);
    animationY += rowHeight;
    // The label lines up with the first of the stacked mode buttons, as both start at the same
    // animationY.
    backgroundModeLabel.setBounds (column, animationY, labelWidth, rowHeight);
    // One under the other, so that the column fits the smallest window.
    for (size_t i = 0; i < backgroundModeButtons.size(); ++i)
        backgroundModeButtons[i].setBounds (column + labelWidth + gap, animationY + static_cast<int> (i) * rowHeight, 160, rowHeight);
}

// Draws the three headings and their lines. Their positions repeat the sums in resized and use the
// same margins, so the two methods must be changed together.
void SettingsPanelContent::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().reduced (margin, 16);
    const int width = juce::jmax (0, area.getWidth());
    g.setFont (ThemeFonts::getInstance().headingFont (18.0f));
    const auto heading = [&] (const juce::String& text, int x, int y, int headingWidth) {
        g.setColour (ThemeEngine::color (ColorRole::Accent));
        g.drawText (text, x, y, headingWidth, 28, juce::Justification::centredLeft, true);
        g.setColour (ThemeEngine::color (ColorRole::Border));
        g.fillRect (x, y + 28, headingWidth, 1);
    };
    // At most 460 - 10 = 450 wide, so the line stops short of the animation column.
    heading ("Appearance", area.getX(), area.getY(), juce::jmin (width, animationColumnX - gap));
    // Starts 28 + 1 + 34 + 12 = 75 below the area's top: the first heading, its line, the theme
    // row and a space of 12.
    heading ("Session", area.getX(), area.getY() + 28 + 1 + rowHeight + 12, juce::jmin (width, animationColumnX - gap));
    // Skipped when the area ends at or before the column, where the remaining width would be zero
    // or negative.
    if (width > animationColumnX)
        heading ("Animation", area.getX() + animationColumnX, area.getY(), width - animationColumnX);
}

// The controls hold their own copies of colours and fonts, so these must be set again whenever the
// theme changes. A new label, box or slider has to join the matching list here to follow the
// theme.
void SettingsPanelContent::themeChanged()
{
    const auto fonts = ThemeFonts::getInstance().controlLabelFont (14.0f);
    for (auto* label : { &themeLabel, &partsLabel, &cadenceLabel, &barsLabel, &minBarsLabel, &maxBarsLabel, &minTimeLabel, &maxTimeLabel,
             &quantizeLabel, &animationSpeedLabel, &backgroundModeLabel })
    {
        label->setColour (juce::Label::textColourId, ThemeEngine::color (ColorRole::TextPrimary));
        label->setFont (fonts);
    }
    for (auto* box : { &themeBox, &partsBox, &cadenceBox, &quantizeBox })
    {
        box->setColour (juce::ComboBox::backgroundColourId, ThemeEngine::color (ColorRole::Surface));
        box->setColour (juce::ComboBox::outlineColourId, ThemeEngine::color (ColorRole::Border));
        box->setColour (juce::ComboBox::textColourId, ThemeEngine::color (ColorRole::TextPrimary));
        box->setColour (juce::ComboBox::arrowColourId, ThemeEngine::color (ColorRole::TextSecondary));
    }
    // Every slider's value box in the theme's colours: one left with the framework's
    // white text vanishes on a light theme's background.
    for (auto* slider : { &barsSlider, &minBarsSlider, &maxBarsSlider, &minTimeSlider, &maxTimeSlider, &animationSpeedSlider })
    {
        slider->setColour (juce::Slider::backgroundColourId, ThemeEngine::color (ColorRole::Control));
        slider->setColour (juce::Slider::trackColourId, ThemeEngine::color (ColorRole::Accent));
        slider->setColour (juce::Slider::thumbColourId, ThemeEngine::color (ColorRole::Accent).brighter (0.2f));
        slider->setColour (juce::Slider::textBoxBackgroundColourId, ThemeEngine::color (ColorRole::Control));
        slider->setColour (juce::Slider::textBoxTextColourId, ThemeEngine::color (ColorRole::TextPrimary));
        slider->setColour (juce::Slider::textBoxOutlineColourId, ThemeEngine::color (ColorRole::Border));
    }
    // The headings look up their colours and font while drawing, so a repaint is enough for them.
    repaint();
}
} // namespace zarnquill
