#include "AudioBuffer.h"

#include "AudioThreadOutbox.h"

namespace
{
constexpr int unpreparedSmootherSteps = 128;
constexpr double smootherSeconds = 0.05;
constexpr double neutralTolerance = 1e-6;
constexpr double positionNotifyThresholdSeconds = 0.01;

bool isNeutralStretch (double ratio) noexcept { return std::abs (ratio - 1.0) <= neutralTolerance; }
bool isNeutralPitch (double semitones) noexcept { return std::abs (semitones) <= neutralTolerance; }
} // namespace

AudioBuffer::AudioBuffer (int index) : padIndex (index)
{
    rateSmoother.reset (unpreparedSmootherSteps);
    rateSmoother.setCurrentAndTargetValue (1.0);
}

AudioBuffer::~AudioBuffer() = default;

void AudioBuffer::prepare (double newSampleRate, int blockSize)
{
    juce::ignoreUnused (blockSize);
    juce::FloatVectorOperations::disableDenormalisedNumberSupport();

    sampleRate = newSampleRate;
    const auto steps = juce::jmax (1, static_cast<int> (std::floor (sampleRate * smootherSeconds)));
    rateSmoother.reset (steps);
    rateSmoother.setCurrentAndTargetValue (rateSmoother.getTargetValue());

    sliceCrossfadeSamples = static_cast<int> (sampleRate * params.crossfadeMs / 1000.0);
    transition.prepare (sampleRate);
    forceTransitionFade = false;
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
    loopWindowActive.store (false);
    currentSlice.store (0);
    params.randomSlicing = false;
    transition.cancelFade();
    transition.clearHistory();
    stretchRatio.store (1.0);
    stretchResetRequested.store (false);
    lastBlockWasStretch = false;
    previousBlockValid = false;
}

void AudioBuffer::clearAudioData() noexcept
{
    installData (nullptr);
    loopWindowActive.store (false);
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
    stretchResetRequested.store (true);
}

void AudioBuffer::setPlaying (bool shouldPlay) noexcept
{
    params.playing = shouldPlay;
    if (! shouldPlay)
        stretchResetRequested.store (true);
}

void AudioBuffer::setStretchRatio (double ratio) noexcept
{
    if (! (ratio > 0.0) || ! std::isfinite (ratio))
        ratio = 1.0;
    ratio = juce::jlimit (0.25, 4.0, ratio);

    const auto old = stretchRatio.exchange (ratio);
    if (isNeutralPitch (pitchSemitones.load()) && isNeutralStretch (old) != isNeutralStretch (ratio))
        stretchResetRequested.store (true);
}

void AudioBuffer::setPitchSemiTones (double semitones) noexcept
{
    if (! std::isfinite (semitones))
        semitones = 0.0;
    semitones = juce::jlimit (-24.0, 24.0, semitones);

    const auto old = pitchSemitones.exchange (semitones);
    if (isNeutralStretch (stretchRatio.load()) && isNeutralPitch (old) != isNeutralPitch (semitones))
        stretchResetRequested.store (true);
}

void AudioBuffer::setParams (const AudioBufferParams& newParams)
{
    params = newParams;
    if (sampleRate > 0.0)
        sliceCrossfadeSamples = static_cast<int> (sampleRate * params.crossfadeMs / 1000.0);
}

void AudioBuffer::setLoopWindow (juce::int64 start, juce::int64 end) noexcept
{
    if (start < end)
    {
        loopStart.store (juce::jmax<juce::int64> (0, start));
        loopEnd.store (juce::jmax<juce::int64> (0, end));
        loopWindowActive.store (true);
    }
    else
    {
        loopWindowActive.store (false);
        loopStart.store (0);
        loopEnd.store (0);
    }
}

void AudioBuffer::resetToBeginning() noexcept
{
    position.store (0.0);
    currentSlice.store (0);
    params.randomSlicing = false;
}

void AudioBuffer::resetRenderState() noexcept
{
    stretchResetRequested.store (false);
    rateSmoother.setCurrentAndTargetValue (1.0);
    lastBlockWasStretch = false;
    previousBlockValid = false;
    transition.reset();
    forceTransitionFade = false;
}

void AudioBuffer::resetToDefaults() noexcept
{
    position.store (0.0);
    currentSlice.store (0);
    params = AudioBufferParams();
    stretchRatio.store (1.0);
    pitchSemitones.store (0.0);
    resetRenderState();
}

int AudioBuffer::getCurrentSlice() const noexcept
{
    if (! hasAudioLoaded() || params.numSlices < 2)
        return 0;
    return currentSlice.load();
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
    if (data == nullptr || data->samples.getNumSamples() < 1 || ! params.playing)
    {
        if (! out.hasBeenCleared())
            out.clear();
        lastBlockWasStretch = false;
        previousBlockValid = false;
        transition.cancelFade();
        transition.clearHistory();
        return;
    }

    const StretchSnapshot snapshot { params.speed, stretchRatio.load(), pitchSemitones.load(), tempoMultiplier.load() };
    const bool useStretch = ! (isNeutralStretch (snapshot.stretch) && isNeutralPitch (snapshot.pitch));

    if (useStretch)
    {
        processWithTimeStretch (out, *data, snapshot);
    }
    else
    {
        const double target = snapshot.speed * snapshot.tempoMultiplier;
        if (lastBlockWasStretch)
            rateSmoother.setCurrentAndTargetValue (target);
        else
            rateSmoother.setTargetValue (target);
        processWithRepitching (out, *data);
    }

    const bool forced = std::exchange (forceTransitionFade, false);
    if ((useStretch != lastBlockWasStretch || forced) && previousBlockValid)
        transition.begin (TransitionFade::lengthFor (sampleRate, snapshot.speed, snapshot.stretch, snapshot.pitch));

    transition.apply (out);
    transition.write (out, out.getNumSamples());

    lastBlockWasStretch = useStretch;
    previousBlockValid = true;

    notifyPlaybackStateChanged();
    notifySliceChanged();
    notifyPositionChanged();
}

void AudioBuffer::processWithRepitching (juce::AudioBuffer<float>& out, const LoadedAudioData& data) noexcept
{
    renderForward (out, data);
}

void AudioBuffer::processWithTimeStretch (juce::AudioBuffer<float>& out, const LoadedAudioData& data,
                                          const StretchSnapshot& snapshot) noexcept
{
    // Until the stretching engine is in place the stretched path plays the pad at
    // its plain rate, so a pad with a stretch or pitch setting is never silent.
    rateSmoother.setCurrentAndTargetValue (snapshot.speed * snapshot.tempoMultiplier);
    stretchResetRequested.store (false);
    renderForward (out, data);
}

void AudioBuffer::renderForward (juce::AudioBuffer<float>& out, const LoadedAudioData& data) noexcept
{
    const auto& source = data.samples;
    const int length = source.getNumSamples();
    const int sourceChannels = source.getNumChannels();
    const int outChannels = out.getNumChannels();
    const int numSamples = out.getNumSamples();
    if (sourceChannels < 1 || outChannels < 1)
    {
        out.clear();
        return;
    }

    // Play region: the loop window bounded by the data, or the whole sample.
    juce::int64 regionStart = 0;
    juce::int64 regionEnd = length;
    if (loopWindowActive.load())
    {
        regionStart = juce::jlimit<juce::int64> (0, length - 1, loopStart.load());
        regionEnd = juce::jlimit<juce::int64> (regionStart + 1, length, loopEnd.load());
    }
    const auto start = static_cast<double> (regionStart);
    const auto end = static_cast<double> (regionEnd);
    const double regionLength = end - start;

    const double rateScale = sampleRate > 0.0 && data.fileSampleRate > 0.0 ? data.fileSampleRate / sampleRate : 1.0;
    double pos = position.load();
    if (! std::isfinite (pos) || pos < start || pos >= end)
        pos = juce::jlimit (start, std::nextafter (end, start), std::isfinite (pos) ? pos : start);

    const auto wrapIndex = [&] (juce::int64 index) noexcept {
        if (index >= regionEnd)
            return params.looping ? regionStart + (index - regionStart) % (regionEnd - regionStart) : regionEnd - 1;
        return index;
    };

    int i = 0;
    for (; i < numSamples; ++i)
    {
        const auto index0 = static_cast<juce::int64> (pos);
        const auto index1 = wrapIndex (index0 + 1);
        const auto frac = static_cast<float> (pos - static_cast<double> (index0));

        for (int channel = 0; channel < outChannels; ++channel)
        {
            // A mono sample plays on both sides.
            const auto* read = source.getReadPointer (juce::jmin (channel, sourceChannels - 1));
            const float a = read[index0];
            const float b = read[index1];
            out.setSample (channel, i, a + (b - a) * frac);
        }

        pos += rateSmoother.getNextValue() * rateScale;

        if (pos >= end || pos < start)
        {
            if (! params.looping)
            {
                params.playing = false;
                ++i;
                break;
            }
            const double offset = std::fmod (pos - start, regionLength);
            pos = start + (offset < 0.0 ? offset + regionLength : offset);
        }
    }

    for (int channel = 0; channel < outChannels; ++channel)
        if (i < numSamples)
            out.clear (channel, i, numSamples - i);

    position.store (pos);
}
