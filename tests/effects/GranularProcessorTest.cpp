/*
 * Checks the grain cloud of GranularProcessor against a slow reference written out sample by
 * sample, then tests its rules one at a time. ReferenceGranular and the processor get the same
 * seed and input, so their outputs match only if they also make the same random draws in the same
 * order. The later tests use inputs whose result can be worked out by hand: a switch between two
 * tones, a constant level, or grains spawned directly and read back slot by slot. makeGranular
 * prepares and seeds a processor, and runGranular feeds it a signal in blocks.
 */
#include "effects/GranularProcessor.h"
#include "effects/StripTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace granular_processor_test
{

using namespace zarnquill;

using namespace striptest;

namespace
{
// The grain cloud written out plainly, one cosine per grain per sample, with the
// same random draws in the same order: the processor must sound the same.
class ReferenceGranular
{
public:
    explicit ReferenceGranular (juce::int64 seed) : random (seed) {}

    void prepare (double sampleRate)
    {
        rateHz = sampleRate;
        // The ring holds two seconds, 96000 samples at 48 kHz, and at least 64, the shortest grain
        // length.
        ringLength = std::max (static_cast<int> (std::floor (sampleRate * 2.0)), 64);
        ring.setSize (2, ringLength);
        ring.clear();
    }

    void process (juce::AudioBuffer<float>& block, float densityHz, float sizeMs, float pitchSpread, float mix, float texture)
    {
        const double size = std::floor (static_cast<double> (sizeMs) * 0.001 * rateHz);
        // Grains are at least 64 samples long. Written this way round, the comparison also gives
        // 64 when the size is not a number, where the cast would be undefined.
        const int length = size > 64.0 ? static_cast<int> (size) : 64;
        // Samples between spawns: a density of 48 gives 1000, and the floor of 0.5 keeps the gap
        // at 96000 or less at 48 kHz and avoids dividing by zero.
        const auto interval = static_cast<float> (rateHz / std::max (static_cast<double> (densityHz), 0.5));
        const bool stereo = block.getNumChannels() > 1;
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            // The input goes into the ring before a grain can spawn or read, so writeIndex then
            // points just past the newest sample, at the oldest one. With a mono block the second
            // ring channel stays silent.
            ring.setSample (0, writeIndex, block.getSample (0, i));
            if (stereo)
                ring.setSample (1, writeIndex, block.getSample (1, i));
            writeIndex = (writeIndex + 1) % ringLength;

            spawnPhase += 1.0f;
            if (spawnPhase >= interval)
            {
                // Subtracting the interval instead of zeroing the phase keeps the fraction, so an
                // interval that is not a whole number still comes out right on average. The first
                // grain starts on the sample that completes the first interval.
                spawnPhase -= interval;
                spawn (length, pitchSpread);
            }

            double left = 0.0, right = 0.0;
            for (auto& g : grains)
            {
                if (!g.active)
                    continue;
                // Progress through the grain, 0 on its first sample and 1 - 1 / length on its
                // last, so both windows begin at zero.
                const double w = 1.0 - static_cast<double> (g.remaining) / static_cast<double> (g.length);
                const double hann = (1.0 - std::cos (2.0 * juce::MathConstants<double>::pi * w)) / 2.0;
                // A flat top with short slopes: 20 * w reaches 1 at w = 0.05, so the level rises
                // over the first 5% and falls over the last 5%. Texture then blends between this
                // and the Hann shape.
                const double flat = std::min (20.0 * w, 1.0) * std::min (20.0 * (1.0 - w), 1.0);
                const double window = hann + static_cast<double> (texture) * (flat - hann);
                const int index = static_cast<int> (g.readPos);
                const int next = (index + 1) % ringLength;
                const float fraction = g.readPos - static_cast<float> (index);
                const float l = ring.getSample (0, index) + fraction * (ring.getSample (0, next) - ring.getSample (0, index));
                const float r = ring.getSample (1, index) + fraction * (ring.getSample (1, next) - ring.getSample (1, index));
                left += window * static_cast<double> (l * g.gainL);
                right += window * static_cast<double> (r * g.gainR);
                g.readPos += g.rate;
                // One subtraction is enough because a step of a few samples is far shorter than
                // the ring.
                if (g.readPos >= static_cast<float> (ringLength))
                    g.readPos -= static_cast<float> (ringLength);
                // Tested before the countdown, so a grain still sounds on the sample where one
                // remains, which makes exactly length samples in all.
                if (g.remaining <= 1)
                    g.active = false;
                --g.remaining;
            }
            // The tanh keeps the summed grains within -1 to 1 however many overlap. It acts on the
            // cloud alone, and the dry share passes unshaped.
            block.setSample (0, i, block.getSample (0, i) * (1.0f - mix) + mix * static_cast<float> (std::tanh (left)));
            if (stereo)
                block.setSample (1, i, block.getSample (1, i) * (1.0f - mix) + mix * static_cast<float> (std::tanh (right)));
        }
    }

private:
    void spawn (int length, float pitchSpread)
    {
        for (auto& g : grains)
        {
            // Takes the first free slot. If all are busy the loop ends without drawing a random
            // number, so a dropped grain does not shift the draws of the next one.
            if (g.active)
                continue;
            // The draws come in a fixed order: offset, then octave if there is a spread, then pan.
            // Changing that order would give a different cloud from the same seed. When two grain
            // lengths fill the ring or more, the range shrinks to 1 and the offset is 0.
            const int offset = random.nextInt (std::max (ringLength - 2 * length, 1));
            // The start lies length + offset samples behind the write position; adding twice the
            // ring length keeps the left side of the modulo from going negative. A grain at double
            // speed gains one sample per sample, so a lead of its own length is just enough for it
            // not to overtake the writing.
            g.readPos = static_cast<float> ((writeIndex + 2 * ringLength - length - offset) % ringLength);
            g.remaining = g.length = length;
            // Only whole octaves count: a spread of 24 gives h = 2 and a draw from -2 to 2
            // octaves, while anything under 12 gives 0 and skips the draw.
            const int h = static_cast<int> (pitchSpread / 12.0f);
            int semitones = 0;
            if (h > 0)
                semitones = (random.nextInt (2 * h + 1) - h) * 12;
            g.rate = static_cast<float> (std::pow (2.0, semitones / 12.0));
            // An angle between 0 and 90 degrees, whose cosine and sine become the channel gains.
            // Their squares add up to 1, so the power is the same at each pan position.
            const double a = static_cast<double> (random.nextFloat()) * juce::MathConstants<double>::halfPi;
            g.gainL = static_cast<float> (std::cos (a));
            g.gainR = static_cast<float> (std::sin (a));
            g.active = true;
            return;
        }
    }

    struct Grain
    {
        bool active = false;
        // readPos is a fractional index into the ring, and rate is how far it moves per output
        // sample, 1 being the original pitch.
        float readPos = 0.0f, rate = 1.0f;
        int remaining = 0, length = 0;
        float gainL = 0.0f, gainR = 0.0f;
    };

    double rateHz = 48000.0;
    juce::AudioBuffer<float> ring;
    int ringLength = 0, writeIndex = 0;
    float spawnPhase = 0.0f;
    // The number of slots must equal the processor's, or the two would drop different spawns once
    // the cloud is full.
    std::array<Grain, 48> grains {};
    juce::Random random;
};

juce::AudioBuffer<float> stereoNoise (int length, juce::int64 seed)
{
    juce::Random random (seed);
    return testaudio::makeBuffer (2, length, [&] (int i, int channel) {
        // Different tones on the two channels make swapped or merged channels show up in the
        // comparison.
        const double tone = std::sin (2.0 * juce::MathConstants<double>::pi * (channel == 0 ? 220.0 : 330.0) * i / rate);
        return 0.3f * static_cast<float> (tone) + 0.1f * (random.nextFloat() - 0.5f);
    });
}

GranularProcessor makeGranular (juce::int64 seed = 3)
{
    GranularProcessor granular;
    granular.prepare (rate);
    granular.setRandomSeed (seed);
    return granular;
}

// Runs a signal through the processor in blocks, calling watch after each block.
juce::AudioBuffer<float> runGranular (GranularProcessor& granular, const juce::AudioBuffer<float>& input, float density,
    float sizeMs, float spread, float mix, float texture,
    const std::function<void()>& watch = {})
{
    // Works on a copy, so the caller's input stays as it was. Each piece below refers to the
    // copy's own samples, and processing it therefore writes straight into the output.
    juce::AudioBuffer<float> output (input);
    for (int start = 0; start < output.getNumSamples(); start += block)
    {
        // The last block may be shorter than the others.
        const int n = std::min (block, output.getNumSamples() - start);
        juce::AudioBuffer<float> piece (output.getArrayOfWritePointers(), output.getNumChannels(), start, n);
        granular.process (piece, n, density, sizeMs, spread, mix, texture);
        if (watch)
            watch();
    }
    return output;
}
} // namespace

TEST (GranularProcessor, SoundsLikeThePlainPerSampleCloud)
{
    struct Case
    {
        float density, sizeMs, spread, mix, texture;
        int channels;
    };
    // The second case asks for more grains than there are slots, so both sides must also agree on
    // which spawns are dropped. The last is mono, with a spread of three octaves either way.
    const Case cases[] = {
        { 48.0f, 500.0f, 24.0f, 0.7f, 0.3f, 2 }, // the heaviest load: 24 grains at once
        { 48.0f, 2000.0f, 12.0f, 1.0f, 0.0f, 2 },
        { 8.0f, 150.0f, 0.0f, 0.5f, 1.0f, 2 },
        { 20.0f, 80.0f, 36.0f, 0.75f, 0.6f, 1 },
    };

    for (const auto& c : cases)
    {
        // Four seconds are twice the ring, so writing and reading both wrap around.
        const auto input = stereoNoise (4 * 48000, 11);
        juce::AudioBuffer<float> expected (c.channels, input.getNumSamples());
        for (int channel = 0; channel < c.channels; ++channel)
            expected.copyFrom (channel, 0, input, channel, 0, input.getNumSamples());
        // Copied before the reference runs, because the reference overwrites expected in place.
        juce::AudioBuffer<float> actualInput (expected);

        ReferenceGranular reference (21);
        reference.prepare (rate);
        for (int start = 0; start < expected.getNumSamples(); start += block)
        {
            juce::AudioBuffer<float> piece (expected.getArrayOfWritePointers(), c.channels, start, std::min (block, expected.getNumSamples() - start));
            reference.process (piece, c.density, c.sizeMs, c.spread, c.mix, c.texture);
        }

        auto granular = makeGranular (21);
        const auto actual = runGranular (granular, actualInput, c.density, c.sizeMs, c.spread, c.mix, c.texture);

        float largest = 0.0f;
        for (int channel = 0; channel < c.channels; ++channel)
            for (int i = 0; i < actual.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (actual.getSample (channel, i) - expected.getSample (channel, i)));
        // The tolerance leaves room for rounding in a faster way of computing the same sum, but
        // not for a different draw or a grain that starts a sample off.
        EXPECT_LE (largest, 1.0e-6f) << "density " << c.density << ", size " << c.sizeMs;
        EXPECT_GT (testaudio::rms (actual), 0.05) << "the cloud sounds";
    }
}

TEST (GranularProcessor, FullMixReplacesTheDrySignal)
{
    // Two seconds of one tone, then another: the grains read at least a grain
    // length behind the write position, so right after the switch a full mix
    // carries only the first tone while a half mix also carries the new one.
    const int switchAt = 2 * 48000;
    const auto input = testaudio::makeBuffer (2, switchAt + 4800, [] (int i, int) {
        const double hz = i < switchAt ? 300.0 : 1700.0;
        return 0.3f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate));
    });

    struct Case
    {
        float mix;
        bool newToneHeard;
    };
    for (const auto& c : { Case { 1.0f, false }, Case { 0.5f, true } })
    {
        auto granular = makeGranular();
        const auto output = runGranular (granular, input, 20.0f, 150.0f, 0.0f, c.mix, 0.3f);
        // The 4800 samples measured are fewer than the grain length of 7200 (150 ms), and with no
        // spread a grain keeps its distance from the write position. No grain can therefore reach
        // the new tone within this stretch. At half mix the dry part alone brings it in at 0.5 *
        // 0.3 = 0.15.
        const double newTone = toneAmplitude (output, 0, switchAt, 4800, 1700.0);
        if (c.newToneHeard)
            EXPECT_GT (newTone, 0.1) << c.mix;
        else
            EXPECT_LT (newTone, 0.002) << c.mix;
        EXPECT_GT (rmsOf (output, 0, switchAt, 4800), 0.02) << c.mix << ": the cloud sounds";
    }

    auto granular = makeGranular();
    // At 20 grains per second the first one is due at sample 2400, so these 2000 samples end
    // before it.
    const auto silentStart = runGranular (granular, testaudio::sine (2, 2000, rate, 300.0, 0.3f), 20.0f, 150.0f, 0.0f, 1.0f, 0.3f);
    EXPECT_EQ (testaudio::peak (silentStart), 0.0f) << "before the first grain a full mix is silent";
}

TEST (GranularProcessor, GrainCountStaysWithinTheSlots)
{
    struct Case
    {
        float density;
        float sizeMs;
        int expectedMaxActive;
    };
    // The overlap is density times length in seconds: 48 * 0.5 = 24, and 4 * 0.15 = 0.6, which is
    // one grain at a time. In the last case grains of 2 s start every 2 s, so one ends as the next
    // begins.
    const Case cases[] = {
        { 48.0f, 500.0f, 24 }, // 24 grains overlap
        { 48.0f, 2000.0f, 48 }, // would be 96: capped by the slots
        { 4.0f, 150.0f, 1 },
        { 0.1f, 3000.0f, 1 }, // density 0.5 at least, grains of at most the ring
    };

    for (const auto& c : cases)
    {
        auto granular = makeGranular();
        int largest = 0;
        // Five seconds let the count settle: at 48 grains per second the 48 slots are full after
        // one. The count is read between blocks, so a peak inside a block can be missed.
        runGranular (granular, stereoNoise (5 * 48000, 2), c.density, c.sizeMs, 0.0f, 0.5f, 0.3f,
            [&] { largest = std::max (largest, granular.getActiveGrainCount()); });
        EXPECT_NEAR (largest, c.expectedMaxActive, c.expectedMaxActive == 24 ? 1 : 0) << c.density << " / " << c.sizeMs;
    }
}

TEST (GranularProcessor, DensityAndSizeLimits)
{
    struct Case
    {
        float density;
        float sizeMs;
        int expectedSpacing; // samples between grain starts
        int expectedGrainLength; // samples with sound after each start
    };
    // Spacing is 48000 / density, so 0.5 gives 96000 and 2 gives 24000. A size of 1 ms would be 48
    // samples and is raised to 64, while 10 ms gives 480.
    const Case cases[] = {
        { 0.1f, 1.0f, 96000, 64 }, // 0.1 grains/s behaves as 0.5; 1 ms makes 64 samples
        { 0.5f, 1.0f, 96000, 64 },
        { 2.0f, 10.0f, 24000, 480 },
    };

    for (const auto& c : cases)
    {
        auto granular = makeGranular();
        EXPECT_EQ (granular.grainLengthFor (c.sizeMs), c.expectedGrainLength);
        // A constant ring and a full mix: the output is non-zero exactly while a
        // grain sounds (once the ring is full, so no grain reads unwritten samples).
        const auto output = runGranular (granular, constant (2, 10 * 48000, 0.5f), c.density, c.sizeMs, 0.0f, 1.0f, 1.0f);
        std::vector<int> starts;
        int longest = 0, run = 0;
        for (int i = 2 * 48000 - 1; i < output.getNumSamples(); ++i)
        {
            // Either channel counts, since the pan can leave one of them almost silent.
            const bool sounding = output.getSample (0, i) != 0.0f || output.getSample (1, i) != 0.0f;
            if (sounding && run == 0)
                starts.push_back (i);
            run = sounding ? run + 1 : 0;
            longest = std::max (longest, run);
        }
        // Without at least two starts the spacing loop would check nothing and pass.
        ASSERT_GE (starts.size(), 3u) << c.density;
        for (size_t k = 1; k < starts.size(); ++k)
            EXPECT_EQ (starts[k] - starts[k - 1], c.expectedSpacing) << c.density;
        EXPECT_NEAR (longest, c.expectedGrainLength, 1) << c.sizeMs; // the window is zero at its very start
    }
}

TEST (GranularProcessor, PitchSpreadDrawsWholeOctavesEvenly)
{
    struct Case
    {
        float spread;
        std::vector<float> rates;
    };
    const Case cases[] = {
        { 0.0f, { 1.0f } },
        { 11.0f, { 1.0f } },
        { 12.0f, { 0.5f, 1.0f, 2.0f } },
        { 24.0f, { 0.25f, 0.5f, 1.0f, 2.0f, 4.0f } },
    };

    for (const auto& c : cases)
    {
        auto granular = makeGranular (9);
        // Float keys are reliable here because the rates are powers of two, which a float holds
        // exactly.
        std::map<float, int> counts;
        const int rounds = 40;
        for (int round = 0; round < rounds; ++round)
        {
            for (int n = 0; n < GranularProcessor::numSlots; ++n)
                granular.spawnGrain (480, c.spread);
            for (int slot = 0; slot < GranularProcessor::numSlots; ++slot)
                ++counts[granular.getGrain (slot).rate];
            // Frees the slots for the next round; with all of them busy, new spawns would be
            // dropped and the old grains counted again.
            granular.reset();
        }
        ASSERT_EQ (counts.size(), c.rates.size()) << c.spread;
        // Each octave is equally likely. With 48 slots there are 40 * 48 = 1920 draws, so a spread
        // of 12 expects about 640 for each of its three rates, and the tolerance allows 96 either
        // way.
        const double expectedShare = 1.0 / static_cast<double> (c.rates.size());
        for (const float rateValue : c.rates)
            EXPECT_NEAR (counts[rateValue] / double (rounds * GranularProcessor::numSlots), expectedShare, 0.05)
                << c.spread << ", rate " << rateValue;
    }
}

TEST (GranularProcessor, GrainsStartBehindTheWritePositionAndNeverStealASlot)
{
    // With a ring of 96000, a length of 24000 starts between 24000 and 72000 samples behind. At
    // 48000 two lengths fill the ring, leaving exactly 48000 as the one possible start.
    for (const int length : { 64, 4800, 24000, 48000 })
    {
        auto granular = makeGranular (4);
        const int ring = granular.getRingLength();
        for (int n = 0; n < GranularProcessor::numSlots; ++n)
            granular.spawnGrain (length, 0.0f);
        for (int slot = 0; slot < GranularProcessor::numSlots; ++slot)
        {
            // Freshly prepared, the write position is 0: the start lies this far behind.
            const int behind = ring - static_cast<int> (granular.getGrain (slot).readPos);
            EXPECT_GE (behind, length) << length;
            EXPECT_LE (behind, std::max (ring - length, length)) << length;
            const auto& grain = granular.getGrain (slot);
            EXPECT_NEAR (grain.gainL * grain.gainL + grain.gainR * grain.gainR, 1.0f, 1.0e-5f) << "equal-power pan";
        }

        // This has to be a copy: a reference would follow the slot and compare it with itself
        // after the extra spawn.
        const auto first = granular.getGrain (0);
        granular.spawnGrain (length, 0.0f);
        EXPECT_EQ (granular.getActiveGrainCount(), GranularProcessor::numSlots);
        EXPECT_EQ (granular.getGrain (0).readPos, first.readPos) << "a spawn with every slot busy is dropped";
    }
}

TEST (GranularProcessor, TextureBlendsFromHannToAFlatTop)
{
    struct Case
    {
        float texture;
        double position; // 0..1 through the grain
        double expectedWindow;
    };
    const double pi = juce::MathConstants<double>::pi;
    const auto hann = [pi] (double w) { return (1.0 - std::cos (2.0 * pi * w)) / 2.0; };
    // On the flat top, 0.025 lies half way up the slope, 20 * 0.025 = 0.5, and 0.1 is past it at
    // full level. At texture 0.5 the result is the mean of both shapes: with hann (0.1) about
    // 0.095, that is roughly 0.548.
    const Case cases[] = {
        { 0.0f, 0.1, hann (0.1) },
        { 0.0f, 0.5, 1.0 },
        { 0.0f, 0.9, hann (0.9) },
        { 1.0f, 0.025, 0.5 },
        { 1.0f, 0.1, 1.0 },
        { 1.0f, 0.9, 1.0 },
        { 0.5f, 0.1, 0.5 * hann (0.1) + 0.5 },
    };

    const int grainLength = 4800;
    for (const auto& c : cases)
    {
        // DC in the ring and a single grain (one every two seconds) with a full mix:
        // the grain's window shows directly, whatever its pan.
        auto granular = makeGranular (8);
        const auto output = runGranular (granular, constant (2, 2 * 48000 + grainLength + 512, 0.2f), 0.5f, 100.0f, 0.0f, 1.0f, c.texture);
        const int start = 2 * 48000 - 1; // the grain starts on the sample that completes two seconds
        // The position must hit the exact sample: on the slope the window changes by 20 / 4800,
        // about 0.004, per sample, which is twice the tolerance.
        const int at = start + static_cast<int> (c.position * grainLength);
        // atanh undoes the processor's tanh, leaving 0.2 * window * gain on each channel. As the
        // squared gains add up to 1, the root of the summed squares divided by 0.2 is the window
        // alone.
        const double left = std::atanh (static_cast<double> (output.getSample (0, at)));
        const double right = std::atanh (static_cast<double> (output.getSample (1, at)));
        EXPECT_NEAR (std::sqrt (left * left + right * right) / 0.2, c.expectedWindow, 0.002)
            << "texture " << c.texture << " at " << c.position;
    }
}
} // namespace granular_processor_test
