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
    appState.scheduler.addListener (&modifierEvents);
    requestTimer.startTimerHz (requestTicksPerSecond);
}

TavriloAudioProcessor::~TavriloAudioProcessor()
{
    requestTimer.stopTimer();
    prepared.store (false);
    appState.scheduler.removeListener (&modifierEvents);
}

bool TavriloAudioProcessor::armNoteLearn (int target) noexcept
{
    if (target < 0 || target > lastLearnTarget)
        return noteLearnActive.load();
    if (noteLearnActive.load() && noteLearnTarget.load() == target)
    {
        cancelNoteLearn();
        return false;
    }
    noteLearnTarget.store (target);
    noteLearnActive.store (true);
    return true;
}

void TavriloAudioProcessor::cancelNoteLearn() noexcept
{
    noteLearnActive.store (false);
    noteLearnTarget.store (-1);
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
        if (!set.isDisabled() && set != juce::AudioChannelSet::stereo())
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
        juce::Logger::writeToLog ("Zarnquill: could not prepare for " + juce::String (sampleRate, 0) + " Hz (" + juce::String (error.what()) + "); the output stays silent");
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
    // The host may call the next blocks from another thread, with other scheduling.
    workerPool.followAudioThreadPriorityAgain();
    transportPolicy.prepare (sampleRate);
    offlineWaitBudgetMs = offlineLoadWaitMs;
    // Now that the rate is known, every pad whose stored file is not installed for
    // it (decoded before a prepare, or for another rate) is loaded again; pads that
    // are right stay as they are. A sample the user is loading into a pad is newer
    // than its stored path (the bank has asked for it again for this rate); a
    // restored session waiting to load is newer than both.
    adoptInstalledUserLoads();
    const bool restorePending = reloadPending.exchange (false);
    if (restorePending || anyPadHasStoredPath())
    {
        PadPathReloader::PadSet pads;
        for (int pad = 0; pad < numPads; ++pad)
            pads[static_cast<size_t> (pad)] = restorePending || !appState.bufferManager.hasUserLoadInFlight (pad);
        reloadPadsFromStoredPaths (pads, false);
    }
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

void TavriloAudioProcessor::RequestTimer::timerCallback()
{
    if (processor.adoptInstalledUserLoads())
        processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
    requests.tick();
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
    if (!prepared.load (std::memory_order_acquire))
        return silence (buffer);

    // MIDI only raises requests and moves parameters: it counts even in a block that
    // cannot render (an empty one, or one while another thread holds the engine).
    midiControl.handle (midi);
    const MessageToAudioHandOff::BlockScope engine (appState.getEngineHandOff());
    if (!engine.ownsEngine())
        return silence (buffer);
    const int numSamples = buffer.getNumSamples();
    if (numSamples <= 0)
        return;

    beginBlock();
    const auto block = senseTransport (numSamples);
    if (!doHousekeeping (block))
        return silence (buffer);
    renderAndMix (buffer, block);
}

void TavriloAudioProcessor::beginBlock() noexcept
{
    // Work handed over from other threads (preset capture and recall, part changes).
    appState.getEngineHandOff().runPending();
    if (isNonRealtime())
        waitForQueuedLoadsWhenOffline();
    copyParametersIntoSettings();
}

TransportPolicy::Block TavriloAudioProcessor::senseTransport (int numSamples) noexcept
{
    auto* hostPlayHead = getPlayHead();
    const auto position = hostPlayHead != nullptr ? hostPlayHead->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>();
    const auto block = transportPolicy.begin (hostPlayHead != nullptr, position, numSamples, isNonRealtime(), appState.getSettings().bpm.get());
    transportState.store (static_cast<int> (block.transport.state));
    return block;
}

bool TavriloAudioProcessor::doHousekeeping (const TransportPolicy::Block& block) noexcept
{
    auto& bank = appState.bufferManager;
    // Reload requests are carried out by the pad reloader's thread; here finished
    // loads are installed and placed on the active part.
    const auto loadedPads = bank.applyPendingLoads (block.loadsWaitForCue);
    placeFreshlyLoadedPads (loadedPads);
    passFitsToPads();
    if (!loadedPads.isEmpty() && block.freshLoadsStayStopped)
        bank.stopAll();

    if (!block.transport.running)
    {
        appState.onTransportStopped();
        if (block.stopEdge)
        {
            bank.startBuffersAwaitingMusicalCue();
            bank.stopAll();
        }
        return false;
    }

    if (pendingStopAll.exchange (false))
        bank.stopAll();
    // A session saved with playback off plays again when the host starts playing:
    // nothing in the window turns it back on, and silence for good is no state.
    if (!block.previouslyRunning)
        playbackEnabled.store (true);
    appState.onTransportRunning();
    if (!playbackEnabled.load())
        return false;

    bank.playAll();
    followHostTempo (block);
    const auto volumeDb = static_cast<double> (masterVolumeParameter->load());
    const auto gain = std::isfinite (volumeDb) && volumeDb > silenceThresholdDb ? std::pow (10.0, volumeDb / 20.0) : 0.0;
    bank.masterGain.store (static_cast<float> (gain));
    return true;
}

void TavriloAudioProcessor::renderAndMix (juce::AudioBuffer<float>& buffer, const TransportPolicy::Block& block) noexcept
{
    // The block is rendered in spans that end where a modifier or a musical cue is
    // due, so that it takes effect on its own sample; effect envelopes move on with
    // every span. A span longer than the announced block size is rendered in pieces
    // of that size: the players, strips and render buffers keep their memory.
    clearOutputs (buffer);
    const int numSamples = buffer.getNumSamples();
    const int mainChannels = getBusBuffer (buffer, false, 0).getNumChannels();
    timeline.begin (block.time, getSampleRate(), numSamples);
    for (int start = 0; start < numSamples;)
    {
        const int end = timeline.nextSplit (start);
        // Before bar 1 (a count-in) the pads stay silent.
        const bool silent = timeline.isBeforeBarOne (start);
        for (int piece = start; piece < end; piece += preparedBlockSize)
        {
            const int length = juce::jmin (preparedBlockSize, end - piece);
            renderPads (mainChannels, length, timeline.clockAt (piece), silent);
            mixAndRoute (buffer, piece, length);
        }
        timeline.advanceTo (end);
        start = end;
    }
}

void TavriloAudioProcessor::silence (juce::AudioBuffer<float>& buffer) noexcept
{
    if (!buffer.hasBeenCleared())
        buffer.clear();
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
    auto& settings = appState.getSettings();
    for (int i = 0; i < loadedPads.count; ++i)
    {
        const int padIndex = loadedPads.pads[static_cast<size_t> (i)];
        auto* pad = appState.bufferManager.getBuffer (padIndex);
        if (pad == nullptr)
            continue;

        // A load the user asked for brings the pad's fit with it (its length found
        // in the file by the loader); a fit restored from a session that still waits
        // for its file's length takes the one this file has.
        if (loadedPads.setsFit[static_cast<size_t> (i)])
            settings.padFits[static_cast<size_t> (padIndex)] = loadedPads.fits[static_cast<size_t> (i)];
        else if (const auto fit = settings.getPadFit (padIndex); fit.mode == PadFit::Mode::fitted && !(fit.bars > 0.0))
            if (const auto* data = pad->getLiveData())
                settings.setPadFit (padIndex, fit.resolvedWith (data->loopLength));

        const auto duration = static_cast<juce::int64> (pad->getDurationInSamples());
        if (duration < 1)
            continue;

        // The pad starts where the song says it is inside the window.
        const auto window = PartWindow::of (duration, settings.activePart.get(), settings.numParts.get());
        pad->setLoopWindow (window.start, window.end);
    }
}

void TavriloAudioProcessor::passFitsToPads() noexcept
{
    auto& settings = appState.getSettings();
    const auto time = settings.musicalTime().withUsableSignature();
    const double quartersPerBar = time.quarterNotesPerBar();
    appState.bufferManager.setTempoForLoads (time.bpm, quartersPerBar);
    for (int pad = 0; pad < numPads; ++pad)
        if (auto* player = appState.bufferManager.getBuffer (pad))
            player->setFit (settings.getPadFit (pad), quartersPerBar);
}

void TavriloAudioProcessor::followHostTempo (const TransportPolicy::Block& block) noexcept
{
    const auto tempo = transportPolicy.followTempo (block);
    appState.bufferManager.setReferenceTempo (tempo.referenceBpm);
    if (tempo.sessionTempoChanged)
    {
        appState.getSettings().bpm = tempo.bpm;
        appState.resyncTempoLFOs();
    }
}

void TavriloAudioProcessor::renderPads (int numChannels, int numSamples, const PadClock& clock, bool silent) noexcept
{
    // Each pad renders into its own buffer from its own state, so the order in which
    // the threads take them changes when a pad is done, never what it renders.
    workerPool.processAll (numPads, [this, numChannels, numSamples, &clock, silent] (int slot) {
        const int pad = padOrder.jobAt (slot);
        const auto start = padOrder.now();
        auto& renderBuffer = padRenderBuffers[static_cast<size_t> (pad)];
        // Never longer than prepared for: the allocation is kept.
        renderBuffer.setSize (numChannels, numSamples, false, false, true);
        renderBuffer.clear();
        if (silent)
            appState.bufferManager.processSilentSpan (pad, renderBuffer, clock);
        else
            appState.bufferManager.processSingleBuffer (pad, renderBuffer, clock);
        padOrder.record (pad, padOrder.now() - start);
    });
    if (workerPool.getNumThreads() > 0)
        padOrder.reorder();
}

void TavriloAudioProcessor::waitForQueuedLoadsWhenOffline()
{
    // An offline bounce must not start with silence because a pad's file was still
    // decoding; in real time nothing ever waits.
    auto& bank = appState.bufferManager;
    constexpr int pollMs = 2;
    while (offlineWaitBudgetMs > 0 && (reloadPending.load() || sampleFinder.isBusy() || bank.hasLoadsInFlight()))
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
