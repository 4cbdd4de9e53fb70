// Eight playing pads through the whole audio callback at 48 kHz / 512, rendered on
// the worker pool and on the audio thread alone, in one run so they compare as a
// ratio. The "realtime" counter is how many times faster than real time it runs.
#include "BenchmarkSession.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

using namespace zarnquill;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

void eightPads (benchmark::State& state, int workerThreads, bool stretched = false, bool everyStage = false)
{
    BenchmarkSession session (workerThreads, rate, block);
    if (stretched)
        session.stretchAndPitchEveryPad();
    if (everyStage)
        session.everyStripStageOn();
    for (int i = 0; i < 50; ++i)
        session.processBlock();

    for (auto _ : state)
        session.processBlock();

    state.counters["realtime"] = benchmark::Counter (static_cast<double> (state.iterations()) * block / rate,
        benchmark::Counter::kIsRate);
}

void EightPadsOnWorkerPool (benchmark::State& state)
{
    eightPads (state, RealtimeThreadPool::defaultThreadCount());
}

void EightPadsOnAudioThreadOnly (benchmark::State& state)
{
    eightPads (state, 0);
}

void EightStretchedPadsOnWorkerPool (benchmark::State& state)
{
    eightPads (state, RealtimeThreadPool::defaultThreadCount(), true);
}

void EightStretchedPadsOnAudioThreadOnly (benchmark::State& state)
{
    eightPads (state, 0, true);
}
// The worst case: every pad stretched and pitched with every strip stage on,
// granular included.
void WorstCaseOnWorkerPool (benchmark::State& state)
{
    eightPads (state, RealtimeThreadPool::defaultThreadCount(), true, true);
}

void WorstCaseOnAudioThreadOnly (benchmark::State& state)
{
    eightPads (state, 0, true, true);
}
} // namespace

BENCHMARK (EightPadsOnWorkerPool)->UseRealTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (EightPadsOnAudioThreadOnly)->UseRealTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (EightStretchedPadsOnWorkerPool)->UseRealTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (EightStretchedPadsOnAudioThreadOnly)->UseRealTime()->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
BENCHMARK (WorstCaseOnWorkerPool)->UseRealTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (WorstCaseOnAudioThreadOnly)->UseRealTime()->Unit (benchmark::kMicrosecond);
