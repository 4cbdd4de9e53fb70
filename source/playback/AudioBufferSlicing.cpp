// Slices, slice sequences, the slice and boundary crossfades and ping-pong: the
// rules the render paths apply at every step.
#include "AudioBuffer.h"
#include "SampleReading.h"

namespace zarnquill
{
namespace
{
constexpr int minGridSlices = 4, maxGridSlices = 64;
constexpr int maxSequenceLength = 8;
constexpr int minRepetitions = 4, maxRepetitions = 32;
} // namespace

// ---------------------------------------------------------------------------------
// Geometry

AudioBuffer::Region AudioBuffer::getRegion (int total) const noexcept
{
    Region region;
    region.end = total;
    if (const auto window = getLoopWindow(); window.active)
    {
        region.start = window.start;
        region.end = window.end;
    }
    region.length = juce::jmax<juce::int64> (1, region.end - region.start);
    return region;
}

double AudioBuffer::getSliceStartPosition (int slice, int total) const noexcept
{
    const int slices = params.numSlices;
    if (slice < 0 || slice >= slices || total <= 0)
        return 0.0;
    const auto region = getRegion (total);
    const double len = static_cast<double> (region.length);
    const auto offset = static_cast<juce::int64> (juce::jlimit (0.0, len - 1.0, len / slices * slice));
    return static_cast<double> (juce::jlimit<juce::int64> (0, total - 1, region.start + offset));
}

double AudioBuffer::getSliceEndPosition (int slice, int total) const noexcept
{
    const int slices = params.numSlices;
    if (slice < 0 || slice >= slices || total <= 0)
        return 0.0;
    const auto region = getRegion (total);
    const double len = static_cast<double> (region.length);
    const auto offset = static_cast<juce::int64> (juce::jlimit (0.0, len, len / slices * (slice + 1)));
    return static_cast<double> (juce::jlimit<juce::int64> (0, total, region.start + offset));
}

int AudioBuffer::getCurrentSlice() const noexcept
{
    auto data = getAudioDataSnapshot();
    const int total = data != nullptr ? data->samples.getNumSamples() : 0;
    const int slices = params.numSlices;
    if (total < 1 || slices < 2)
        return 0;
    if (sliceModeActive.load())
        return currentSlice.load();

    const auto region = getRegion (total);
    const double len = static_cast<double> (region.length);
    const double offset = juce::jlimit (0.0, len - 1.0, position.load() - static_cast<double> (region.start));
    return juce::jlimit (0, slices - 1, static_cast<int> (offset / (len / slices)));
}

double AudioBuffer::getDistanceToSliceBoundary (double pos, int slice, int total, double direction) const noexcept
{
    if (total < 1 || params.numSlices < 2)
        return 1e12;
    if (direction >= 0.0)
        return getSliceEndPosition (slice, total) - 1.0 - pos;
    return pos - getSliceStartPosition (slice, total);
}

int AudioBuffer::getNextSliceIndex (int, int) const noexcept
{
    const auto& sequence = params.sliceSequence;
    if (params.arpActive && ! sequence.empty())
    {
        const auto next = static_cast<size_t> (params.sequenceIndex + 1);
        if (next < sequence.size())
            return sequence[next];
        if (params.passCount + 1 < params.sequencePasses)
            return sequence[0];
        return -1;
    }
    return params.randomSlicing ? sliceFade.lookaheadNextSlice : -1;
}

// ---------------------------------------------------------------------------------
// Commands

void AudioBuffer::triggerSlice (int slice) noexcept
{
    if (slice < 0 || slice >= params.numSlices)
        return;
    requestedSlice.store (slice);
    currentSlice.store (slice);
    sliceJumpPending.store (true);
    sliceModeActive.store (true);
}

void AudioBuffer::triggerRandomSlice() noexcept
{
    if (params.numSlices < 2)
        return;
    triggerSlice (random.nextInt (params.numSlices));
    params.randomSlicing = true;
    sliceFade.lookaheadNextSlice = random.nextInt (params.numSlices);
}

void AudioBuffer::startContinuousRandomSlicing() noexcept
{
    if (params.numSlices < 2)
        return;
    params.arpActive = false;
    params.repeaterActive = false;
    params.sliceSequence.clear();
    triggerRandomSlice();
}

void AudioBuffer::startArpSlicing (int numSlices, int sequenceLength, int repeats)
{
    params.numSlices = juce::jlimit (minGridSlices, maxGridSlices, numSlices);
    const int length = juce::jlimit (1, maxSequenceLength, sequenceLength);
    repeats = juce::jmax (1, repeats);

    // Sequences never exceed their first length, so later redraws reuse this memory.
    params.sliceSequence.resize (static_cast<size_t> (length));
    for (auto& entry : params.sliceSequence)
        entry = random.nextInt (params.numSlices);

    params.sequenceIndex = 0;
    params.arpRepeats = repeats;
    params.passCount = 0;
    params.sequencePasses = repeats;
    params.arpActive = true;
    params.repeaterActive = false;
    params.randomSlicing = false;
    triggerSlice (params.sliceSequence[0]);
    sliceModeActive.store (true);
}

void AudioBuffer::startSliceRepeater (int numSlices, int repeats)
{
    params.numSlices = juce::jlimit (minGridSlices, maxGridSlices, numSlices);
    repeats = juce::jlimit (minRepetitions, maxRepetitions, repeats);
    const int slice = random.nextInt (params.numSlices);
    params.sliceSequence.assign (static_cast<size_t> (repeats), slice);
    params.sequenceIndex = 0;
    params.arpRepeats = 1;
    params.passCount = 0;
    params.sequencePasses = 1;
    params.arpActive = true;
    params.repeaterActive = true;
    params.randomSlicing = false;
    triggerSlice (slice);
    sliceModeActive.store (true);
}

void AudioBuffer::stopArpSlicing() noexcept
{
    params.arpActive = false;
    params.sliceSequence.clear();
    params.sequenceIndex = 0;
    params.passCount = 0;
}

void AudioBuffer::exitSlicingMode() noexcept
{
    sliceModeActive.store (false);
    params.randomSlicing = false;
    params.arpActive = false;
    params.repeaterActive = false;
    params.sliceSequence.clear();
    params.sequenceIndex = 0;
    params.passCount = 0;
    sliceJumpPending.store (false);
    currentSlice.store (0);
    resetSliceFade();
}

void AudioBuffer::resetLookaheadState() noexcept
{
    sliceFade.lookaheadPrimed = false;
    sliceFade.primeProgress = 0;
    sliceFade.primeLength = 0;
    sliceFade.primedSlice = -1;
    sliceFade.primedPosition = 0.0;
    sliceFade.lookaheadNextSlice = -1;
}

void AudioBuffer::resetSliceFade() noexcept
{
    sliceFade.active = false;
    sliceFade.progress = 0;
    sliceFade.currentLength = sliceFade.length;
    sliceFade.linear = false;
    sliceFade.smoothsStep = false;
    sliceFade.fromSlice = -1;
    resetLookaheadState();
}

void AudioBuffer::setPingPongMode (bool on, double division, double bpm, double fileSampleRate) noexcept
{
    const double clampedDivision = juce::jlimit (0.0625, 4.0, division);
    if (! on)
    {
        pingPongOn.store (false);
        pingPongDivision.store (clampedDivision);
        return;
    }

    params.speed = std::abs (params.speed);
    pingPongOn.store (true);
    pingPongDivision.store (clampedDivision);
    // The division as given, in whole notes; a tempo of 0 means no turns at all.
    const double period = bpm > 0.0 ? fileSampleRate * division * (60.0 / bpm) * 4.0 : std::numeric_limits<double>::infinity();
    pingPongPeriod.store (period);
    pingPongForward.store (true);
    pingPongCounter.store (0.0);
}

// ---------------------------------------------------------------------------------
// The slice step

void AudioBuffer::startSliceCrossfade (int newSlice, double newPosition) noexcept
{
    sliceFade.fromSlice = currentSlice.load();
    sliceFade.fromPosition = position.load();
    sliceFade.active = true;
    sliceFade.progress = 0;
    sliceFade.currentLength = sliceFade.length;
    sliceFade.linear = false;
    sliceFade.smoothsStep = false;
    currentSlice.store (newSlice);
    position.store (newPosition);
}

void AudioBuffer::startBoundaryCrossfade (double newPosition) noexcept
{
    sliceFade.fromSlice = -1;
    sliceFade.fromPosition = position.load();
    sliceFade.active = true;
    sliceFade.progress = 0;
    sliceFade.currentLength = sliceFade.length;
    sliceFade.linear = false;
    sliceFade.smoothsStep = false;
    position.store (newPosition);
}

float AudioBuffer::roughnessBefore (const float* samples, int total, double at) noexcept
{
    // The RMS of the sample-to-sample steps over the last few dozen frames.
    constexpr int span = 32;
    const int end = juce::jlimit (0, total - 1, static_cast<int> (at));
    const int begin = juce::jmax (1, end - span + 1);
    double sum = 0.0;
    for (int i = begin; i <= end; ++i)
    {
        const double difference = static_cast<double> (samples[i]) - static_cast<double> (samples[i - 1]);
        sum += difference * difference;
    }
    return end >= begin ? static_cast<float> (std::sqrt (sum / (end - begin + 1))) : 0.0f;
}

void AudioBuffer::beginFade (int total, double oldStep) noexcept
{
    // A wrap at the data's end (or, backwards, its start) leaves no old material to
    // fade out: read on, the old side holds the last sample and the crossfade turns
    // into a fade-in from silence, a dip at every wrap of a seamless loop. Such a
    // splice plays the new material alone and smooths away only the step between
    // where the old would have gone on and the new.
    const double oldEnd = sliceFade.fromPosition + juce::jmax (1, sliceFade.currentLength) * oldStep;
    const auto inData = [total] (double p) { return p >= 0.0 && p <= static_cast<double> (total - 1); };
    sliceFade.smoothsStep = ! inData (sliceFade.fromPosition) || ! inData (oldEnd);
}

float AudioBuffer::fadeFrame (const float* samples, int total, int channel, int progress, double oldStep, float frame) noexcept
{
    const int length = juce::jmax (1, sliceFade.currentLength);
    const double t = static_cast<double> (progress) / length;
    if (sliceFade.smoothsStep)
    {
        // Where the old would have gone on is a guess: a straight line from its last
        // two samples suits a tone but overshoots on noise (a drum loop's cymbal
        // tail). A seam no rougher than the material before it is left as it is,
        // as noise jumps that far anyway; otherwise the smaller of the straight
        // line's and the held sample's step is smoothed away over a declick's length.
        auto& step = sliceFade.stepAtSplice[static_cast<size_t> (channel)];
        if (progress == 0)
        {
            const float continued = readContinued (samples, total, sliceFade.fromPosition) - frame;
            const float held = readLinear (samples, total, sliceFade.fromPosition) - frame;
            step = std::abs (continued) < std::abs (held) ? continued : held;
            if (std::abs (step) <= 3.0f * roughnessBefore (samples, total, sliceFade.fromPosition))
                step = 0.0f;
        }
        const int smoothing = juce::jmin (length, juce::jmax (1, static_cast<int> (sampleRate * spliceSmoothingSeconds)));
        if (progress >= smoothing)
            return frame;
        const double s = static_cast<double> (progress) / smoothing;
        return frame + static_cast<float> (static_cast<double> (step) * (0.5 + 0.5 * std::cos (s * juce::MathConstants<double>::pi)));
    }
    const double newGain = sliceFade.linear ? 0.5 + 0.5 * t : std::sin (t * juce::MathConstants<double>::halfPi);
    const double oldGain = sliceFade.linear ? 1.0 - newGain : std::cos (t * juce::MathConstants<double>::halfPi);
    const float old = readLinear (samples, total, sliceFade.fromPosition + progress * oldStep);
    return static_cast<float> (static_cast<double> (frame) * newGain + static_cast<double> (old) * oldGain);
}

void AudioBuffer::startSliceCrossfadeAt (int newSlice, double& pos, double newPosition, bool timeStretchVariant) noexcept
{
    // The render loops keep the playhead in a local; the crossfade reads the old
    // material from where that local has got to.
    position.store (pos);
    if (timeStretchVariant && sliceFade.lookaheadPrimed)
    {
        sliceFade.lookaheadPrimed = false;
        if (newSlice == sliceFade.primedSlice)
        {
            startSliceCrossfade (newSlice, newPosition);
            sliceFade.currentLength = juce::jmax (64, sliceFade.length / 2);
            sliceFade.linear = true;
            newPosition = sliceFade.primedPosition;
            position.store (newPosition);
            sliceFade.primedSlice = -1;
            pos = newPosition;
            return;
        }
        sliceFade.primedSlice = -1;
    }
    startSliceCrossfade (newSlice, newPosition);
    pos = newPosition;
}

void AudioBuffer::redrawSequence() noexcept
{
    auto& sequence = params.sliceSequence;
    if (params.repeaterActive)
        std::fill (sequence.begin(), sequence.end(), random.nextInt (params.numSlices));
    else
        for (auto& entry : sequence)
            entry = random.nextInt (params.numSlices);
}

void AudioBuffer::advanceSequence() noexcept
{
    const auto length = static_cast<int> (params.sliceSequence.size());
    if (++params.sequenceIndex < length)
        return;
    params.sequenceIndex = 0;
    if (++params.passCount >= params.sequencePasses)
    {
        params.passCount = 0;
        redrawSequence();
    }
}

bool AudioBuffer::handleSlicePlayback (double& pos, int total, double direction, bool timeStretchVariant) noexcept
{
    const auto sliceStart = [this, total] (int slice) { return getSliceStartPosition (slice, total); };
    const auto sliceLast = [this, total] (int slice) { return getSliceEndPosition (slice, total) - 1.0; };

    if (sliceJumpPending.exchange (false))
    {
        const int slice = requestedSlice.load();
        if (timeStretchVariant)
        {
            sliceFade.lookaheadPrimed = false;
            sliceFade.primedSlice = -1;
        }
        startSliceCrossfadeAt (slice, pos, direction >= 0.0 ? sliceStart (slice) : sliceLast (slice), false);
    }

    const int slice = currentSlice.load();
    const bool finished = (direction > 0.0 && pos >= sliceLast (slice)) || (direction < 0.0 && pos <= sliceStart (slice));
    if (! finished)
        return true;

    int next = -1;
    if (params.randomSlicing && params.numSlices >= 1)
    {
        if (timeStretchVariant && sliceFade.lookaheadNextSlice >= 0)
            next = sliceFade.lookaheadNextSlice;
        else
            next = random.nextInt (params.numSlices);
        if (timeStretchVariant)
            sliceFade.lookaheadNextSlice = random.nextInt (params.numSlices);
    }
    else if (params.arpActive && ! params.sliceSequence.empty())
    {
        advanceSequence();
        next = params.sliceSequence[static_cast<size_t> (params.sequenceIndex)];
    }

    if (next >= 0)
    {
        startSliceCrossfadeAt (next, pos, direction > 0.0 ? sliceStart (next) : sliceLast (next), timeStretchVariant);
        return true;
    }

    if (! params.looping)
    {
        params.playing = false;
        return false;
    }
    position.store (pos);
    const double wrapTo = direction > 0.0 ? sliceStart (slice) : sliceLast (slice);
    startBoundaryCrossfade (wrapTo);
    pos = wrapTo;
    return true;
}
} // namespace zarnquill
