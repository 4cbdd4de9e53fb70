#pragma once

#include "PadGridComponent.h"
#include "PresetBarComponent.h"
#include "UpcomingModifierDisplay.h"
#include "editor/controls/WindowSlider.h"
#include "editor/controls/WindowUndo.h"
#include "editor/theme/ThemeEngine.h"
#include "processor/EditorConnection.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

namespace zarnquill
{
// The modifiers on/off switch beside the volume knob. A click switches; Shift+Click
// (or the menu) learns its MIDI note, as the pads do.
class ModifiersSwitch : public juce::Component,
                        public juce::SettableTooltipClient
{
public:
    std::function<void()> onToggle, onMidiLearn, onClearMidiNote;

    void setState (bool enabled, int note, bool learning);
    bool isOn() const noexcept { return on; }
    bool isLearning() const noexcept { return learning; }
    juce::PopupMenu buildContextMenu() const;
    void handleMenuResult (int result);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    bool on = false;
    int note = -1;
    bool learning = false;
};

// The "Session" tab: the title filling towards the next modifier, the next-modifier
// display, the master volume and the modifiers switch, the preset bar and the pads.
// It shows the engine's state through the editor's door, polled by the editor 15
// times a second (poll), and changes it only through that door: the processor
// keeps the selection, the learned notes and the queued recall, so MIDI acts the
// same with the window closed and the window always shows the current state.
class PluginEditorContent : public juce::Component,
                            private ThemeListener
{
public:
    PluginEditorContent (EditorConnection& connection, WindowUndo& undo);
    ~PluginEditorContent() override;

    // One 15 Hz look at the engine: pads, slots, learning, the switch, the queued
    // recall, the next modifier and the title's progress. While the tab is not on
    // screen it only notices a finished learn (a change the host must hear of)
    // and lets a lit slot's news go; the rest waits until the tab shows again.
    void poll();
    // Whether the window can be seen at all, told by the editor once a tick. The
    // tab is on screen when the window is and the tab is in front; off screen it
    // draws nothing and its animations stand still.
    void setWindowOnScreen (bool windowOnScreen);
    bool isOnScreen() const noexcept { return onScreen; }
    // A modifier fired: its target pads flash (all of them when it has none).
    void showFiredModifier (const FiredModifier& fired);

    // Asks before something that cannot be taken back (a sample removed or
    // replaced, a preset cleared or overwritten) and calls proceed on yes. The
    // default asks in a dialog; tests answer themselves.
    using AskFirst = std::function<void (const juce::String& title, const juce::String& question, std::function<void()> proceed)>;
    AskFirst askFirst;
    // "Load Sample..." uses the desktop's own file dialog where there is one, else
    // JUCE's (tests choose JUCE's, which they can drive).
    bool useNativeFileDialog = true;

    void loadFileIntoPad (int pad, const juce::File& file);
    // Loads the audio files among `paths` into pad, pad + 1 ... up to the last pad.
    void loadDroppedFiles (int pad, const juce::StringArray& paths);
    // A file the user located for a pad whose sample is missing: it takes the pad,
    // and when other missing samples are in the same folder, the window offers to
    // relink them too.
    void relinkLocatedFile (int pad, const juce::File& file);

    PadGridComponent& getPadGrid() noexcept { return padGrid; }
    PresetBarComponent& getPresetBar() noexcept { return presetBar; }
    UpcomingModifierDisplay& getUpcomingDisplay() noexcept { return upcomingDisplay; }
    ModifiersSwitch& getModifiersSwitch() noexcept { return modifiersSwitch; }
    juce::Slider& getVolumeKnob() noexcept { return volumeKnob; }
    juce::Rectangle<int> getTitleArea() const noexcept { return titleArea; }
    float getTitleProgress() const noexcept { return titleProgress; }
    bool isTitleInactive() const noexcept { return titleInactive; }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void visibilityChanged() override;

    static constexpr int numPads = 8;

private:
    void themeChanged() override;
    void applyThemeColours();
    void wirePadGrid();
    void wirePresetBar();
    void pollPads();
    void pollPresets();
    void pollUpcoming();
    void pollTitle();
    void armLearn (int target);
    int noteOfTarget (int target) const;
    void noticeFinishedLearning();
    void openFileChooser (int pad);
    void openLocateChooser (int pad);
    void launchChooser (const juce::String& title, const juce::File& start, std::function<void (const juce::File&)> chosen);
    void removeSample (int pad);
    bool padHasSample (int pad) const;
    void updateOnScreen();
    juce::Rectangle<int> titleStripBetween (float progress, float otherProgress) const;
    void paintTitle (juce::Graphics& g);

    EditorConnection& connection;
    WindowUndo& undo;
    UpcomingModifierDisplay upcomingDisplay;
    PadGridComponent padGrid;
    PresetBarComponent presetBar;
    ModifiersSwitch modifiersSwitch;
    WindowSlider volumeKnob;
    juce::Label volumeLabel { {}, "Vol" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> volumeAttachment;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::File lastChosenFolder;

    juce::Rectangle<int> titleArea;
    float titleProgress = 0.0f;
    bool titleInactive = false;
    juce::Range<float> titleInk; // where the title's letters are, as last drawn
    bool windowOnScreen = true;
    bool onScreen = true;
    std::array<juce::String, numPads> loadProblems;
    std::optional<ModifierDescriptor> lastUpcoming;
    juce::String shownPause;
    void showUpcoming();
    int shownQueuedRecall = -1;
    int learnArmedHere = -1; // the target this window armed, cancelled when it closes
    int noteWhenArmed = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditorContent)
};
} // namespace zarnquill
