/*
 * Checks the strip's tremolo, chorus, auto-pan, volume and reverb stages by switching on one at a
 * time and measuring the rendered output. Constant inputs turn the output into a picture of the
 * gain curve, sines serve for level and channel separation, and impulses expose the reverb's
 * timing and gains. Results are mostly divided by a reference render, from a plain strip or from
 * the same effect at another setting, so gain common to both cancels. Every render uses a new
 * strip, because delay lines and modulation phase would otherwise carry over.
 */
#include "effects/StripTestSupport.h"

#include <gtest/gtest.h>

namespace strip_modulation_test
{

using namespace zarnquill;

using namespace striptest;

namespace
{
// Upward crossings of a level in a stretch of a channel.
int upwardCrossings (const juce::AudioBuffer<float>& buffer, int channel, int start, int end, float level)
{
    // A crossing needs one sample below the level followed by one at or above it, so a stretch
    // resting on the level counts once and a flat signal gives 0. Starting at start + 1 keeps i -
    // 1 inside the stretch.
    int crossings = 0;
    for (int i = start + 1; i < end; ++i)
        if (buffer.getSample (channel, i - 1) < level && buffer.getSample (channel, i) >= level)
            ++crossings;
    return crossings;
}

// The output of a strip with every effect off, to measure the others against.
juce::AudioBuffer<float> plainOutput (const juce::AudioBuffer<float>& input)
{
    auto plain = makeStrip();
    return run (*plain, input);
}
} // namespace

TEST (ChannelStripModulation, TremoloDepthAndRate)
{
    struct Case
    {
        float depth;
        float hz;
        float expectedMinOverMax;
        int expectedCyclesIn2s;
    };
    // The trough is 1 - depth of the peak, so depth 0.25 leaves 0.75. Cycles are the rate times
    // the two seconds rendered: 4 Hz gives 8.
    const Case cases[] = {
        { 0.5f, 4.0f, 0.5f, 8 },
        { 0.25f, 8.0f, 0.75f, 16 },
        { 1.0f, 2.0f, 0.0f, 4 },
        { 1.7f, 3.0f, 0.0f, 6 }, // depth above 1 counts as 1
        { 0.0f, 4.0f, 1.0f, 0 }, // no depth: the stage stays out
    };

    const int length = 96000;
    const auto input = constant (2, length, 0.1f);
    const auto reference = plainOutput (input);
    for (const auto& c : cases)
    {
        auto strip = makeStrip();
        strip->fxTrem = true;
        strip->tremD = c.depth;
        strip->tremHz = c.hz;
        const auto output = run (*strip, input);
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto range = output.findMinMax (channel, 0, length);
            // The tremolo may only lower the level, never lift it above the plain strip's. The
            // reference is read halfway through, well after any start-up change.
            EXPECT_NEAR (range.getEnd(), reference.getSample (channel, length / 2), 1.0e-4f) << c.depth << " peaks at the dry level";
            EXPECT_NEAR (range.getStart() / range.getEnd(), c.expectedMinOverMax, 0.01f) << c.depth;
            const float middle = 0.5f * (range.getStart() + range.getEnd());
            // At zero depth minimum and maximum coincide, so the middle level would only count
            // rounding noise.
            if (c.expectedCyclesIn2s > 0)
            {
                // One cycle of tolerance allows for a crossing gained or lost at the ends,
                // depending on the starting phase.
                EXPECT_NEAR (upwardCrossings (output, channel, 0, length, middle), c.expectedCyclesIn2s, 1) << c.hz;
            }
        }
    }
}

TEST (ChannelStripModulation, ChorusKeepsChannelsApartAndMonoWorks)
{
    struct Case
    {
        const char* name;
        int channels;
        double leftHz;
        double rightHz;
    };
    const Case cases[] = {
        { "stereo, different channels", 2, 300.0, 500.0 },
        { "stereo, identical channels", 2, 300.0, 300.0 },
        { "mono block", 1, 300.0, 0.0 },
    };

    const int length = 48000;
    const auto chorused = [&] (const juce::AudioBuffer<float>& input) {
        auto strip = makeStrip();
        strip->fxChorus = true;
        strip->chMix = 0.5f;
        strip->chDep = 0.5f;
        strip->chHz = 1.0f;
        return run (*strip, input);
    };
    // This is the stereo result that the mono case has to match sample for sample, so it uses the
    // same 300 Hz tone and amplitude.
    const auto stereoReference = chorused (testaudio::makeBuffer (2, length, [] (int i, int) {
        return 0.1f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 300.0 * i / rate));
    }));

    for (const auto& c : cases)
    {
        const auto input = testaudio::makeBuffer (c.channels, length, [&] (int i, int channel) {
            const double hz = channel == 0 ? c.leftHz : c.rightHz;
            return 0.1f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate));
        });
        const auto output = chorused (input);
        if (c.channels == 1)
        {
            // Exact equality is intended: the left channel's processing must not depend on whether
            // a right channel exists. The fatal check stops at the first difference instead of
            // reporting thousands.
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (output.getSample (0, i), stereoReference.getSample (0, i)) << c.name << " at " << i;
            continue;
        }
        if (c.leftHz == c.rightHz)
        {
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (output.getSample (0, i), output.getSample (1, i)) << c.name << " at " << i;
            continue;
        }
        // The second half holds 24000 samples, which is 150 whole cycles of 300 Hz and 250 of 500
        // Hz, so neither steady tone leaks into the measurement of the other.
        EXPECT_LT (toneAmplitude (output, 0, length / 2, length / 2, c.rightHz), 1.0e-4) << c.name << ": right in left";
        EXPECT_LT (toneAmplitude (output, 1, length / 2, length / 2, c.leftHz), 1.0e-4) << c.name << ": left in right";
        EXPECT_GT (toneAmplitude (output, 0, length / 2, length / 2, c.leftHz), 0.05) << c.name;
    }
}

TEST (ChannelStripModulation, ChorusSweepsItsDelay)
{
    // A 2 kHz tone plus its copy delayed by a moving 4.5..9.5 ms: the sum's level
    // swings as the copy moves in and out of phase; without chorus it is steady.
    const int length = 96000;
    const auto input = testaudio::sine (2, length, rate, 2000.0, 0.1f);
    const auto windowedLevels = [&] (const juce::AudioBuffer<float>& output) {
        double lowest = 1.0e9, highest = 0.0;
        // Each 10 ms window spans 20 whole cycles of 2 kHz, so a steady tone gives the same level
        // wherever the window starts. The first 100 ms are skipped, by which time even the longest
        // delay is filled.
        for (int start = 4800; start + 480 <= length; start += 480)
        {
            const double level = rmsOf (output, 0, start, 480);
            lowest = std::min (lowest, level);
            highest = std::max (highest, level);
        }
        return highest / lowest;
    };

    auto strip = makeStrip();
    strip->fxChorus = true;
    strip->chMix = 1.0f;
    const auto chorusLevels = windowedLevels (run (*strip, input));
    const auto plainLevels = windowedLevels (plainOutput (input));
    // A 2 kHz cycle lasts 0.5 ms, so a 5 ms sweep passes through ten of them, and the copy
    // repeatedly reinforces and cancels the tone.
    EXPECT_GT (chorusLevels, 3.0);
    EXPECT_LT (plainLevels, 1.01);
}

TEST (ChannelStripModulation, AutoPanMovesStereoAndLeavesMonoAlone)
{
    struct Case
    {
        const char* name;
        int channels;
        float depth;
        float mix;
        float expectedLeftMin; // relative to the dry level
        float expectedLeftMax;
    };
    // The pan position acts as an angle from 0 to 90 degrees, with the left gain as its cosine.
    // Half depth swings only from 22.5 to 67.5 degrees, giving about 0.92 and 0.38.
    const float cosEighth = static_cast<float> (std::cos (juce::MathConstants<double>::pi / 8.0));
    const float cosThreeEighths = static_cast<float> (std::cos (3.0 * juce::MathConstants<double>::pi / 8.0));
    // Half mix averages the dry level with the panned one, so a left gain of 0 becomes 0.5 and a
    // gain of 1 stays 1.
    const Case cases[] = {
        { "full depth, full mix", 2, 1.0f, 1.0f, 0.0f, 1.0f },
        { "half depth", 2, 0.5f, 1.0f, cosThreeEighths, cosEighth },
        { "half mix", 2, 1.0f, 0.5f, 0.5f, 1.0f },
        { "depth and mix clamped", 2, 4.0f, 3.0f, 0.0f, 1.0f },
        { "mono block", 1, 1.0f, 1.0f, 1.0f, 1.0f },
    };

    const int length = 96000;
    for (const auto& c : cases)
    {
        const auto input = constant (c.channels, length, 0.1f);
        const float dry = plainOutput (input).getSample (0, length / 2);
        auto strip = makeStrip();
        strip->fxPan = true;
        strip->panHz = 2.0f;
        strip->panDep = c.depth;
        strip->panMix = c.mix;
        const auto output = run (*strip, input);

        const auto left = output.findMinMax (0, 0, length);
        EXPECT_NEAR (left.getStart() / dry, c.expectedLeftMin, 0.01f) << c.name;
        EXPECT_NEAR (left.getEnd() / dry, c.expectedLeftMax, 0.01f) << c.name;
        // A mono block has no right channel to read and should show no movement to count.
        if (c.channels == 1)
            continue;

        const float middle = 0.5f * (left.getStart() + left.getEnd());
        EXPECT_NEAR (upwardCrossings (output, 0, 0, length, middle), 4, 1) << c.name << ": 2 Hz over 2 s";
        // The squares add up to 1 only when fully wet. At half mix the centre position gives 0.85
        // on each side, and the sum is about 1.46. The step of 97 does not divide the 24000-sample
        // pan cycle, so each cycle is sampled at different points.
        if (c.mix >= 1.0f)
            for (int i = 0; i < length; i += 97) // equal power: the pan only moves the sound
            {
                const float l = output.getSample (0, i) / dry;
                const float r = output.getSample (1, i) / dry;
                ASSERT_NEAR (l * l + r * r, 1.0f, 0.01f) << c.name << " at " << i;
            }
    }
}

TEST (ChannelStripModulation, VolumeStageScalesOnlyWhenOnAndBelowUnity)
{
    struct Case
    {
        bool on;
        float gain;
        float expectedRatio;
    };
    // Gains of 1 and above leave the signal as it is: 1.5 does not boost it.
    const Case cases[] = { { true, 0.5f, 0.5f }, { true, 0.0f, 0.0f }, { false, 0.5f, 1.0f }, { true, 1.0f, 1.0f }, { true, 1.5f, 1.0f } };

    const auto input = testaudio::sine (2, 24000, rate, 440.0, 0.2f);
    // Only the second half is measured, so a gain that glides to its target at the start does not
    // affect the ratio.
    const double reference = rmsOf (plainOutput (input), 0, 12000, 12000);
    for (const auto& c : cases)
    {
        auto strip = makeStrip();
        strip->fxVolRamp = c.on;
        strip->volGain = c.gain;
        const auto output = run (*strip, input);
        EXPECT_NEAR (rmsOf (output, 0, 12000, 12000) / reference, c.expectedRatio, 0.005) << c.on << " " << c.gain;
    }
}

TEST (ChannelStripReverb, PreDelayShiftsTheTailAndIsCappedAt60ms)
{
    struct Case
    {
        float preDelayMs;
        int expectedShift;
    };
    // 20 ms is 960 samples and the 60 ms cap is 2880, so 100 ms gives the same shift as 60. A
    // negative value counts as none.
    const Case cases[] = { { 20.0f, 960 }, { 60.0f, 2880 }, { 100.0f, 2880 }, { -5.0f, 0 } };

    const auto onset = [] (float preDelayMs) {
        auto strip = makeStrip();
        strip->fxReverb = true;
        strip->revWet = 1.0f;
        strip->revPdMs = preDelayMs;
        strip->duckOn = false;
        const auto output = run (*strip, impulse (2, 12000, 0.1f));
        // The scan skips the direct sound and returns the first audible sample of the tail. If
        // there is none, -1 makes the shift negative, which matches no case.
        for (int i = 8; i < output.getNumSamples(); ++i)
            if (std::abs (output.getSample (0, i)) > 1.0e-6f)
                return i;
        return -1;
    };

    const int withoutPreDelay = onset (0.0f);
    ASSERT_GT (withoutPreDelay, 0);
    // Subtracting the onset without pre-delay removes the reverb's own time to its first
    // reflection, leaving only the added shift.
    for (const auto& c : cases)
        EXPECT_EQ (onset (c.preDelayMs) - withoutPreDelay, c.expectedShift) << c.preDelayMs;
}

TEST (ChannelStripReverb, WetAndDryGainsFollowTheWetLevel)
{
    struct Case
    {
        float wet;
        double expectedWetRatio; // tail level relative to wet 1
        double expectedDryRatio; // direct sound relative to wet 0
    };
    // The wet gain is wet to the power 0.85 and the dry gain is 1 - 0.3 * wet, with wet first held
    // between 0 and 1. Wet 0.5 thus gives about 0.55 and 0.85, while 2.0 behaves like 1.0.
    const Case cases[] = {
        { 0.5f, std::pow (0.5, 0.85), 0.85 },
        { 0.25f, std::pow (0.25, 0.85), 0.925 },
        { 1.0f, 1.0, 0.7 },
        { 2.0f, 1.0, 0.7 },
        { -0.5f, 0.0, 1.0 },
    };

    const auto render = [] (float wet) {
        auto strip = makeStrip();
        strip->fxReverb = true;
        strip->revWet = wet;
        strip->duckOn = false;
        return run (*strip, impulse (2, 48000, 0.1f));
    };
    const auto full = render (1.0f);
    const auto dryOnly = render (0.0f);
    // The window opens 100 ms after the impulse, so the direct sound stays out of the tail level.
    const double fullTail = rmsOf (full, 0, 4800, 24000);
    ASSERT_GT (fullTail, 1.0e-4);
    for (const auto& c : cases)
    {
        const auto output = render (c.wet);
        EXPECT_NEAR (rmsOf (output, 0, 4800, 24000) / fullTail, c.expectedWetRatio, 0.005) << c.wet;
        EXPECT_NEAR (output.getSample (0, 0) / dryOnly.getSample (0, 0), c.expectedDryRatio, 0.001) << c.wet;
    }
}
} // namespace strip_modulation_test
