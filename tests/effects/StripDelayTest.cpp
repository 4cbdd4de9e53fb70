/*
 * Checks a channel strip's delay by rendering known signals through it and measuring where the
 * echoes land and how loud they are. Each render builds a new strip, sets its fields, passes it to
 * run with an input buffer and reads the buffer that comes back, so no echo from one case can leak
 * into the next. Levels are mostly judged as ratios, within one output or between two, which
 * cancels the strip's own fixed gain. Times are counted in samples at 48 kHz, so 100 ms is 4800.
 */
#include "effects/StripTestSupport.h"

#include <gtest/gtest.h>

namespace strip_delay_test
{

using namespace zarnquill;

using namespace striptest;

namespace
{
// Samples of the output above a threshold, outside the dry impulse at 0, grouped
// into echoes: returns the index of each echo's peak.
std::vector<int> echoPositions (const juce::AudioBuffer<float>& output, int channel, float threshold)
{
    std::vector<int> positions;
    // Starting at 8 steps over the dry impulse and the samples right after it, yet keeps the
    // earliest expected echo, at 48, in range.
    int i = 8;
    while (i < output.getNumSamples())
    {
        if (std::abs (output.getSample (channel, i)) > threshold)
        {
            // An echo is taken to last 64 samples from its first crossing: one that crosses at
            // 4800 claims 4800 to 4863. Echoes closer together than that would be reported as one,
            // so the tap times in the cases have to stay further apart.
            const int end = std::min (i + 64, output.getNumSamples());
            positions.push_back (peakIndex (output, channel, i, end));
            i = end;
        }
        else
        {
            ++i;
        }
    }
    return positions;
}

// Ducking is off so that the input's own loudness does not lower the echoes being measured.
std::unique_ptr<ChannelStrip> makeDelay (float wet, float feedback)
{
    auto strip = makeStrip();
    strip->fxDelay = true;
    strip->duckOn = false;
    strip->dlyWet = wet;
    strip->dlyFb = feedback;
    strip->dlyHiCut = 12000.0f;
    return strip;
}
} // namespace

TEST (ChannelStripDelay, EchoesArriveAtTheTapTimes)
{
    struct Case
    {
        const char* name;
        std::vector<float> taps;
        float dlyMs;
        std::vector<int> echoes; // samples at 48 kHz
    };
    // Once taps are given, dlyMs no longer counts: it stays at 400 ms in those cases, yet no echo
    // is expected at 19200. Echoes are listed in rising order, whatever the order of the taps,
    // because the scan runs forward through the output.
    const Case cases[] = {
        { "no taps: the delay time", {}, 400.0f, { 19200 } },
        { "no taps: a short delay time", {}, 12.5f, { 600 } },
        { "two taps", { 100.0f, 250.0f }, 400.0f, { 4800, 12000 } },
        { "a duplicate tap counts once", { 250.0f, 100.0f, 250.0f }, 400.0f, { 4800, 12000 } },
        { "a tap of 0.5 ms becomes 1 ms", { 0.5f }, 400.0f, { 48 } },
        { "a tap of 3000 ms becomes 2000 ms", { 3000.0f }, 400.0f, { 96000 } },
    };

    const float amplitude = 0.2f;
    for (const auto& c : cases)
    {
        auto strip = makeDelay (1.0f, 0.0f);
        strip->dlyMs = c.dlyMs;
        strip->setDelayTapTimesMs (juce::Array<float> (c.taps.data(), static_cast<int> (c.taps.size())));
        // The length has to exceed 96000, where the latest expected echo lands.
        const auto output = run (*strip, impulse (2, 100000, amplitude));

        const float dry = output.getSample (0, 0);
        ASSERT_GT (dry, 0.0f);
        const auto positions = echoPositions (output, 0, dry * 0.05f);
        // This must stop the test on a mismatch, because the loop below uses the number of echoes
        // found to index c.echoes.
        ASSERT_EQ (positions.size(), c.echoes.size()) << c.name;
        for (size_t e = 0; e < positions.size(); ++e)
        {
            EXPECT_EQ (positions[e], c.echoes[e]) << c.name;
            // The taps are averaged: each echo carries 1 / (number of taps).
            EXPECT_NEAR (output.getSample (0, positions[e]) / dry, 1.0f / static_cast<float> (c.echoes.size()), 0.01f) << c.name;
        }
    }
}

TEST (ChannelStripDelay, FeedbackDecaysEchoByEchoAndIsClamped)
{
    struct Case
    {
        float feedback;
        float expectedRatio;
    };
    // Feedback is held between 0 and 0.95: 3.0 decays like 0.95, and -1.0 leaves a single echo.
    const Case cases[] = { { 0.5f, 0.5f }, { 0.8f, 0.8f }, { 3.0f, 0.95f }, { -1.0f, 0.0f } };

    const int delaySamples = 4800; // 100 ms
    const int burst = 480;
    for (const auto& c : cases)
    {
        auto strip = makeDelay (0.5f, c.feedback);
        strip->dlyMs = 100.0f;
        // A 10 ms burst of 200 Hz: well below the high-cut, quiet enough for the
        // saturator to stay close to linear.
        const auto input = testaudio::makeBuffer (2, 6 * delaySamples, [] (int i, int) {
            // 480 samples hold exactly two cycles of 200 Hz, so the burst ends at a zero crossing
            // and adds no click.
            return i < burst ? 0.1f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 200.0 * i / rate)) : 0.0f;
        });
        const auto output = run (*strip, input);
        const float first = peakOf (output, 0, delaySamples, burst + 64);
        ASSERT_GT (first, 0.0f);
        for (int echo = 2; echo <= 4; ++echo)
        {
            // Dividing neighbouring echoes removes the wet level, which scales both. For echo 2,
            // the peak from 9600 on is divided by the peak from 4800 on, and the result should be
            // the feedback itself.
            const float level = peakOf (output, 0, echo * delaySamples, burst + 64);
            const float previous = peakOf (output, 0, (echo - 1) * delaySamples, burst + 64);
            EXPECT_NEAR (level / previous, c.expectedRatio, 0.03f) << "feedback " << c.feedback << ", echo " << echo;
            // Without feedback the second echo is silent, and the next round would divide by it.
            if (c.expectedRatio == 0.0f)
                break;
        }
    }
}

TEST (ChannelStripDelay, PingPongCrossesChannelsOnlyInStereoBlocks)
{
    struct Case
    {
        const char* name;
        bool pingPong;
        int channels;
        int firstEchoChannel;
        int secondEchoChannel;
    };
    const Case cases[] = {
        { "ping-pong, stereo", true, 2, 1, 0 },
        { "no ping-pong, stereo", false, 2, 0, 0 },
        { "ping-pong, mono block", true, 1, 0, 0 },
    };

    const int tap = 4800;
    for (const auto& c : cases)
    {
        auto strip = makeDelay (1.0f, 0.5f);
        strip->dlyMs = 100.0f;
        strip->dlyPP = c.pingPong;
        auto input = impulse (c.channels, 3 * tap, 0.2f);
        if (c.channels == 2)
            input.setSample (1, 0, 0.0f); // only the left channel sounds
        const auto output = run (*strip, input);

        // This reads a single sample rather than searching a window, so the echo has to land
        // exactly on 4800 or 9600.
        const auto firstPeak = [&] (int channel, int at) { return std::abs (output.getSample (channel, at)); };
        EXPECT_GT (firstPeak (c.firstEchoChannel, tap), 0.05f) << c.name;
        EXPECT_GT (firstPeak (c.secondEchoChannel, 2 * tap), 0.02f) << c.name;
        if (c.channels == 2)
        {
            // 1 - channel is the opposite side. Near silence there shows that the echo moved
            // across instead of sounding in both channels.
            EXPECT_LT (firstPeak (1 - c.firstEchoChannel, tap), 1.0e-6f) << c.name;
            EXPECT_LT (firstPeak (1 - c.secondEchoChannel, 2 * tap), 1.0e-6f) << c.name;
        }
    }
}

TEST (ChannelStripDelay, DuckingLowersTheWetSignalByThePadsOwnLevel)
{
    struct Case
    {
        bool duckOn;
        float amount;
        double expectedRatio; // wet level relative to no ducking
    };
    // The wet share left is 1 - amount, so 0.25 keeps 0.75 of the level.
    const Case cases[] = { { true, 0.5f, 0.5 }, { true, 0.25f, 0.75 }, { true, 1.0f, 0.0 } };

    // A loud left channel whose echo lands, by ping-pong, in the silent right
    // channel: there it can be measured alone, at a level the limiter leaves linear.
    const auto input = testaudio::makeBuffer (2, 48000, [] (int i, int channel) {
        return channel == 0 ? 0.9f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate)) : 0.0f;
    });
    const auto wetLevel = [&] (bool duckOn, float amount) {
        auto strip = makeStrip();
        strip->fxDelay = true;
        strip->dlyPP = true;
        strip->dlyWet = 0.3f;
        strip->dlyMs = 100.0f;
        strip->duckOn = duckOn;
        strip->duckAmt = amount;
        const auto output = run (*strip, input);
        // Measuring starts at 24000, five delay times in, when the echoes have had time to build
        // up.
        return rmsOf (output, 1, 24000, 24000);
    };

    const double unducked = wetLevel (false, 0.5f);
    ASSERT_GT (unducked, 0.01);
    for (const auto& c : cases)
        EXPECT_NEAR (wetLevel (c.duckOn, c.amount) / unducked, c.expectedRatio, 0.02) << "amount " << c.amount;
}

TEST (ChannelStripDelay, WowMovesTheEchoByItsDepth)
{
    struct Case
    {
        bool wowAndFlutter;
        int expectedEcho;
    };
    // The wow rate puts the modulation at its crest when the echo is read: 3 ms
    // (144 samples) later than the tap.
    const Case cases[] = { { false, 4800 }, { true, 4944 } };
    for (const auto& c : cases)
    {
        auto strip = makeDelay (1.0f, 0.0f);
        strip->dlyMs = 100.0f;
        strip->wfOn = c.wowAndFlutter;
        strip->wowDMs = 3.0f;
        // A quarter of the wow cycle lasts 4944 samples, so a sine that starts at zero with the
        // impulse peaks just as the delayed echo comes out.
        strip->wowHz = static_cast<float> (rate / 4.0 / 4944.0);
        strip->fluDMs = 0.0f;
        const auto output = run (*strip, impulse (2, 12000, 0.2f));
        EXPECT_NEAR (peakIndex (output, 0, 100, 12000), c.expectedEcho, 2) << c.wowAndFlutter;
    }
}
} // namespace strip_delay_test
