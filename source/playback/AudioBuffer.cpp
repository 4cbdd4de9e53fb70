#include "AudioBuffer.h"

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

    position.store (0.0);
    clearLoopWindow();
    slices.rewind();
    resetSliceFade();
    transition.cancelFade();
    transition.clearHistory();
    stretchRatio.store (1.0);
    stretch.reset();
    stretch.resetSmoothing (false);
    lastBlockWasStretch = false;
    previousBlockValid = false;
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
    return position.load() / data->fileSampleRate;
}

// ---------------------------------------------------------------------------------
// Transport and transforms

void AudioBuffer::stop() noexcept
{
    params.playing = false;
    stretch.requestReset();
}

void AudioBuffer::setPlaying (bool shouldPlay) noexcept
{
    params.playing = shouldPlay;
    if (!shouldPlay)
        stretch.requestReset();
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
    position.store (0.0);
    slices.rewind();
}

void AudioBuffer::resetToDefaults() noexcept
{
    position.store (0.0);
    slices.rewind();
    // Keeps the sequence's memory so that slicing started on the audio thread later
    // never allocates.
    auto sequence = std::move (params.sliceSequence);
    sequence.clear();
    params = AudioBufferParams();
    params.sliceSequence = std::move (sequence);
    stretchRatio.store (1.0);
    pitchSemitones.store (0.0);
    stretch.reset();
    stretch.resetSmoothing (true);
    tape.setTargetRate (1.0, true);
    lastBlockWasStretch = false;
    previousBlockValid = false;
    resetSliceFade();
    transition.reset();
    cursor.resetPingPong();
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

void AudioBuffer::processBlock (juce::AudioBuffer<float>& out) noexcept
{
    auto* data = liveData.load (std::memory_order_acquire);
    if (data == nullptr || data->samples.getNumSamples() < 1 || !params.playing)
    {
        if (!out.hasBeenCleared())
            out.clear();
        lastBlockWasStretch = false;
        previousBlockValid = false;
        transition.cancelFade();
        transition.clearHistory();
        return;
    }

    const StretchSnapshot snapshot { params.speed, stretchRatio.load(), pitchSemitones.load(), tempoMultiplier.load() };
    const bool useStretch = !(isNeutralStretch (snapshot.stretch) && isNeutralPitch (snapshot.pitch)) && stretch.isUsable();

    bool restartedUnderStretch = false;
    if (useStretch)
    {
        restartedUnderStretch = stretch.render (out, *data, snapshot, { previousBlockValid, lastBlockWasStretch });
    }
    else
    {
        tape.setTargetRate (snapshot.speed * snapshot.tempoMultiplier, lastBlockWasStretch);
        tape.render (out, *data, cursor, fade, snapshot.tempoMultiplier);
    }

    // A mono sample plays on both sides.
    if (data->samples.getNumChannels() == 1)
        for (int channel = 1; channel < out.getNumChannels(); ++channel)
            out.copyFrom (channel, 0, out, 0, 0, out.getNumSamples());

    if ((useStretch != lastBlockWasStretch || restartedUnderStretch) && previousBlockValid)
        transition.begin (TransitionFade::lengthFor (sampleRate, snapshot.speed, snapshot.stretch, snapshot.pitch));

    transition.apply (out);
    transition.write (out, out.getNumSamples());

    lastBlockWasStretch = useStretch;
    previousBlockValid = true;

    notifyPlaybackStateChanged();
    notifySliceChanged();
    notifyPositionChanged();
}
} // namespace zarnquill
