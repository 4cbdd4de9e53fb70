// The editor window and its door into the engine: tabs and pages, the version, the
// appearance of a restored session, the remembered size, and the scheduler's news
// reaching the editor by polling.
#include "EditorRig.h"
#include "EngineHarness.h"
#include "SimulatedPlayHead.h"
#include "editor/shell/SafeCallback.h"
#include "presets/UserFolders.h"

#include <cstdlib>

namespace editor_shell_test
{

using namespace zarnquill;
using namespace zarnquill::editortest;

namespace
{
using EditorShell = ThemeFixture;

// Plays the processor's transport until the scheduler has fired count modifiers.
void playUntilFired (TavriloAudioProcessor& processor, juce::uint32 count)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    SimulatedPlayHead playHead (HostMode::scripted, rate);
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);
    // One bar between modifiers keeps the run short: at 120 bpm four beats take two seconds.
    processor.getSettings().barsBetweenModifiers = 1;
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), block);
    juce::MidiBuffer midi;
    EditorConnection observer (processor);
    // The count is a running total, not a number of further firings, so a later call asks for the
    // current count plus one. The loop gives up after a minute of audio, 2880000 samples or 5625
    // blocks, instead of hanging, so returning does not prove that the count was reached.
    for (juce::int64 position = 0; observer.getFiredModifierCount() < count && position < 60 * static_cast<juce::int64> (rate); position += block)
    {
        // The second argument is the position in beats: at 120 bpm there are two a second, so
        // sample 48000 is beat 2.0.
        playHead.script (SimulatedPlayHead::positionAt (position, static_cast<double> (position) / rate * 2.0, 120.0));
        processor.processBlock (buffer, midi);
    }
    // The play head is a local object, so the processor must let go of it before it is destroyed.
    processor.setPlayHead (nullptr);
}
} // namespace

TEST_F (EditorShell, FourTabsOverTheBackgroundWithTheProjectsVersion)
{
    EditorRig rig ("Neon Rave (Dark)");
    auto& tabs = rig.editor->getTabs();
    EXPECT_EQ (tabs.getTabbedButtonBar().getTabNames(), (juce::StringArray { "Session", "Probability", "Settings", "Help" }));
    EXPECT_EQ (tabs.getCurrentTabIndex(), 0);
    EXPECT_EQ (tabs.getBounds(), rig.editor->getLocalBounds());
    EXPECT_EQ (rig.editor->getBackground().getBounds(), rig.editor->getLocalBounds());
    EXPECT_EQ (rig.editor->getIndexOfChildComponent (&rig.editor->getBackground()), 0) << "behind everything";
    bool clicks = true, childClicks = true;
    // Both flags start as true, so that the false expected below can only come from the
    // background's answer.
    rig.editor->getBackground().getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks) << "the background takes no clicks";
    for (int i = 0; i < 4; ++i)
    {
        tabs.setCurrentTabIndex (i);
        auto* page = tabs.getCurrentContentComponent();
        ASSERT_NE (page, nullptr);
        EXPECT_EQ (page->getParentComponent(), &tabs) << "page " << i << " shown";
    }
    EXPECT_EQ (rig.editor->getVersionBadge().getText(), "v" ZARNQUILL_EXPECTED_VERSION);
    EXPECT_EQ (EditorConnection::getVersion(), ZARNQUILL_EXPECTED_VERSION);
    EXPECT_TRUE (rig.editor->isResizable());
    auto* constrainer = rig.editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 920);
    EXPECT_EQ (constrainer->getMinimumHeight(), 600);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2400);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1600);
}

TEST_F (EditorShell, TheSessionsAppearanceReachesTheThemeWhenOpenedAndWhenRestoredLater)
{
    EditorRig rig ("Ivory (Light)");
    EXPECT_EQ (engine().getCurrentPalette().name, "Ivory (Light)");

    // The host restores a session while the editor is open.
    restoreState (rig.processor, R"json({"pads":[],"themeName":"Gruvbox (Dark)","animationsEnabled":true,"backgroundMode":2,)json"
                                 R"json("animationSpeed":2.5,"knobGlowEnabled":true,"editorWidth":1400,"editorHeight":900})json");
    EXPECT_EQ (engine().getCurrentPalette().name, "Ivory (Light)") << "nothing changes before the editor's tick";
    // The restored state waits in the processor until the editor polls; one poll then applies the
    // theme, the animation settings and the size together.
    rig.editor->pollEngine();
    EXPECT_EQ (engine().getCurrentPalette().name, "Gruvbox (Dark)");
    EXPECT_TRUE (engine().animation.enabled);
    EXPECT_EQ (engine().animation.backgroundMode, AnimationConfig::reactive);
    EXPECT_FLOAT_EQ (engine().animation.speed, 2.5f);
    EXPECT_TRUE (engine().animation.knobGlowEnabled);
    EXPECT_EQ (rig.editor->getWidth(), 1400);
    EXPECT_EQ (rig.editor->getHeight(), 900);

    // A name that matches no theme leaves the theme as it is.
    restoreState (rig.processor, R"({"pads":[],"themeName":"Paper"})");
    rig.editor->pollEngine();
    EXPECT_EQ (engine().getCurrentPalette().name, "Gruvbox (Dark)");
}

TEST_F (EditorShell, AppearanceChangedThroughTheDoorIsSavedWithTheSession)
{
    TavriloAudioProcessor processor (0);
    EditorConnection door (processor);
    AppearanceSettings appearance;
    appearance.themeName = "Silver (Light)";
    appearance.animationsEnabled = true;
    appearance.backgroundMode = 1;
    appearance.animationSpeed = 0.5f;
    door.setAppearance (appearance);
    EXPECT_EQ (door.getAppearance(), appearance);

    TavriloAudioProcessor reopened (0);
    // The second processor has been given no appearance of its own, so the values can only reach
    // it through the saved state.
    restoreState (reopened, savedState (processor));
    EXPECT_EQ (EditorConnection (reopened).getAppearance(), appearance);
}

TEST (EditorSizing, SessionThenLastUsedThenDesignSizeFittedToTheScreen)
{
    const juce::Rectangle<int> laptop (0, 0, 1366, 738); // work area of a 1366 x 768 screen with a panel
    const juce::Rectangle<int> large (0, 0, 2560, 1400);
    // A size or screen left as {} stands for one that is not known.
    struct Case
    {
        const char* what;
        EditorSize session, lastUsed;
        juce::Rectangle<int> screen;
        EditorSize expected;
    };
    // The session's size is preferred, then the last used, then 1200 x 800; the choice is then
    // fitted to the screen and the limits. A work area 738 high gives 658, and the unknown screen
    // gives 688, each 80 less than the height assumed (738 and 768). The lower limit beats the
    // screen: 800 x 600 still gets 920 x 600.
    const Case cases[] = {
        { "design size on a large screen", {}, {}, large, { 1200, 800 } },
        { "design size shrunk to a laptop", {}, {}, laptop, { 1200, 658 } },
        { "an unknown screen is taken as a small laptop's", {}, {}, {}, { 1200, 688 } },
        { "the last size used", {}, { 1500, 1000 }, large, { 1500, 1000 } },
        { "the session's size wins", { 1000, 700 }, { 1500, 1000 }, large, { 1000, 700 } },
        { "never below the limits", { 300, 200 }, {}, large, { 920, 600 } },
        { "never above the limits", { 5000, 3000 }, {}, juce::Rectangle<int> (0, 0, 6000, 4000), { 2400, 1600 } },
        { "a tiny screen still gets the smallest window", {}, {}, juce::Rectangle<int> (0, 0, 800, 600), { 920, 600 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (EditorSizing::initialSize (c.session, c.lastUsed, c.screen), c.expected) << c.what;
}

TEST_F (EditorShell, SizeIsKeptInTheSessionAndAsTheLastSizeUsed)
{
    // Declared before the processors and editors, so that it is destroyed after them and a size
    // stored while an editor closes still goes to the temporary file.
    TemporarySizeFile sizeFile;
    {
        TavriloAudioProcessor processor (0);
        auto editor = std::make_unique<TavriloAudioProcessorEditor> (std::make_unique<EditorConnection> (processor));
        editor->setSize (1300, 850);
        // The new size is in the settings as soon as setSize returns; no poll or closing is
        // needed.
        EXPECT_EQ (processor.getSettings().editorWidth.get(), 1300);
        EXPECT_EQ (processor.getSettings().editorHeight.get(), 850);
        const auto chunk = savedState (processor);
        EXPECT_TRUE (chunk.contains ("\"editorWidth\": 1300"));
        editor.reset();
        EXPECT_EQ (LastEditorSize::load(), (EditorSize { 1300, 850 }));
    }
    // A new session without a size of its own opens at the last size used (as far
    // as the screen allows).
    TavriloAudioProcessor fresh (0);
    TavriloAudioProcessorEditor editor (std::make_unique<EditorConnection> (fresh));
    // The expected size is worked out for the screen of the machine running the test, since 1300 x
    // 850 may be too large for it.
    const auto expected = EditorSizing::initialSize ({}, { 1300, 850 }, EditorSizing::primaryScreenWorkArea());
    EXPECT_EQ (editor.getWidth(), expected.width);
    EXPECT_EQ (editor.getHeight(), expected.height);
}

// The last size lives in the user's folder beside the presets, which follows
// XDG_CONFIG_HOME (it went to ~/.config whatever that said).
TEST_F (EditorShell, TheLastSizeIsKeptInTheUsersFolderBesideThePresets)
{
    // Used for its unique path, which becomes a folder here. TemporaryFile does not remove a
    // folder that still has files in it, hence the recursive deletion at the end.
    juce::TemporaryFile configHome;
    ASSERT_TRUE (configHome.getFile().createDirectory());
    const auto before = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    ::setenv ("XDG_CONFIG_HOME", configHome.getFile().getFullPathName().toRawUTF8(), 1);
    // An empty file clears the explicit storage file, so the path follows from XDG_CONFIG_HOME,
    // which has to be set by now.
    LastEditorSize::setStorageFile ({});
    EXPECT_EQ (LastEditorSize::getStorageFile(), configHome.getFile().getChildFile ("Zarnquill").getChildFile ("Editor.settings"));
    EXPECT_EQ (LastEditorSize::getStorageFile().getParentDirectory(), UserFolders::probabilityPresets().getParentDirectory());
    LastEditorSize::save ({ 1111, 777 });
    EXPECT_TRUE (LastEditorSize::getStorageFile().existsAsFile());
    EXPECT_EQ (LastEditorSize::load(), (EditorSize { 1111, 777 }));
    // The environment belongs to the whole process, so later tests would otherwise be sent to the
    // deleted folder. A variable that was unset or empty before is removed.
    if (before.isNotEmpty())
        ::setenv ("XDG_CONFIG_HOME", before.toRawUTF8(), 1);
    else
        ::unsetenv ("XDG_CONFIG_HOME");
    configHome.getFile().deleteRecursively();
}

TEST_F (EditorShell, FiredModifiersReachTheEditorByPollingAndPulseAReactiveBackground)
{
    AnimationConfig reactive;
    reactive.enabled = true;
    reactive.backgroundMode = AnimationConfig::reactive;
    EditorRig rig ("Studio Clean (Dark)", reactive);

    std::optional<ModifierDescriptor> upcoming;
    // A second connection to the same processor, beside the editor's own. A firing is handed out
    // once, to whichever takes it first, so the test pops only after the editor has polled.
    EditorConnection door (rig.processor);
    playUntilFired (rig.processor, 1);
    ASSERT_GE (door.getFiredModifierCount(), 1u);
    EXPECT_TRUE (door.pollUpcoming (upcoming));
    EXPECT_TRUE (upcoming.has_value()) << "the next modifier was announced";
    EXPECT_FALSE (door.pollUpcoming (upcoming)) << "nothing new since";

    EXPECT_EQ (rig.editor->getBackground().getPulseLevel(), 0.0f);
    rig.editor->pollEngine();
    EXPECT_FLOAT_EQ (rig.editor->getBackground().getPulseLevel(), 0.35f);
    FiredModifier fired;
    EXPECT_FALSE (door.popFiredModifier (fired)) << "the editor took them";

    // Outside the reactive mode a firing does not pulse.
    engine().animation.backgroundMode = AnimationConfig::slowCycle;
    // Lets the first pulse fade out completely, so that a level above zero below could only come
    // from the new firing.
    for (int tick = 0; tick < 12; ++tick)
        rig.editor->getBackground().advance();
    playUntilFired (rig.processor, door.getFiredModifierCount() + 1);
    rig.editor->pollEngine();
    EXPECT_EQ (rig.editor->getBackground().getPulseLevel(), 0.0f);
}

TEST (ModifierEventFeed, AFullRingDropsTheNewestFiringsAndCountsThem)
{
    ModifierEventFeed feed;
    ModifierDescriptor descriptor;
    // Twenty firings are more than the ring holds. Each has its own name and two targets, i % 8
    // and 7, so that order and content can both be checked when they are popped.
    for (int i = 0; i < 20; ++i)
    {
        descriptor.name = FixedText<48>::fromString ("m" + juce::String (i));
        feed.modifierTriggered (descriptor, juce::Array<int> { i % 8, 7 });
    }
    EXPECT_EQ (feed.getFiringCount(), 20u);
    FiredModifier out;
    int popped = 0;
    while (feed.popFiring (out))
    {
        EXPECT_EQ (out.descriptor.name.toString(), "m" + juce::String (popped)) << "oldest first";
        EXPECT_EQ (out.numTargets, 2);
        EXPECT_EQ (out.targets[0], popped % 8);
        ++popped;
    }
    // The ring holds one less than its capacity. Every firing is either popped or counted as
    // dropped, so the two numbers add up to 20.
    EXPECT_EQ (popped, ModifierEventFeed::capacity - 1);
    EXPECT_EQ (feed.getDroppedFiringCount(), static_cast<juce::uint32> (20 - popped));
}

TEST (SafeCallback, ACallbackForAClosedComponentDoesNothing)
{
    int calls = 0;
    auto component = std::make_unique<juce::Component>();
    // The wrapped function also receives the component, while the wrapper is called with the
    // result alone. The results are summed, so 2 shows one call with the right argument, and a
    // call after closing would make it 7.
    auto callback = whileAlive (*component, [&calls] (juce::Component&, int result) { calls += result; });
    callback (2);
    EXPECT_EQ (calls, 2);
    component.reset();
    callback (5);
    EXPECT_EQ (calls, 2);
}
} // namespace editor_shell_test
