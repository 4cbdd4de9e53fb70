// What an open editor costs the machine: the editor's 15 Hz timer runs at real-time
// pace off-screen for a while, every repaint it asks for is painted in full into
// the window's backing image (in software, as on a Linux desktop), and the
// process's CPU time is compared with the wall time. The copy of the image to the
// screen, which the display server does, is not counted.
// Usage: zarnquill-editor-cpu [seconds=20] [width=1200] [height=800]
#include "EditorBench.h"

#include "ProcessCpu.h"

#include <iostream>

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
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const double seconds = argc > 1 ? juce::String (argv[1]).getDoubleValue() : 20.0;
    const int width = argc > 2 ? juce::String (argv[2]).getIntValue() : 1200;
    const int height = argc > 3 ? juce::String (argv[3]).getIntValue() : 800;
    measure ("static", AnimationConfig::staticBackground, seconds, width, height);
    measure ("slow cycle", AnimationConfig::slowCycle, seconds, width, height);
    return 0;
}
