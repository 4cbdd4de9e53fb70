#pragma once

#include "editor/controls/WindowSlider.h"
#include "editor/controls/WindowUndo.h"
#include "editor/theme/ThemeEngine.h"
#include "processor/EditorConnection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace zarnquill
{
// The "Settings" tab's page: the colour theme, the number of parts, the cadence
// mode with its bar or time ranges, the quantisation grid and whether new loops are
// fitted to the tempo on the left; the animation settings on the right (each switch
// there changes what the window draws). It reads and writes the session through
// the editor's connection, and shows the session again whenever the host restores
// one (refreshFromSession). The rows of the cadence mode not chosen are hidden and
// the rows below move up. Its sliders' changes are steps of the window's undo
// history.
class SettingsPanelContent : public juce::Component,
                             private ThemeListener
{
public:
    SettingsPanelContent (EditorConnection& connection, WindowUndo& undo);
    ~SettingsPanelContent() override;

    // Shows what the session holds now, without writing anything back.
    void refreshFromSession();

    void paint (juce::Graphics& g) override;
    void resized() override;

    // When set, a new parts count is reported here instead of being applied at once
    // (the editor may apply it at a musical moment).
    std::function<void (int parts)> onPartsChanged;

    // The controls, for tests that drive them.
    juce::ComboBox themeBox, partsBox, cadenceBox, quantizeBox;
    WindowSlider barsSlider, minBarsSlider, maxBarsSlider, minTimeSlider, maxTimeSlider, animationSpeedSlider;
    juce::ToggleButton quantizeToggle { "Snap to" };
    juce::ToggleButton fitNewLoopsToggle { "Fit new loops to the tempo" };
    // "Enable Animations", "Pad glow effects", "Knob glow on change".
    std::array<juce::ToggleButton, 3> animationToggles;
    std::array<juce::ToggleButton, 3> backgroundModeButtons;

    static constexpr int quantizeChoices[] = { 1, 2, 4, 8, 16, 32, 64 };

private:
    void themeChanged() override;
    void updateCadenceVisibility();
    void changeSession (const std::function<void (SessionControls&)>& change);
    // Writes one appearance setting alone, as changeSession does, and shows the
    // result.
    void changeAppearance (const std::function<void (AppearanceSettings&)>& change);
    void showAnimationSwitches (const AppearanceSettings& appearance);
    void addRow (juce::Label& label, juce::Component& control);

    EditorConnection& connection;
    juce::Label themeLabel, partsLabel, cadenceLabel, barsLabel, minBarsLabel, maxBarsLabel, minTimeLabel, maxTimeLabel, quantizeLabel,
        animationSpeedLabel, backgroundModeLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPanelContent)
};
} // namespace zarnquill
