// The crossfade at a jump on its own: equal power from real material, linear after
// the look-ahead, and a splice where the old side runs off the data.
#include "playback/SourceCrossfade.h"

#include <gtest/gtest.h>

#include <functional>

namespace source_crossfade_test
{

using namespace zarnquill;

namespace
{
constexpr double rate = 48000.0;
constexpr int length = 100;

// Lays the fade over `frames` frames of silent new material, in one go.
std::vector<float> fadeOverSilence (SourceCrossfade& fade, const std::vector<float>& source, int frames, double step)
{
    std::vector<float> out (static_cast<size_t> (frames), 0.0f);
    const float* sourceChannels[] = { source.data() };
    float* outChannels[] = { out.data() };
    fade.apply (sourceChannels, static_cast<int> (source.size()), outChannels, 1, frames, step);
    return out;
}
} // namespace

TEST (SourceCrossfade, FadesRealOldMaterialOutWithEqualPowerOrLinearlyAfterTheLookAhead)
{
    const std::vector<float> source (1000, 0.8f);
    const double quarterTurn = juce::MathConstants<double>::halfPi;

    SourceCrossfade fade;
    fade.prepare (rate, length);
    fade.start (500.0);
    const auto out = fadeOverSilence (fade, source, length + 20, 1.0);
    EXPECT_FLOAT_EQ (out[0], 0.8f);
    EXPECT_NEAR (out[length / 2], 0.8 * std::cos (0.5 * quarterTurn), 1e-6);
    EXPECT_NEAR (out[length - 1], 0.8 * std::cos (0.99 * quarterTurn), 1e-6);
    EXPECT_EQ (out[length], 0.0f) << "past its end the fade leaves the new material alone";
    EXPECT_FALSE (fade.isActive());

    fade.start (500.0);
    fade.shortenAfterLookAhead();
    const auto linear = fadeOverSilence (fade, source, 64, -1.0);
    EXPECT_FLOAT_EQ (linear[0], 0.4f) << "the look-ahead already brought the new side to half";
    EXPECT_NEAR (linear[32], 0.8 * 0.25, 1e-6);
    EXPECT_FALSE (fade.isActive()) << "64 frames at the shortest";
}

TEST (SourceCrossfade, WhereTheOldSideRunsOffTheDataOnlyTheStepIsSmoothed)
{
    struct Case
    {
        const char* name;
        std::function<float (int)> source;
        double from, step;
        float first, middle; // the first frame, and halfway through the smoothing
    };
    const int smoothing = static_cast<int> (rate * 0.002);
    const Case cases[] = {
        { "a held level at the data's end", [] (int) { return 0.5f; }, 99.0, 1.0, 0.5f, 0.25f },
        { "backwards at the data's start", [] (int) { return 0.5f; }, 0.0, -1.0, 0.5f, 0.25f },
        { "a rising line at the data's end", [] (int i) { return 0.001f * static_cast<float> (i); }, 99.0, 1.0, 0.099f, 0.0495f },
        // Alternating samples: a seam no rougher than the material is left alone.
        { "noise", [] (int i) { return i % 2 == 0 ? 0.3f : -0.3f; }, 99.0, 1.0, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        std::vector<float> source (100);
        for (int i = 0; i < 100; ++i)
            source[static_cast<size_t> (i)] = c.source (i);
        SourceCrossfade fade;
        fade.prepare (rate, length);
        fade.start (c.from);
        // In two parts, as two spans would have it.
        auto out = fadeOverSilence (fade, source, smoothing / 2, c.step);
        const auto rest = fadeOverSilence (fade, source, length - smoothing / 2, c.step);
        out.insert (out.end(), rest.begin(), rest.end());

        EXPECT_NEAR (out[0], c.first, 1e-6) << c.name;
        EXPECT_NEAR (out[static_cast<size_t> (smoothing / 2)], c.middle, 1e-6) << c.name;
        for (size_t i = static_cast<size_t> (smoothing); i < out.size(); ++i)
            ASSERT_EQ (out[i], 0.0f) << c.name << ": past the smoothing the new material is untouched, frame " << i;
        EXPECT_FALSE (fade.isActive()) << c.name;
    }
}
} // namespace source_crossfade_test
