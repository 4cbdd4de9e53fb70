/*
 * Records a pad's signal into a circular buffer and plays short windowed pieces of it back over
 * the pad. prepare() must size the ring first; until then listen(), spawnGrain() and process()
 * return at once. process() and listen() both write at the shared writeIndex, so passing one block
 * to both with the mix up would record it twice. With the mix near zero, process() leaves the ring
 * and the grains untouched.
 */
#include "GranularProcessor.h"

#include "realtime/TouchPages.h"

#include "StripDsp.h"

#include <cmath>

namespace zarnquill
{
using stripdsp::clampSafe;

namespace
{
// tanh through one exponential: the library's tanh costs several times as much, and
// this form is exact to double rounding before it is stored as a float.
inline float saturate (double x) noexcept
{
    // Past 20 the result already rounds to 1, since exp (40) is about 2.4e17, so the cutoffs only
    // save the exponential. NaN fails both tests and comes out as NaN.
    if (x > 20.0)
        return 1.0f;
    if (x < -20.0)
        return -1.0f;
    return static_cast<float> (1.0 - 2.0 / (std::exp (2.0 * x) + 1.0));
}
} // namespace

void GranularProcessor::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    const int length = std::max (static_cast<int> (std::floor (newSampleRate * ringSeconds)), 64);
    if (length != ringLength)
    {
        ringLength = length;
        ring.setSize (2, ringLength, false, true, false);
        touchEveryPage (ring);
    }
    ringCleared = false;
    reset();
}

void GranularProcessor::reset() noexcept
{
    // Clearing two seconds of audio is skipped when nothing was written since the last clear, so
    // repeated resets stay cheap. listen() and process() drop the flag before they write.
    if (ringLength > 0 && !ringCleared)
        ring.clear();
    ringCleared = true;
    writeIndex = 0;
    resetGrains();
}

void GranularProcessor::resetGrains() noexcept
{
    for (auto& grain : grains)
        grain = Grain();
    spawnPhase = 0.0f;
}

void GranularProcessor::listen (const juce::AudioBuffer<float>& block, int numSamples) noexcept
{
    if (ringLength < 1 || numSamples < 1 || block.getNumChannels() < 1)
        return;
    ringCleared = false;

    // Only the last ring's worth of a long block can stay.
    const int skipped = std::max (0, numSamples - ringLength);
    // The index moves as if the skipped samples had been written: with a ring of 88200 and a block
    // of 100000, 11800 are skipped and 88200 copied.
    writeIndex = (writeIndex + skipped) % ringLength;
    const int count = numSamples - skipped;
    for (int channel = 0; channel < 2; ++channel)
    {
        const float* source = block.getReadPointer (std::min (channel, block.getNumChannels() - 1)) + skipped;
        float* destination = ring.getWritePointer (channel);
        const int first = std::min (count, ringLength - writeIndex);
        std::copy (source, source + first, destination + writeIndex);
        std::copy (source + first, source + count, destination);
    }
    writeIndex = (writeIndex + count) % ringLength;
}

int GranularProcessor::grainLengthFor (float sizeMs) const noexcept
{
    const double samples = std::floor (clampSafe (static_cast<double> (sizeMs), 0.0, 1.0e6) * 0.001 * sampleRate);
    // At 44100 Hz, 100 ms gives 4410 samples, while 1 ms gives 44 and is raised to 64.
    const int length = samples > static_cast<double> (minGrainLength) ? static_cast<int> (samples) : minGrainLength;
    // A grain never spans more than the ring it reads from.
    return std::min (length, std::max (ringLength, 1));
}

int GranularProcessor::getActiveGrainCount() const noexcept
{
    int count = 0;
    for (const auto& grain : grains)
        count += grain.active ? 1 : 0;
    return count;
}

void GranularProcessor::spawnGrain (int length, float pitchSpread) noexcept
{
    if (ringLength < 1)
        return;

    Grain* slot = nullptr;
    for (auto& grain : grains)
        if (!grain.active)
        {
            slot = &grain;
            break;
        }
    if (slot == nullptr)
        return; // all slots sound: the new grain is dropped, none is stolen

    length = juce::jlimit (1, ringLength, length);
    // The grain starts at least its own length behind the write position. If it fills no more than
    // half the ring, a grain one octave up gains one sample per sample and so ends before it
    // reaches the writer, and a slowed one ends before the writer comes round to it.
    const int offset = random.nextInt (std::max (ringLength - 2 * length, 1));
    slot->readPos = static_cast<float> ((writeIndex + 2 * ringLength - length - offset) % ringLength);
    slot->remaining = length;
    slot->length = length;
    slot->inverseLength = 1.0 / static_cast<double> (length);
    slot->windowCos = 1.0;
    slot->windowSin = 0.0;
    slot->stepCos = std::cos (stripdsp::twoPi * slot->inverseLength);
    slot->stepSin = std::sin (stripdsp::twoPi * slot->inverseLength);

    // Only whole octaves count: a spread of 24 draws a shift from -2 to 2, so a rate from 0.25 to
    // 4, and a spread below 12 leaves the pitch alone.
    const int octaves = static_cast<int> (clampSafe (pitchSpread, 0.0f, maxPitchSpread) / 12.0f);
    int shift = 0;
    if (octaves > 0)
        shift = random.nextInt (2 * octaves + 1) - octaves;
    slot->rate = static_cast<float> (std::exp2 (static_cast<double> (shift)));

    // Cosine and sine of one angle keep the squared gains summing to 1, so the grain's power does
    // not depend on its position.
    const double angle = static_cast<double> (random.nextFloat()) * stripdsp::halfPi;
    slot->gainL = static_cast<float> (std::cos (angle));
    slot->gainR = static_cast<float> (std::sin (angle));
    slot->active = true;
}

void GranularProcessor::process (juce::AudioBuffer<float>& block, int numSamples, float densityHz, float sizeMs,
    float pitchSpread, float mix, float texture) noexcept
{
    // Written as a negation so that a NaN mix also returns here.
    if (!(mix > 0.0001f) || ringLength < 1 || numSamples < 1)
        return;

    mix = std::min (mix, 1.0f);
    texture = clampSafe (texture, 0.0f, 1.0f);
    const int grainLength = grainLengthFor (sizeMs);
    const auto spawnInterval = static_cast<float> (sampleRate / clampSafe (static_cast<double> (densityHz), 0.5, std::max (sampleRate, 1.0)));

    const int numChannels = std::min (block.getNumChannels(), 2);
    float* left = block.getWritePointer (0);
    float* right = numChannels > 1 ? block.getWritePointer (1) : nullptr;
    float* ringLeft = ring.getWritePointer (0);
    float* ringRight = ring.getWritePointer (1);
    const auto ringSize = static_cast<float> (ringLength);
    ringCleared = false;

    for (int i = 0; i < numSamples; ++i)
    {
        // The dry sample enters the ring before the mix overwrites it, so grains do not feed back
        // into the ring.
        ringLeft[writeIndex] = left[i];
        if (right != nullptr)
            ringRight[writeIndex] = right[i];
        if (++writeIndex >= ringLength)
            writeIndex = 0;

        spawnPhase += 1.0f;
        if (spawnPhase >= spawnInterval)
        {
            // Keeping the remainder holds the average density: at 44100 Hz and 8 grains a second
            // the interval is 5512.5, so grains start after 5513 and 5512 samples in turn.
            spawnPhase -= spawnInterval;
            spawnGrain (grainLength, pitchSpread);
        }

        double sumLeft = 0.0;
        double sumRight = 0.0;
        for (auto& grain : grains)
        {
            if (!grain.active)
                continue;

            // w runs from 0 at the grain's start towards 1 at its end.
            const double w = 1.0 - static_cast<double> (grain.remaining) * grain.inverseLength;
            const double hann = 0.5 * (1.0 - grain.windowCos);
            // A flat top with linear ramps over the first and last twentieth of the grain.
            const double flat = std::min (20.0 * w, 1.0) * std::min (20.0 * (1.0 - w), 1.0);
            const double window = hann + static_cast<double> (texture) * (flat - hann);
            // Turns the phasor by one step; nextCos is held back until windowSin has used the old
            // cosine.
            const double nextCos = grain.windowCos * grain.stepCos - grain.windowSin * grain.stepSin;
            grain.windowSin = grain.windowSin * grain.stepCos + grain.windowCos * grain.stepSin;
            grain.windowCos = nextCos;

            const int index = static_cast<int> (grain.readPos);
            const int next = index + 1 < ringLength ? index + 1 : 0;
            const float fraction = grain.readPos - static_cast<float> (index);
            const float valueLeft = ringLeft[index] + fraction * (ringLeft[next] - ringLeft[index]);
            const float valueRight = ringRight[index] + fraction * (ringRight[next] - ringRight[index]);
            sumLeft += window * static_cast<double> (valueLeft * grain.gainL);
            sumRight += window * static_cast<double> (valueRight * grain.gainR);

            grain.readPos += grain.rate;
            // One subtraction is enough: the rate is at most 16 and the ring holds at least 64
            // samples.
            if (grain.readPos >= ringSize)
                grain.readPos -= ringSize;
            if (grain.remaining <= 1)
                grain.active = false;
            --grain.remaining;
        }

        left[i] = left[i] * (1.0f - mix) + mix * saturate (sumLeft);
        if (right != nullptr)
            right[i] = right[i] * (1.0f - mix) + mix * saturate (sumRight);
    }
}
} // namespace zarnquill
