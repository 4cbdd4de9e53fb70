#pragma once

#include "BlockTimeline.h"
#include "ControlRequestHandler.h"
#include "MidiControl.h"
#include "ModifierEventFeed.h"
#include "PadPathReloader.h"
#include "PadSampleFinder.h"
#include "TransportPolicy.h"
#include "effects/AppState.h"
#include "realtime/LongestFirstOrder.h"
#include "realtime/RealtimeThreadPool.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace zarnquill
{
// The object the host creates for each plug-in instance. It translates host data
// (buses, play head, parameters, MIDI, state) into calls on the engine it owns.
class TavriloAudioProcessor : public juce::AudioProcessor,
                              public MidiExchangeFields
{
public:
    // The plug-in build installs the real editor; without one (tools, tests) the
    // host gets JUCE's generic parameter editor.
    using EditorFactory = juce::AudioProcessorEditor* (*)(TavriloAudioProcessor&);
    static void setEditorFactory (EditorFactory factory) noexcept;

    // workerThreads: render workers beside the audio thread (0 renders every pad on
    // the audio thread); the default suits the machine.
    explicit TavriloAudioProcessor (int workerThreads = RealtimeThreadPool::defaultThreadCount());
    ~TavriloAudioProcessor() override;

    // Host-facing fixed answers.
    const juce::String getName() const override { return "Zarnquill"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // Hosts list the one program by name (an empty name fails some validators and
    // leaves an unnamed preset in LV2 hosts).
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    bool isBusesLayoutSupported (const BusesLayout& layout) const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    // One key of the session chunk, in its saved order: a saved session setting (no
    // functions: the setting of that name) or a key with its own writer and reader.
    struct ChunkKey
    {
        const char* key;
        juce::var (*write) (TavriloAudioProcessor&) = nullptr;
        void (*read) (TavriloAudioProcessor&, const juce::var&) = nullptr;
    };
    static const std::vector<ChunkKey>& chunkKeys();

    // Asks the pad bank to load every stored pad path that is not installed already
    // (for the current rate, unchanged on disk); clears pads with no path.
    void reloadBuffersFromPadPaths();
    // The same for some pads; a retry does not log files that are still missing.
    void reloadPadsFromStoredPaths (PadPathReloader::PadSet pads, bool isRetry);

    void requestPlayAll() noexcept { playbackEnabled.store (true); }
    void requestStopAll() noexcept
    {
        playbackEnabled.store (false);
        pendingStopAll.store (true);
    }

    // Passes controller moves still waiting for the background thread on to their
    // parameters now (the state chunk and tests want them settled).
    void settleControllerMoves() { midiControl.passParkedMovesToParameters(); }

    // What MIDI notes ask for (pad toggles, the modifiers switch, preset recall and
    // capture, learned notes) is carried out by the processor itself, on the message
    // thread 15 times a second, whether or not an editor is open. The editor reads
    // and changes that state through it; hosts without a message loop (the render
    // tool) call its tick() between blocks.
    ControlRequestHandler& getControlRequests() noexcept { return controlRequests; }
    // Arms note learning for a target (0..7 pad, 8 the modifiers switch, 9..16 a
    // preset slot); arming the target that is already armed cancels it. Returns
    // whether learning is armed afterwards.
    bool armNoteLearn (int target) noexcept;
    void cancelNoteLearn() noexcept;

    // Where the session's folder and the user's sample folders are, and the search
    // for samples that a restored session misses.
    PadSampleFinder& getSampleFinder() noexcept { return sampleFinder; }

    SessionSettings& getSettings() noexcept { return appState.getSettings(); }
    AudioBufferManager& getBufferManager() noexcept { return appState.bufferManager; }

    juce::AudioProcessorValueTreeState parameters;
    AppState appState;
    juce::AudioFormatManager formatManager;
    std::array<juce::AudioBuffer<float>, numPads> padRenderBuffers;
    RealtimeThreadPool workerPool;
    // The order in which the pool takes the pads: the costliest lately first.
    LongestFirstOrder<numPads> padOrder;

    std::atomic<bool> prepared { false };
    std::atomic<bool> playbackEnabled { true };
    std::atomic<bool> pendingStopAll { false };
    std::atomic<int> transportState { 0 };
    std::atomic<bool> reloadPending { false };
    // The scheduler's announcements and firings for the editor to poll; registered
    // with the scheduler for the processor's whole life.
    ModifierEventFeed modifierEvents;
    // Counts restored sessions, so that an open editor notices a restore.
    std::atomic<juce::uint32> restoredSessions { 0 };
    // Audio thread, inside a scheduler listener call: the sample of the current block
    // at which the scheduler stands (where a firing happens).
    int getSchedulerSampleInBlock() const noexcept { return timeline.getOffset(); }
    // How long an offline render waits, per prepare, for queued sample loads.
    // An offline bounce waits for the searches of a restore (they share one budget)
    // and then for the files they found to decode.
    static constexpr int offlineLoadWaitMs = SampleLocator::timeLimitMs + 5000;

private:
    static BusesProperties createBusesProperties();
    void prepareEngine (double sampleRate, int maximumExpectedSamplesPerBlock);
    void writeState (juce::MemoryBlock& destData);
    void readState (const void* data, int sizeInBytes);
    void resolveParameters();
    void copyParametersIntoSettings() noexcept;
    void placeFreshlyLoadedPads (const AudioBufferManager::LoadedPadList& loadedPads) noexcept;
    // The stages of the audio callback, in order.
    void beginBlock() noexcept;
    TransportPolicy::Block senseTransport (int numSamples) noexcept;
    bool doHousekeeping (const TransportPolicy::Block& block) noexcept; // false: the block stays silent
    void renderAndMix (juce::AudioBuffer<float>& buffer, const TransportPolicy::Block& block) noexcept;
    static void silence (juce::AudioBuffer<float>& buffer) noexcept;

    void followHostTempo (const TransportPolicy::Block& block) noexcept;
    // Each pad's fit and the song's bar, to the pads and the loader.
    void passFitsToPads() noexcept;
    void renderPads (int numChannels, int numSamples, const PadClock& clock, bool silent) noexcept;
    void mixAndRoute (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void clearOutputs (juce::AudioBuffer<float>& buffer) noexcept;
    void waitForQueuedLoadsWhenOffline();
    bool anyPadHasStoredPath() const noexcept;
    void announceParameterValuesToHost();
    // A sample the user loaded becomes the pad's stored file as soon as the engine has
    // installed it, whether or not a window is open to see it: before a save, a
    // prepare, and on the processor's own timer (which also tells the host). Never on
    // the audio thread. True when a stored path changed.
    bool adoptInstalledUserLoads();

    MidiControl midiControl { *this, appState.getSettings() };
    juce::CriticalSection reloadLock;
    PadSampleFinder sampleFinder { appState.getSettings(), appState.bufferManager, reloadLock };
    PadPathReloader padReloader;
    TransportPolicy transportPolicy;
    BlockTimeline timeline { appState };
    int preparedBlockSize = 1;
    int offlineWaitBudgetMs = 0;

    ControlRequestHandler controlRequests { *this };
    struct RequestTimer : public juce::Timer
    {
        RequestTimer (TavriloAudioProcessor& owner, ControlRequestHandler& handler) : processor (owner), requests (handler) {}
        void timerCallback() override;
        TavriloAudioProcessor& processor;
        ControlRequestHandler& requests;
    };
    RequestTimer requestTimer { *this, controlRequests };
    static constexpr int requestTicksPerSecond = 15;

    // Raw parameter values, resolved once so the audio thread never searches by ID.
    std::array<std::atomic<float>*, numCatalogueModifierTypes> weightParameters {};
    std::array<std::atomic<float>*, numPads> padProbabilityParameters {};
    std::atomic<float>* masterVolumeParameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavriloAudioProcessor)
};
} // namespace zarnquill
