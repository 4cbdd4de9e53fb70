/*
 * Measures the signal chain of a single channel strip, apart from the rest of the engine. Most
 * tests make a fresh strip, switch effects on through its fields, run a known signal through it
 * and compare the output with a reference: a separate limiter, the calculated response of a
 * filter, or the same signal through a strip with nothing switched on. Others look at the strip's
 * state after a call, such as its tap list, the settings its filters were designed for, or what
 * reset leaves behind. Fresh strips matter because filters, delay and limiter carry state from
 * block to block.
 */
#include "effects/StripTestSupport.h"
#include "playback/AudioBuffer.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <limits>

namespace channel_strip_test
{

using namespace zarnquill;

using namespace striptest;

namespace
{
// The limiter the chain is built on, set up as the strip sets up its own.
juce::AudioBuffer<float> referenceLimited (const juce::AudioBuffer<float>& input)
{
    // One limiter serves the whole signal, so its gain reduction carries over from block to block
    // as it would in a strip. The threshold is in decibels and the release in milliseconds.
    juce::dsp::Limiter<float> limiter;
    limiter.setThreshold (-0.1f);
    limiter.setRelease (100.0f);
    limiter.prepare ({ rate, static_cast<juce::uint32> (block), 2 });
    juce::AudioBuffer<float> output (input);
    for (int start = 0; start < output.getNumSamples(); start += block)
    {
        // The last piece is shorter when the length is not a multiple of the block.
        const int n = std::min (block, output.getNumSamples() - start);
        // A view into output, not a copy, so the limiter writes its result straight into the
        // buffer that is returned.
        juce::dsp::AudioBlock<float> view (output.getArrayOfWritePointers(), static_cast<size_t> (output.getNumChannels()),
            static_cast<size_t> (start), static_cast<size_t> (n));
        limiter.process (juce::dsp::ProcessContextReplacing<float> (view));
    }
    return output;
}

// Compares over the length of a, so b must be at least as long and both need the given number of
// channels. Identical buffers give 0.
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channels)
{
    float largest = 0.0f;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return largest;
}

juce::AudioBuffer<float> noise (int channels, int length, float amplitude)
{
    // The fixed seed gives the same noise on every run, so a failure can be repeated. Values run
    // from -amplitude up to just below +amplitude.
    juce::Random random (42);
    return testaudio::makeBuffer (channels, length, [&] (int, int) { return amplitude * (2.0f * random.nextFloat() - 1.0f); });
}

// Magnitude of the chain's biquads (bilinear, pre-warped at the cutoff).
double biquadGain (bool highPass, double cutoff, double q, double hz)
{
    // The ratio of probe to cutoff after the bilinear transform's frequency warping. At the cutoff
    // r is 1 and the gain equals q: 0.707 (-3 dB) for a Butterworth filter, 2 (+6 dB) for a q of
    // 2. The probe must lie below half the sample rate, where the tangent is still positive.
    const double r = std::tan (juce::MathConstants<double>::pi * hz / rate) / std::tan (juce::MathConstants<double>::pi * cutoff / rate);
    const double denominator = std::sqrt ((1.0 - r * r) * (1.0 - r * r) + (r / q) * (r / q));
    return (highPass ? r * r : 1.0) / denominator;
}
} // namespace

TEST (ChannelStripChain, WithEveryEffectOffOnlyTheLimiterActs)
{
    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> input;
    };
    const Case cases[] = {
        { "quiet stereo sine", testaudio::sine (2, 24000, rate, 440.0, 0.1f) },
        { "loud stereo sine", testaudio::sine (2, 24000, rate, 440.0, 0.95f) },
        { "stereo noise", noise (2, 24000, 0.7f) },
        { "mono block", testaudio::sine (1, 24000, rate, 220.0, 0.9f) },
    };

    for (const auto& c : cases)
    {
        auto strip = makeStrip();
        const auto output = run (*strip, c.input);
        const auto expected = referenceLimited (c.input);
        // Compares just the channels the input has, so the mono case goes through the same check.
        EXPECT_LE (largestDifference (output, expected, c.input.getNumChannels()), 1.0e-6f) << c.name;
    }
}

TEST (ChannelStripChain, ChannelsPastTheSecondAreLeftAlone)
{
    auto strip = makeStrip();
    strip->fxLpf = true;
    strip->lpfCut = 200.0f;
    const auto input = testaudio::sine (3, 4096, rate, 5000.0, 0.2f);
    const auto output = run (*strip, input);
    // Bit-for-bit equality: not even the limiter may touch the third channel. ASSERT stops at the
    // first difference, which avoids thousands of failure lines.
    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (2, i), input.getSample (2, i)) << i;
    // Measured over the second half, after the filter has settled. 5000 Hz is far above the 200 Hz
    // cutoff, so a tenth is a generous limit.
    EXPECT_LT (rmsOf (output, 0, 2048, 2048), 0.1 * rmsOf (input, 0, 2048, 2048)) << "channels 0 and 1 are filtered";
}

TEST (ChannelStripChain, FiltersAttenuateAsDesignedAndClampTheirSettings)
{
    struct Case
    {
        const char* name;
        std::function<void (ChannelStrip&)> setUp;
        bool highPass;
        double designCutoff;
        double designQ;
        double probeHz;
    };
    const double butterworth = 1.0 / std::sqrt (2.0);
    // designCutoff and designQ are the values expected to act after clamping, not the ones set. In
    // the 5000 Hz high-pass case, a cutoff clamped to 1000 Hz passes the 2000 Hz probe at about
    // -0.3 dB. Unclamped it would be some 16 dB down, far outside the 0.25 dB tolerance.
    const Case cases[] = {
        { "low-pass, an octave above", [] (ChannelStrip& s) { s.fxLpf = true; s.lpfCut = 1000.0f; }, false, 1000.0, butterworth, 2000.0 },
        { "low-pass, two octaves below", [] (ChannelStrip& s) { s.fxLpf = true; s.lpfCut = 1000.0f; }, false, 1000.0, butterworth, 250.0 },
        { "high-pass, an octave below", [] (ChannelStrip& s) { s.fxHpf = true; s.hpfCut = 200.0f; }, true, 200.0, butterworth, 100.0 },
        { "high-pass 5000 Hz acts at 1000 Hz", [] (ChannelStrip& s) { s.fxHpf = true; s.hpfCut = 5000.0f; }, true, 1000.0, butterworth, 2000.0 },
        { "low-pass 10 Hz acts at 20 Hz", [] (ChannelStrip& s) { s.fxLpf = true; s.lpfCut = 10.0f; }, false, 20.0, butterworth, 40.0 },
        { "S&H low-pass, an octave above", [] (ChannelStrip& s) { s.fxShLpf = true; s.shLpfCut = 4000.0f; s.shLpfQ = 1.0f; }, false, 4000.0, 1.0, 8000.0 },
        { "S&H high-pass at its cutoff", [] (ChannelStrip& s) { s.fxShHpf = true; s.shHpfCut = 300.0f; s.shHpfQ = 2.0f; }, true, 300.0, 2.0, 300.0 },
        { "S&H Q of 50 acts as 10", [] (ChannelStrip& s) { s.fxShLpf = true; s.shLpfCut = 1000.0f; s.shLpfQ = 50.0f; }, false, 1000.0, 10.0, 1000.0 },
    };

    const int length = 48000;
    for (const auto& c : cases)
    {
        // Quiet enough to stay clear of the limiter: even the q of 10, a gain of ten at the
        // cutoff, raises 0.02 only to 0.2.
        const auto input = testaudio::sine (2, length, rate, c.probeHz, 0.02f);
        auto plain = makeStrip();
        auto filtered = makeStrip();
        c.setUp (*filtered);
        // Dividing by a strip with no effects on cancels whatever else the chain does to the
        // level, leaving the filter's own gain.
        const auto reference = run (*plain, input);
        const auto output = run (*filtered, input);
        for (int channel = 0; channel < 2; ++channel)
        {
            const double measured = decibels (rmsOf (output, channel, length / 2, length / 2) / rmsOf (reference, channel, length / 2, length / 2));
            EXPECT_NEAR (measured, decibels (biquadGain (c.highPass, c.designCutoff, c.designQ, c.probeHz)), 0.25)
                << c.name << ", channel " << channel;
        }
    }
}

TEST (ChannelStripChain, RedesignsFiltersOnlyWhenASettingReallyMoved)
{
    struct Case
    {
        float fromHz, toHz, fromQ, toQ;
        bool redesigns;
    };
    // The pairs straddle the smallest change that counts. Moves of 0.6 and 0.8 Hz are ignored and
    // 1.1 Hz is taken up; for q, 0.005 is ignored and 0.02 is taken up.
    const Case cases[] = {
        { 1000.0f, 1000.6f, 1.0f, 1.0f, false },
        { 1000.0f, 999.2f, 1.0f, 1.0f, false },
        { 1000.0f, 1001.1f, 1.0f, 1.0f, true },
        { 1000.0f, 1000.0f, 1.0f, 1.005f, false },
        { 1000.0f, 1000.0f, 1.0f, 1.02f, true },
    };

    const auto input = testaudio::sine (2, block, rate, 500.0, 0.1f);
    for (const auto& c : cases)
    {
        auto strip = makeStrip();
        strip->fxShLpf = true;
        strip->shLpfCut = c.fromHz;
        strip->shLpfQ = c.fromQ;
        // The first run designs the filter at the starting values. The second then has to decide
        // whether the new ones differ enough.
        run (*strip, input);
        strip->shLpfCut = c.toHz;
        strip->shLpfQ = c.toQ;
        run (*strip, input);
        const auto& filters = strip->getSHLowPass();
        // An ignored change leaves the earlier design values untouched, so the getter still
        // returns the starting setting exactly.
        EXPECT_EQ (filters.getDesignedFrequency(), c.redesigns ? c.toHz : c.fromHz) << c.fromHz << " -> " << c.toHz;
        EXPECT_EQ (filters.getDesignedQ(), c.redesigns ? c.toQ : c.fromQ) << c.fromQ << " -> " << c.toQ;
    }
}

TEST (ChannelStripChain, DeclickJoinsTheNextBlockToTheLastOutputAndStops)
{
    auto strip = makeStrip();
    juce::AudioBuffer<float> first = constant (2, block, 0.5f);
    // With nothing armed the block passes unchanged, but the strip learns from it that the output
    // ended at 0.5. The correction armed next starts from that level.
    strip->applyBoundaryDeclick (first);
    EXPECT_EQ (first.getSample (0, 0), 0.5f) << "nothing changes while no declick is armed";

    strip->startBoundaryDeclick (512);
    EXPECT_TRUE (strip->isDeclickActive());
    // The next block jumps to -0.5: the correction starts at the full step and dies
    // out over 512 samples, spread over two 256-sample blocks.
    juce::AudioBuffer<float> second = constant (2, 256, -0.5f);
    juce::AudioBuffer<float> third = constant (2, 256, -0.5f);
    strip->applyBoundaryDeclick (second);
    // The step is 0.5 - (-0.5) = 1, and adding all of it to the first sample of -0.5 gives 0.5
    // again.
    EXPECT_NEAR (second.getSample (0, 0), 0.5f, 0.001f) << "starts where the last block ended";
    EXPECT_TRUE (strip->isDeclickActive());
    strip->applyBoundaryDeclick (third);
    EXPECT_FALSE (strip->isDeclickActive()) << "stops after its length";
    EXPECT_NEAR (third.getSample (1, 255), -0.5f, 1.0e-4f);

    // The halves are put back together so that the step across their border is measured too, where
    // a correction that restarted with the block would show.
    juce::AudioBuffer<float> joined (2, 512);
    joined.copyFrom (0, 0, second, 0, 0, 256);
    joined.copyFrom (0, 256, third, 0, 0, 256);
    joined.copyFrom (1, 0, second, 1, 0, 256);
    joined.copyFrom (1, 256, third, 1, 0, 256);
    EXPECT_LT (testaudio::largestStep (joined), 0.01f) << "a unit jump becomes a smooth glide";
    // Half of the unit step remains after 256 of 512 samples: -0.5 + 0.5 = 0.
    EXPECT_NEAR (joined.getSample (0, 255), 0.0f, 0.01f) << "half way at half the length";

    // Jumps from -0.5 to 0.25 with the declick finished, so it must come through as it is. A
    // correction does not arm itself.
    juce::AudioBuffer<float> after = constant (2, block, 0.25f);
    strip->applyBoundaryDeclick (after);
    EXPECT_EQ (after.getSample (0, 0), 0.25f);
}

TEST (ChannelStripChain, ResetRestoresEveryDefaultAndThePadPlayersDefaults)
{
    // Declared before the strip, which is given its address, so that it is destroyed after it.
    AudioBuffer pad (2);
    ChannelStrip strip (&pad);
    strip.prepareDSP (rate, block);
    switchEverythingOn (strip);
    strip.revWetEnv.arm (0.0f, 1.0f, 2.0f);
    strip.volRamp.arm (2.0f, 2.0f, 1.0f);
    strip.dubBurst.active = true;
    strip.shPhaseBars = 0.2f;
    const float taps[] = { 100.0f, 200.0f };
    strip.setDelayTapTimesMs (taps, 2);
    strip.startBoundaryDeclick();
    pad.setSpeed (2.0);

    strip.reset();

    // The cast limits the comparison to the settings base class. Envelopes, ramps, taps, declick
    // and grains are running state outside it and are checked one by one below.
    EXPECT_TRUE (static_cast<const ChannelStripSettings&> (strip) == ChannelStripSettings());
    EXPECT_FALSE (strip.revWetEnv.isRunning());
    EXPECT_FALSE (strip.volRamp.active);
    EXPECT_FALSE (strip.dubBurst.active);
    EXPECT_EQ (strip.shPhaseBars, 0.0f);
    EXPECT_EQ (strip.getNumDelayTapTimes(), 0);
    EXPECT_FALSE (strip.isDeclickActive());
    EXPECT_EQ (strip.getGranular().getActiveGrainCount(), 0);
    // Reset reaches through the strip's pointer to the pad's player and puts its speed back from 2
    // to 1.
    EXPECT_EQ (pad.getSpeed(), 1.0);
}

TEST (ChannelStripChain, TapTimesAreClampedAndTheListIsBounded)
{
    struct Case
    {
        std::vector<float> taps;
        std::vector<float> stored;
    };
    // Times are held between 1 and 2000 ms, so 0.5 and -5 both become 1. An out-of-range tap is
    // moved to the limit and not dropped, and an empty list stays empty.
    const Case cases[] = {
        { { 0.5f }, { 1.0f } },
        { { 3000.0f }, { 2000.0f } },
        { { 250.0f, -5.0f }, { 250.0f, 1.0f } },
        { {}, {} },
    };
    for (const auto& c : cases)
    {
        ChannelStrip strip (nullptr);
        strip.setDelayTapTimesMs (juce::Array<float> (c.taps.data(), static_cast<int> (c.taps.size())));
        // ASSERT, because the loop below reads the taps by index and needs the count to be right.
        ASSERT_EQ (strip.getNumDelayTapTimes(), static_cast<int> (c.stored.size()));
        for (size_t i = 0; i < c.stored.size(); ++i)
            EXPECT_EQ (strip.getDelayTapTimeMs (static_cast<int> (i)), c.stored[i]);
    }

    ChannelStrip strip (nullptr);
    juce::Array<float> many;
    for (int i = 0; i < 40; ++i)
        many.add (10.0f + static_cast<float> (i));
    strip.setDelayTapTimesMs (many);
    EXPECT_EQ (strip.getNumDelayTapTimes(), StripDelay::maxTaps) << "the fixed tap list keeps the first taps";
}

TEST (ChannelStripChain, DenormalInputIsFlushedToZero)
{
    auto strip = makeStrip();
    // Recursive filters and a delay with high feedback are where tiny values would otherwise keep
    // circulating.
    strip->fxLpf = strip->fxHpf = strip->fxDelay = true;
    strip->lpfCut = 5000.0f;
    strip->dlyFb = 0.9f;
    const float tiny = std::numeric_limits<float>::denorm_min() * 1000.0f;
    // Guards the test itself: if the input had already been flushed to zero here, silence at the
    // output would prove nothing.
    ASSERT_EQ (std::fpclassify (tiny), FP_SUBNORMAL);
    const auto output = run (*strip, constant (2, 8 * block, tiny));
    EXPECT_EQ (testaudio::peak (output), 0.0f) << "the chain runs with denormals flushed";
}

TEST (ChannelStripChain, ProcessingAllocatesNothingAfterPrepare)
{
    if (!ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is not available in this build";

    auto strip = makeStrip();
    switchEverythingOn (*strip);
    strip->wowBars = 1.0f;
    strip->startBoundaryDeclick();
    // Signals and tap lists are built before counting starts, so that their own allocations are
    // not charged to the strip.
    const auto input = noise (2, 20 * block, 0.3f);
    juce::AudioBuffer<float> work (input);
    juce::AudioBuffer<float> longBlock (2, 4 * block);
    longBlock.clear();
    const juce::Array<float> tapArray { 120.0f, 240.0f, 360.0f };
    const float taps[] = { 90.0f, 180.0f };

    long long allocations = 0;
    {
        const ScopedAllocationCounter scope;
        for (int b = 0; b < 20; ++b)
        {
            // Sweeping filters, new tap lists, redraws and envelopes in every block.
            strip->lpfCut = 2000.0f + 100.0f * static_cast<float> (b);
            strip->hpfCut = 40.0f + 10.0f * static_cast<float> (b);
            // Alternates the two overloads, and with them lists of two and three taps, so both
            // ways of replacing the list are counted.
            if (b % 2 == 0)
                strip->setDelayTapTimesMs (taps, 2);
            else
                strip->setDelayTapTimesMs (tapArray);
            strip->advanceEnvelopes (0.3f);
            // Refers to a stretch of work without copying it, so the chain writes its output back
            // into that buffer.
            juce::AudioBuffer<float> piece (work.getArrayOfWritePointers(), 2, b * block, block);
            // Preparing again with the same rate and block size falls inside the counted stretch,
            // so it must not allocate either.
            strip->prepareDSP (rate, block);
            strip->processDSPChain (piece);
            strip->applyBoundaryDeclick (piece);
        }
        strip->processDSPChain (longBlock); // longer than prepared: runs in pieces
        // Read while the counter is still in scope.
        allocations = scope.count();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (testaudio::allFinite (work));
    // The long block went in silent, so any level in it comes from effects still sounding after
    // the 20 blocks before.
    EXPECT_GT (testaudio::peak (longBlock), 0.0f) << "the long block carries the tails";
}
} // namespace channel_strip_test
