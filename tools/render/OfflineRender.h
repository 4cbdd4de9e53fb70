#pragma once

#include "RenderOptions.h"

#include <functional>

namespace zarnquill
{
// Renders the real processor offline as a host would: prepares it, loads the pads
// through its asynchronous loader, plays a simulated transport and writes the main
// bus (and optionally each pad's bus) to WAV files.
struct BusLevels
{
    float peak = 0.0f;
    double sumOfSquares = 0.0;
    juce::int64 samples = 0;
    bool finite = true;

    double rms() const noexcept { return samples > 0 ? std::sqrt (sumOfSquares / static_cast<double> (samples)) : 0.0; }
};

struct RenderReport
{
    bool ok = false;
    juce::String error; // one line, when not ok
    double secondsRendered = 0.0;
    double wallSeconds = 0.0;
    std::vector<BusLevels> buses; // 0 = Mix, 1..8 = pads
    int upcomingCount = 0;
    int firedCount = 0;
    int cueCount = 0;
    int lostEvents = 0; // events the recorder had no room for
    // How each loaded pad fits the song: "pad 1: 2 bars (from file tempo 95 BPM), fitted by stretch".
    juce::StringArray padFitLines;

    // How long the processor took for one block.
    struct BlockTimes
    {
        int blocks = 0;
        double medianMicros = 0.0;
        double p999Micros = 0.0; // 99.9th percentile
        double worstMicros = 0.0;
        int worstBlock = -1; // its index in the render, from 0
        double blockDurationMicros = 0.0; // the audio one block holds
    };
    // Wall time of processBlock: what a host waits for.
    BlockTimes blockTimes;
    // The rendering thread's own CPU time in processBlock: without the time the
    // system gave its core to another thread, with its waits on the worker pool
    // (which spin). On a loaded machine the two tell preemption from the engine's work.
    BlockTimes blockCpuTimes;
    // Each block's times in render order, in microseconds.
    std::vector<float> blockMicros, blockCpuMicros;
};

// The statistics of a list of block times in render order.
RenderReport::BlockTimes summariseBlockTimes (std::vector<float> micros, double blockDurationMicros);

// Keeps, block by block, the faster of two renders' times of the same seeded session
// and summarises them again: what the engine itself costs in each block, without the
// interruptions that hit a block in one run and not in the other. False when the two
// did not render the same blocks.
bool keepFastestBlockTimes (RenderReport& fastest, const RenderReport& run);

// How far a render has come, after each block.
struct RenderProgress
{
    juce::int64 samplesDone = 0;
    juce::int64 totalSamples = 0;
    double samplesPerBar = 0.0;
    double sampleRate = 0.0;
    double wallSeconds = 0.0; // since the first block
};

using ProgressCallback = std::function<void (const RenderProgress&)>;

RenderReport renderOffline (const RenderOptions& options, const ProgressCallback& progress);
} // namespace zarnquill
