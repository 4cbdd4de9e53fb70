#include "RenderOptions.h"

#include <gtest/gtest.h>

TEST (RenderOptions, ReadsEveryOption)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const auto parsed = parseRenderOptions (juce::StringArray { "--out", "x.wav", "--demo", "--pad", "3", self, "--bpm", "96.5",
                                                                "--bars", "2", "--rate", "44100", "--block", "64", "--stems", "stems",
                                                                "--host", "samples" });
    ASSERT_TRUE (parsed.options) << parsed.error;
    const auto& o = *parsed.options;
    EXPECT_EQ (o.outFile.getFileName(), "x.wav");
    EXPECT_TRUE (o.demo);
    ASSERT_EQ (o.padFiles.size(), 1u);
    EXPECT_EQ (o.padFiles[0].padIndex, 2);
    EXPECT_EQ (o.bpm, 96.5);
    EXPECT_EQ (o.bars, 2.0);
    EXPECT_EQ (o.sampleRate, 44100.0);
    EXPECT_EQ (o.blockSize, 64);
    ASSERT_TRUE (o.stemsDir);
    EXPECT_EQ (o.host, HostMode::samples);
}

TEST (RenderOptions, RefusesBadArgumentsWithOneLine)
{
    struct Case
    {
        juce::StringArray args;
        const char* fragment;
    };
    const Case cases[] = {
        { { "--demo" }, "--out FILE.wav is required" },
        { { "--out" }, "--out needs a value" },
        { { "--out", "a.wav", "--bpm", "fast" }, "--bpm needs a number" },
        { { "--out", "a.wav", "--bpm", "0" }, "--bpm must be between" },
        { { "--out", "a.wav", "--bars", "-1" }, "--bars must be above 0" },
        { { "--out", "a.wav", "--rate", "1e9" }, "--rate must be between" },
        { { "--out", "a.wav", "--block", "0" }, "--block must be a whole number" },
        { { "--out", "a.wav", "--block", "12.5" }, "--block must be a whole number" },
        { { "--out", "a.wav", "--host", "ardour" }, "--host must be timeline, samples or none" },
        { { "--out", "a.wav", "--pad", "9", "x.wav" }, "--pad number must be 1 to 8" },
        { { "--out", "a.wav", "--pad", "1" }, "--pad needs a pad number and a file" },
        { { "--out", "a.wav", "--pad", "1", "/nonexistent/file.wav" }, "cannot read /nonexistent/file.wav" },
        { { "--out", "a.wav", "--frobnicate" }, "unknown argument '--frobnicate'" },
        { { "--out", "/" }, "--out names a folder" },
    };
    for (const auto& c : cases)
    {
        const auto parsed = parseRenderOptions (c.args);
        EXPECT_FALSE (parsed.options) << c.args.joinIntoString (" ");
        EXPECT_TRUE (parsed.error.contains (c.fragment)) << parsed.error;
        EXPECT_FALSE (parsed.error.containsChar ('\n'));
    }
}

TEST (RenderOptions, PadTransforms)
{
    const auto parsed = parseRenderOptions (juce::StringArray { "--out", "x.wav", "--pad-transform", "2",
                                                                "speed=-1,stretch=2,pitch=12,slices=16,arp=32/4/2,repeat=16/8,pingpong=0.25" });
    ASSERT_TRUE (parsed.options) << parsed.error;
    ASSERT_EQ (parsed.options->transforms.size(), 1u);
    const auto& t = parsed.options->transforms[0];
    EXPECT_EQ (t.padIndex, 1);
    EXPECT_EQ (*t.speed, -1.0);
    EXPECT_EQ (*t.stretch, 2.0);
    EXPECT_EQ (*t.pitch, 12.0);
    EXPECT_EQ (*t.randomSlices, 16);
    EXPECT_EQ ((*t.arp)[1], 4);
    EXPECT_EQ ((*t.repeat)[1], 8);
    EXPECT_EQ (*t.pingPongDivision, 0.25);

    for (const juce::String bad : { "speed", "speed=fast", "arp=32/4", "warp=2", "repeat=1/2/3" })
    {
        const auto refused = parseRenderOptions (juce::StringArray { "--out", "x.wav", "--pad-transform", "1", bad });
        EXPECT_FALSE (refused.options) << bad;
        EXPECT_TRUE (refused.error.startsWith ("--pad-transform")) << refused.error;
    }
}
