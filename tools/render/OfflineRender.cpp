/*
 * Renders one session from start to finish without a sound card. It builds the processor in a
 * harness, restores a saved state if given, loads pad files and waits for them, then plays
 * fixed-size blocks until the requested bars are done. Setup order matters: state goes in before
 * the engine is prepared, pad fits and transforms after the audio is installed, and the event log
 * is attached before the first block. Within the loop, scripted MIDI, learn requests and transport
 * changes take effect at block starts, and recorded events and bus audio are collected after each
 * block. The per-block times gathered on the way are summarised at the end and can be merged with
 * those of a second run.
 */
#include "OfflineRender.h"

#include "DemoKit.h"
#include "EngineHarness.h"
#include "ModifierEventLog.h"
#include "PlotRecorder.h"
#include "processor/ControlRequestHandler.h"
#include "processor/ParameterLayout.h"
#include "playback/PadFitText.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <ctime>

namespace zarnquill
{
namespace
{
constexpr int loaderTimeoutMs = 60000;
// Bus 0 is the mix and bus n carries pad index n - 1, so pad index 0 is found on bus 1.
constexpr int busCount = 1 + numPads;

// The calling thread's CPU time so far.
double threadCpuMicros() noexcept
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    // Seconds and nanoseconds are both brought to microseconds: 2 s and 500000 ns give 2000500.
    // Only the difference between two readings taken on the same thread is meaningful.
    return 1.0e6 * static_cast<double> (now.tv_sec) + 1.0e-3 * static_cast<double> (now.tv_nsec);
}

// Returns null and fills error on failure. The file is stereo with 32 bits per sample, which JUCE
// writes as floating point, so peaks above full scale are not clipped.
std::unique_ptr<juce::AudioFormatWriter> createWavWriter (const juce::File& file, double sampleRate, juce::String& error)
{
    file.getParentDirectory().createDirectory();
    // A JUCE output stream opened on an existing file continues at its end, so an earlier render
    // has to be removed first.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
    {
        error = "cannot write " + file.getFullPathName();
        return nullptr;
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 32, {}, 0));
    if (writer == nullptr)
    {
        error = "cannot write " + file.getFullPathName();
        return nullptr;
    }
    // The stream is let go only once a writer exists. On the failure path above, the unique_ptr
    // still owns it and closes it.
    stream.release(); // owned by the writer
    return writer;
}

// Adds one block to running totals, so it must be called once per bus and block. Samples are
// counted per channel: a stereo block of 512 frames adds 1024.
void measure (BusLevels& levels, const juce::AudioBuffer<float>& bus)
{
    for (int channel = 0; channel < bus.getNumChannels(); ++channel)
    {
        const auto* data = bus.getReadPointer (channel);
        for (int i = 0; i < bus.getNumSamples(); ++i)
        {
            const float x = data[i];
            if (!std::isfinite (x))
            {
                // The flag stays false for the rest of the render. NaN and infinite samples are
                // left out of the peak and the sum, since a single one would spoil both, but they
                // still count in the sample total.
                levels.finite = false;
                continue;
            }
            levels.peak = std::max (levels.peak, std::abs (x));
            levels.sumOfSquares += static_cast<double> (x) * static_cast<double> (x);
        }
    }
    levels.samples += static_cast<juce::int64> (bus.getNumSamples()) * bus.getNumChannels();
}

// Between blocks, as the engine's own modifiers do.
// --pad-fit, once the pads' files are in: a length in bars of the user's, the one
// found in the file, or the sample's own speed.
void applyPadFits (TavriloAudioProcessor& processor, const std::vector<PadFitArgument>& fits)
{
    auto& settings = processor.getSettings();
    for (const auto& given : fits)
    {
        // Stays as it is for the remaining kind of length, the sample's own speed.
        PadFit fit = PadFit::own();
        if (given.length == PadFitArgument::Length::bars)
        {
            fit = PadFit::fittedToFile (given.by);
            fit.bars = given.bars;
            // Marks the length as the user's own, in contrast to the automatic case, where it is
            // resolved from what was found in the file.
            fit.source = LoopLength::Source::user;
        }
        else if (given.length == PadFitArgument::Length::automatic)
        {
            // The snapshot is held in a local while its loop length is read. A pad without audio
            // gives null, and the fit is then resolved with a default LoopLength.
            const auto data = processor.getBufferManager().getBuffer (given.padIndex)->getAudioDataSnapshot();
            fit = PadFit::fittedToFile (given.by).resolvedWith (data != nullptr ? data->loopLength : LoopLength {});
        }
        settings.setPadFit (given.padIndex, fit);
    }
}

// Each option is independent, and one that is not set leaves that aspect of the pad untouched.
// Several may be combined on the same pad and are applied in the order written here.
void applyTransform (AudioBuffer& pad, const PadTransform& transform, double bpm)
{
    if (transform.speed)
        pad.setSpeed (*transform.speed);
    if (transform.stretch)
        pad.setStretchRatio (*transform.stretch);
    if (transform.pitch)
        pad.setPitchSemiTones (*transform.pitch);
    if (transform.randomSlices)
    {
        // The slice count is set first so that random slicing starts on the requested division.
        pad.setNumSlices (*transform.randomSlices);
        pad.startContinuousRandomSlicing();
    }
    if (transform.arp)
        pad.startArpSlicing ((*transform.arp)[0], (*transform.arp)[1], (*transform.arp)[2]);
    if (transform.repeat)
        pad.startSliceRepeater ((*transform.repeat)[0], (*transform.repeat)[1]);
    if (transform.pingPongDivision)
        pad.setPingPongMode (true, *transform.pingPongDivision, bpm, pad.getFileSampleRate());
}

// Value is in the parameter's own units, while JUCE expects 0 to 1 when notifying the host, hence
// the conversion. On a linear range of 0 to 100, 25 becomes 0.25. An unknown id is ignored.
void setParameter (TavriloAudioProcessor& processor, const juce::String& id, float value)
{
    if (auto* parameter = processor.parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Weights and pad probabilities go through the parameters, as a host's automation
// would: the audio callback copies the parameters into the model every block.
void applyModelOptions (EngineHarness& engine, const RenderOptions& options)
{
    auto& processor = engine.processor();
    // A setting without a type applies to all types. Settings are applied in list order and later
    // ones overwrite earlier ones, so 0 for all followed by 1 for one type leaves just that type
    // with weight.
    for (const auto& setting : options.weights)
        for (auto type : ModifierProbabilityManager::allModifierTypes())
            if (!setting.type || *setting.type == type)
                setParameter (processor, ParameterLayout::weightParameterId (type), setting.weight);

    // A negative pad index means all pads, with the same rule that the later setting wins.
    for (const auto& setting : options.padProbabilities)
        for (int pad = 0; pad < numPads; ++pad)
            if (setting.padIndex < 0 || setting.padIndex == pad)
                setParameter (processor, ParameterLayout::padProbabilityParameterId (pad), setting.probability);

    auto& settings = processor.getSettings();
    if (options.cadence)
    {
        // These go straight into the settings, not through parameters, and are replaced as a
        // group: every cadence field takes the option's value, including those the chosen mode may
        // not use.
        settings.cadenceMode = options.cadence->mode;
        settings.barsBetweenModifiers = options.cadence->bars;
        settings.barsRangeMin = options.cadence->minBars;
        settings.barsRangeMax = options.cadence->maxBars;
        settings.timedIntervalMinSec = options.cadence->minSeconds;
        settings.timedIntervalMaxSec = options.cadence->maxSeconds;
    }
    if (options.parts)
        settings.numParts = *options.parts;

    auto& scheduler = processor.appState.scheduler;
    if (options.quantize)
    {
        // What the editor does when it opens: push the session's grid to the scheduler.
        settings.quantizeEnabled = true;
        // The settings and the scheduler each hold the grid, so both are written. The scheduler
        // gets its subdivision before quantization is switched on.
        settings.quantizeSubdivision = *options.quantize;
        scheduler.setQuantizationSubdivision (*options.quantize);
        scheduler.setQuantizationEnabled (true);
    }
    if (options.seed)
    {
        engine.seed (*options.seed);
    }
}

// What the editor does when the user clicks a learn button.
void armLearn (TavriloAudioProcessor& processor, const LearnRequest& request)
{
    switch (request.kind)
    {
        case LearnRequest::Kind::note:
            processor.armNoteLearn (request.index);
            break;
        case LearnRequest::Kind::weight:
            processor.probCcLearnSlot.store (request.index);
            break;
        case LearnRequest::Kind::padProb:
            processor.padProbCcLearnPad.store (request.index);
            break;
    }
}

// The picture's title: what was rendered and what the scheduler did.
juce::String plotCaption (const RenderOptions& options, const RenderReport& report)
{
    juce::String caption;
    // Decimals appear only when needed: 8 bars prints as 8 and 2.5 bars as 2.50, while 97.5 BPM
    // keeps one decimal.
    caption << juce::String (options.bars, options.bars == std::floor (options.bars) ? 0 : 2) << " bars at " << juce::String (options.bpm, options.bpm == std::floor (options.bpm) ? 0 : 1)
            << " BPM, " << juce::String (report.secondsRendered, 1) << " s at " << juce::String (options.sampleRate, 0) << " Hz";
    if (options.seed)
        caption << ", seed " << juce::String (*options.seed);
    caption << "  |  " << report.firedCount << " fired, " << report.upcomingCount << " announced";
    if (report.cueCount > 0)
        caption << ", " << report.cueCount << " cues";
    return caption;
}

// The demo's loops are written to a private temporary folder and loaded from
// there through the same loader a DAW session uses.
juce::Array<juce::File> prepareDemoFiles (const RenderOptions& options, const juce::File& folder)
{
    const auto loops = DemoKit::synthesise (options.sampleRate, options.bpm);
    return DemoKit::writeLoops (loops, folder, options.sampleRate);
}
} // namespace

// Each failure returns early with ok false and a one-line error. Cleanup relies on destructors, so
// the order in which the locals are declared is part of the logic.
RenderReport renderOffline (const RenderOptions& options, const ProgressCallback& progress)
{
    RenderReport report;
    // Returns a copy of the report as it stands, so counts and levels gathered before the failure
    // are kept in it.
    const auto fail = [&report] (const juce::String& message) {
        report.ok = false;
        report.error = message;
        return report;
    };

    // The demo's loops are written at the render's tempo and play at their own
    // speed; a file given with --pad is fitted, as the plug-in fits a file loaded
    // into a pad.
    std::vector<PadFileArgument> padFiles;
    std::array<bool, numPads> fittedOnLoad {};
    const auto demoFolder = options.demoDir ? *options.demoDir
                                            : juce::File::getSpecialLocation (juce::File::tempDirectory)
                                                  .getChildFile ("zarnquill-demo-" + juce::String (juce::Time::currentTimeMillis()) + "-" + juce::String (juce::Random::getSystemRandom().nextInt()));
    if (options.demo)
    {
        const auto files = prepareDemoFiles (options, demoFolder);
        if (files.size() != numPads)
            return fail ("cannot write the demo loops to " + demoFolder.getFullPathName());
        for (int pad = 0; pad < numPads; ++pad)
            padFiles.push_back ({ pad, files[pad] });
    }
    for (const auto& explicitPad : options.padFiles)
    {
        // An explicit file replaces the demo loop of its pad, and also an earlier explicit file
        // for the same pad, so each pad is requested at most once and the last argument wins.
        padFiles.erase (std::remove_if (padFiles.begin(), padFiles.end(), [&] (const auto& p) { return p.padIndex == explicitPad.padIndex; }),
            padFiles.end());
        padFiles.push_back (explicitPad);
        fittedOnLoad[static_cast<size_t> (explicitPad.padIndex)] = true;
    }
    // Deletes the temporary demo folder on return; a folder named by demoDir is kept. It is
    // declared before the engine and therefore destroyed after it, so the loops stay on disk as
    // long as the processor exists.
    struct FolderCleanup
    {
        juce::File folder;
        ~FolderCleanup() { folder.deleteRecursively(); }
    } cleanup { options.demo && !options.demoDir ? demoFolder : juce::File() };

    // Loaded before the engine is built, so an unreadable MIDI file ends the run early. Event
    // times depend on the render's sample rate.
    MidiScript midiScript;
    if (options.midiFile)
        if (const auto error = midiScript.loadFile (*options.midiFile, options.sampleRate); error.isNotEmpty())
            return fail (error);

    EngineHarness::Setup setup;
    setup.workerThreads = options.workers.value_or (RealtimeThreadPool::defaultThreadCount());
    setup.sampleRate = options.sampleRate;
    setup.blockSize = options.blockSize;
    setup.host = options.host;
    setup.hostScript = options.hostScript;
    setup.bpm = options.bpm;
    setup.nonRealtime = true;
    // Preparation is put off until the sample folders and the saved state are in, because
    // preparing is what starts the load of the session's pads.
    setup.prepare = false;
    EngineHarness engine (setup);
    auto& processor = engine.processor();
    auto& playHead = engine.playHead();
    if (!options.sampleFolders.isEmpty())
        processor.getSampleFinder().setSampleFolders (options.sampleFolders);
    if (options.stateIn)
    {
        // Must be known before the state is applied, as relative sample paths are worked out
        // against the folder of the state file.
        processor.getSampleFinder().setSessionFolder (options.stateIn->getParentDirectory());
        // The saved session first; its pads load from their stored paths when the
        // processor is prepared, and the command line's options override it.
        juce::MemoryBlock chunk;
        if (!options.stateIn->loadFileAsData (chunk))
            return fail ("cannot read " + options.stateIn->getFullPathName());
        processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    }
    engine.prepare();

    auto& bank = processor.getBufferManager();
    // This only starts the loads. A file that can be opened but not decoded shows up later, when
    // the pad turns out to have no audio.
    for (const auto& pad : padFiles)
        if (!engine.requestPad (pad.padIndex, pad.file, true,
                fittedOnLoad[static_cast<size_t> (pad.padIndex)] ? std::optional<PadFit> (PadFit::fittedToFile()) : std::nullopt))
            return fail ("cannot read " + pad.file.getFullPathName());
    if (!engine.waitForLoads (loaderTimeoutMs))
        return fail ("timed out decoding the pad files");

    // Finished loads become the pads' audio here, so the check below, the pad fits and the
    // transforms all have to come after it. The check covers only the pads requested here, not
    // those restored from a saved state.
    engine.installLoadedPads();
    juce::MidiBuffer midi;
    for (const auto& pad : padFiles)
        if (!bank.getBuffer (pad.padIndex)->hasAudioLoaded())
            return fail ("cannot decode " + pad.file.getFullPathName());

    // Waits for the audio because an automatic fit needs the loop length found in the file, and
    // precedes the report lines so that they show the final fits.
    applyPadFits (processor, options.padFits);
    for (int pad = 0; pad < numPads; ++pad)
        if (const auto data = bank.getBuffer (pad)->getAudioDataSnapshot())
            report.padFitLines.add ("pad " + juce::String (pad + 1) + ": " + PadFitText::summary (processor.getSettings().getPadFit (pad), data->loopLength));

    for (const auto& transform : options.transforms)
        applyTransform (*bank.getBuffer (transform.padIndex), transform, options.bpm);

    // Stays null when no audio is wanted; the render still runs and its levels are still measured.
    std::unique_ptr<juce::AudioFormatWriter> mainWriter;
    if (options.writesAudio())
    {
        mainWriter = createWavWriter (options.outFile, options.sampleRate, report.error);
        if (mainWriter == nullptr)
            return fail (report.error);
    }

    std::unique_ptr<juce::FileOutputStream> eventStream;
    if (options.eventsFile)
    {
        options.eventsFile->getParentDirectory().createDirectory();
        options.eventsFile->deleteFile();
        eventStream = options.eventsFile->createOutputStream();
        if (eventStream == nullptr)
            return fail ("cannot write " + options.eventsFile->getFullPathName());
    }

    std::vector<std::unique_ptr<juce::AudioFormatWriter>> stemWriters;
    if (options.stemsDir)
    {
        if (!options.stemsDir->createDirectory())
            return fail ("cannot create " + options.stemsDir->getFullPathName());
        // Writers are pushed in pad order, so element 0 is pad1.wav and belongs to bus 1. The
        // vector stays empty when no stems are asked for.
        for (int pad = 1; pad <= numPads; ++pad)
        {
            stemWriters.push_back (createWavWriter (options.stemsDir->getChildFile ("pad" + juce::String (pad) + ".wav"),
                options.sampleRate, report.error));
            if (stemWriters.back() == nullptr)
                return fail (report.error);
        }
    }

    // A bar is four quarter notes. At 120 BPM and 48000 Hz that is 2 s, or 96000 samples.
    const double samplesPerBar = 4.0 * 60.0 / options.bpm * options.sampleRate;
    // Rounded once over the whole length so that errors do not add up per bar. At 97 BPM and 44100
    // Hz a bar is about 109113.40 samples; four bars give 436454, where rounding each bar would
    // give 436452.
    const auto totalSamples = static_cast<juce::int64> (std::llround (options.bars * samplesPerBar));
    std::unique_ptr<PlotRecorder> plot;
    if (options.plotFile)
    {
        plot = PlotRecorder::open (*options.plotFile, totalSamples, samplesPerBar, report.error);
        if (plot == nullptr)
            return fail (report.error);
        for (int pad = 0; pad < numPads; ++pad)
            if (bank.getBuffer (pad)->hasAudioLoaded())
                plot->setPadName (pad, juce::File::createFileWithoutCheckingPath (processor.getSettings().getPadPath (pad)).getFileNameWithoutExtension());
    }

    // Follows the state load, so command line options override the saved session.
    applyModelOptions (engine, options);
    auto& scheduler = processor.appState.scheduler;
    ModifierEventLog eventLog (scheduler);
    eventLog.sampleInBlock = [&processor] { return processor.getSchedulerSampleInBlock(); };
    scheduler.addListener (&eventLog);
    // Detaches the log on every return from here on. Being declared after the engine and the log,
    // it is destroyed before both, so the scheduler is never left holding a pointer to a dead
    // listener.
    struct ListenerCleanup
    {
        ModifierScheduler& scheduler;
        ModifierEventLog& log;
        ~ListenerCleanup() { scheduler.removeListener (&log); }
    } listenerCleanup { scheduler, eventLog };

    // Each forced modifier replaces the upcoming one once the previous has fired.
    size_t nextForce = 0;
    // Takes one entry per call. Once the list is used up it does nothing, and the scheduler goes
    // on with its own choices.
    const auto forceNext = [&] {
        if (nextForce >= options.forces.size())
            return;
        const auto& force = options.forces[nextForce++];
        if (force.text)
            scheduler.forceUpcomingVariant (force.type, *force.text);
        else
            scheduler.forceUpcomingModifier (force.type);
    };
    // The first one is set before playback starts, so that it is already waiting when the first
    // modifier falls due.
    forceNext();

    struct PendingLearn
    {
        LearnRequest request;
        juce::int64 atSample = 0;
        bool armed = false;
    };
    std::vector<PendingLearn> pendingLearns;
    // Bars are turned into sample positions up front: bar 2 at 120 BPM and 48000 Hz is sample
    // 192000. The armed flag makes each request take effect once.
    for (const auto& request : options.learnRequests)
        pendingLearns.push_back ({ request, static_cast<juce::int64> (std::llround (request.bar * samplesPerBar)), false });
    report.buses.assign (busCount, {});
    playHead.setPlaying (true);
    size_t nextTransportChange = 0;
    juce::int64 blockIndex = 0;
    // A scripted host hands a block on in pieces: the events of each are placed from
    // the piece's first sample, and its transport's stops and starts shade the plot.
    bool scriptRolling = true;
    engine.onPiece ([&] (const ScriptedTransport::Piece& piece) {
        // The counter is captured by reference and raised only after playBlock returns, so all
        // pieces of one block carry the same index.
        eventLog.setBlock (blockIndex, piece.renderedSample);
        const auto rolling = piece.position.getIsPlaying();
        // Only changes are passed on. The comparison starts from true, so a script that begins
        // stopped is reported with its first piece.
        if (plot != nullptr && rolling != scriptRolling)
            plot->transportChanged (rolling, piece.renderedSample);
        scriptRolling = rolling;
    });

    auto& blockMicros = report.blockMicros;
    auto& blockCpuMicros = report.blockCpuMicros;
    // Room for all blocks up front, so no reallocation lands in the timed part. The division drops
    // the partial last block, which the extra 2 covers: 436454 samples in blocks of 512 make 853
    // blocks, and 854 are reserved.
    blockMicros.reserve (static_cast<size_t> (totalSamples / juce::jmax (1, options.blockSize) + 2));
    blockCpuMicros.reserve (blockMicros.capacity());
    auto& requests = processor.getControlRequests();
    const auto startTicks = juce::Time::getHighResolutionTicks();
    juce::int64 rendered = 0;
    while (rendered < totalSamples)
    {
        // The last block may be shorter. With 436454 samples and blocks of 512 it holds 230, so
        // the render ends exactly on the requested length.
        const int numSamples = static_cast<int> (std::min<juce::int64> (options.blockSize, totalSamples - rendered));
        midi.clear();
        midiScript.fillBlock (rendered, numSamples, midi);
        // Armed at the first block start at or after its position, before that block's MIDI is
        // played. With blocks of 512, a request for sample 96000 is armed at 96256.
        for (auto& request : pendingLearns)
            if (!request.armed && request.atSample <= rendered)
            {
                armLearn (processor, request.request);
                request.armed = true;
            }
        // Stops at the first change that is not yet due, so the list has to be in ascending bar
        // order; a change placed behind a later one would wait for it. Several changes due at once
        // are all applied, and the last decides the state.
        for (; nextTransportChange < options.transportChanges.size(); ++nextTransportChange)
        {
            const auto& change = options.transportChanges[nextTransportChange];
            if (static_cast<double> (rendered) < change.bar * samplesPerBar)
                break;
            playHead.setPlaying (change.play);
            if (plot != nullptr)
                plot->transportChanged (change.play, rendered);
        }
        // Has to precede playBlock, because the log stamps events with these values while the
        // block is being processed.
        eventLog.setBlock (blockIndex, rendered);
        // The wall clock is started last and stopped first, so it encloses little more than
        // playBlock. Disk writes, plotting and event handling fall outside both measurements.
        const auto cpuStart = threadCpuMicros();
        const auto blockStart = juce::Time::getHighResolutionTicks();
        engine.playBlock (numSamples, &midi);
        ++blockIndex;
        blockMicros.push_back (static_cast<float> (1.0e6 * juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - blockStart)));
        blockCpuMicros.push_back (static_cast<float> (threadCpuMicros() - cpuStart));
        // What the editor's timer does with the MIDI requests of the block.
        requests.tick();

        bool firedOrCue = false;
        // Emptying the ring after every block means it only has to hold what one block produces.
        // Beyond its capacity, events are dropped and counted as lost.
        for (const auto& event : eventLog.drain())
        {
            if (eventStream != nullptr && !eventStream->writeText (ModifierEventLog::toJsonLine (event) + "\n", false, false, nullptr))
                return fail ("cannot write " + options.eventsFile->getFullPathName());
            report.upcomingCount += event.kind == ModifierEventLog::Kind::upcoming ? 1 : 0;
            report.firedCount += event.kind == ModifierEventLog::Kind::fired ? 1 : 0;
            report.cueCount += event.kind == ModifierEventLog::Kind::cue ? 1 : 0;
            // An announcement alone does not use up a modifier, so only fired modifiers and cues
            // can bring in the next forced one.
            firedOrCue = firedOrCue || event.kind != ModifierEventLog::Kind::upcoming;
            if (plot != nullptr)
                plot->addEvent (event, rendered);
        }
        // The pending check keeps a forced modifier from being replaced before its turn, for
        // example when the one that just fired was not the forced one. At most one entry is taken
        // per block, even if several modifiers fired in it.
        if (firedOrCue && !scheduler.hasPendingForcedModifier())
            forceNext();

        for (int bus = 0; bus < busCount; ++bus)
        {
            const auto busBuffer = engine.bus (bus);
            measure (report.buses[static_cast<size_t> (bus)], busBuffer);
            if (plot != nullptr)
                plot->addBus (bus, rendered, busBuffer);
            // Bus 0 goes to the main file and bus n to stem n - 1. Without a writer the bus has
            // still been measured and plotted.
            auto* writer = bus == 0 ? mainWriter.get() : (stemWriters.empty() ? nullptr : stemWriters[static_cast<size_t> (bus - 1)].get());
            if (writer != nullptr && !writer->writeFromAudioSampleBuffer (busBuffer, 0, numSamples))
                return fail ("cannot write audio to disk");
        }

        rendered += numSamples;
        if (progress)
            progress ({ rendered, totalSamples, samplesPerBar, options.sampleRate,
                juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks) });
    }
    // Covers the whole loop, including file writing and plotting, but not the loading before it.
    // It can therefore exceed the sum of the block times.
    report.wallSeconds = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks);
    // Taken after the last block, so the saved state is the session as the render left it, not as
    // it was set up.
    if (options.stateOut)
    {
        juce::MemoryBlock chunk;
        // Saved next to its file: the relative forms are worked out against that folder.
        processor.getSampleFinder().setSessionFolder (options.stateOut->getParentDirectory());
        processor.getStateInformation (chunk);
        options.stateOut->getParentDirectory().createDirectory();
        if (!options.stateOut->replaceWithData (chunk.getData(), chunk.getSize()))
            return fail ("cannot write " + options.stateOut->getFullPathName());
    }
    // Set before the plot is finished, because the caption prints it.
    report.secondsRendered = static_cast<double> (rendered) / options.sampleRate;
    if (plot != nullptr)
        if (const auto error = plot->finish (plotCaption (options, report)); error.isNotEmpty())
            return fail (error);
    // The duration is that of a full block, even if the last was shorter: 512 samples at 48000 Hz
    // last about 10667 microseconds. A block time above this is slower than real time.
    report.blockTimes = summariseBlockTimes (blockMicros, 1.0e6 * options.blockSize / options.sampleRate);
    report.blockCpuTimes = summariseBlockTimes (blockCpuMicros, 1.0e6 * options.blockSize / options.sampleRate);
    report.lostEvents = eventLog.getLostCount();
    if (eventStream != nullptr)
    {
        // Writes may sit in the stream's buffer, so an error such as a full disk may show only
        // after the flush.
        eventStream->flush();
        if (eventStream->getStatus().failed())
            return fail ("cannot write " + options.eventsFile->getFullPathName());
    }
    processor.releaseResources();
    report.ok = true;
    return report;
}

// Takes its list by value because it sorts it, which leaves the caller's times in render order. An
// empty list gives zero times and a worst block of -1.
RenderReport::BlockTimes summariseBlockTimes (std::vector<float> micros, double blockDurationMicros)
{
    RenderReport::BlockTimes times;
    times.blocks = static_cast<int> (micros.size());
    times.blockDurationMicros = blockDurationMicros;
    if (micros.empty())
        return times;
    // Must be found before sorting, which loses the block positions. Among equal times the
    // earliest block is reported.
    times.worstBlock = static_cast<int> (std::max_element (micros.begin(), micros.end()) - micros.begin());
    std::sort (micros.begin(), micros.end());
    // Picks an existing value without interpolating, rounding the index down. With 1000 blocks the
    // median is index 499 and the 99.9th percentile index 998; with 5 blocks the latter is index
    // 3, the second slowest.
    const auto at = [&] (double fraction) { return static_cast<double> (micros[static_cast<size_t> (std::floor (fraction * static_cast<double> (micros.size() - 1)))]); };
    times.medianMicros = at (0.5);
    times.p999Micros = at (0.999);
    times.worstMicros = micros.back();
    return times;
}

// Both lists are checked before anything is changed, so a false result leaves the first report as
// it was. Only the block counts are compared; that both runs used the same session and seed is up
// to the caller.
bool keepFastestBlockTimes (RenderReport& fastest, const RenderReport& run)
{
    if (fastest.blockMicros.size() != run.blockMicros.size() || fastest.blockCpuMicros.size() != run.blockCpuMicros.size())
        return false;
    // Takes the minimum per block: 100 and 180 merged with 120 and 90 give 100 and 90. Wall and
    // CPU times are merged separately, so the two values of one block may come from different
    // runs.
    const auto keepFaster = [] (std::vector<float>& into, const std::vector<float>& other) {
        for (size_t block = 0; block < into.size(); ++block)
            into[block] = std::min (into[block], other[block]);
    };
    keepFaster (fastest.blockMicros, run.blockMicros);
    keepFaster (fastest.blockCpuMicros, run.blockCpuMicros);
    // The summary is rebuilt from the merged list and keeps the block duration already stored.
    // Levels, event counts and total wall time remain those of the first run.
    fastest.blockTimes = summariseBlockTimes (fastest.blockMicros, fastest.blockTimes.blockDurationMicros);
    fastest.blockCpuTimes = summariseBlockTimes (fastest.blockCpuMicros, fastest.blockCpuTimes.blockDurationMicros);
    return true;
}
} // namespace zarnquill
