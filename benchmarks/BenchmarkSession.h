#pragma once

#include "EngineHarness.h"

using namespace zarnquill;

// The engine harness with eight looping pads (a different two-second chord on each)
// and a rolling host transport, for timing the audio callback as a host drives it.
class BenchmarkSession
{
public:
    BenchmarkSession (int workerThreads, double sampleRate, int blockSize, HostMode host = HostMode::timeline);
    ~BenchmarkSession();

    void setPlaying (bool shouldPlay) noexcept { engine.setPlaying (shouldPlay); }
    void processBlock() { engine.playBlock(); }
    // The worst case: every pad through the time-stretcher, with pitch shifts.
    void stretchAndPitchEveryPad();
    // And every stage of every pad's strip on, granular included.
    void everyStripStageOn();
    TavriloAudioProcessor& getProcessor() noexcept { return engine.processor(); }

private:
    juce::File folder;
    EngineHarness engine;
};
