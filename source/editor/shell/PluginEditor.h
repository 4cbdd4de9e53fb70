#pragma once

#include "VersionBadge.h"
#include "editor/background/BackgroundAnimator.h"
#include "editor/controls/WindowUndo.h"
#include "editor/help/HelpPanelContent.h"
#include "editor/probability/ModifierProbabilityPanel.h"
#include "editor/session/PluginEditorContent.h"
#include "editor/settings/SettingsPanelContent.h"
#include "editor/theme/ThemeLookAndFeel.h"
#include "processor/EditorConnection.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace zarnquill
{
// The plug-in window: the animated background with the four tabs over it. It
// talks to the engine only through its EditorConnection, polled by its 15 Hz
// timer: a restored session's appearance, and fired modifiers for the reactive
// background. Its size is kept in the session and as the size last used. It keeps
// the window's undo history (Cmd/Ctrl+Z undoes, Cmd/Ctrl+Shift+Z redoes).
class TavriloAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    private ThemeListener,
                                    private juce::Timer
{
public:
    explicit TavriloAudioProcessorEditor (std::unique_ptr<EditorConnection> connection);
    ~TavriloAudioProcessorEditor() override;

    void paint (juce::Graphics&) override {}
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void visibilityChanged() override { ticksToWindowCheck = 0; }
    void parentHierarchyChanged() override { ticksToWindowCheck = 0; }

    // One 15 Hz poll of the engine (the timer's tick), public for tests. While the
    // window cannot be seen (minimised, hidden, or unmapped by a host) nothing is
    // drawn or animated, and the Session tab takes no news from the engine but a
    // finished learn. Asking the window system costs a few round trips to the
    // display server, so the editor looks every windowCheckTicks ticks (twice that
    // while unseen), and at the next tick after it is shown, moved to another
    // window or painted while it believed itself unseen (a restored window is
    // repainted whole).
    void pollEngine();
    // Whether the editor is in a window that can be seen at all (asked now).
    bool isWindowOnScreen();
    static constexpr int windowCheckTicks = 4;

    BackgroundAnimator& getBackground() noexcept { return backgroundAnimator; }
    PluginEditorContent& getSessionContent() noexcept { return mainContent; }
    juce::TabbedComponent& getTabs() noexcept { return tabs; }
    ThemeLookAndFeel& getThemeLookAndFeel() noexcept { return lookAndFeel; }
    EditorConnection& getConnection() noexcept { return *connection; }
    WindowUndo& getUndo() noexcept { return undo; }
    ModifierProbabilityPanel& getProbabilityPanel() noexcept { return probabilityPanel; }
    SettingsPanelContent& getSettingsPanel() noexcept { return settingsPanel; }
    const VersionBadge& getVersionBadge() const noexcept { return versionBadge; }
    juce::TooltipWindow& getTooltipWindow() noexcept { return tooltipWindow; }

    static constexpr int timerHz = 15;
    static constexpr int tabBarDepth = 32;
    static const juce::StringArray& tabNames();

private:
    void timerCallback() override { pollEngine(); }
    // The pixel theme's font is wider: the tabs are laid out again when it comes or goes.
    void themeChanged() override;
    void takeRestoredSession();
    void showFiredModifier (const FiredModifier& fired);

    std::unique_ptr<EditorConnection> connection;
    ThemeLookAndFeel lookAndFeel;
    BackgroundAnimator backgroundAnimator;
    WindowUndo undo; // outlives the pages whose sliders it watches
    PluginEditorContent mainContent { *connection, undo };
    ModifierProbabilityPanel probabilityPanel { *connection, EditorConnection::probabilityPresetFolder(), undo };
    SettingsPanelContent settingsPanel { *connection, undo };
    HelpPanelContent helpPanel;
    juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtTop };
    // Shows, inside the window, the tooltip of whatever the pointer rests on.
    juce::TooltipWindow tooltipWindow { this, 600 };
    VersionBadge versionBadge { EditorConnection::getVersion() };
    juce::uint32 seenRestoredSessions = 0;
    int ticksToWindowCheck = 0;
    bool windowOnScreen = false;
    bool tabsLaidOutForPixelFont = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavriloAudioProcessorEditor)
};

class TavriloAudioProcessor;
// The editor the plug-in installs as its processor's editor factory.
juce::AudioProcessorEditor* createZarnquillEditor (TavriloAudioProcessor& processor);
} // namespace zarnquill
