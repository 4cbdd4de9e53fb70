/*
 * Drives the engine block by block on the caller's thread. The setup picks the play head and the
 * audio format; pads are requested, waited for and then installed by a block of their own.
 * playBlock renders the block in one engine call, or with a script in one call for each piece the
 * transport returns. Installing and playing share one audio buffer, so a result lasts only until
 * the next of these calls.
 */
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
      host (setup.hostScript ? HostMode::scripted : setup.host, setup.sampleRate, setup.bpm)
{
    if (settings.hostScript)
    {
        // prepare() and installLoadedPads() look at settings.host, so a host of none must be
        // replaced here or the scripted play head would not be attached.
        settings.host = HostMode::scripted;
        transport = std::make_unique<ScriptedTransport> (*settings.hostScript, settings.sampleRate, settings.bpm);
    }
    if (settings.prepare)
        prepare();
}

EngineHarness::~EngineHarness()
{
    // The engine keeps a pointer to host, and host, declared after engine, is destroyed before it.
    engine.setPlayHead (nullptr);
}

void EngineHarness::prepare()
{
    engine.setPlayHead (settings.host == HostMode::none ? nullptr : &host);
    engine.setNonRealtime (settings.nonRealtime);
    engine.setRateAndBufferSizeDetails (settings.sampleRate, settings.blockSize);
    engine.prepareToPlay (settings.sampleRate, settings.blockSize);
    block.setSize (engine.getTotalNumOutputChannels(), settings.blockSize);
    pieceMidi.ensureSize (4096);
}

bool EngineHarness::requestPad (int pad, const juce::File& file, bool storePath, std::optional<PadFit> fit)
{
    if (storePath)
        engine.getSettings().setPadPath (pad, file.getFullPathName());
    return engine.getBufferManager().requestLoadAudioFile (pad, file, AudioBufferManager::OnFailedLoad::clearPad, fit);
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
    // The request stands first in the &&, so one refused pad does not keep the later ones from
    // being asked for.
    for (int pad : pads)
        taken = requestPad (pad, file) && taken;
    return waitForLoads (timeoutMs) && taken;
}

// Neither host nor transport is moved on by this block, so playback still starts where it would
// have.
void EngineHarness::installLoadedPads()
{
    SimulatedPlayHead stopped (HostMode::samples, settings.sampleRate, host.getBpm());
    engine.setPlayHead (&stopped);
    block.setSize (engine.getTotalNumOutputChannels(), settings.blockSize, false, false, true);
    engine.processBlock (block, noMidi);
    // The local play head ends with this call; left attached, the engine would hold a dangling
    // pointer.
    engine.setPlayHead (settings.host == HostMode::none ? nullptr : &host);
}

void EngineHarness::seed (juce::int64 seed)
{
    auto& app = engine.appState;
    app.scheduler.setRandomSeed (seed);
    app.setRandomSeed (seed + 1000);
    app.seedStripRandomness (seed + 2000);
    // A pad without a buffer is skipped, so pads have to be there before this call seeds them.
    for (int pad = 0; pad < numPads; ++pad)
        if (auto* buffer = app.bufferManager.getBuffer (pad))
            buffer->setRandomSeed (seed + 3000 + pad);
}

juce::AudioBuffer<float>& EngineHarness::playBlock (int numSamples, juce::MidiBuffer* midi)
{
    const int samples = numSamples >= 0 ? numSamples : settings.blockSize;
    block.setSize (engine.getTotalNumOutputChannels(), samples, false, false, true);
    block.clear();
    auto& blockMidi = midi != nullptr ? *midi : noMidi;
    if (transport == nullptr)
    {
        engine.processBlock (block, blockMidi);
        host.advance (samples);
    }
    else
    {
        const auto& pieces = transport->nextBlock (samples);
        for (const auto& piece : pieces)
        {
            host.script (piece.position);
            if (pieceCallback)
                pieceCallback (piece);
            // A single piece spans the whole block and gets the caller's own MIDI buffer, so what
            // the engine writes there reaches the caller. With several pieces the engine works on
            // copies.
            if (pieces.size() == 1)
            {
                engine.processBlock (block, blockMidi);
                continue;
            }
            // The host's own buffers, handed on from the piece's first sample.
            juce::AudioBuffer<float> stretch (block.getArrayOfWritePointers(), block.getNumChannels(), piece.offset, piece.length);
            copyMidiStretch (blockMidi, piece.offset, piece.length, pieceMidi);
            engine.processBlock (stretch, pieceMidi);
        }
    }
    // processBlock can write into the buffer it is given, and that must not become the next
    // block's input.
    noMidi.clear();
    return block;
}

const std::vector<ScriptedTransport::Piece>& EngineHarness::lastPieces() const noexcept
{
    // Static, because the caller gets a reference that has to outlive this call.
    static const std::vector<ScriptedTransport::Piece> none;
    return transport != nullptr ? transport->lastBlock() : none;
}

void copyMidiStretch (const juce::MidiBuffer& block, int offset, int length, juce::MidiBuffer& piece)
{
    piece.clear();
    // With offset 300 and length 212, an event at 310 lands at 10, while one at 512 belongs to the
    // next piece.
    piece.addEvents (block, offset, length, -offset);
}

juce::AudioBuffer<float> EngineHarness::bus (int index)
{
    return engine.getBusBuffer (block, false, index);
}
} // namespace zarnquill
