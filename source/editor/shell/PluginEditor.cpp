/*
 * Builds the plug-in window and keeps it in step with the engine. The constructor puts the pages
 * into tabs, applies the session's appearance and picks a size. After that each timer tick takes
 * over a restored session, decides whether the window can be seen, passes fired modifiers to the
 * Session page and the background, and lets that page poll. A resize goes straight to the session,
 * while the size shared between projects is written when the editor closes.
 */
#include "PluginEditor.h"

#include "Appearance.h"
#include "EditorSizing.h"
#include "WindowVisibility.h"

namespace zarnquill
{
namespace
{
constexpr int versionBadgeWidth = 120;
} // namespace

const juce::StringArray& TavriloAudioProcessorEditor::tabNames()
{
    static const juce::StringArray names { "Session", "Probability", "Settings", "Help" };
    return names;
}

// The base class is initialised first, so c is still valid for getAudioProcessor() and is moved
// into the member only afterwards. The pages are built from *connection, which is why that member
// is declared before them.
TavriloAudioProcessorEditor::TavriloAudioProcessorEditor (std::unique_ptr<EditorConnection> c)
    : juce::AudioProcessorEditor (c->getAudioProcessor()),
      connection (std::move (c))
{
    setLookAndFeel (&lookAndFeel);

    // The tabs show the pages; the editor owns them.
    tabs.setTabBarDepth (tabBarDepth);
    tabs.setOutline (0);
    // Same order as tabNames(), since both are read with one index. The false passed to addTab
    // keeps the tabs from deleting these pages, which are members of the editor.
    juce::Component* pages[] = { &mainContent, &probabilityPanel, &settingsPanel, &helpPanel };
    for (int i = 0; i < tabNames().size(); ++i)
        tabs.addTab (tabNames()[i], juce::Colours::transparentBlack, pages[i], false);
    tabs.setColour (juce::TabbedComponent::outlineColourId, juce::Colours::transparentBlack);
    const char* const tabTips[] = { "The pads, the modifier presets, the volume and what comes next", "How often each modifier is drawn and each pad is targeted",
        "Theme, parts, when modifiers come, animations", "What every control does" };
    for (int i = 0; i < tabs.getNumTabs(); ++i)
        tabs.getTabbedButtonBar().getTabButton (i)->setTooltip (tabTips[i]);

    undo.watch (mainContent.getVolumeKnob(), "Volume");

    addAndMakeVisible (backgroundAnimator);
    // The pad areas are converted from the grid's coordinates to the editor's. While another tab
    // is in front the Session page is hidden and the list stays empty.
    backgroundAnimator.opaqueContent = [this] {
        juce::RectangleList<int> covered;
        if (mainContent.isVisible())
            for (const auto& area : mainContent.getPadGrid().getOpaqueArea())
                covered.addWithoutMerging (getLocalArea (&mainContent.getPadGrid(), area));
        return covered;
    };
    addAndMakeVisible (tabs);
    addAndMakeVisible (versionBadge);

    // The count is read before the appearance, so a session restored in between still differs at
    // the first poll and is taken then.
    seenRestoredSessions = connection->getRestoredSessionCount();
    ThemeEngine::getInstance().addListener (this);
    applyAppearance (ThemeEngine::getInstance(), connection->getAppearance());
    tabsLaidOutForPixelFont = ThemeEngine::getInstance().isPixelThemeDisplayed();

    // Chosen before the limits are set: setting them resizes the window, and a
    // resize is stored in the session.
    const auto size = EditorSizing::initialSize (connection->getSessionEditorSize(), LastEditorSize::load(), EditorSizing::primaryScreenWorkArea());
    setResizable (true, true);
    setResizeLimits (EditorSizing::minWidth, EditorSizing::minHeight, EditorSizing::maxWidth, EditorSizing::maxHeight);
    setSize (size.width, size.height);

    startTimerHz (timerHz);
}

// The timer and the theme listener go first, so neither calls into an editor that is being taken
// apart. The look and feel is a member and dies before the Component base, so it has to be
// detached here.
TavriloAudioProcessorEditor::~TavriloAudioProcessorEditor()
{
    stopTimer();
    ThemeEngine::getInstance().removeListener (this);
    LastEditorSize::save ({ getWidth(), getHeight() });
    tabs.clearTabs();
    setLookAndFeel (nullptr);
}

void TavriloAudioProcessorEditor::resized()
{
    const auto bounds = getLocalBounds();
    backgroundAnimator.setBounds (bounds);
    tabs.setBounds (bounds);
    // In a window 1200 wide the badge starts at 1200 - 120 - 10 = 1070 and is 29 high.
    versionBadge.setBounds (bounds.getRight() - versionBadgeWidth - 10, 0, versionBadgeWidth, tabBarDepth - 3);
    connection->setSessionEditorSize ({ getWidth(), getHeight() });
}

// Returning false passes the key on, so other shortcuts can still reach the host. An undo or redo
// key is consumed even when the history has nothing to step through.
bool TavriloAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() != 'Z' && key.getKeyCode() != 'z')
        return false;
    const auto mods = key.getModifiers();
    if (!mods.isCommandDown() || mods.isAltDown())
        return false;
    if (mods.isShiftDown())
        undo.redo();
    else
        undo.undo();
    probabilityPanel.refresh();
    return true;
}

void TavriloAudioProcessorEditor::themeChanged()
{
    const auto pixelFont = ThemeEngine::getInstance().isPixelThemeDisplayed();
    if (pixelFont == tabsLaidOutForPixelFont)
        return;
    tabsLaidOutForPixelFont = pixelFont;
    tabs.getTabbedButtonBar().resized();
}

void TavriloAudioProcessorEditor::pollEngine()
{
    if (connection->getRestoredSessionCount() != seenRestoredSessions)
        takeRestoredSession();

    // Counts down to the next look at the window: a reset to 3 gives a look every 4th tick, about
    // 0.27 s at 15 Hz, and 7 while unseen every 8th. Setting the counter to 0 elsewhere makes the
    // very next tick look, since it drops to -1.
    if (--ticksToWindowCheck < 0)
    {
        windowOnScreen = isWindowOnScreen();
        // Unseen, it looks half as often: a window shown again is repainted, and
        // that paint brings the next look forward.
        ticksToWindowCheck = (windowOnScreen ? 1 : 2) * windowCheckTicks - 1;
    }
    // The background moves only in a window that shows; the Session tab also
    // without a window, drawn into images (tests, screenshots), where a repaint
    // costs nothing.
    const bool drawn = windowOnScreen || getPeer() == nullptr;
    backgroundAnimator.setWindowOnScreen (windowOnScreen);
    mainContent.setWindowOnScreen (drawn);

    FiredModifier fired;
    // The queue is emptied even while the window is unseen, so old modifiers do not burst out when
    // it is shown again.
    while (connection->popFiredModifier (fired))
    {
        mainContent.showFiredModifier (fired);
        if (drawn)
            showFiredModifier (fired);
    }
    mainContent.poll();
}

void TavriloAudioProcessorEditor::paintOverChildren (juce::Graphics&)
{
    // Painted while believed unseen: the window may have been restored.
    if (!windowOnScreen)
        ticksToWindowCheck = 0;
}

bool TavriloAudioProcessorEditor::isWindowOnScreen()
{
    auto* peer = getPeer();
    return peer != nullptr && isShowing() && isWindowViewable (*peer);
}

// Several restores between two ticks are handled once, with the latest values. A session without a
// stored size leaves the window as it is; a stored one is held to the window's limits but not
// fitted to the screen, unlike at opening.
void TavriloAudioProcessorEditor::takeRestoredSession()
{
    seenRestoredSessions = connection->getRestoredSessionCount();
    applyAppearance (ThemeEngine::getInstance(), connection->getAppearance());
    // The Settings page shows the restored values, so that its next edit does not
    // write stale ones over them.
    settingsPanel.refreshFromSession();
    const auto stored = connection->getSessionEditorSize();
    if (stored.isSet())
    {
        const auto size = EditorSizing::withinLimits (stored);
        if (size.width != getWidth() || size.height != getHeight())
            setSize (size.width, size.height);
    }
}

// Which modifier fired makes no difference here: each one gives the same accent-coloured pulse,
// and only in reactive mode with animations on.
void TavriloAudioProcessorEditor::showFiredModifier (const FiredModifier&)
{
    const auto& config = ThemeEngine::getInstance().animation;
    if (config.enabled && config.backgroundMode == AnimationConfig::reactive)
        backgroundAnimator.triggerReactivePulse (ThemeEngine::color (ColorRole::Accent));
}

juce::AudioProcessorEditor* createZarnquillEditor (TavriloAudioProcessor& processor)
{
    return new TavriloAudioProcessorEditor (std::make_unique<EditorConnection> (processor));
}
} // namespace zarnquill
