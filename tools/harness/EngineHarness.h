#pragma once

#include "ScriptedTransport.h"
#include "SimulatedPlayHead.h"
#include "processor/PluginProcessor.h"

#include <functional>
#include <memory>
#include <optional>

namespace zarnquill
{
// One headless driver of the engine, used by the tests, the benchmarks, the fuzzer
// and zarnquill-render alike: a processor with a chosen number of render workers, a
// simulated host play head, pads loaded and waited for, blocks played with MIDI and
// their buses read back, every random generator seeded from one number.
// A session chunk handed to a processor as a host restores one, and the chunk it
// saves, as text.
inline void restoreState (juce::AudioProcessor& processor, const juce::String& chunk)
{
    processor.setStateInformation (chunk.toRawUTF8(), static_cast<int> (chunk.getNumBytesAsUTF8()));
}

inline juce::String savedState (juce::AudioProcessor& processor)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    return chunk.toString();
}

class EngineHarness
{
public:
    struct Setup
    {
        int workerThreads = 0; // 0: every pad renders on the calling thread
        double sampleRate = 48000.0;
        int blockSize = 512;
        HostMode host = HostMode::timeline;
        double bpm = 120.0;
        bool nonRealtime = false; // as an offline bounce
        bool prepare = true; // prepared at once, as a host does before the first block
        // A host that plays this script instead (the play head then reports what the
        // script's host tells, and `host` is not used).
        std::optional<HostScript> hostScript;

        static Setup of (HostMode host, int workerThreads, double sampleRate, int blockSize)
        {
            Setup setup;
            setup.host = host;
            setup.workerThreads = workerThreads;
            setup.sampleRate = sampleRate;
            setup.blockSize = blockSize;
            return setup;
        }
    };

    EngineHarness();
    explicit EngineHarness (Setup setup);
    ~EngineHarness();

    EngineHarness (const EngineHarness&) = delete;
    EngineHarness& operator= (const EngineHarness&) = delete;

    TavriloAudioProcessor& processor() noexcept { return engine; }
    SimulatedPlayHead& playHead() noexcept { return host; }
    const Setup& setup() const noexcept { return settings; }

    // The host's preparation: the play head, the rate and block size, prepareToPlay.
    void prepare();

    // Asks for `file` on `pad` (storing its path in the session, as the editor does);
    // false when the loader refuses the request.
    // Loads at the sample's own speed unless a fit is given (as the plug-in's window
    // loads a file the user picks).
    bool requestPad (int pad, const juce::File& file, bool storePath = true, std::optional<PadFit> fit = std::nullopt);
    // Waits until the loader has decoded everything asked for.
    bool waitForLoads (int timeoutMs = 10000);
    // Both for a set of pads; true when every request was taken and decoded in time.
    bool loadPads (std::initializer_list<int> pads, const juce::File& file, int timeoutMs = 10000);
    // One block with the transport stopped installs the decoded pads, as a DAW session
    // does while the project opens.
    void installLoadedPads();

    // Seeds every generator a render draws from (the scheduler, the fired modifiers,
    // the strips and the pads' slices), so the same seed replays the same audio.
    void seed (juce::int64 seed);

    // Plays one block of `numSamples` (the prepared block size when left out; a host
    // may send empty blocks) with `midi`,
    // then moves the simulated transport on. The block stays readable until the next.
    // With a host script the block is one host block: the script's host hands it to
    // the processor in pieces (one processBlock call each, with the MIDI of its
    // stretch), each with the position that host reports.
    juce::AudioBuffer<float>& playBlock (int numSamples = -1, juce::MidiBuffer* midi = nullptr);
    void setPlaying (bool shouldPlay) noexcept { host.setPlaying (shouldPlay); }

    // The script's transport (null without a host script) and the pieces of the last
    // block it played: where each lay and what the processor was told in it.
    ScriptedTransport* scriptedTransport() noexcept { return transport.get(); }
    const std::vector<ScriptedTransport::Piece>& lastPieces() const noexcept;
    // Called before each piece goes to the processor (a render's event log marks
    // where the piece lies in the render).
    void onPiece (std::function<void (const ScriptedTransport::Piece&)> callback) { pieceCallback = std::move (callback); }

    // The last block's output bus: 0 is the mix, 1 + pad a pad's own bus.
    juce::AudioBuffer<float> bus (int index);
    juce::AudioBuffer<float>& lastBlock() noexcept { return block; }

private:
    Setup settings;
    TavriloAudioProcessor engine;
    SimulatedPlayHead host;
    std::unique_ptr<ScriptedTransport> transport;
    std::function<void (const ScriptedTransport::Piece&)> pieceCallback;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer noMidi, pieceMidi;
};

// The MIDI of [offset, offset + length) of a block, moved to the start of `piece`.
void copyMidiStretch (const juce::MidiBuffer& block, int offset, int length, juce::MidiBuffer& piece);
} // namespace zarnquill
