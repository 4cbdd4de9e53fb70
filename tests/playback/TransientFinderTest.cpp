// Where a sample's hits start: found in drum-like material, never in a tone that runs
// on through the loop's join.
#include "playback/TransientFinder.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

namespace transient_finder_test
{
using namespace zarnquill;

namespace
{
// The burst generator has 48000 written into it, so a change here must be made there too.
constexpr double rate = 48000.0;

// Decaying bursts at the given frames over a quiet bed (0 for none).
juce::AudioBuffer<float> bursts (int length, std::vector<int> at, float bed)
{
    // The channel index is ignored, so both channels are the same. Each burst starts at phase 0
    // and falls by a factor e every 2000 frames: after 24000 frames it is practically gone, after
    // 960 it still has about 62 % of its level.
    return testaudio::makeBuffer (2, length, [at, bed] (int i, int) {
        float value = bed * std::sin (6.2831853f * 220.0f * static_cast<float> (i) / 48000.0f);
        for (const int start : at)
            if (i >= start)
                value += 0.8f * std::exp (-(i - start) / 2000.0f) * std::sin (6.2831853f * 900.0f * static_cast<float> (i - start) / 48000.0f);
        return value;
    });
}
} // namespace

TEST (TransientFinder, FindsEachHitWithinAMillisecondAndNothingElse)
{
    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> audio;
        std::vector<int> expected;
    };
    // The flam's second hit comes 20 ms after the first. The seamless tone has exactly 440 periods
    // in its 96000 frames, so its end runs into its start without a step.
    const Case cases[] = {
        { "hits on silence, the first on frame 0", bursts (96000, { 0, 24000, 48000, 72000 }, 0.0f), { 0, 24000, 48000, 72000 } },
        { "hits over a quiet tone", bursts (96000, { 12000, 36000, 60000 }, 0.05f), { 12000, 36000, 60000 } },
        { "a flam closer than the spacing counts once", bursts (96000, { 24000, 24000 + 960 }, 0.0f), { 24000 } },
        { "a tone that loops seamlessly", testaudio::sine (2, 96000, rate, 220.0, 0.5f), {} },
        { "silence", juce::AudioBuffer<float> (2, 4800), {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto audio = c.audio;
        // A JUCE buffer made with a size isn't zeroed, so the silent case is cleared here. It is
        // recognised by its 4800 frames; another case of that length with no expected hits would
        // be wiped as well.
        if (c.expected.empty() && audio.getNumSamples() == 4800)
            audio.clear();
        const auto found = TransientFinder::find (audio, rate);
        // Must stop the test on a mismatch, as the loop below indexes both lists by the same
        // position.
        ASSERT_EQ (found.size(), c.expected.size());
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_NEAR (found[i], c.expected[i], rate / 1000.0) << i;
    }
}

TEST (TransientFinder, UnusableInputFindsNothing)
{
    // The NaN sits at frame 50 of one channel, before the hit at 100, so it could spoil any
    // running level the hit is measured against.
    auto withNaN = bursts (4800, { 100 }, 0.0f);
    withNaN.setSample (0, 50, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (TransientFinder::find (withNaN, rate).size(), 1u) << "a NaN is skipped, the hit still found";
    EXPECT_TRUE (TransientFinder::find (juce::AudioBuffer<float>(), rate).empty());
    // The same audio has just given one hit, so the empty result comes from the rate of 0 alone.
    EXPECT_TRUE (TransientFinder::find (withNaN, 0.0).empty());
}
} // namespace transient_finder_test
