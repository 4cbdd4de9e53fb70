// What the Session tab costs the window while the demo plays: the editor in a
// window (without a display), the engine playing the demo's eight loops, ticked at
// the window's 15 Hz pace, and the window painting what it was asked to repaint at
// every tick. Counted in pixels painted, never in time (the CPU figures are
// zarnquill-editor-cpu --session's).
#include "DemoKit.h"
#include "HeadlessWindow.h"
#include "SessionRig.h"

namespace session_painting_test
{

using namespace zarnquill;
using namespace zarnquill::editortest;

namespace
{
using SessionPainting = ThemeFixture;

constexpr double sampleRate = 48000.0;
constexpr int ticksPerSecond = TavriloAudioProcessorEditor::timerHz;

// The demo's loops dropped on the eight pads of an editor in a window, the host's
// transport rolling.
struct DemoInWindow
{
    explicit DemoInWindow (int width = 1200, int height = 800)
        : rig ("Neon Rave (Dark)", width, height)
    {
        juce::StringArray paths;
        for (const auto& file : DemoKit::writeLoops (DemoKit::synthesise (sampleRate, 120.0), rig.folder.folder, sampleRate))
            paths.add (file.getFullPathName());
        rig.loadThroughWindow (0, paths);
        rig.harness.setPlaying (true);
        window.paintPending();
    }

    // One tick of the window: a fifteenth of a second of music, the processor's
    // requests taken (MIDI notes for the slots), the editor's poll and the Session
    // tab's animation step, then the window paints. Returns the pixels painted.
    juce::int64 tick()
    {
        samplesOwed += sampleRate / ticksPerSecond;
        for (; samplesOwed >= 512.0; samplesOwed -= 512.0)
            rig.harness.playBlock (512);
        rig.processor().getControlRequests().tick();
        rig.editor->pollEngine();
        rig.grid().advanceAnimations();
        rig.bar().advanceAnimations();
        return window.paintPending();
    }

    bool anyPadFlashing()
    {
        for (int pad = 0; pad < PadGridComponent::numPads; ++pad)
            if (rig.grid().getFlashFrames (pad) > 0)
                return true;
        return false;
    }

    // Pixels where the window differs from the editor drawn afresh in full. (A
    // shape drawn within a smaller clip may come out a level apart where it is
    // smoothed; a stale pixel is far off.)
    int stalePixels() { return differingPixels (window.getImage(), render (*rig.editor), window.getLocalBounds()); }

    // Pixels of the pads where the window differs from a second window opened on
    // the same processor now, its waveforms summarised.
    int padPixelsUnlikeANewWindow()
    {
        TavriloAudioProcessorEditor fresh (std::make_unique<EditorConnection> (rig.processor()));
        fresh.setSize (rig.editor->getWidth(), rig.editor->getHeight());
        auto& grid = fresh.getSessionContent().getPadGrid();
        for (int i = 0; i < 500 && !grid.getThumbnails().isIdle(); ++i)
            juce::Thread::sleep (10);
        grid.collectWaveforms();
        fresh.pollEngine();
        return differingPixels (window.getImage(), render (fresh), fresh.getLocalArea (&grid, grid.getLocalBounds()));
    }

    static int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int differing = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                differing += channelDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > 8 ? 1 : 0;
        return differing;
    }

    SessionRig rig;
    HeadlessWindow window { *rig.editor };
    double samplesOwed = 0.0;
};
} // namespace

TEST_F (SessionPainting, WhileTheDemoPlaysTheWindowRepaintsOnlyThePlayheadsStripsAndWhatChanged)
{
    DemoInWindow demo;
    std::array<double, PadGridComponent::numPads> playheadsBefore {};
    for (int pad = 0; pad < PadGridComponent::numPads; ++pad)
        playheadsBefore[static_cast<size_t> (pad)] = demo.rig.grid().getPadView (pad).playheadSamples;

    // Two seconds; the ticks where a fired modifier flashes pads repaint them whole
    // and are left out.
    juce::int64 painted = 0;
    int quietTicks = 0;
    for (int tick = 0; tick < 2 * ticksPerSecond; ++tick)
    {
        const bool flashing = demo.anyPadFlashing();
        const auto pixels = demo.tick();
        if (flashing || demo.anyPadFlashing())
            continue;
        painted += pixels;
        ++quietTicks;
    }
    for (int pad = 0; pad < PadGridComponent::numPads; ++pad)
    {
        const auto& view = demo.rig.grid().getPadView (pad);
        EXPECT_TRUE (view.loaded && view.playing) << "pad " << pad + 1;
        EXPECT_NE (view.playheadSamples, playheadsBefore[static_cast<size_t> (pad)]) << "pad " << pad + 1 << "'s playhead moves";
    }
    ASSERT_GE (quietTicks, ticksPerSecond);
    // A playhead's strip is a few pixels wide: eight of them, twice (where it was
    // and where it is), and a sliver of the title are a few hundredths of the
    // window. Whole pads would be most of it.
    const auto windowArea = static_cast<double> (demo.window.getWidth()) * demo.window.getHeight();
    EXPECT_LT (static_cast<double> (painted) / quietTicks / windowArea, 0.1);
    EXPECT_EQ (demo.stalePixels(), 0) << "what the strips left is what a full repaint shows";
}

TEST_F (SessionPainting, MinimisedHiddenOrBehindAnotherTabTheSessionTabPaintsNothingAndCatchesUpWhenShown)
{
    DemoInWindow demo;
    auto& tabs = demo.rig.editor->getTabs();
    struct Case
    {
        const char* name;
        std::function<void()> enter, leave;
        int slotCapturedMeanwhile; // by a MIDI note, into an empty slot
    };
    const Case cases[] = {
        { "window minimised", [&] { demo.window.setMinimised (true); }, [&] { demo.window.setMinimised (false); }, 3 },
        { "window hidden", [&] { demo.window.setVisible (false); }, [&] { demo.window.setVisible (true); }, 4 },
        { "another tab in front", [&] { tabs.setCurrentTabIndex (1); }, [&] { tabs.setCurrentTabIndex (0); }, 5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.enter();
        // The editor looks at its window every few ticks.
        for (int tick = 0; tick < TavriloAudioProcessorEditor::windowCheckTicks; ++tick)
            demo.tick();
        demo.rig.processor().presetNoteRequest[static_cast<size_t> (c.slotCapturedMeanwhile)].store (true);
        juce::int64 painted = 0;
        for (int tick = 0; tick < ticksPerSecond; ++tick)
            painted += demo.tick();
        EXPECT_EQ (painted, 0);

        // Shown again, the window is repainted whole; the tab catches up with the
        // music at the next tick, without the news of the past (the slot lit by
        // the capture a second ago).
        c.leave();
        demo.tick();
        demo.tick();
        EXPECT_EQ (demo.stalePixels(), 0);
        EXPECT_TRUE (demo.rig.bar().hasData (c.slotCapturedMeanwhile));
        EXPECT_EQ (demo.rig.bar().getHighlightSlot(), -1);
    }
}

TEST_F (SessionPainting, EachPadDrawsWhatDoesNotMoveOnceAndAgainWhenItChanges)
{
    DemoInWindow demo;
    auto& grid = demo.rig.grid();
    const auto renders = [&grid] {
        std::array<int, PadGridComponent::numPads> counts {};
        for (int pad = 0; pad < PadGridComponent::numPads; ++pad)
            counts[static_cast<size_t> (pad)] = grid.getStillLayerRenderCount (pad);
        return counts;
    };
    const auto first = renders();
    for (int pad = 0; pad < PadGridComponent::numPads; ++pad)
        EXPECT_GE (first[static_cast<size_t> (pad)], 1) << "pad " << pad + 1;
    for (int tick = 0; tick < ticksPerSecond; ++tick)
        demo.tick();
    EXPECT_EQ (renders(), first) << "the playheads moved over the kept images";

    // After each change the pads show what they show in a window opened then.
    auto& connection = demo.rig.editor->getConnection();
    const struct
    {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        { "a new theme", [&connection] {
             auto appearance = connection.getAppearance();
             appearance.themeName = FixedText<64>::fromString ("Warm Paper (Light)");
             connection.setAppearance (appearance);
             engine().setTheme ("Warm Paper (Light)");
         } },
        { "loop windows for two parts", [&connection] {
             auto controls = connection.getSessionControls();
             controls.numParts = 2;
             connection.setSessionControls (controls);
         } },
        { "a pad cleared", [&connection] { connection.requestPadClear (7); } },
    };
    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.name);
        const auto before = renders();
        c.change();
        demo.tick();
        // A fired modifier's flash is the old window's alone.
        for (int tick = 0; tick < ticksPerSecond && demo.anyPadFlashing(); ++tick)
            demo.tick();
        EXPECT_NE (renders(), before);
        EXPECT_EQ (demo.padPixelsUnlikeANewWindow(), 0);
    }
}
} // namespace session_painting_test
