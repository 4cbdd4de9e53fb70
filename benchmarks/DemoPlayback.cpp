/*
 * Loads synthesised loops into the engine from a scratch folder and plays blocks on a thread paced
 * by the clock. The constructor sets the transport rolling once the files are written, but blocks
 * are processed only after start. An atomic flag ends the thread's loop and stop joins it, so the
 * destructor releases the processor when nothing is playing blocks any more.
 */
#include "DemoPlayback.h"

#include "DemoKit.h"

namespace zarnquill
{
namespace
{
EngineHarness::Setup setupFor (double sampleRate, int blockSize, double bpm)
{
    EngineHarness::Setup setup;
    setup.workerThreads = RealtimeThreadPool::defaultThreadCount();
    setup.sampleRate = sampleRate;
    setup.blockSize = blockSize;
    setup.bpm = bpm;
    return setup;
}
} // namespace

DemoPlayback::DemoPlayback (double sampleRate, int blockSize, double bpm)
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("zarnquill-demo-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()))),
      engine (setupFor (sampleRate, blockSize, bpm))
{
    folder.createDirectory();
    const auto files = DemoKit::writeLoops (DemoKit::synthesise (sampleRate, bpm), folder, sampleRate);
    if (files.size() != numPads)
        return;
    bool taken = true;
    // requestPad stands left of &&, so one refused pad does not keep the later ones from being
    // requested.
    for (int pad = 0; pad < numPads; ++pad)
        taken = engine.requestPad (pad, files[pad]) && taken;
    ready = taken && engine.waitForLoads (30000);
    engine.installLoadedPads();
    engine.setPlaying (true);
}

DemoPlayback::~DemoPlayback()
{
    stop();
    engine.processor().releaseResources();
    folder.deleteRecursively();
}

void DemoPlayback::start()
{
    // A second start returns here; assigning a new thread over a joinable one would terminate the
    // program.
    if (running.exchange (true))
        return;
    audio = std::thread ([this] { run(); });
}

void DemoPlayback::stop()
{
    running.store (false);
    if (audio.joinable())
        audio.join();
}

void DemoPlayback::run()
{
    const double blockMs = 1000.0 * engine.setup().blockSize / engine.setup().sampleRate;
    double nextBlockMs = juce::Time::getMillisecondCounterHiRes();
    while (running.load())
    {
        engine.playBlock();
        // At 512 frames and 48 kHz a block lasts 10.67 ms. Deadlines add up from the first, so the
        // fraction lost in truncating one sleep is made up in the next.
        nextBlockMs += blockMs;
        const double wait = nextBlockMs - juce::Time::getMillisecondCounterHiRes();
        if (wait > 0)
            juce::Thread::sleep (static_cast<int> (wait));
    }
}
} // namespace zarnquill
