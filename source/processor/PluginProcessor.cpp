#include "PluginProcessor.h"

#include "ParameterLayout.h"
#include "playback/PartWindow.h"

namespace zarnquill
{
namespace
{
std::atomic<TavriloAudioProcessor::EditorFactory> editorFactory { nullptr };
constexpr double silenceThresholdDb = -100.0;
} // namespace

void TavriloAudioProcessor::setEditorFactory (EditorFactory factory) noexcept
{
    editorFactory.store (factory);
}

TavriloAudioProcessor::BusesProperties TavriloAudioProcessor::createBusesProperties()
{
    auto buses = BusesProperties().withOutput ("Mix", juce::AudioChannelSet::stereo(), true);
    for (int pad = 1; pad <= numPads; ++pad)
        buses = buses.withOutput ("Ch" + juce::String (pad), juce::AudioChannelSet::stereo(), true);
    return buses;
}

TavriloAudioProcessor::TavriloAudioProcessor (int workerThreads)
    : juce::AudioProcessor (createBusesProperties()),
      parameters (*this, nullptr, "TavriloParams", ParameterLayout::create()),
      workerPool (workerThreads),
      padReloader (reloadPending, prepared, appState.getSettings(), appState.bufferManager,
                   [this] (PadPathReloader::PadSet pads, bool isRetry) { reloadPadsFromStoredPaths (pads, isRetry); })
{
    resolveParameters();
    formatManager.registerBasicFormats();
}

TavriloAudioProcessor::~TavriloAudioProcessor()
{
    prepared.store (false);
}

juce::AudioProcessorEditor* TavriloAudioProcessor::createEditor()
{
    if (auto factory = editorFactory.load())
        return factory (*this);
    return new juce::GenericAudioProcessorEditor (*this);
}

void TavriloAudioProcessor::resolveParameters()
{
    for (auto type : ModifierProbabilityManager::allModifierTypes())
        weightParameters[static_cast<size_t> (type)] = parameters.getRawParameterValue (ParameterLayout::weightParameterId (type));
    for (int pad = 0; pad < numPads; ++pad)
        padProbabilityParameters[static_cast<size_t> (pad)] =
            parameters.getRawParameterValue (ParameterLayout::padProbabilityParameterId (pad));
    masterVolumeParameter = parameters.getRawParameterValue (ParameterLayout::masterVolumeId);
    midiControl.resolveParameters (parameters);
}

bool TavriloAudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    if (layout.outputBuses.isEmpty())
        return false;
    if (layout.outputBuses.getReference (0) != juce::AudioChannelSet::stereo())
        return false;
    for (int bus = 1; bus < layout.outputBuses.size(); ++bus)
    {
        const auto& set = layout.outputBuses.getReference (bus);
        if (! set.isDisabled() && set != juce::AudioChannelSet::stereo())
            return false;
    }
    return true;
}

void TavriloAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Nothing may throw into the host: should preparing fail (memory), the plug-in
    // stays unprepared and silent.
    try
    {
        prepareEngine (sampleRate, maximumExpectedSamplesPerBlock);
    }
    catch (const std::exception& error)
    {
        prepared.store (false);
        juce::Logger::writeToLog ("Zarnquill: could not prepare for " + juce::String (sampleRate, 0) + " Hz ("
                                  + juce::String (error.what()) + "); the output stays silent");
    }
}

void TavriloAudioProcessor::prepareEngine (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    prepared.store (false);
    const int expectedBlock = juce::jmax (1, maximumExpectedSamplesPerBlock);
    appState.prepare (sampleRate, expectedBlock);
    for (auto& renderBuffer : padRenderBuffers)
        renderBuffer.setSize (2, expectedBlock, false, false, true);
    preparedBlockSize = expectedBlock;
    warmUpBlocks.store (warmUpBlockCount);
    transportSensor.prepare (sampleRate);
    offlineWaitBudgetMs = offlineLoadWaitMs;
    firstRunningBlockPending = true;
    // Now that the rate is known, every pad whose stored file is not installed for
    // it (decoded before a prepare, or for another rate) is loaded again; pads that
    // are right stay as they are.
    if (reloadPending.exchange (false) || anyPadHasStoredPath())
        reloadBuffersFromPadPaths();
    announceParameterValuesToHost();
    prepared.store (true);
}

void TavriloAudioProcessor::announceParameterValuesToHost()
{
    // JUCE 7's LV2 wrapper tells the host a parameter's value only when it changes,
    // so a host that does not take the description's defaults shows every control at
    // zero until it moves. Telling it each value once puts the host in step.
    if (wrapperType != wrapperType_LV2)
        return;
    for (auto* parameter : getParameters())
        parameter->setValueNotifyingHost (parameter->getValue());
}

void TavriloAudioProcessor::releaseResources()
{
    prepared.store (false);
    appState.bufferManager.releaseResources();
    if (anyPadHasStoredPath())
        reloadPending.store (true);
}

bool TavriloAudioProcessor::anyPadHasStoredPath() const noexcept
{
    const auto& stored = appState.getSettings().padHasStoredPath;
    return std::any_of (stored.begin(), stored.end(), [] (const auto& has) { return has.get(); });
}

// ---------------------------------------------------------------------------------
// Audio callback

void TavriloAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    if (! prepared.load (std::memory_order_acquire))
    {
        if (! buffer.hasBeenCleared())
            buffer.clear();
        return;
    }

    // Hosts may send MIDI with an empty block; the notes still count. MIDI only
    // raises requests and moves parameters, so it is read even in a block that
    // cannot render.
    midiControl.handle (midi);

    // Work handed over from other threads (preset capture and recall) runs first.
    // The engine is held by another thread only when it decided that no blocks
    // were coming; this block then stays silent rather than wait.
    const MessageToAudioHandOff::BlockScope engineScope (appState.getEngineHandOff());
    if (! engineScope.ownsEngine())
    {
        clearOutputs (buffer);
        return;
    }
    appState.getEngineHandOff().runPending();

    if (buffer.getNumSamples() <= 0)
        return;

    if (isNonRealtime())
        waitForQueuedLoadsWhenOffline();

    copyParametersIntoSettings();

    const int numSamples = buffer.getNumSamples();
    juce::Optional<juce::AudioPlayHead::PositionInfo> position;
    if (auto* hostPlayHead = getPlayHead())
        position = hostPlayHead->getPosition();
    else
        transportSensor.reset(); // no play head at all: nothing the host said still holds

    const auto reading = transportSensor.sense (position, numSamples);
    transportState.store (static_cast<int> (reading.state));
    const bool previouslyRunning = wasRunning.exchange (reading.running);

    auto& bank = appState.bufferManager;

    // Housekeeping. Reload requests are carried out by the pad reloader's thread.
    if (reading.restartDetected)
        bank.restartAllLoadedBuffersToBeginning();

    const int warmUp = warmUpBlocks.load();
    if (warmUp > 0)
        warmUpBlocks.store (warmUp - 1);

    // Pads loaded while the transport runs wait for the next musical cue; but the
    // pads an offline bounce waited for at its start belong to the session from
    // its first sample.
    const bool bounceStart = isNonRealtime() && firstRunningBlockPending;
    if (reading.running)
        firstRunningBlockPending = false;
    const auto loadedPads = bank.applyPendingLoads (reading.running && ! bounceStart);
    placeFreshlyLoadedPads (loadedPads);
    if (! loadedPads.isEmpty() && warmUp <= 0 && ! reading.running)
        bank.stopAll();

    if (! reading.running)
    {
        appState.onTransportStopped();
        tempoReferenceBpm = 0.0;
        bank.setTempoMultiplier (1.0);
        if (warmUp <= 0 && previouslyRunning)
        {
            bank.startBuffersAwaitingMusicalCue();
            bank.stopAll();
        }
        clearOutputs (buffer);
        return;
    }

    if (pendingStopAll.exchange (false))
        bank.stopAll();

    const bool playback = playbackEnabled.load();
    appState.onTransportRunning();
    if (! playback)
    {
        clearOutputs (buffer);
        return;
    }

    bank.playAll();
    followHostTempo (reading, previouslyRunning);

    const auto volumeDb = static_cast<double> (masterVolumeParameter->load());
    const auto gain = std::isfinite (volumeDb) && volumeDb > silenceThresholdDb ? std::pow (10.0, volumeDb / 20.0) : 0.0;
    bank.masterGain.store (static_cast<float> (gain));

    // A host block longer than announced is rendered in pieces of the announced
    // size: the players, strips and render buffers keep their state and memory.
    clearOutputs (buffer);
    const int mainChannels = getBusBuffer (buffer, false, 0).getNumChannels();
    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const int length = juce::jmin (preparedBlockSize, numSamples - start);
        renderPads (mainChannels, length);
        mixAndRoute (buffer, start, length);
    }

    // A modifier fired here changes the pads from the next block on; effect
    // envelopes advance by every rendered block, whether or not the scheduler runs.
    if (const auto sampleRate = getSampleRate(); sampleRate > 0.0)
    {
        appState.advanceScheduler (reading.hostTimeline, reading.ppq, reading.bpm, numSamples / sampleRate);
        appState.advanceFxEnvelopes (numSamples / sampleRate);
    }
}

void TavriloAudioProcessor::copyParametersIntoSettings() noexcept
{
    // A controller move not yet passed on to its parameter counts already.
    auto& settings = appState.getSettings();
    const auto& types = ModifierProbabilityManager::allModifierTypes();
    for (size_t slot = 0; slot < types.size(); ++slot)
    {
        const auto type = types[slot];
        float value = slot < numWeightControllerSlots ? midiControl.parkedWeight (static_cast<int> (slot)) : std::numeric_limits<float>::quiet_NaN();
        if (std::isnan (value))
        {
            auto* raw = weightParameters[static_cast<size_t> (type)];
            if (raw == nullptr)
                continue;
            value = raw->load();
        }
        settings.probabilities.setWeight (type, value);
    }

    for (int pad = 0; pad < numPads; ++pad)
    {
        float value = midiControl.parkedPadProbability (pad);
        if (std::isnan (value))
        {
            auto* raw = padProbabilityParameters[static_cast<size_t> (pad)];
            if (raw == nullptr)
                continue;
            value = raw->load();
        }
        settings.padProbabilities[static_cast<size_t> (pad)] = value;
    }
}

void TavriloAudioProcessor::placeFreshlyLoadedPads (const AudioBufferManager::LoadedPadList& loadedPads) noexcept
{
    const auto& settings = appState.getSettings();
    for (const int padIndex : loadedPads)
    {
        auto* pad = appState.bufferManager.getBuffer (padIndex);
        if (pad == nullptr)
            continue;
        const auto duration = static_cast<juce::int64> (pad->getDurationInSamples());
        if (duration < 1)
            continue;

        const auto window = PartWindow::of (duration, settings.activePart.get(), settings.numParts.get());
        pad->setLoopWindow (window.start, window.end);
        pad->position.store (static_cast<double> (window.start));
    }
}

void TavriloAudioProcessor::followHostTempo (const TransportSensor::Reading& reading, bool previouslyRunning) noexcept
{
    auto& bank = appState.bufferManager;
    if (! reading.hostTimeline || ! (reading.bpm > 0.0) || ! std::isfinite (reading.bpm))
    {
        bank.setTempoMultiplier (1.0);
        return;
    }

    if (! previouslyRunning || tempoReferenceBpm <= 0.0)
        tempoReferenceBpm = reading.bpm;
    bank.setTempoMultiplier (tempoReferenceBpm > 0.0 ? reading.bpm / tempoReferenceBpm : 1.0);

    if (lastHostBpm <= 0.0 || std::abs (reading.bpm - lastHostBpm) > 0.001)
    {
        appState.getSettings().bpm = reading.bpm;
        appState.resyncTempoLFOs();
        lastHostBpm = reading.bpm;
    }
}

void TavriloAudioProcessor::renderPads (int numChannels, int numSamples) noexcept
{
    workerPool.processAll (numPads, [this, numChannels, numSamples] (int pad) {
        auto& renderBuffer = padRenderBuffers[static_cast<size_t> (pad)];
        // Never longer than prepared for: the allocation is kept.
        renderBuffer.setSize (numChannels, numSamples, false, false, true);
        renderBuffer.clear();
        appState.bufferManager.processSingleBuffer (pad, renderBuffer);
    });
}

void TavriloAudioProcessor::waitForQueuedLoadsWhenOffline()
{
    // An offline bounce must not start with silence because a pad's file was still
    // decoding; in real time nothing ever waits.
    auto& bank = appState.bufferManager;
    constexpr int pollMs = 2;
    while (offlineWaitBudgetMs > 0 && (reloadPending.load() || bank.hasLoadsInFlight()))
    {
        juce::Thread::sleep (pollMs);
        offlineWaitBudgetMs -= pollMs;
    }
}

void TavriloAudioProcessor::mixAndRoute (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    auto mainBus = getBusBuffer (buffer, false, 0);
    const int numOutputBuses = getBusCount (false);

    for (int pad = 0; pad < numPads; ++pad)
    {
        const auto& rendered = padRenderBuffers[static_cast<size_t> (pad)];
        if (rendered.hasBeenCleared())
            continue;

        for (int channel = 0; channel < mainBus.getNumChannels() && channel < rendered.getNumChannels(); ++channel)
            mainBus.addFrom (channel, startSample, rendered, channel, 0, numSamples);

        if (pad + 1 < numOutputBuses)
        {
            auto padBus = getBusBuffer (buffer, false, pad + 1);
            for (int channel = 0; channel < padBus.getNumChannels(); ++channel)
                padBus.addFrom (channel, startSample, rendered, juce::jmin (channel, rendered.getNumChannels() - 1), 0, numSamples);
        }
    }
}

void TavriloAudioProcessor::clearOutputs (juce::AudioBuffer<float>& buffer) noexcept
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}
} // namespace zarnquill
