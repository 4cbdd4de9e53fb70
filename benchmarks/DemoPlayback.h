#pragma once

#include "EngineHarness.h"

#include <atomic>
#include <thread>

namespace zarnquill
{
// The bundled demo playing as in a host: its eight loops written to a scratch
// folder and loaded into the pads (their paths kept, as a session keeps them), the
// transport rolling, and blocks processed at real-time pace on a thread of their
// own while the message thread does what it likes.
class DemoPlayback
{
public:
    explicit DemoPlayback (double sampleRate = 48000.0, int blockSize = 512, double bpm = 120.0);
    ~DemoPlayback();

    // False when the loops could not be written or decoded.
    bool isReady() const noexcept { return ready; }
    TavriloAudioProcessor& getProcessor() noexcept { return engine.processor(); }

    void start();
    void stop();

private:
    void run();

    juce::File folder;
    EngineHarness engine;
    bool ready = false;
    std::atomic<bool> running { false };
    std::thread audio;
};
} // namespace zarnquill
