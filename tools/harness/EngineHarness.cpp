#include "EngineHarness.h"

namespace zarnquill
{
EngineHarness::EngineHarness()
    : EngineHarness (Setup {})
{
}

EngineHarness::EngineHarness (Setup setup)
    : settings (setup),
      engine (setup.workerThreads),
      host (setup.host, setup.sampleRate, setup.bpm)
{
    if (settings.prepare)
        prepare();
}

EngineHarness::~EngineHarness()
{
    engine.setPlayHead (nullptr);
}

void EngineHarness::prepare()
{
    engine.setPlayHead (settings.host == HostMode::none ? nullptr : &host);
    engine.setNonRealtime (settings.nonRealtime);
    engine.setRateAndBufferSizeDetails (settings.sampleRate, settings.blockSize);
    engine.prepareToPlay (settings.sampleRate, settings.blockSize);
    block.setSize (engine.getTotalNumOutputChannels(), settings.blockSize);
}

bool EngineHarness::requestPad (int pad, const juce::File& file, bool storePath)
{
    if (storePath)
        engine.getSettings().setPadPath (pad, file.getFullPathName());
    return engine.getBufferManager().requestLoadAudioFile (pad, file);
}

bool EngineHarness::waitForLoads (int timeoutMs)
{
    // A restored session's missing samples are searched for first; what is found
    // is then loaded.
    return engine.getSampleFinder().waitUntilIdle (timeoutMs) && engine.getBufferManager().waitForLoaderIdle (timeoutMs);
}

bool EngineHarness::loadPads (std::initializer_list<int> pads, const juce::File& file, int timeoutMs)
{
    bool taken = true;
    for (int pad : pads)
        taken = requestPad (pad, file) && taken;
    return waitForLoads (timeoutMs) && taken;
}

void EngineHarness::installLoadedPads()
{
    SimulatedPlayHead stopped (HostMode::samples, settings.sampleRate, host.getBpm());
    engine.setPlayHead (&stopped);
    block.setSize (engine.getTotalNumOutputChannels(), settings.blockSize, false, false, true);
    engine.processBlock (block, noMidi);
    engine.setPlayHead (settings.host == HostMode::none ? nullptr : &host);
}

void EngineHarness::seed (juce::int64 seed)
{
    auto& app = engine.appState;
    app.scheduler.setRandomSeed (seed);
    app.setRandomSeed (seed + 1000);
    app.seedStripRandomness (seed + 2000);
    for (int pad = 0; pad < numPads; ++pad)
        if (auto* buffer = app.bufferManager.getBuffer (pad))
            buffer->setRandomSeed (seed + 3000 + pad);
}

juce::AudioBuffer<float>& EngineHarness::playBlock (int numSamples, juce::MidiBuffer* midi)
{
    const int samples = numSamples >= 0 ? numSamples : settings.blockSize;
    block.setSize (engine.getTotalNumOutputChannels(), samples, false, false, true);
    block.clear();
    engine.processBlock (block, midi != nullptr ? *midi : noMidi);
    noMidi.clear();
    host.advance (samples);
    return block;
}

juce::AudioBuffer<float> EngineHarness::bus (int index)
{
    return engine.getBusBuffer (block, false, index);
}
} // namespace zarnquill
