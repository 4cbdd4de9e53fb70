// Measures what the plug-in costs the machine while the host's transport is
// stopped (and, for comparison, while it plays): blocks are processed at real-time
// pace for a while and the process's CPU time is compared with the wall time.
// Usage: zarnquill-idle-cpu [seconds=10] [workers=machine default]
#include "BenchmarkSession.h"

#include <juce_events/juce_events.h>

#include "ProcessCpu.h"

#include <iostream>

using namespace zarnquill;

namespace
{
// Returns CPU time as a percentage of one core. The time covers all threads of the process,
// workers included, so the result can pass 100.
double measure (BenchmarkSession& session, bool playing, double seconds, double rate, int block)
{
    session.setPlaying (playing);
    const double blockMs = 1000.0 * block / rate;
    const double startCpu = processCpuSeconds();
    const double startMs = juce::Time::getMillisecondCounterHiRes();
    double nextBlockMs = startMs;
    while (juce::Time::getMillisecondCounterHiRes() - startMs < seconds * 1000.0)
    {
        session.processBlock();
        // The deadline moves on by a fixed step (10.67 ms for 512 frames at 48 kHz), not from when
        // the block ended, so late or truncated sleeps do not accumulate. When the loop is behind,
        // wait is negative and the next block follows without a sleep.
        nextBlockMs += blockMs;
        const double wait = nextBlockMs - juce::Time::getMillisecondCounterHiRes();
        if (wait > 0)
            juce::Thread::sleep (static_cast<int> (wait));
    }
    // Divides by the time that really passed, since the last block and its sleep can run beyond
    // the requested seconds.
    const double wallSeconds = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
    return 100.0 * (processCpuSeconds() - startCpu) / wallSeconds;
}
} // namespace

int main (int argc, char** argv)
{
    // Declared first so that it is destroyed last, after both sessions, which use JUCE.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const double seconds = argc > 1 ? juce::String (argv[1]).getDoubleValue() : 10.0;
    constexpr double rate = 48000.0;
    constexpr int block = 512;

    const int workers = argc > 2 ? juce::String (argv[2]).getIntValue() : RealtimeThreadPool::defaultThreadCount();
    BenchmarkSession session (workers, rate, block);
    std::cout << "workers: " << session.getProcessor().workerPool.getNumThreads() << " on " << juce::SystemStats::getNumCpus()
              << " cores" << std::endl;
    // The session's constructor left the transport rolling; measure stops it before taking its
    // first CPU reading.
    const double stopped = measure (session, false, seconds, rate, block);
    std::cout << "transport stopped: " << juce::String (stopped, 2) << " % of one core over " << seconds << " s" << std::endl;
    BenchmarkSession quietHostSession (workers, rate, block, HostMode::changes);
    const double stoppedQuietHost = measure (quietHostSession, false, seconds, rate, block);
    std::cout << "transport stopped, host reporting only changes (LV2): " << juce::String (stoppedQuietHost, 2) << " % of one core over "
              << seconds << " s" << std::endl;
    // Reuses the first session with its pads still loaded. The transport starts again just before
    // the clock does, so the first blocks after the restart are part of the figure.
    const double running = measure (session, true, seconds, rate, block);
    std::cout << "eight pads playing: " << juce::String (running, 2) << " % of one core over " << seconds << " s" << std::endl;
    return 0;
}
