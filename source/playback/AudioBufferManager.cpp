/*
 * Loads samples for a bank of pads in the background and hands them to the audio thread, which
 * installs and renders them. A request takes a new generation number for its pad and queues a
 * LoadJob; the job checks and decodes the file, then puts the outcome in a FIFO that
 * applyPendingLoads reads, dropping outcomes whose generation is no longer current. A per-pad
 * count of unfinished requests spans both stages. requestedFilesLock guards the notes on requested
 * files, fits and problems, and applyPendingLoads works without it. Data and text the audio thread
 * gives up go to the outbox.
 */
#include "AudioBufferManager.h"

#include "SampleFileCheck.h"

namespace zarnquill
{
namespace
{
// Pads count from 0 in code and from 1 in the log, so index 0 is reported as pad 1.
void logRefusal (int padIndex, const juce::File& file, SampleFileCheck::Verdict verdict)
{
    juce::Logger::writeToLog ("Sample loader: refused pad " + juce::String (padIndex + 1) + ", the path " + SampleFileCheck::describe (verdict) + " -> " + SampleFileCheck::printablePath (file.getFullPathName()));
}

// The first field sets a missing file apart from one that is there but was refused.
AudioBufferManager::LoadProblem problemOf (const juce::String& path, SampleFileCheck::Verdict verdict)
{
    return { verdict == SampleFileCheck::Verdict::missing, path, SampleFileCheck::describe (verdict) };
}

// Why a loadable file gave no audio, when the decoder did not say.
juce::String whyNotDecoded (const juce::File& file, const juce::AudioFormatManager& formats, const juce::String& decoderProblem)
{
    // The decoder's own message wins, as it saw the actual data; the texts below are worked out
    // from the file name alone.
    if (decoderProblem.isNotEmpty())
        return decoderProblem;
    // The lookup goes by extension, so finding a format only means the name promised one. A text
    // file renamed to .wav ends up here, not in the last case.
    if (auto* format = formats.findFormatForFileExtension (file.getFileExtension()))
        return "is not a readable " + format->getFormatName() + " (it may be damaged, empty or not what its name says)";
    return "is not in an audio format the plug-in reads";
}
} // namespace

class AudioBufferManager::LoadJob final : public StoppableWorker::Job
{
public:
    LoadJob (AudioBufferManager& bank, int pad, juce::File fileToLoad, double targetRate, juce::uint32 requestGeneration, bool keepOnFailure,
        std::optional<PadFit> fitOnInstall)
        : owner (bank),
          padIndex (pad),
          file (std::move (fileToLoad)),
          targetSampleRate (targetRate),
          generation (requestGeneration),
          keepAudioOnFailure (keepOnFailure),
          fit (fitOnInstall)
    {
    }

    // A job dropped unrun ends its pad's request here. One that ran ends it before it
    // returns (or hands it to the queue): a caller waiting for the loader to go idle
    // must find the pad's count settled by then.
    ~LoadJob() override { endRequest(); }

    // Runs on the loader. Leaving early through endRequest queues nothing, so the pad keeps its
    // audio; reaching the end queues an outcome even for a failure.
    void run (const std::function<bool()>& shouldStop) override
    {
        // A newer request for this pad has come in: this one is not worth decoding.
        if (!owner.isCurrentRequest (padIndex, generation))
            return endRequest();

        // Until a decode fills item.data the outcome counts as a failure, which is what the
        // refused path relies on.
        PendingLoadedBuffer item;
        item.padIndex = padIndex;
        item.file = file;
        item.generation = generation;
        item.keepAudioOnFailure = keepAudioOnFailure;
        item.setsFit = fit.has_value();
        // The 0 is only a filler: setsFit, not the value of fit, tells the audio thread whether
        // this load carries a fit.
        item.fit = fit ? fit->pack() : 0;

        // Checked again here: the path may name something else by now. A refusal is
        // logged here and not again as a failed decode.
        const auto verdict = SampleFileCheck::check (file);
        if (verdict == SampleFileCheck::Verdict::loadable)
        {
            // Taken before decoding: a file rewritten meanwhile counts as changed.
            const auto bytes = file.getSize();
            const auto modifiedMs = file.getLastModificationTime().toMilliseconds();
            juce::AudioFormatManager formats;
            owner.registerDecoderFormats (formats);
            juce::String problem;
            item.data = AudioFileDecoder::decodeFile (
                file, formats, targetSampleRate, true, shouldStop, &problem);
            // The loader is closing or being drained (the host released the
            // plug-in): the load is abandoned and the pad keeps what it has.
            if (shouldStop())
                return endRequest();
            // A message can come with or without audio, so it is logged here whatever item.data
            // turns out to be.
            if (problem.isNotEmpty())
                juce::Logger::writeToLog ("Sample loader: pad " + juce::String (padIndex + 1) + " " + problem + " -> " + SampleFileCheck::printablePath (file.getFullPathName()));
            owner.rememberDecode (padIndex, file, item.data == nullptr, bytes, modifiedMs);
            if (item.data == nullptr)
                owner.noteFailedRequest (padIndex, generation, { false, file.getFullPathName(), whyNotDecoded (file, formats, problem) });
            else
            {
                // The loop length depends on the file's own sample rate as well as the decoded
                // sample count, because the samples were decoded for targetSampleRate.
                item.data->loopLength = LoopLength::find (item.data->metadata, file.getFileName(), item.data->samples.getNumSamples(),
                    item.data->fileSampleRate, owner.loadBpm.load(), owner.loadQuartersPerBar.load());
                // Packs the fit a second time, now that the loop length is known; the value packed
                // before decoding did not have it.
                if (fit)
                    item.fit = fit->resolvedWith (item.data->loopLength).pack();
            }
        }
        else
        {
            // A missing file is noted as the pad's problem but not logged, and refused stays false
            // for it.
            if (verdict != SampleFileCheck::Verdict::missing)
            {
                logRefusal (padIndex, file, verdict);
                item.refused = true;
            }
            owner.noteFailedRequest (padIndex, generation, problemOf (file.getFullPathName(), verdict));
        }

        // Failures are queued too, because clearing the pad after a failed load is left to the
        // audio thread.
        item.success = item.data != nullptr;
        // If the queue is full this is false, and the endRequest that follows settles the count
        // here; otherwise the audio thread does so when it takes the entry.
        handedOver = owner.enqueuePendingLoad (std::move (item));
        endRequest();
    }

private:
    // Ends the pad's request unless the queue took it over (the audio thread ends
    // it on installing); at most once.
    void endRequest() noexcept
    {
        if (!handedOver)
            owner.finishRequest (padIndex);
        handedOver = true;
    }

    // The job calls back into the bank throughout its run, so the bank must outlive it; the bank's
    // destructor cancels the loader for that reason.
    AudioBufferManager& owner;
    const int padIndex;
    const juce::File file;
    const double targetSampleRate;
    const juce::uint32 generation;
    const bool keepAudioOnFailure;
    // Empty when the request asked for no fit, which is different from asking for a default one.
    const std::optional<PadFit> fit;
    // True once this job owes the pad no finishRequest: either the queue took the request over or
    // endRequest has already settled it.
    bool handedOver = false;
};

AudioBufferManager::AudioBufferManager()
{
    // The bank listens to each pad so it can forward events to its own listeners, and gives each
    // pad the outbox as the place for sample data it lets go of.
    for (int i = 0; i < numPads; ++i)
    {
        pads[static_cast<size_t> (i)] = std::make_unique<AudioBuffer> (i);
        pads[static_cast<size_t> (i)]->addListener (this);
        pads[static_cast<size_t> (i)]->setRetiredDataSink (&outbox);
    }
}

AudioBufferManager::~AudioBufferManager()
{
    // Done before any member is destroyed, since running jobs still use the queue, the locks and
    // the request counters.
    loader.cancelAll();
}

void AudioBufferManager::prepare (double newSampleRate, int blockSize)
{
    for (auto& pad : pads)
        pad->prepare (newSampleRate, blockSize);
    // All pads were just prepared with the same rate and block size, so the first one's stretcher
    // answers for the bank and the log gets one line, not one per pad.
    if (const auto& stretcher = pads[0]->getStretcher(); !stretcher.isUsable())
        juce::Logger::writeToLog ("Sample players: time-stretch and pitch are off at " + juce::String (newSampleRate, 0) + " Hz (" + stretcher.getProblem() + "); pads play at tape speed");

    sampleRate = newSampleRate;
    // A load asked for before the first prepare, or for another rate, would be
    // decoded for the wrong rate (or, never prepared, wait for an audio thread that
    // installs nothing): it is asked for again for this one and the old one dropped.
    const bool rateChanged = std::abs (loaderSampleRate.exchange (newSampleRate) - newSampleRate) > AudioFileDecoder::sampleRateTolerance;
    // exchange returned the previous rate, so preparing again at the same rate leaves loads in
    // flight alone.
    if (rateChanged)
        requestLoadsInFlightAgain();
}

// Reissues each unfinished load with its original file, failure rule and fit. The new request
// raises the pad's generation, which makes the outcome decoded for the old rate stale.
void AudioBufferManager::requestLoadsInFlightAgain()
{
    for (int pad = 0; pad < numPads; ++pad)
    {
        // Covers loads still in the loader and those decoded but waiting in the queue, since both
        // may hold samples for the old rate.
        if (!hasLoadInFlight (pad))
            continue;
        juce::File file;
        OnFailedLoad onFailure {};
        std::optional<PadFit> fit;
        {
            // The three values are copied under one lock so they belong to the same request, and
            // the lock is released before requestLoadAudioFile checks the file on disk.
            const juce::ScopedLock lock (requestedFilesLock);
            file = requestedFiles[static_cast<size_t> (pad)];
            onFailure = requestedOnFailure[static_cast<size_t> (pad)];
            fit = requestedFits[static_cast<size_t> (pad)];
        }
        // A file gone since is not decoded for the wrong rate either: the old
        // request is dropped and the pad keeps what it has.
        if (file == juce::File() || !requestLoadAudioFile (pad, file, onFailure, fit))
            requests[static_cast<size_t> (pad)].generation.fetch_add (1);
    }
}

void AudioBufferManager::releaseResources()
{
    loader.cancelAll();
}

// ---------------------------------------------------------------------------------
// Audio thread

void AudioBufferManager::applyGain (juce::AudioBuffer<float>& block, float gain) noexcept
{
    // getWritePointer would drop the buffer's cleared flag, so skipping silent blocks keeps the
    // flag as well as saving the work.
    if (block.hasBeenCleared())
        return;
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        juce::FloatVectorOperations::multiply (block.getWritePointer (channel), gain, block.getNumSamples());
}

void AudioBufferManager::processSingleBuffer (int padIndex, juce::AudioBuffer<float>& block, const PadClock& clock) noexcept
{
    processPad (padIndex, block, [&clock] (AudioBuffer& pad, juce::AudioBuffer<float>& out) { pad.processBlock (out, clock); });
}

void AudioBufferManager::processSingleBuffer (int padIndex, juce::AudioBuffer<float>& block) noexcept
{
    processPad (padIndex, block, [] (AudioBuffer& pad, juce::AudioBuffer<float>& out) { pad.processBlock (out); });
}

// Takes the same path as an audible block, callback and gains included; only the pad's render call
// differs.
void AudioBufferManager::processSilentSpan (int padIndex, juce::AudioBuffer<float>& block, const PadClock& clock) noexcept
{
    processPad (padIndex, block, [&clock] (AudioBuffer& pad, juce::AudioBuffer<float>& out) { pad.processSilence (out, clock); });
}

// Shared frame for the three render calls. The block is silent before render runs, and it stays
// silent for an invalid index or a pad with no audio.
template <typename Render>
void AudioBufferManager::processPad (int padIndex, juce::AudioBuffer<float>& block, Render&& render) noexcept
{
    if (!block.hasBeenCleared())
        block.clear();

    auto* pad = getBuffer (padIndex);
    if (pad == nullptr || !pad->hasAudioLoaded())
        return;

    render (*pad, block);

    // Called before the trim and master gain, so the callback works on the pad's own level and its
    // changes are scaled along with the rest.
    if (padProcessCallback)
        padProcessCallback (padIndex, block, sampleRate);

    applyGain (block, padTrimGain);

    // Read once, so the whole block gets one gain even if another thread changes it meanwhile.
    const float gain = masterGain.load();
    if (gain != 1.0f)
        applyGain (block, gain);
}

// Takes over clears and finished loads at the start of a block and returns the pads that got new
// audio, with their fits. With deferStartToCue, a new sample waits for
// startBuffersAwaitingMusicalCue instead of playing on.
AudioBufferManager::LoadedPadList AudioBufferManager::applyPendingLoads (bool deferStartToCue) noexcept
{
    // Each pad's data is swapped at most once per block: readers on other threads
    // may still hold the data displaced by the previous swap until the next block.
    std::array<bool, numPads> swapped {};

    LoadedPadList loaded;
    // Clears come before the queue. If a pad is cleared and then loaded before this block, the
    // clear happens now, the pad counts as swapped, and the newer load goes in on the next block
    // instead of being wiped.
    for (int pad = 0; pad < numPads; ++pad)
        if (clearRequested[static_cast<size_t> (pad)].exchange (false))
        {
            pads[static_cast<size_t> (pad)]->clearAudioData();
            swapped[static_cast<size_t> (pad)] = true;
        }

    // Entries that arrive after this count is taken wait for the next call.
    const int ready = pendingFifo.getNumReady();
    if (ready == 0)
        return loaded;

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    pendingFifo.prepareToRead (ready, start1, size1, start2, size2);

    // Returns false, leaving the slot where it is, when its pad was swapped already.
    const auto install = [&] (int slotIndex) noexcept {
        auto& slot = pendingSlots[static_cast<size_t> (slotIndex)];
        // Checked first because isCurrentRequest indexes its array without a range check.
        const bool valid = isValidBufferIndex (slot.padIndex);
        const bool current = valid && isCurrentRequest (slot.padIndex, slot.generation);
        // Only current entries wait. A stale one changes nothing on the pad, so it is discarded
        // even if the pad was swapped in this block.
        if (current && swapped[static_cast<size_t> (slot.padIndex)])
            return false;

        // Swapping empties the slot, so the loader thread finds no old data or file text to free
        // when it next writes there.
        PendingLoadedBuffer item;
        std::swap (item.padIndex, slot.padIndex);
        std::swap (item.data, slot.data);
        std::swap (item.file, slot.file);
        std::swap (item.success, slot.success);
        std::swap (item.refused, slot.refused);
        std::swap (item.generation, slot.generation);
        std::swap (item.keepAudioOnFailure, slot.keepAudioOnFailure);
        std::swap (item.setsFit, slot.setsFit);
        std::swap (item.fit, slot.fit);

        // The file's path may hold the last reference to its text; it is handed on
        // rather than freed here.
        juce::String path (item.file.getFullPathName());
        item.file = juce::File();

        // Balances the increment in requestLoadAudioFile, for stale and failed entries as much as
        // for installed ones.
        if (valid)
            finishRequest (item.padIndex);

        if (!current)
        {
            // Superseded by a newer request or a clear: nothing changes.
            outbox.postRelease (AudioThreadOutbox::Retired (item.data.get()));
            item.data = nullptr;
            outbox.postRelease (std::move (path));
            return true;
        }

        auto* pad = getBuffer (item.padIndex);
        // Set for failed loads too, so a second outcome for the same pad waits a block whether or
        // not this one changed anything.
        swapped[static_cast<size_t> (item.padIndex)] = true;
        if (!item.success || item.data == nullptr)
        {
            // The loader has already logged a refusal; other failures get their line here, through
            // the outbox because writing a log on this thread could block.
            if (item.refused)
                outbox.postRelease (std::move (path));
            else
                outbox.postLogLine ("Sample loader: failed to decode pad ", item.padIndex + 1, " from ", std::move (path));
            if (!item.keepAudioOnFailure)
                pad->clearAudioData();
            return true;
        }
        outbox.postRelease (std::move (path));

        // Read before the new data goes in, so it describes the old sample's playback.
        const bool wasPlaying = deferStartToCue && pad->isPlaying();
        pad->setLoadedAudioData (std::move (item.data));
        if (deferStartToCue)
        {
            if (wasPlaying)
                pad->stop();
            pad->awaitingMusicalCue.store (true);
        }
        // Loads that keep the audio on failure are the ones hasUserLoadInFlight treats as the
        // user's.
        if (item.keepAudioOnFailure)
            userLoadInstalled[static_cast<size_t> (item.padIndex)].store (true);
        loaded.setsFit[static_cast<size_t> (loaded.count)] = item.setsFit;
        loaded.fits[static_cast<size_t> (loaded.count)] = item.fit;
        // The count moves on last, so the three arrays are filled at the same index. A pad is
        // installed at most once per call, so count cannot exceed numPads.
        loaded.pads[static_cast<size_t> (loaded.count++)] = item.padIndex;
        return true;
    };

    // In queue order; the first entry that must wait for the next block stops the
    // visit there, so later loads never overtake it.
    int visited = 0;
    // The FIFO may give its entries in two runs where it wraps. With start1 6, size1 2, start2 0
    // and size2 1, i runs over slots 6, 7 and then 0 + 2 - 2 = 0.
    for (int i = 0; i < size1 + size2; ++i, ++visited)
        if (!install (i < size1 ? start1 + i : start2 + i - size1))
            break;

    // Frees only the visited slots; an entry that had to wait is the first one read next time.
    pendingFifo.finishedRead (visited);
    return loaded;
}

void AudioBufferManager::startBuffersAwaitingMusicalCue() noexcept
{
    // exchange comes first so the flag is dropped even for an empty pad, which then cannot be
    // started by a cue meant for an earlier sample.
    for (auto& pad : pads)
        if (pad->awaitingMusicalCue.exchange (false) && pad->hasAudioLoaded())
            pad->play();
}

bool AudioBufferManager::hasBuffersAwaitingMusicalCue() const noexcept
{
    return std::any_of (pads.begin(), pads.end(), [] (const auto& pad) { return pad->awaitingMusicalCue.load(); });
}

void AudioBufferManager::playAll() noexcept
{
    for (auto& pad : pads)
    {
        // Pads waiting for a cue are left alone, since starting them here would defeat the wait.
        if (!pad->hasAudioLoaded() || pad->awaitingMusicalCue.load())
            continue;
        if (startOffsetSamples > 0)
        {
            // Keeps the start inside the sample: offset 48000 in a pad of 1000 samples gives
            // position 999, and a length of 0 makes last -1, which max raises to 0.
            const auto last = static_cast<juce::int64> (pad->getDurationInSamples()) - 1;
            pad->position.store (static_cast<double> (std::max<juce::int64> (0, juce::jmin (startOffsetSamples, last))));
        }
        pad->play();
    }
}

void AudioBufferManager::stopAll() noexcept
{
    for (auto& pad : pads)
        pad->stop();
}

void AudioBufferManager::restartAllLoadedBuffersToBeginning() noexcept
{
    for (auto& pad : pads)
        if (pad->hasAudioLoaded())
            pad->resetToBeginning();
}

void AudioBufferManager::resetAllBuffers() noexcept
{
    for (auto& pad : pads)
        pad->resetToDefaults();
}

void AudioBufferManager::setReferenceTempo (double bpm) noexcept
{
    for (auto& pad : pads)
        pad->setReferenceTempo (bpm);
}

void AudioBufferManager::setTempoMultiplier (double multiplier) noexcept
{
    // Written as a negated comparison so NaN is caught too; 0, -2, NaN and infinity all become
    // 1.0.
    if (!(multiplier > 0.0) || !std::isfinite (multiplier))
        multiplier = 1.0;
    for (auto& pad : pads)
        pad->setTempoMultiplier (multiplier);
}

// Tells whether decoded outcomes await the audio thread. hasLoadsInFlight covers the stage before,
// in the loader, and hasLoadInFlight covers both for one pad.
bool AudioBufferManager::hasPendingLoads() const noexcept
{
    return pendingFifo.getNumReady() > 0;
}

bool AudioBufferManager::hasLoadsInFlight() const noexcept
{
    return loader.getNumJobs() > 0;
}

// ---------------------------------------------------------------------------------
// Any thread

bool AudioBufferManager::requestLoadAudioFile (int padIndex, const juce::File& file, OnFailedLoad onFailure, std::optional<PadFit> fitOnInstall)
{
    if (!isValidBufferIndex (padIndex))
        return false;
    const auto verdict = SampleFileCheck::check (file);
    if (verdict != SampleFileCheck::Verdict::loadable)
    {
        // A missing file is only noted in loadProblems, not logged.
        if (verdict != SampleFileCheck::Verdict::missing)
            logRefusal (padIndex, file, verdict);
        const juce::ScopedLock lock (requestedFilesLock);
        loadProblems[static_cast<size_t> (padIndex)] = problemOf (file.getFullPathName(), verdict);
        // The generation has not moved, so an earlier load for this pad carries on and may still
        // install.
        return false;
    }

    auto& request = requests[static_cast<size_t> (padIndex)];
    // Held until the job is queued, so when two threads ask for the same pad the stored file, the
    // generation and the order in the loader agree.
    const juce::ScopedLock lock (requestedFilesLock);
    loadProblems[static_cast<size_t> (padIndex)] = {};
    requestedFiles[static_cast<size_t> (padIndex)] = file;
    requestedOnFailure[static_cast<size_t> (padIndex)] = onFailure;
    requestedFits[static_cast<size_t> (padIndex)] = fitOnInstall;
    // fetch_add returns the old value: a pad at 4 moves to 5 and this job carries 5, which makes
    // any job carrying 4 stale.
    const auto generation = request.generation.fetch_add (1) + 1;
    // Counted before the job is queued, as the loader could otherwise finish it first and take the
    // count below zero.
    request.unfinished.fetch_add (1);
    loader.add (std::make_unique<LoadJob> (*this, padIndex, file, loaderSampleRate.load(), generation, onFailure == OnFailedLoad::keepAudio, fitOnInstall));
    return true;
}

bool AudioBufferManager::isCurrentRequest (int padIndex, juce::uint32 generation) const noexcept
{
    return requests[static_cast<size_t> (padIndex)].generation.load() == generation;
}

void AudioBufferManager::noteFailedRequest (int padIndex, juce::uint32 generation, LoadProblem problem)
{
    const juce::ScopedLock lock (requestedFilesLock);
    // Checked under the lock that requests and clears hold while raising the generation, so a late
    // failure cannot overwrite the note of a newer request.
    if (isCurrentRequest (padIndex, generation))
        loadProblems[static_cast<size_t> (padIndex)] = std::move (problem);
}

AudioBufferManager::LoadProblem AudioBufferManager::getLoadProblem (int padIndex) const
{
    if (!isValidBufferIndex (padIndex))
        return {};
    const juce::ScopedLock lock (requestedFilesLock);
    return loadProblems[static_cast<size_t> (padIndex)];
}

// For a path checked outside the loader; a loadable verdict wipes the pad's earlier problem.
void AudioBufferManager::noteStoredFileProblem (int padIndex, const juce::String& path, SampleFileCheck::Verdict verdict)
{
    if (!isValidBufferIndex (padIndex))
        return;
    const juce::ScopedLock lock (requestedFilesLock);
    loadProblems[static_cast<size_t> (padIndex)] = verdict == SampleFileCheck::Verdict::loadable ? LoadProblem {} : problemOf (path, verdict);
}

// A count, not a flag, because superseded requests remain to be settled: three quick loads for a
// pad raise it to 3, and each ends its own share.
void AudioBufferManager::finishRequest (int padIndex) noexcept
{
    requests[static_cast<size_t> (padIndex)].unfinished.fetch_sub (1);
}

bool AudioBufferManager::hasLoadInFlight (int padIndex) const noexcept
{
    return isValidBufferIndex (padIndex) && requests[static_cast<size_t> (padIndex)].unfinished.load() > 0;
}

bool AudioBufferManager::hasUserLoadInFlight (int padIndex) const
{
    if (!hasLoadInFlight (padIndex))
        return false;
    const juce::ScopedLock lock (requestedFilesLock);
    // A cleared pad has an empty requested file, so an old load still draining does not count as
    // the user's.
    return requestedFiles[static_cast<size_t> (padIndex)] != juce::File() && requestedOnFailure[static_cast<size_t> (padIndex)] == OnFailedLoad::keepAudio;
}

void AudioBufferManager::rememberDecode (int padIndex, const juce::File& file, bool failed, juce::int64 bytes, juce::int64 modifiedMs)
{
    const juce::ScopedLock lock (requestedFilesLock);
    // Keeps just the latest decode per pad; a success wipes the record of an earlier failure.
    failedFiles[static_cast<size_t> (padIndex)] = failed ? FailedFile { file, bytes, modifiedMs } : FailedFile {};
}

// Lets a caller avoid decoding a file that already failed. Size and modification time must both
// match, so a rewrite to the same length with a new time counts as changed.
bool AudioBufferManager::failedBeforeUnchanged (int padIndex, const juce::File& file) const
{
    if (!isValidBufferIndex (padIndex))
        return false;
    FailedFile failed;
    {
        // Only the copy is made under the lock; the disk is queried after it is released.
        const juce::ScopedLock lock (requestedFilesLock);
        failed = failedFiles[static_cast<size_t> (padIndex)];
    }
    return failed.file != juce::File() && failed.file == file && failed.bytes == file.getSize()
        && failed.modifiedMs == file.getLastModificationTime().toMilliseconds();
}

// This is the file last accepted for loading, which may still be decoding or have failed, so it
// need not be what the pad plays.
juce::File AudioBufferManager::getRequestedFile (int padIndex) const
{
    if (!isValidBufferIndex (padIndex))
        return {};
    const juce::ScopedLock lock (requestedFilesLock);
    return requestedFiles[static_cast<size_t> (padIndex)];
}

// juce::AbstractFifo allows one writer and one reader at a time, so this must stay with the
// loader's jobs, with applyPendingLoads as the reader.
bool AudioBufferManager::enqueuePendingLoad (PendingLoadedBuffer&& item)
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    pendingFifo.prepareToWrite (1, start1, size1, start2, size2);
    if (size1 + size2 < 1)
    {
        // Nothing has been moved out of item yet, so its file can still be named and the caller
        // still owns the request.
        juce::Logger::writeToLog ("Sample loader: pending queue full; dropping load for pad " + juce::String (item.padIndex + 1) + " (" + item.file.getFullPathName() + ")");
        return false;
    }

    auto& slot = pendingSlots[static_cast<size_t> (size1 > 0 ? start1 : start2)];
    slot.padIndex = item.padIndex;
    slot.data = std::move (item.data);
    slot.file = std::move (item.file);
    slot.success = item.success;
    slot.refused = item.refused;
    slot.generation = item.generation;
    slot.keepAudioOnFailure = item.keepAudioOnFailure;
    slot.setsFit = item.setsFit;
    slot.fit = item.fit;
    // Makes the slot visible to the audio thread, so each field must be written before it.
    pendingFifo.finishedWrite (1);
    return true;
}

// Acts at once on the calling thread and leaves the generation alone, so a load in flight can
// still install afterwards. requestClearBuffer cancels such loads and leaves the clearing to the
// audio thread.
void AudioBufferManager::clearBuffer (int padIndex) noexcept
{
    if (auto* pad = getBuffer (padIndex))
        pad->clearAudioData();
}

void AudioBufferManager::requestClearBuffer (int padIndex)
{
    if (!isValidBufferIndex (padIndex))
        return;
    // A load requested earlier must not bring the pad's old sample back.
    const juce::ScopedLock lock (requestedFilesLock);
    requestedFiles[static_cast<size_t> (padIndex)] = juce::File();
    loadProblems[static_cast<size_t> (padIndex)] = {};
    // Raised before the clear flag is set; the other way round, the audio thread could clear the
    // pad and then install the old load in a following block.
    requests[static_cast<size_t> (padIndex)].generation.fetch_add (1);
    clearRequested[static_cast<size_t> (padIndex)].store (true);
}

void AudioBufferManager::clearAllBuffers() noexcept
{
    for (auto& pad : pads)
        pad->clearAudioData();
}

AudioBuffer* AudioBufferManager::getBuffer (int padIndex) const noexcept
{
    return isValidBufferIndex (padIndex) ? pads[static_cast<size_t> (padIndex)].get() : nullptr;
}

int AudioBufferManager::getNumLoadedBuffers() const noexcept
{
    return static_cast<int> (std::count_if (pads.begin(), pads.end(), [] (const auto& pad) { return pad->hasAudioLoaded(); }));
}

juce::Array<int> AudioBufferManager::getLoadedBufferIndices() const
{
    juce::Array<int> result;
    for (int i = 0; i < numPads; ++i)
        if (pads[static_cast<size_t> (i)]->hasAudioLoaded())
            result.add (i);
    return result;
}

juce::Array<int> AudioBufferManager::getPlayingBufferIndices() const
{
    juce::Array<int> result;
    for (int i = 0; i < numPads; ++i)
    {
        const auto& pad = pads[static_cast<size_t> (i)];
        if (pad->hasAudioLoaded() && pad->isPlaying())
            result.add (i);
    }
    return result;
}

// Loads straight into the pad, past the loader, the generations and the queue, so the result is
// known on return.
bool AudioBufferManager::loadAudioFile (int padIndex, const juce::File& file, juce::AudioFormatManager& formats)
{
    auto* pad = getBuffer (padIndex);
    return pad != nullptr && pad->loadAudioFile (file, formats);
}

// Polls every 2 ms. Idle means the jobs are done, not that pads have changed: outcomes may still
// wait for applyPendingLoads. A zero or negative timeout gives a single look.
bool AudioBufferManager::waitForLoaderIdle (int timeoutMs) const
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (juce::jmax (0, timeoutMs));
    while (hasLoadsInFlight())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        juce::Thread::sleep (2);
    }
    return true;
}

// ---------------------------------------------------------------------------------
// Listener forwarding

void AudioBufferManager::addListener (AudioBufferListener* listener)
{
    // Null and repeated listeners are ignored, so each one hears an event once and a single
    // removal is enough.
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void AudioBufferManager::removeListener (AudioBufferListener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void AudioBufferManager::notifyListeners (const std::function<void (AudioBufferListener*)>& call)
{
    for (auto* listener : listeners)
        call (listener);
}

void AudioBufferManager::audioBufferPlaybackStarted (int padIndex)
{
    // Checked first to avoid building a std::function on the rendering thread when nobody listens;
    // the other three forwards do the same.
    if (!listeners.isEmpty())
        notifyListeners ([padIndex] (AudioBufferListener* l) { l->audioBufferPlaybackStarted (padIndex); });
}

void AudioBufferManager::audioBufferPlaybackStopped (int padIndex)
{
    if (!listeners.isEmpty())
        notifyListeners ([padIndex] (AudioBufferListener* l) { l->audioBufferPlaybackStopped (padIndex); });
}

void AudioBufferManager::audioBufferSliceChanged (int padIndex, int slice)
{
    if (!listeners.isEmpty())
        notifyListeners ([padIndex, slice] (AudioBufferListener* l) { l->audioBufferSliceChanged (padIndex, slice); });
}

void AudioBufferManager::audioBufferPositionChanged (int padIndex, double seconds)
{
    if (!listeners.isEmpty())
        notifyListeners ([padIndex, seconds] (AudioBufferListener* l) { l->audioBufferPositionChanged (padIndex, seconds); });
}
} // namespace zarnquill
