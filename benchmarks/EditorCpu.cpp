// What an open editor costs the machine.
//
// Without --session: the editor's 15 Hz timer runs at real-time pace off-screen for
// a while, every repaint it asks for is painted in full into the window's backing
// image (in software, as on a Linux desktop), and the process's CPU time is
// compared with the wall time, per background mode.
//
// With --session: the editor opens in a real window (it needs an X display, e.g.
// under xvfb-run) with the bundled demo playing on every pad, the engine processing
// blocks at real-time pace on a thread of its own as a host's audio thread does,
// and the message loop runs as in a host. What the message thread alone costs is
// measured in each of these states: the Session tab in front, another tab in front,
// the window unmapped (what a window manager does to a minimised window, and what
// an embedded editor's window is when the host hides or minimises its own) and the
// editor hidden. The copy of the image to the screen, which the display server
// does, is not counted. For comparison it first measures an empty window of the
// same size while the demo plays: what JUCE's own window costs the message thread
// (its repaint timer runs at the display's refresh rate whether or not anything
// changes), on a machine as busy with the audio.
//
// Usage: zarnquill-editor-cpu [seconds=20] [width=1200] [height=800]
//        zarnquill-editor-cpu --session [seconds=10] [width=1200] [height=800]
#include "DemoPlayback.h"
#include "EditorBench.h"
#include "ProcessCpu.h"

#include <functional>
#include <iostream>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

using namespace zarnquill;

namespace
{
void measure (const char* name, int mode, double seconds, int width, int height)
{
    EditorBench bench (mode, width, height);
    auto& editor = bench.getEditor();
    bench.paint();
    int repaints = 0, ticks = 0;
    const double tickMs = 1000.0 / TavriloAudioProcessorEditor::timerHz;
    const double startCpu = processCpuSeconds();
    const double startMs = juce::Time::getMillisecondCounterHiRes();
    double nextTickMs = startMs;
    while (juce::Time::getMillisecondCounterHiRes() - startMs < seconds * 1000.0)
    {
        editor.pollEngine();
        if (editor.getBackground().advance())
        {
            bench.paint();
            ++repaints;
        }
        ++ticks;
        nextTickMs += tickMs;
        const double wait = nextTickMs - juce::Time::getMillisecondCounterHiRes();
        if (wait > 0)
            juce::Thread::sleep (static_cast<int> (wait));
    }
    const double wallSeconds = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
    const double cpu = 100.0 * (processCpuSeconds() - startCpu) / wallSeconds;
    std::cout << name << " at " << width << " x " << height << ": " << juce::String (cpu, 2) << " % of one core over " << juce::String (wallSeconds, 1)
              << " s; " << repaints << " full repaints in " << ticks << " ticks, " << editor.getBackground().getCacheRebuildCount()
              << " background images drawn" << std::endl;
}

// Adds up the areas the window is asked to repaint (the editor is the window's
// component, so every repaint passes through it on its way to the window).
struct RepaintMeter : public juce::CachedComponentImage
{
    explicit RepaintMeter (juce::Component& c) : owner (c) {}
    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
    bool invalidateAll() override { return invalidate (owner.getLocalBounds()); }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        pixels += static_cast<double> (area.getWidth()) * area.getHeight();
        return true;
    }
    void releaseResources() override {}

    juce::Component& owner;
    double pixels = 0.0;
};

// Runs the message loop for a while; returns the CPU seconds the message thread used.
double runMessageLoop (double seconds)
{
    const double startCpu = threadCpuSeconds();
    const double endMs = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    while (juce::Time::getMillisecondCounterHiRes() < endMs)
        juce::dispatchNextMessageOnSystemQueue (false);
    return threadCpuSeconds() - startCpu;
}

double emptyWindowCpu (double seconds, int width, int height)
{
    juce::Component empty;
    empty.setSize (width, height);
    empty.setVisible (true);
    empty.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    runMessageLoop (1.0);
    const double cpu = runMessageLoop (seconds);
    empty.removeFromDesktop();
    return 100.0 * cpu / seconds;
}

int measureSessionWindow (double seconds, int width, int height)
{
    DemoPlayback demo;
    if (!demo.isReady())
    {
        std::cerr << "the demo's loops did not load" << std::endl;
        return 1;
    }
    demo.start();
    const double empty = emptyWindowCpu (seconds, width, height);
    auto& engine = ThemeEngine::getInstance();
    engine.animation = AnimationConfig();
    juce::TemporaryFile scratch;
    LastEditorSize::setStorageFile (scratch.getFile());
    auto editor = std::make_unique<TavriloAudioProcessorEditor> (std::make_unique<EditorConnection> (demo.getProcessor()));
    editor->setSize (width, height);
    auto* meter = new RepaintMeter (*editor);
    editor->setCachedComponentImage (meter);
    editor->setVisible (true);
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    if (editor->getPeer() == nullptr)
    {
        std::cerr << "no window: run it with an X display (xvfb-run -a)" << std::endl;
        return 1;
    }
    runMessageLoop (2.0); // the window maps, the waveforms are summarised

    int padsPlaying = 0;
    for (int pad = 0; pad < numPads; ++pad)
        padsPlaying += editor->getConnection().getPadInfo (pad).playing ? 1 : 0;
    std::cout << "the demo on " << padsPlaying << " of " << numPads << " pads, the editor at " << width << " x " << height << ", "
              << juce::String (ThemeEngine::getInstance().getDisplayedPalette().name) << std::endl;
    std::cout << "an empty window: " << juce::String (empty, 2) << " % of one core (message thread) over " << juce::String (seconds, 1) << " s" << std::endl;

    struct State
    {
        const char* name;
        std::function<void()> enter, leave;
    };
    auto& tabs = editor->getTabs();
    auto* peer = editor->getPeer();
    const State states[] = {
        { "Session tab in front", [] {}, [] {} },
        { "Probability tab in front", [&] { tabs.setCurrentTabIndex (1); }, [&] { tabs.setCurrentTabIndex (0); } },
        { "window unmapped (minimised)", [&] { peer->setVisible (false); }, [&] { peer->setVisible (true); } },
        { "editor hidden", [&] { editor->setVisible (false); }, [&] { editor->setVisible (true); } },
    };
    for (const auto& state : states)
    {
        state.enter();
        runMessageLoop (1.0);
        meter->pixels = 0.0;
        const double cpu = runMessageLoop (seconds);
        const double windowAreas = meter->pixels / (static_cast<double> (width) * height) / seconds;
        std::cout << state.name << ": " << juce::String (100.0 * cpu / seconds, 2) << " % of one core (message thread) over "
                  << juce::String (seconds, 1) << " s; repaints asked for " << juce::String (windowAreas, 2) << " window areas a second" << std::endl;
        state.leave();
        runMessageLoop (0.5);
    }
    demo.stop();
    editor->removeFromDesktop();
    editor.reset();
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // A program of its own, as the Standalone is: JUCE then sets Xlib up for threads
    // and ignores X errors (under Xvfb, without a window manager, the window
    // manager's atoms are missing) instead of leaving that to a host.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);
    const bool session = args.contains ("--session");
    args.removeString ("--session");
    const double seconds = args.size() > 0 ? args[0].getDoubleValue() : (session ? 10.0 : 20.0);
    const int width = args.size() > 1 ? args[1].getIntValue() : 1200;
    const int height = args.size() > 2 ? args[2].getIntValue() : 800;
    if (session)
        return measureSessionWindow (seconds, width, height);
    measure ("static", AnimationConfig::staticBackground, seconds, width, height);
    measure ("slow cycle", AnimationConfig::slowCycle, seconds, width, height);
    return 0;
}
