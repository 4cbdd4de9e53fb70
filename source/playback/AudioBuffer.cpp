#include "AudioBuffer.h"
#include "HitSchedule.h"

#include "SampleReading.h"
#include "realtime/AudioThreadOutbox.h"

namespace zarnquill
{
namespace
{
constexpr double neutralTolerance = 1e-6;
constexpr double positionNotifyThresholdSeconds = 0.01;

bool isNeutralStretch (double ratio) noexcept { return std::abs (ratio - 1.0) <= neutralTolerance; }
bool isNeutralPitch (double semitones) noexcept { return std::abs (semitones) <= neutralTolerance; }
} // namespace

AudioBuffer::AudioBuffer (int index) : padIndex (index)
{
    // The longest slice sequence (a repeater's 32 repetitions), so that starting one
    // on the audio thread never allocates.
    params.sliceSequence.reserve (32);
}

AudioBuffer::~AudioBuffer() = default;

void AudioBuffer::prepare (double newSampleRate, int blockSize)
{
    juce::FloatVectorOperations::disableDenormalisedNumberSupport();

    sampleRate = newSampleRate;
    tape.prepare (sampleRate);
    stretch.prepare (sampleRate, blockSize);
    fade.prepare (sampleRate, static_cast<int> (sampleRate * params.crossfadeMs / 1000.0));
    transition.prepare (sampleRate);
}

// ---------------------------------------------------------------------------------
// Sample data

bool AudioBuffer::loadAudioFile (const juce::File& file, juce::AudioFormatManager& formats)
{
    auto data = AudioFileDecoder::decodeFile (file, formats, sampleRate, false);
    if (data == nullptr)
        return false;
    setLoadedAudioData (std::move (data));
    return true;
}

void AudioBuffer::installData (LoadedAudioData::Ptr data) noexcept
{
    // The data displaced two swaps ago is no longer reachable by any reader; its
    // release may free a large buffer, so it happens off the audio thread.
    auto displaced = std::move (retiredData);
    retiredData = std::move (ownedData);
    ownedData = std::move (data);
    liveData.store (ownedData.get(), std::memory_order_release);

    if (displaced != nullptr)
    {
        if (retiredDataSink != nullptr)
            retiredDataSink->postRelease (AudioThreadOutbox::Retired (displaced.get()));
        displaced = nullptr;
    }
}

void AudioBuffer::setLoadedAudioData (LoadedAudioData::Ptr data) noexcept
{
    installData (std::move (data));

    // New material starts afresh, where the song says the pad is.
    position.store (0.0);
    heardPosition.store (0.0);
    cursor.setProgress (0.0);
    clearLoopWindow();
    slices.rewind();
    resetSliceFade();
    transition.cancelFade();
    stretchRatio.store (1.0);
    stretch.reset();
    stretch.resetSmoothing (false);
    placement.forget();
    placement.requestGridPlacement();
    goSilent();
}

void AudioBuffer::clearAudioData() noexcept
{
    installData (nullptr);
    clearLoopWindow();
    resetToDefaults();
}

bool AudioBuffer::hasAudioLoaded() const noexcept
{
    auto data = getAudioDataSnapshot();
    return data != nullptr && data->samples.getNumSamples() > 0;
}

AudioBuffer::LoadedAudioData::Ptr AudioBuffer::getAudioDataSnapshot() const noexcept
{
    return LoadedAudioData::Ptr (liveData.load (std::memory_order_acquire));
}

int AudioBuffer::getDurationInSamples() const noexcept
{
    auto data = getAudioDataSnapshot();
    return data != nullptr ? data->samples.getNumSamples() : 0;
}

double AudioBuffer::getDurationInSeconds() const noexcept
{
    auto data = getAudioDataSnapshot();
    if (data == nullptr || data->fileSampleRate <= 0.0)
        return 0.0;
    return data->samples.getNumSamples() / data->fileSampleRate;
}

double AudioBuffer::getFileSampleRate() const noexcept
{
    auto data = getAudioDataSnapshot();
    return data != nullptr ? data->fileSampleRate : 0.0;
}

juce::String AudioBuffer::getLoadedFileName() const
{
    auto data = getAudioDataSnapshot();
    return data != nullptr ? data->fileName : juce::String();
}

double AudioBuffer::getPlayheadPositionInSeconds() const noexcept
{
    auto data = getAudioDataSnapshot();
    if (data == nullptr || data->fileSampleRate <= 0.0)
        return 0.0;
    return heardPosition.load() / data->fileSampleRate;
}

// ---------------------------------------------------------------------------------
// Transport and transforms

void AudioBuffer::stop() noexcept
{
    // The pad falls silent here: when it plays again it starts afresh, not as if it
    // had carried on (a host stops between two blocks, and no silent block follows
    // before it plays again).
    if (params.playing)
        goSilent();
    params.playing = false;
    stretch.requestReset();
}

void AudioBuffer::setPlaying (bool shouldPlay) noexcept
{
    if (!shouldPlay)
        stop();
    else
        params.playing = true;
}

void AudioBuffer::setStretchRatio (double ratio) noexcept
{
    if (!(ratio > 0.0) || !std::isfinite (ratio))
        ratio = 1.0;
    ratio = juce::jlimit (0.25, 4.0, ratio);

    const auto old = stretchRatio.exchange (ratio);
    if (isNeutralPitch (pitchSemitones.load()) && isNeutralStretch (old) != isNeutralStretch (ratio))
        stretch.requestReset();
}

void AudioBuffer::setPitchSemiTones (double semitones) noexcept
{
    if (!std::isfinite (semitones))
        semitones = 0.0;
    semitones = juce::jlimit (-24.0, 24.0, semitones);

    const auto old = pitchSemitones.exchange (semitones);
    if (isNeutralStretch (stretchRatio.load()) && isNeutralPitch (old) != isNeutralPitch (semitones))
        stretch.requestReset();
}

void AudioBuffer::setParams (const AudioBufferParams& newParams)
{
    params = newParams;
    if (sampleRate > 0.0)
        fade.setLength (static_cast<int> (sampleRate * params.crossfadeMs / 1000.0));
}

void AudioBuffer::resetToBeginning() noexcept
{
    // The playhead is not moved here: the next block crossfades from where the pad
    // is sounding to where it belongs.
    slices.rewind();
    placement.requestRestart();
}

void AudioBuffer::resetToDefaults() noexcept
{
    slices.rewind();
    // Keeps the sequence's memory so that slicing started on the audio thread later
    // never allocates.
    auto sequence = std::move (params.sliceSequence);
    sequence.clear();
    params = AudioBufferParams();
    params.sliceSequence = std::move (sequence);
    stretchRatio.store (1.0);
    pitchSemitones.store (0.0);
    // A pad that goes on playing fades from what the stretcher was playing: the
    // library starts afresh only once that has been heard.
    stretch.requestReset();
    cursor.resetPingPong();
    resetSliceFade();
}

// ---------------------------------------------------------------------------------
// Slicing

int AudioBuffer::getCurrentSlice() const noexcept
{
    const int total = getDurationInSamples();
    if (total < 1 || params.numSlices < 2)
        return 0;
    if (slices.isActive())
        return slices.getCurrentSlice();
    return sliceGrid (total).sliceAt (position.load());
}

double AudioBuffer::getSliceStartPosition (int slice, int total) const noexcept
{
    return sliceGrid (total).start (slice);
}

double AudioBuffer::getSliceEndPosition (int slice, int total) const noexcept
{
    return sliceGrid (total).end (slice);
}

double AudioBuffer::getDistanceToSliceBoundary (double pos, int slice, int total, double direction) const noexcept
{
    return sliceGrid (total).distanceToEdge (pos, slice, direction);
}

void AudioBuffer::exitSlicingMode() noexcept
{
    slices.exit();
    fade.reset();
}

void AudioBuffer::resetLookaheadState() noexcept
{
    slices.resetLookAhead();
}

void AudioBuffer::resetSliceFade() noexcept
{
    fade.reset();
    slices.resetLookAhead();
}

// ---------------------------------------------------------------------------------
// Listeners

void AudioBuffer::addListener (AudioBufferListener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void AudioBuffer::removeListener (AudioBufferListener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

template <typename Callback>
void AudioBuffer::callListeners (Callback&& callback)
{
    for (auto* listener : listeners)
        callback (*listener);
}

void AudioBuffer::notifyPlaybackStateChanged()
{
    if (params.playing == lastNotifiedPlaying)
        return;
    lastNotifiedPlaying = params.playing;
    if (lastNotifiedPlaying)
        callListeners ([this] (AudioBufferListener& l) { l.audioBufferPlaybackStarted (padIndex); });
    else
        callListeners ([this] (AudioBufferListener& l) { l.audioBufferPlaybackStopped (padIndex); });
}

void AudioBuffer::notifySliceChanged()
{
    const int slice = getCurrentSlice();
    if (slice == lastNotifiedSlice)
        return;
    lastNotifiedSlice = slice;
    callListeners ([this, slice] (AudioBufferListener& l) { l.audioBufferSliceChanged (padIndex, slice); });
}

void AudioBuffer::notifyPositionChanged()
{
    const auto seconds = getPlayheadPositionInSeconds();
    if (std::abs (seconds - lastNotifiedSeconds) <= positionNotifyThresholdSeconds)
        return;
    lastNotifiedSeconds = seconds;
    callListeners ([this, seconds] (AudioBufferListener& l) { l.audioBufferPositionChanged (padIndex, seconds); });
}

// ---------------------------------------------------------------------------------
// Rendering

double AudioBuffer::getHeardProgress() const noexcept
{
    return lastBlockWasStretch ? stretch.getHeardProgress() : cursor.getProgress();
}

void AudioBuffer::goSilent() noexcept
{
    // The stretcher's feed runs ahead of what is heard: the playhead goes back to
    // where the pad fell silent, so that it carries on from there.
    if (previousBlockValid && lastBlockWasStretch && stretch.isPrimed())
    {
        auto* data = liveData.load (std::memory_order_acquire);
        const int total = data != nullptr ? data->samples.getNumSamples() : 0;
        if (total > 0)
        {
            const double heard = stretch.getHeardProgress();
            cursor.placeAt (cursor.positionAtProgress (heard, total), total, false);
            cursor.setProgress (heard);
        }
    }
    lastBlockWasStretch = false;
    previousBlockValid = false;
    transition.cancelFade();
    startRampLength = startRampDone = 0;
}

void AudioBuffer::processBlock (juce::AudioBuffer<float>& out) noexcept
{
    PadClock clock;
    clock.startPpq = selfClockPpq;
    clock.quartersPerSample = sampleRate > 0.0 ? PadPlacement::defaultReferenceBpm / 60.0 / sampleRate * tempoMultiplier.load() : 0.0;
    render (out, clock, false);
    selfClockPpq += out.getNumSamples() * clock.quartersPerSample;
}

void AudioBuffer::processBlock (juce::AudioBuffer<float>& out, const PadClock& clock) noexcept
{
    render (out, clock, true);
}

AudioBuffer::Motion AudioBuffer::motionFor (const LoadedAudioData& data, const StretchSnapshot& snapshot, double quartersPerSample) const noexcept
{
    Motion motion;
    const auto fit = getFit();
    const int total = data.samples.getNumSamples();
    if (fit.isFitted() && total > 0)
    {
        // The whole sample lasts its bars, whatever the song's tempo.
        motion.framesPerQuarter = static_cast<double> (total) / (fit.bars * fitQuartersPerBar.load());
        if (fit.by == PadFit::By::stretch && sampleRate > 0.0 && quartersPerSample > 0.0)
        {
            const double ownDensity = data.fileSampleRate / sampleRate;
            const double fitted = motion.framesPerQuarter * quartersPerSample;
            if (std::abs (fitted / ownDensity - 1.0) > neutralTolerance)
            {
                motion.feedPerSample = ownDensity;
                motion.stretchFits = true;
            }
        }
    }
    else
    {
        motion.framesPerQuarter = placement.framesPerQuarter (data.fileSampleRate);
    }
    motion.sourcePerSample = motion.framesPerQuarter * quartersPerSample;
    // The stretcher plays speed and stretch within its limits; the tape any speed.
    const bool useStretch = needsStretch (snapshot, motion);
    const double speed = useStretch ? std::copysign (juce::jlimit (0.25, 4.0, snapshot.speed == 0.0 ? 1.0 : std::abs (snapshot.speed)), snapshot.speed)
                                    : snapshot.speed;
    const double stretchFactor = useStretch ? juce::jlimit (0.25, 4.0, snapshot.stretch) : 1.0;
    motion.lineRate = speed * cursor.orientation() * stretchFactor * motion.framesPerQuarter;
    motion.plain = std::abs (snapshot.speed - 1.0) <= neutralTolerance && isNeutralStretch (snapshot.stretch) && !cursor.isPingPongOn() && !slices.isActive();
    return motion;
}

bool AudioBuffer::needsStretch (const StretchSnapshot& snapshot, const Motion& motion) const noexcept
{
    return (motion.stretchFits || !(isNeutralStretch (snapshot.stretch) && isNeutralPitch (snapshot.pitch))) && stretch.isUsable();
}

void AudioBuffer::beginTransition (const LoadedAudioData& data, const StretchSnapshot& snapshot, double oldSourcePerSample) noexcept
{
    // What the path that was sounding would have played next, faded out under the
    // new output.
    const int length = juce::jmin (transition.getTailCapacity(), TransitionFade::lengthFor (sampleRate, snapshot.speed, snapshot.stretch, snapshot.pitch));
    auto& tail = transition.getTail();
    if (lastBlockWasStretch)
        stretch.renderTail (tail, length, data);
    else
        tape.renderContinuation (tail, length, data, cursor, oldSourcePerSample);
    if (data.samples.getNumChannels() == 1)
        tail.copyFrom (1, 0, tail, 0, 0, length);
    transition.begin (length);
}

bool AudioBuffer::startsAbruptly (const LoadedAudioData& data, double at, double direction) const noexcept
{
    // A start from silence steps to the material's first value: a click unless the
    // material itself moves that much from one sample to the next.
    const int total = data.samples.getNumSamples();
    for (int channel = 0; channel < data.samples.getNumChannels(); ++channel)
    {
        const auto* samples = data.samples.getReadPointer (channel);
        const float first = std::abs (readLinear (samples, total, at));
        if (first > 8.0f * roughnessFrom (samples, total, at, direction) + 1.0e-4f)
            return true;
    }
    return false;
}

void AudioBuffer::applyStartRamp (juce::AudioBuffer<float>& out) noexcept
{
    if (startRampDone >= startRampLength)
        return;
    const int count = juce::jmin (startRampLength - startRampDone, out.getNumSamples());
    for (int channel = 0; channel < out.getNumChannels(); ++channel)
    {
        auto* samples = out.getWritePointer (channel);
        for (int i = 0; i < count; ++i)
            samples[i] *= static_cast<float> (startRampDone + i + 1) / static_cast<float> (startRampLength + 1);
    }
    startRampDone += count;
}

int AudioBuffer::hitFadeFor (double lead) const noexcept
{
    // As long as it can be and still end well before the hit: the two sides are the
    // same material, but not in phase, and a tone faded across quickly dips.
    const double frames = juce::jlimit (0.001 * sampleRate, hitFadeSeconds * sampleRate, 0.4 * lead);
    return juce::jlimit (1, transition.getTailCapacity(), static_cast<int> (frames));
}

bool AudioBuffer::renderStretch (juce::AudioBuffer<float>& out, const LoadedAudioData& data, const StretchSnapshot& settings,
    const StretchPath::Line& line, bool mayStartOnHits) noexcept
{
    // Inside each of its sequences the stretcher plays what it was fed at the feed's
    // own speed: against the line, a hit comes out up to half a sequence early or late
    // (a few milliseconds at the tempos loops are fitted to), and slowed down, it is
    // heard more than once. Started afresh just before a hit, the stretcher plays it
    // in its first sequence, which runs from the very frame it was started on: the
    // hit sounds on the line, and the output before fades out under it in the few
    // milliseconds before (HitSchedule).
    HitSchedule::Starts starts;
    const double asFed = stretch.sourcePerOutputAfterRestart (settings);
    if (mayStartOnHits && !data.transients.empty() && asFed > 0.0 && std::abs (line.perSample / asFed - 1.0) > hitMismatch)
    {
        const int total = data.samples.getNumSamples();
        const auto region = cursor.loopRegion (total);
        const double reach = stretch.framesPlayedAsFedAfterRestart (settings);
        HitSchedule::Stretcher stretcher;
        stretcher.asFed = asFed;
        stretcher.lead = juce::jmin (hitLeadSeconds * sampleRate, 0.75 * reach);
        hitFadeFrames = hitFadeFor (stretcher.lead);
        const int fadeFrames = hitFadeFrames;
        stretcher.reach = reach - fadeFrames;
        if (line.perSample < asFed && stretcher.reach > fadeFrames)
        {
            // Slowed down, a hit's first copy comes up to a sequence early.
            const double early = (1.0 - line.perSample / asFed) * stretch.sequenceFramesOut (settings) + fadeFrames;
            stretcher.chain = 1 + juce::jlimit (0, maxHitChain - 1, static_cast<int> (std::ceil ((early - stretcher.lead) / stretcher.reach)));
        }
        if (stretcher.lead > fadeFrames && fadeFrames <= transition.getTailCapacity())
            starts = HitSchedule::startsIn (data.transients, { cursor.positionAtProgress (line.progress, total), line.progress, line.perSample, region.start, region.end },
                stretcher, out.getNumSamples(), hitStartsDone);
    }
    if (starts.count == 0)
    {
        stretch.render (out, data, settings, line);
        return false;
    }

    const int total = data.samples.getNumSamples();
    const int channels = out.getNumChannels();
    const bool mono = data.samples.getNumChannels() == 1;
    const int fadeFrames = hitFadeFrames;
    const auto renderSpan = [&] (int from, int to) {
        if (to <= from)
            return;
        juce::AudioBuffer<float> span (out.getArrayOfWritePointers(), channels, from, to - from);
        stretch.render (span, data, settings, { line.progress + line.perSample * from, line.perSample, line.follow });
        if (mono)
            for (int channel = 1; channel < channels; ++channel)
                span.copyFrom (channel, 0, span, 0, 0, to - from);
        transition.apply (span);
    };
    int done = 0;
    for (int i = 0; i < starts.count; ++i)
    {
        const auto& start = starts.starts[static_cast<size_t> (i)];
        renderSpan (done, start.frame);
        auto& tail = transition.getTail();
        stretch.renderTail (tail, fadeFrames, data);
        if (mono)
            tail.copyFrom (1, 0, tail, 0, 0, fadeFrames);
        transition.begin (fadeFrames);
        stretch.restartOnHit (data, settings, cursor.positionAtProgress (start.progress, total), start.progress, out.getNumSamples() - start.frame);
        done = start.frame;
    }
    renderSpan (done, out.getNumSamples());
    return true;
}

void AudioBuffer::processSilence (juce::AudioBuffer<float>& out, const PadClock& clock) noexcept
{
    if (!out.hasBeenCleared())
        out.clear();
    if (clock.jumped)
        placement.requestGridPlacement();
    auto* data = liveData.load (std::memory_order_acquire);
    if (data != nullptr && data->samples.getNumSamples() > 0 && params.playing && previousBlockValid)
    {
        // A few milliseconds of what the pad would have played, faded to nothing.
        const StretchSnapshot snapshot { params.speed, stretchRatio.load(), pitchSemitones.load(), lastSourcePerSample };
        const int length = juce::jmin (out.getNumSamples(), transition.getTailCapacity(), juce::jmax (1, static_cast<int> (sampleRate * 0.005)));
        auto& tail = transition.getTail();
        if (lastBlockWasStretch)
            stretch.renderTail (tail, length, *data);
        else
            tape.renderContinuation (tail, length, *data, cursor, lastSourcePerSample);
        const int channels = juce::jmin (out.getNumChannels(), tail.getNumChannels());
        for (int channel = 0; channel < channels; ++channel)
        {
            const auto* old = tail.getReadPointer (data->samples.getNumChannels() == 1 ? 0 : channel);
            auto* dest = out.getWritePointer (channel);
            for (int i = 0; i < length; ++i)
                dest[i] = old[i] * static_cast<float> (length - i) / static_cast<float> (length + 1);
        }
        juce::ignoreUnused (snapshot);
    }
    stretch.requestReset();
    goSilent();
}

void AudioBuffer::render (juce::AudioBuffer<float>& out, const PadClock& clock, bool followsSong) noexcept
{
    auto* data = liveData.load (std::memory_order_acquire);
    if (data == nullptr || data->samples.getNumSamples() < 1 || !params.playing)
    {
        if (!out.hasBeenCleared())
            out.clear();
        // A pad that is not playing still learns that the song jumped.
        if (clock.jumped)
            placement.requestGridPlacement();
        goSilent();
        return;
    }

    const int total = data->samples.getNumSamples();
    const int numFrames = out.getNumSamples();
    const StretchSnapshot snapshot { params.speed, stretchRatio.load(), pitchSemitones.load(), 0.0 };
    const auto motion = motionFor (*data, snapshot, clock.quartersPerSample);
    const bool useStretch = needsStretch (snapshot, motion);
    StretchSnapshot settings = snapshot;
    settings.sourcePerSample = motion.sourcePerSample;
    settings.feedPerSample = motion.feedPerSample;
    const bool sounding = previousBlockValid;
    const double t = clock.startPpq;

    // Where the pad is heard now, before anything moves.
    const double heardProgress = sounding ? getHeardProgress() : cursor.getProgress();

    // The line the pad follows from here.
    const bool gridRequested = placement.takeGridRequest();
    const bool restartRequested = placement.takeRestartRequest();
    const bool newLine = placement.takeNewLineRequest() || !placement.isAnchored() || motion.plain != lastPlain
                      || std::abs (motion.lineRate - lastLineRate) > 1.0e-9 * (1.0 + std::abs (motion.lineRate));
    const auto region = cursor.loopRegion (total);
    bool jump = false;
    double targetPosition = 0.0;
    if (followsSong && (clock.jumped || gridRequested || restartRequested || !placement.isAnchored()))
    {
        targetPosition = PadPlacement::gridPosition (t, motion.framesPerQuarter, region.start, region.length());
        placement.anchor (t, heardProgress, motion.lineRate);
        jump = true;
    }
    else if (!followsSong && restartRequested)
    {
        // No song to follow: back to the start of the region.
        targetPosition = snapshot.speed < 0.0 ? region.end - 1.0 : region.start;
        placement.anchor (t, heardProgress, motion.lineRate);
        jump = true;
    }
    else if (newLine)
    {
        double offGrid = 0.0;
        if (followsSong && motion.plain)
        {
            // Back to plain playback: the grid is the line again, however far the
            // transform took the pad from it.
            const double heardAt = cursor.positionAtProgress (heardProgress, total);
            const double grid = PadPlacement::gridPosition (t, motion.framesPerQuarter, region.start, region.length());
            offGrid = PadPlacement::loopDistance (grid, heardAt, region.length());
        }
        placement.anchor (t, heardProgress - offGrid, motion.lineRate);
    }
    lastLineRate = motion.lineRate;
    lastPlain = motion.plain;

    const double target = placement.targetAt (t);
    const double perSample = motion.lineRate * clock.quartersPerSample;
    const double aheadSamples = std::abs (perSample) > 0.0 ? (heardProgress - target) / perSample : 0.0;
    if (!jump)
        targetPosition = cursor.positionAtProgress (target, total);
    const bool gliding = !useStretch && !lastBlockWasStretch && sounding && tape.isGliding();
    if (!jump && !gliding)
        jump = std::abs (aheadSamples) > (useStretch ? stretchJumpSeconds : tapeJumpSeconds) * sampleRate;

    // Carry on, or start exactly on the line: from silence; from the other path's
    // continuation; after a jump, with a crossfade from what was playing.
    bool placed = false;
    if (!sounding || useStretch != lastBlockWasStretch || (useStretch && (jump || stretch.needsRestart (settings))))
    {
        if (sounding)
            beginTransition (*data, settings, lastSourcePerSample);
        if (useStretch)
        {
            // From silence the material plays exactly from where the pad starts; while
            // sounding, a fresh start lines up on the stretcher's own line, which it
            // then keeps, under the fade from what was playing.
            if (sounding)
                stretch.restartAt (*data, settings, targetPosition, target, numFrames);
            else
                stretch.restartOnHit (*data, settings, targetPosition, target, numFrames);
        }
        else
        {
            cursor.placeAt (targetPosition, total, false);
            cursor.setProgress (target);
            tape.setTargetSpeed (snapshot.speed, false);
        }
        placed = true;
        if (!sounding)
        {
            // From silence a pad goes straight in at a loop's start (its own first
            // frame) and where the material starts with a step of its own (a drum hit
            // on the beat), which a ramp would blunt; in the middle of smooth material
            // (a tone) it ramps in over a few milliseconds. The stretcher, too, starts
            // with the material as it lies.
            const auto from = cursor.playRegion (total);
            const bool atStart = snapshot.speed < 0.0 ? std::abs (targetPosition - (from.end - 1.0)) < 0.5 : std::abs (targetPosition - from.start) < 0.5;
            const bool ramps = !atStart && startsAbruptly (*data, targetPosition, snapshot.speed);
            startRampLength = ramps ? juce::jmax (1, static_cast<int> (sampleRate * startRampSeconds)) : 0;
            startRampDone = 0;
        }
    }
    else if (!useStretch && jump)
    {
        cursor.placeAt (targetPosition, total, true);
        cursor.setProgress (target);
        tape.setTargetSpeed (snapshot.speed, false);
        placed = true;
    }

    bool transitionApplied = false;
    if (useStretch)
    {
        const bool mayStartOnHits = followsSong && !placed && stretch.isPrimed() && snapshot.speed > 0.0 && !cursor.isPingPongOn() && !slices.isActive();
        if (placed)
            hitStartsDone = {};
        transitionApplied = renderStretch (out, *data, settings, { target, perSample, followsSong }, mayStartOnHits);
    }
    else
    {
        // A change of speed on a sounding tape glides; the glide keeps the line.
        tape.setTargetSpeed (snapshot.speed, !placed);
        double pull = 0.0;
        if (!placed && !tape.isGliding() && followsSong)
            pull = juce::jlimit (-tapeMaxPull, tapeMaxPull, -aheadSamples / (tapePullSeconds * sampleRate));
        tape.render (out, *data, cursor, fade, motion.sourcePerSample * (1.0 + pull));
    }
    lastSourcePerSample = motion.sourcePerSample;

    // A mono sample plays on both sides.
    if (data->samples.getNumChannels() == 1)
        for (int channel = 1; channel < out.getNumChannels(); ++channel)
            out.copyFrom (channel, 0, out, 0, 0, out.getNumSamples());

    applyStartRamp (out);
    if (!transitionApplied)
        transition.apply (out);

    lastBlockWasStretch = useStretch;
    previousBlockValid = true;
    heardPosition.store (useStretch ? cursor.positionAtProgress (stretch.getHeardProgress(), total) : position.load());

    notifyPlaybackStateChanged();
    notifySliceChanged();
    notifyPositionChanged();
}
} // namespace zarnquill
