/*
 * Works out which slice plays next and where its frames lie. Commands write the pad's settings and
 * raise a pending jump; the playhead's side collects it with takeJump, or asks chooseNext once a
 * slice has run out. In between, primeIfNear picks the coming slice, blendPrimed mixes it under
 * the current one, and takePrimed hands over the position reached, so those three only work in
 * that order. Both halves share the slice settings and the look-ahead, and getNextSliceIndex has
 * to foretell what chooseNext will return.
 */
#include "SliceSequencer.h"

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

SliceGrid SliceGrid::of (const LoopWindow& window, int slices, int total) noexcept
{
    juce::int64 start = 0, end = total;
    if (window.active)
    {
        start = window.start;
        end = window.end;
    }
    // At least one frame long, so that sliceAt never divides by zero and the limits in start()
    // stay in order.
    return { start, static_cast<double> (std::max<juce::int64> (1, end - start)), slices, total };
}

double SliceGrid::start (int slice) const noexcept
{
    if (slice < 0 || slice >= slices || total <= 0)
        return 0.0;
    // Cut down to a whole frame just as end() does it, so neighbours meet without a gap: 1000
    // frames in 16 slices are 62.5 each, so slice 0 ends at 62 and slice 1 starts there.
    const auto offset = static_cast<juce::int64> (juce::jlimit (0.0, regionLength - 1.0, regionLength / slices * slice));
    return static_cast<double> (juce::jlimit<juce::int64> (0, total - 1, regionStart + offset));
}

double SliceGrid::end (int slice) const noexcept
{
    if (slice < 0 || slice >= slices || total <= 0)
        return 0.0;
    const auto offset = static_cast<juce::int64> (juce::jlimit (0.0, regionLength, regionLength / slices * (slice + 1)));
    return static_cast<double> (juce::jlimit<juce::int64> (0, total, regionStart + offset));
}

// Positions outside the region count as the first or last slice. With slices of 62.5 frames,
// offset 700 gives 11.2, so slice 11.
int SliceGrid::sliceAt (double position) const noexcept
{
    const double offset = juce::jlimit (0.0, regionLength - 1.0, position - static_cast<double> (regionStart));
    return juce::jlimit (0, slices - 1, static_cast<int> (offset / (regionLength / slices)));
}

double SliceGrid::distanceToEdge (double position, int slice, double direction) const noexcept
{
    // A lone slice has no neighbour to fade in; the huge distance keeps primeIfNear out of reach.
    if (total < 1 || slices < 2)
        return 1e12;
    if (direction >= 0.0)
        return last (slice) - position;
    return position - start (slice);
}

// ---------------------------------------------------------------------------------
// Commands

void SliceSequencer::trigger (int slice) noexcept
{
    if (slice < 0 || slice >= params.numSlices)
        return;
    // The slice is stored before the flag is raised, so a takeJump that sees the flag reads this
    // slice or a later one, not an older one.
    requestedSlice.store (slice);
    currentSlice.store (slice);
    jumpPending.store (true);
    active.store (true);
}

void SliceSequencer::triggerRandom() noexcept
{
    if (params.numSlices < 2)
        return;
    trigger (random.nextInt (params.numSlices));
    params.randomSlicing = true;
    lookAhead.nextSlice = random.nextInt (params.numSlices);
}

void SliceSequencer::startContinuousRandom() noexcept
{
    if (params.numSlices < 2)
        return;
    // The sequence has to go first: getNextSliceIndex asks the arp before random slicing and would
    // go on announcing its entries.
    params.arpActive = false;
    params.repeaterActive = false;
    params.sliceSequence.clear();
    triggerRandom();
}

void SliceSequencer::startArp (int numSlices, int sequenceLength, int repeats)
{
    params.numSlices = juce::jlimit (minGridSlices, maxGridSlices, numSlices);
    const int length = juce::jlimit (1, maxSequenceLength, sequenceLength);
    repeats = juce::jmax (1, repeats);

    // Sequences never exceed their first length, so later redraws reuse this memory.
    params.sliceSequence.resize (static_cast<size_t> (length));
    for (auto& entry : params.sliceSequence)
        entry = random.nextInt (params.numSlices);

    // trigger() below plays entry 0 itself, so the first advance moves to entry 1. With 4 entries
    // and 2 repeats, 8 slices play before a redraw.
    params.sequenceIndex = 0;
    params.arpRepeats = repeats;
    params.passCount = 0;
    params.sequencePasses = repeats;
    params.arpActive = true;
    params.repeaterActive = false;
    params.randomSlicing = false;
    trigger (params.sliceSequence[0]);
}

void SliceSequencer::startRepeater (int numSlices, int repeats)
{
    params.numSlices = juce::jlimit (minGridSlices, maxGridSlices, numSlices);
    repeats = juce::jlimit (minRepetitions, maxRepetitions, repeats);
    const int slice = random.nextInt (params.numSlices);
    // The repeats are copies of one slice played in a single pass: with 8 of them, the eighth
    // advance wraps and draws a new slice.
    params.sliceSequence.assign (static_cast<size_t> (repeats), slice);
    params.sequenceIndex = 0;
    params.arpRepeats = 1;
    params.passCount = 0;
    params.sequencePasses = 1;
    params.arpActive = true;
    params.repeaterActive = true;
    params.randomSlicing = false;
    trigger (slice);
}

// Leaves the current slice and the active flag alone; without random slicing, chooseNext then
// returns -1 and the slice plays again.
void SliceSequencer::stopArp() noexcept
{
    params.arpActive = false;
    params.sliceSequence.clear();
    params.sequenceIndex = 0;
    params.passCount = 0;
}

void SliceSequencer::exit() noexcept
{
    params.randomSlicing = false;
    params.repeaterActive = false;
    stopArp();
    // rewind() does not touch the look-ahead, so it is cleared separately; a slice still primed
    // would go on being mixed in.
    rewind();
    resetLookAhead();
}

void SliceSequencer::rewind() noexcept
{
    active.store (false);
    // Drops a trigger the playhead has not yet taken, which would otherwise still jump after the
    // rewind.
    jumpPending.store (false);
    currentSlice.store (0);
    requestedSlice.store (0);
    params.randomSlicing = false;
}

int SliceSequencer::getNextSliceIndex() const noexcept
{
    const auto& sequence = params.sliceSequence;
    if (params.arpActive && !sequence.empty())
    {
        // Looks at what advanceSequence would reach without moving anything.
        const auto next = static_cast<size_t> (params.sequenceIndex + 1);
        if (next < sequence.size())
            return sequence[next];
        if (params.passCount + 1 < params.sequencePasses)
            return sequence[0];
        // The last entry of the last pass: what follows is drawn only when the sequence wraps, so
        // it cannot be known yet.
        return -1;
    }
    return params.randomSlicing ? lookAhead.nextSlice : -1;
}

// ---------------------------------------------------------------------------------
// At the playhead

std::optional<int> SliceSequencer::takeJump (bool withLookAhead) noexcept
{
    // Reading and clearing in one step hands a jump out once; several triggers between two calls
    // come down to the latest.
    if (!jumpPending.exchange (false))
        return std::nullopt;
    if (withLookAhead)
        forgetPrimed();
    return requestedSlice.load();
}

int SliceSequencer::chooseNext (bool withLookAhead) noexcept
{
    if (params.randomSlicing && params.numSlices >= 1)
    {
        int next = 0;
        // Takes the choice already announced, as primeIfNear may have faded it in; a fresh draw
        // would seldom match it in takePrimed.
        if (withLookAhead && lookAhead.nextSlice >= 0)
            next = lookAhead.nextSlice;
        else
            next = random.nextInt (params.numSlices);
        if (withLookAhead)
            lookAhead.nextSlice = random.nextInt (params.numSlices);
        return next;
    }
    if (params.arpActive && !params.sliceSequence.empty())
    {
        advanceSequence();
        return params.sliceSequence[static_cast<size_t> (params.sequenceIndex)];
    }
    return -1;
}

void SliceSequencer::redrawSequence() noexcept
{
    auto& sequence = params.sliceSequence;
    // The draw is made once, before the fill, so all entries of a repeater get the same slice.
    if (params.repeaterActive)
        std::fill (sequence.begin(), sequence.end(), random.nextInt (params.numSlices));
    else
        for (auto& entry : sequence)
            entry = random.nextInt (params.numSlices);
}

void SliceSequencer::advanceSequence() noexcept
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

// ---------------------------------------------------------------------------------
// The look-ahead

void SliceSequencer::resetLookAhead() noexcept
{
    lookAhead = LookAhead();
}

// Keeps nextSlice, unlike resetLookAhead, so the random choice already drawn still stands.
void SliceSequencer::forgetPrimed() noexcept
{
    lookAhead.primed = false;
    lookAhead.primedSlice = -1;
}

void SliceSequencer::primeIfNear (double position, const SliceGrid& grid, double direction, int reach) noexcept
{
    if (lookAhead.primed)
        return;
    const double distance = grid.distanceToEdge (position, currentSlice.load(), direction);
    // Zero or less means the edge is reached or passed, too late to fade in; written as a
    // negation, it turns away NaN as well.
    if (!(distance > 0.0 && distance <= reach))
        return;
    const int next = getNextSliceIndex();
    if (next < 0)
        return;
    lookAhead.primedSlice = next;
    lookAhead.primed = true;
    lookAhead.primeProgress = 0;
    // The fade fills what is left of the slice: 300.7 frames from the edge gives 300, and less
    // than one frame gives 1.
    lookAhead.primeLength = juce::jlimit (1, reach, static_cast<int> (distance));
    lookAhead.primedPosition = direction >= 0.0 ? grid.start (next) : grid.last (next);
}

std::optional<double> SliceSequencer::takePrimed (int slice) noexcept
{
    if (!lookAhead.primed)
        return std::nullopt;
    // Compared before forgetPrimed, which sets primedSlice to -1; the position survives that call
    // and is read after it.
    const bool match = slice == lookAhead.primedSlice;
    forgetPrimed();
    return match ? std::optional<double> (lookAhead.primedPosition) : std::nullopt;
}

void SliceSequencer::blendPrimed (const float* const* source, int total, float* const* dest, int channels, int frames, double step) noexcept
{
    if (!lookAhead.primed)
        return;
    // The next slice comes in at up to half level, so that the jump's own crossfade
    // starts from a mix that already holds it.
    const double length = juce::jmax (1, lookAhead.primeLength);
    for (int channel = 0; channel < channels; ++channel)
    {
        double at = lookAhead.primedPosition;
        for (int i = 0; i < frames; ++i)
        {
            // With a length of 400, frame 200 is halfway: the gain is 0.5 * sin(45 degrees), about
            // 0.35. Past the length it stays at 0.5.
            const double progress = juce::jmin (1.0, static_cast<double> (lookAhead.primeProgress + i) / length);
            const double gain = 0.5 * std::sin (progress * juce::MathConstants<double>::halfPi);
            const auto ahead = static_cast<double> (readLinear (source[channel], total, at));
            dest[channel][i] = static_cast<float> (static_cast<double> (dest[channel][i]) * (1.0 - gain) + ahead * gain);
            at += step;
        }
    }
    // Moved on only after the channel loop, as each channel starts from the same position; adding
    // step by step matches the rounding of `at`.
    for (int i = 0; i < frames; ++i)
        lookAhead.primedPosition += step;
    lookAhead.primeProgress += frames;
}
} // namespace zarnquill
