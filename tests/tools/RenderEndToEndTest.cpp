// Runs the real zarnquill-render binary, as a user would, and listens to its files.
#include "ToolRunner.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

namespace render_end_to_end_test
{

// Renders the demo once to a mix and eight pad stems, then adds the stems sample by sample and
// compares the result with the mix. A pad that is missing, delayed or scaled differently in one of
// the two outputs shows up as a difference.
TEST (RenderTool, DemoMixIsAudibleAndEqualsTheSumOfItsStems)
{
    testaudio::TempFolder temp;
    const auto mixFile = temp.file ("demo.wav");
    const auto stems = temp.file ("stems");
    const auto run = runTool ({ "--demo", "--bars", "4", "--bpm", "124", "--rate", "44100", "--block", "256", "--out",
        mixFile.getFullPathName(), "--stems", stems.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("rendered")) << run.output;
    EXPECT_TRUE (run.output.contains ("real-time factor")) << run.output;

    double fileRate = 0.0;
    const auto mix = testaudio::readAudioFile (mixFile, &fileRate);
    EXPECT_EQ (fileRate, 44100.0);
    // 4 bars of 4 beats at 124 BPM last 7.7419 s, which is 341419.35 samples at 44100 Hz, so
    // 341419 after rounding.
    const int expectedLength = static_cast<int> (std::llround (4 * 4 * 60.0 / 124.0 * 44100.0));
    // These two checks stop the test on failure, because the loops below index two channels over
    // this length.
    ASSERT_EQ (mix.getNumSamples(), expectedLength);
    ASSERT_EQ (mix.getNumChannels(), 2);
    EXPECT_TRUE (testaudio::allFinite (mix));
    EXPECT_GT (testaudio::rms (mix), 0.02) << "the demo must be clearly audible";
    EXPECT_LT (testaudio::peak (mix), 1.0f);

    juce::AudioBuffer<float> sum (2, mix.getNumSamples());
    sum.clear();
    for (int pad = 1; pad <= 8; ++pad)
    {
        const auto stem = testaudio::readAudioFile (stems.getChildFile ("pad" + juce::String (pad) + ".wav"));
        // Has to hold before addFrom, which takes its length from the stem while the sum is only
        // as long as the mix.
        ASSERT_EQ (stem.getNumSamples(), mix.getNumSamples()) << pad;
        EXPECT_GT (testaudio::rms (stem), 0.001) << "every demo pad plays: pad " << pad;
        for (int channel = 0; channel < 2; ++channel)
            sum.addFrom (channel, 0, stem, channel, 0, stem.getNumSamples());
    }
    float worst = 0.0f;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < mix.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (sum.getSample (channel, i) - mix.getSample (channel, i)));
    // Not zero, since mix and stems are rounded separately on their way through the files and the
    // sum adds float rounding.
    EXPECT_LT (worst, 1e-5f);
}

TEST (RenderTool, EveryHostModeRendersTheDemo)
{
    testaudio::TempFolder temp;
    for (const auto* mode : { "timeline", "samples", "none" })
    {
        const auto out = temp.file (juce::String (mode) + ".wav");
        const auto run = runTool ({ "--demo", "--bars", "1", "--host", mode, "--out", out.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << mode << ": " << run.output;
        // A file that cannot be read gives an empty buffer, whose RMS of 0 fails here too.
        EXPECT_GT (testaudio::rms (testaudio::readAudioFile (out)), 0.02) << mode;
    }
}

TEST (RenderTool, BadInputExitsWithCodeTwoAndOneLine)
{
    testaudio::TempFolder temp;
    const auto garbage = temp.file ("garbage.wav");
    garbage.replaceWithText ("definitely not a wave file");
    const auto out = temp.file ("out.wav").getFullPathName();

    struct Case
    {
        juce::StringArray args;
        const char* message;
    };
    // One row for each stage of failure: no output named, a pad file that was never created, and a
    // file that exists but holds plain text.
    const Case cases[] = {
        { { "--bars", "2" }, "--out FILE.wav is required" },
        { { "--out", out, "--pad", "1", temp.file ("missing.wav").getFullPathName() }, "cannot read" },
        { { "--out", out, "--pad", "2", garbage.getFullPathName() }, "cannot decode" },
    };
    for (const auto& c : cases)
    {
        const auto run = runTool (c.args);
        EXPECT_EQ (run.exitCode, 2) << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
    }
}

TEST (RenderTool, EveryRenderPathCanBeHeardThroughPadTransforms)
{
    testaudio::TempFolder temp;
    const auto stems = temp.file ("stems");
    // Each pad gets a different transform and its own stem, so a path that fails is traced to one
    // pad and cannot hide behind the others in the mix.
    const auto run = runTool ({ "--demo", "--bars", "2", "--out", temp.file ("mix.wav").getFullPathName(), "--stems",
        stems.getFullPathName(), "--pad-transform", "1", "stretch=2", "--pad-transform", "2", "pitch=12",
        "--pad-transform", "3", "slices=16", "--pad-transform", "4", "arp=32/4/2", "--pad-transform", "5",
        "repeat=16/8", "--pad-transform", "6", "pingpong=0.25", "--pad-transform", "7", "speed=-1",
        "--pad-transform", "8", "speed=2,stretch=1.5" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    for (int pad = 1; pad <= 8; ++pad)
    {
        const auto stem = testaudio::readAudioFile (stems.getChildFile ("pad" + juce::String (pad) + ".wav"));
        EXPECT_TRUE (testaudio::allFinite (stem)) << pad;
        // Also catches a missing stem: an empty buffer passes allFinite, but its RMS is 0.
        EXPECT_GT (testaudio::rms (stem), 0.001) << "pad " << pad << " is silent";
        EXPECT_LE (testaudio::peak (stem), 0.26f) << "pad " << pad << " exceeds full scale before the pad trim";
    }
}
} // namespace render_end_to_end_test
