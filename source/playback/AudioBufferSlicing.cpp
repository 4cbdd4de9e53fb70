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
    return params.randomSlicing ? lookAhead.nextSlice : -1;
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
    lookAhead.nextSlice = random.nextInt (params.numSlices);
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
    lookAhead.primed = false;
    lookAhead.primeProgress = 0;
    lookAhead.primeLength = 0;
    lookAhead.primedSlice = -1;
    lookAhead.primedPosition = 0.0;
    lookAhead.nextSlice = -1;
}

void AudioBuffer::resetSliceFade() noexcept
{
    fade.reset();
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
    fade.start (position.load());
    currentSlice.store (newSlice);
    position.store (newPosition);
}

void AudioBuffer::startBoundaryCrossfade (double newPosition) noexcept
{
    fade.start (position.load());
    position.store (newPosition);
}

void AudioBuffer::startSliceCrossfadeAt (int newSlice, double& pos, double newPosition, bool timeStretchVariant) noexcept
{
    // The render loops keep the playhead in a local; the crossfade reads the old
    // material from where that local has got to.
    position.store (pos);
    if (timeStretchVariant && lookAhead.primed)
    {
        lookAhead.primed = false;
        if (newSlice == lookAhead.primedSlice)
        {
            startSliceCrossfade (newSlice, newPosition);
            fade.shortenAfterLookAhead();
            newPosition = lookAhead.primedPosition;
            position.store (newPosition);
            lookAhead.primedSlice = -1;
            pos = newPosition;
            return;
        }
        lookAhead.primedSlice = -1;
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
            lookAhead.primed = false;
            lookAhead.primedSlice = -1;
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
        if (timeStretchVariant && lookAhead.nextSlice >= 0)
            next = lookAhead.nextSlice;
        else
            next = random.nextInt (params.numSlices);
        if (timeStretchVariant)
            lookAhead.nextSlice = random.nextInt (params.numSlices);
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
