// The stretch path's resampler: it moves a tone's pitch by its ratio, keeps what
// would fold back below the new Nyquist frequency out, gives exactly what it is
// asked for when fed what it says it needs, and joins a running stream seamlessly.
#include "playback/PitchResampler.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

namespace pitch_resampler_test
{

using namespace zarnquill;

namespace
{
constexpr double rate = 48000.0;

// Feeds `source` through the resampler in blocks of `block` output frames, pushing
// what it asks for each time, and returns the output.
juce::AudioBuffer<float> resample (PitchResampler& resampler, const juce::AudioBuffer<float>& source, int outFrames, int block)
{
    juce::AudioBuffer<float> out (2, outFrames);
    out.clear();
    int fed = 0, produced = 0;
    while (produced < outFrames)
    {
        const int wanted = juce::jmin (block, outFrames - produced);
        const int needed = resampler.framesNeededFor (wanted);
        const float* in[2] = { source.getReadPointer (0, fed), source.getReadPointer (1, fed) };
        fed += resampler.push (in, juce::jmin (needed, source.getNumSamples() - fed));
        float* dest[2] = { out.getWritePointer (0, produced), out.getWritePointer (1, produced) };
        const int got = resampler.pull (dest, wanted);
        EXPECT_EQ (got, wanted) << "given what it needs, it gives what is asked";
        if (got < 1)
            break;
        produced += got;
    }
    return out;
}

// Level of a frequency in a buffer (one channel), by correlation.
double levelAt (const juce::AudioBuffer<float>& b, double hz, int start)
{
    double re = 0.0, im = 0.0;
    const int n = b.getNumSamples() - start;
    for (int i = 0; i < n; ++i)
    {
        const double phase = juce::MathConstants<double>::twoPi * hz * i / rate;
        re += static_cast<double> (b.getSample (0, start + i)) * std::cos (phase);
        im += static_cast<double> (b.getSample (0, start + i)) * std::sin (phase);
    }
    return 2.0 * std::sqrt (re * re + im * im) / n;
}
} // namespace

TEST (PitchResampler, MovesAToneByItsRatioAndKeepsFoldedTonesOut)
{
    struct Case
    {
        double ratio;
        double toneHz;
        double expectedHz; // where the tone lands; 0 when it must be filtered out
        double foldedHz; // where it would alias to without the filter (0: none)
    };
    const Case cases[] = {
        { 2.0, 1000.0, 2000.0, 0.0 },
        { 0.5, 1000.0, 500.0, 0.0 },
        { 1.5, 3000.0, 4500.0, 0.0 },
        { 2.0, 15000.0, 0.0, 18000.0 }, // 30 kHz folds to 18 kHz
        { 4.0, 9000.0, 0.0, 12000.0 }, // 36 kHz folds to 12 kHz
    };
    for (const auto& c : cases)
    {
        PitchResampler resampler;
        resampler.prepare (8192);
        resampler.setRatio (c.ratio);
        const auto source = testaudio::sine (2, 96000 * 2, rate, c.toneHz, 0.5f);
        const auto out = resample (resampler, source, 24000, 512);
        ASSERT_TRUE (testaudio::allFinite (out));
        if (c.expectedHz > 0.0)
        {
            EXPECT_NEAR (levelAt (out, c.expectedHz, 4800), 0.5, 0.03) << c.ratio << " " << c.toneHz;
        }
        if (c.foldedHz > 0.0)
        {
            EXPECT_LT (levelAt (out, c.foldedHz, 4800), 0.5 * 0.05) << "folded back at ratio " << c.ratio;
        }
    }
}

TEST (PitchResampler, OddBlockSizesGiveTheSameStream)
{
    const auto source = testaudio::sine (2, 40000, rate, 440.0, 0.5f);
    PitchResampler a, b;
    for (auto* r : { &a, &b })
    {
        r->prepare (4096);
        r->setRatio (1.37);
    }
    const auto even = resample (a, source, 20000, 512);
    const auto odd = resample (b, source, 20000, 7);
    for (int i = 0; i < 20000; ++i)
        ASSERT_NEAR (even.getSample (0, i), odd.getSample (0, i), 1.0e-6f) << i;
}

TEST (PitchResampler, JoiningARunningStreamLeavesNoStep)
{
    // The stream went out unchanged up to frame `joined`; from there it goes through
    // the resampler at a ratio just above one, so the output must carry on without
    // a step, a gap or a repeated stretch.
    const auto source = testaudio::sine (2, 20000, rate, 220.0, 0.8f);
    const float toneStep = testaudio::largestStep (source);
    const int joined = 3000;
    PitchResampler resampler;
    resampler.prepare (4096);
    const float* recent[2] = { source.getReadPointer (0), source.getReadPointer (1) };
    resampler.continueFrom (recent, joined);
    resampler.setRatio (1.001);
    juce::AudioBuffer<float> rest (2, source.getNumSamples() - joined);
    for (int c = 0; c < 2; ++c)
        rest.copyFrom (c, 0, source, c, joined, rest.getNumSamples());
    const auto out = resample (resampler, rest, 8000, 256);

    juce::AudioBuffer<float> joinedStream (1, 200);
    for (int i = 0; i < 100; ++i)
        joinedStream.setSample (0, i, source.getSample (0, joined - 100 + i));
    for (int i = 0; i < 100; ++i)
        joinedStream.setSample (0, 100 + i, out.getSample (0, i));
    EXPECT_LT (testaudio::largestStep (joinedStream), toneStep * 1.5f);
    EXPECT_NEAR (out.getSample (0, 0), source.getSample (0, joined), toneStep * 0.5f) << "carries on with the next frame";
}
} // namespace pitch_resampler_test
