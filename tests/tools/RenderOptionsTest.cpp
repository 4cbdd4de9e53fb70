/*
 * Checks how command-line arguments become render options and how measured block times are boiled
 * down to a report. The option tests pass argument lists straight to the parser and look at a
 * result that holds either options or an error text, so no audio is rendered. Pads are numbered
 * from 1 on the command line and from 0 in the options, which is why the expected indexes are one
 * lower. The timing tests use made-up microseconds, so their outcome does not depend on the speed
 * of the machine.
 */
#include "RenderOptions.h"
#include "OfflineRender.h"

#include <gtest/gtest.h>

namespace render_options_test
{

using namespace zarnquill;

TEST (RenderOptions, ReadsEveryOption)
{
    // The parser refuses a pad file it cannot read, so the test needs a path that is sure to
    // exist. The running test program serves for that; it is not audio, which shows that parsing
    // does not decode the file.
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
    // Options that were not given stay empty instead of taking a made-up value, so later code can
    // tell a missing seed from a seed of 0.
    EXPECT_FALSE (o.seed);
    EXPECT_FALSE (o.eventsFile);
}

// Reads a command line that asks for an event log and no audio, with the forms in which modifiers,
// weights, pads and cadences can be written.
TEST (RenderOptions, ReadsTheSchedulerOptions)
{
    const auto parsed = parseRenderOptions (juce::StringArray {
        "--events", "e.jsonl", "--seed", "-12", "--force", "beat slice", "--force", "Delay=1/8|0.5|fb:0.2", "--force", "reset",
        "--weights", "all=0,Reverse=1,9=0.5", "--pad-probs", "all=0.5,8=1", "--cadence", "variable:2-6", "--quantize", "8",
        "--parts", "3" });
    ASSERT_TRUE (parsed.options) << parsed.error;
    const auto& o = *parsed.options;
    EXPECT_FALSE (o.writesAudio()) << "--out may be left out with --events";
    ASSERT_TRUE (o.eventsFile);
    EXPECT_EQ (o.eventsFile->getFileName(), "e.jsonl");
    EXPECT_EQ (o.seed, -12);

    ASSERT_EQ (o.forces.size(), 3u);
    // The name was typed in lower case, so matching ignores case.
    EXPECT_EQ (o.forces[0].type, ModifierType::BeatSliceRandom);
    EXPECT_FALSE (o.forces[0].text);
    EXPECT_EQ (o.forces[1].type, ModifierType::BufferDelayOn);
    // Everything after the equals sign is kept as one text, with its bars and colon untouched; a
    // force without an equals sign has no text at all.
    EXPECT_EQ (o.forces[1].text, juce::String ("1/8|0.5|fb:0.2"));
    EXPECT_EQ (o.forces[2].type, ModifierType::Reset);

    ASSERT_EQ (o.weights.size(), 3u);
    // The key "all" gives an entry without a type. Entries keep the order of the command line, so
    // the general 0 stands before the values meant for single types.
    EXPECT_FALSE (o.weights[0].type);
    EXPECT_EQ (o.weights[0].weight, 0.0f);
    EXPECT_EQ (o.weights[1].type, ModifierType::Reverse);
    // A key may also be a number: 9 selects the same type that the name Delay selected above.
    EXPECT_EQ (o.weights[2].type, ModifierType::BufferDelayOn);
    EXPECT_EQ (o.weights[2].weight, 0.5f);

    ASSERT_EQ (o.padProbabilities.size(), 2u);
    // An index of -1 stands for all pads, while pad 8 becomes index 7.
    EXPECT_EQ (o.padProbabilities[0].padIndex, -1);
    EXPECT_EQ (o.padProbabilities[1].padIndex, 7);

    ASSERT_TRUE (o.cadence);
    // The cadence kind is stored as a number: variable is 1 here and timed is 2 below.
    EXPECT_EQ (o.cadence->mode, 1);
    EXPECT_EQ (o.cadence->minBars, 2);
    EXPECT_EQ (o.cadence->maxBars, 6);
    EXPECT_EQ (o.quantize, 8);
    EXPECT_EQ (o.parts, 3);

    CadenceSetting timed;
    // The cadence parser returns an error text, so empty means success, and it writes the values
    // into its second argument. Timed limits are seconds and may have fractions, unlike the bar
    // counts above.
    EXPECT_TRUE (ModelOptions::parseCadence ("timed:1.5-10", timed).isEmpty());
    EXPECT_EQ (timed.mode, 2);
    EXPECT_EQ (timed.minSeconds, 1.5);
    EXPECT_EQ (timed.maxSeconds, 10.0);
}

// Each row holds one mistake in an otherwise acceptable command line, apart from the first few
// that test --out itself, so the message can be tied to that mistake.
TEST (RenderOptions, RefusesBadArgumentsWithOneLine)
{
    struct Case
    {
        juce::StringArray args;
        const char* fragment;
    };
    // Limits are tested from just outside: 8 and -1 workers for a range of 0 to 7, 65 for a
    // quantize of at most 64, 5 parts for at most 4. The rows with a bad repeat count include a
    // seed, so the count is what gets refused; the last row has a good count and lacks the seed.
    const Case cases[] = {
        { { "--demo" }, "--out FILE.wav is required" },
        { { "--out" }, "--out needs a value" },
        { { "--out", "a.wav", "--bpm", "fast" }, "--bpm needs a number" },
        { { "--out", "a.wav", "--bpm", "0" }, "--bpm must be between" },
        { { "--out", "a.wav", "--bars", "-1" }, "--bars must be above 0" },
        { { "--out", "a.wav", "--rate", "1e9" }, "--rate must be between" },
        { { "--out", "a.wav", "--block", "0" }, "--block must be a whole number" },
        { { "--out", "a.wav", "--block", "12.5" }, "--block must be a whole number" },
        { { "--out", "a.wav", "--workers", "8" }, "--workers must be a whole number from 0 to 7" },
        { { "--out", "a.wav", "--workers", "-1" }, "--workers must be a whole number from 0 to 7" },
        { { "--out", "a.wav", "--host", "ardour" }, "--host must be timeline, samples, changes, rolling or none" },
        { { "--out", "a.wav", "--pad", "9", "x.wav" }, "--pad number must be 1 to 8" },
        { { "--out", "a.wav", "--pad", "1" }, "--pad needs a pad number and a file" },
        { { "--out", "a.wav", "--pad", "1", "/nonexistent/file.wav" }, "cannot read /nonexistent/file.wav" },
        { { "--out", "a.wav", "--frobnicate" }, "unknown argument '--frobnicate'" },
        { { "--out", "/" }, "--out names a folder" },
        { { "--events", "e.jsonl", "--seed", "1.5" }, "--seed needs a whole number" },
        { { "--events", "e.jsonl", "--force" }, "--force needs a value" },
        { { "--events", "e.jsonl", "--force", "Ducking" }, "Ducking is never drawn" },
        { { "--events", "e.jsonl", "--force", "Speed=fast" }, "is not a number for Speed" },
        { { "--events", "e.jsonl", "--weights", "Reverse" }, "needs the form KEY=VALUE" },
        { { "--events", "e.jsonl", "--weights", "Wobble=1" }, "unknown modifier type 'Wobble'" },
        { { "--events", "e.jsonl", "--pad-probs", "all=-0.1" }, "must be from 0 to 1" },
        { { "--events", "e.jsonl", "--cadence", "fixed:0" }, "--cadence fixed:N needs N from 1 to 256" },
        { { "--events", "e.jsonl", "--cadence", "variable:5-2" }, "1 <= MIN <= MAX" },
        { { "--events", "e.jsonl", "--cadence", "timed:0-3" }, "0 < MIN <= MAX" },
        { { "--events", "e.jsonl", "--quantize", "65" }, "--quantize must be a whole number from 1 to 64" },
        { { "--events", "e.jsonl", "--parts", "5" }, "--parts must be a whole number from 1 to 4" },
        { { "--events", "/" }, "--events names a folder" },
        { { "--out", "a.wav", "--seed", "1", "--repeat", "0" }, "--repeat must be a whole number from 1 to 100" },
        { { "--out", "a.wav", "--seed", "1", "--repeat", "101" }, "--repeat must be a whole number from 1 to 100" },
        { { "--out", "a.wav", "--repeat", "3" }, "--repeat needs --seed" },
    };
    for (const auto& c : cases)
    {
        const auto parsed = parseRenderOptions (c.args);
        EXPECT_FALSE (parsed.options) << c.args.joinIntoString (" ");
        EXPECT_TRUE (parsed.error.contains (c.fragment)) << parsed.error;
        EXPECT_FALSE (parsed.error.containsChar ('\n'));
    }
}

// One argument holds all the changes for a pad as comma-separated KEY=VALUE pairs.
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
    // Slashes separate the numbers within one value, so the second of 32/4/2 is 4, and the second
    // of 16/8 is 8.
    EXPECT_EQ ((*t.arp)[1], 4);
    EXPECT_EQ ((*t.repeat)[1], 8);
    EXPECT_EQ (*t.pingPongDivision, 0.25);

    // In order: a key without a value, a value that is not a number, two numbers where arp takes
    // three, an unknown key, and three numbers where repeat takes two.
    for (const juce::String bad : { "speed", "speed=fast", "arp=32/4", "warp=2", "repeat=1/2/3" })
    {
        const auto refused = parseRenderOptions (juce::StringArray { "--out", "x.wav", "--pad-transform", "1", bad });
        EXPECT_FALSE (refused.options) << bad;
        EXPECT_TRUE (refused.error.startsWith ("--pad-transform")) << refused.error;
    }
}

TEST (RenderReport, BlockTimesGiveTheMedianTheOneInAThousandAndTheWorst)
{
    std::vector<float> micros;
    // Pushes 1000 first and 1 last, so the percentiles come out right only if the summary orders
    // the values itself.
    for (int i = 1000; i >= 1; --i) // out of order on purpose
        micros.push_back (static_cast<float> (i));
    const auto times = summariseBlockTimes (micros, 10666.0);
    EXPECT_EQ (times.blocks, 1000);
    // With the values 1 to 1000 the two middle ones are 500 and 501, and the lower is taken, not
    // their average of 500.5.
    EXPECT_EQ (times.medianMicros, 500.0);
    // One block in a thousand, the one of 1000, is slower than this.
    EXPECT_EQ (times.p999Micros, 999.0);
    EXPECT_EQ (times.worstMicros, 1000.0);
    // The index refers to the order in which blocks were rendered, not to the sorted order, where
    // the slowest would be at 999.
    EXPECT_EQ (times.worstBlock, 0) << "the first block in render order was the slowest";
    EXPECT_EQ (times.blockDurationMicros, 10666.0);

    std::vector<float> none;
    // A render without blocks gives a count of 0 instead of reading a median from an empty list.
    EXPECT_EQ (summariseBlockTimes (none, 1.0).blocks, 0);
}

// Repeated renders of one session: each block keeps its fastest time, so a block
// that one run's interruption slowed does not count as the engine's worst.
TEST (RenderReport, RepeatedRunsKeepEachBlocksFastestTime)
{
    // Builds a report from wall-clock and processor times. The summaries are made before the lists
    // are moved into the report, because a moved-from list can no longer be relied on. The lists
    // must also keep their order, since runs are compared block by block.
    const auto runOf = [] (std::vector<float> wall, std::vector<float> cpu) {
        RenderReport run;
        run.blockTimes = summariseBlockTimes (wall, 10666.0);
        run.blockCpuTimes = summariseBlockTimes (cpu, 10666.0);
        run.blockMicros = std::move (wall);
        run.blockCpuMicros = std::move (cpu);
        return run;
    };
    auto fastest = runOf ({ 100, 9000, 120, 110 }, { 90, 8000, 100, 100 });
    // Block 1 takes the smaller of 9000 and 130, block 2 the smaller of 120 and 4000, so neither
    // spike survives. The first report is changed in place.
    ASSERT_TRUE (keepFastestBlockTimes (fastest, runOf ({ 105, 130, 4000, 115 }, { 95, 120, 3900, 100 })));
    EXPECT_EQ (fastest.blockMicros, (std::vector<float> { 100, 130, 120, 110 }));
    // The summary is worked out again from the merged times; taking the better of the two runs'
    // worst blocks would have given 4000.
    EXPECT_EQ (fastest.blockTimes.worstMicros, 130.0) << "each run's spike was in a different block";
    EXPECT_EQ (fastest.blockTimes.worstBlock, 1);
    // Processor times are merged on their own, block 1 taking the smaller of 8000 and 120.
    EXPECT_EQ (fastest.blockCpuTimes.worstMicros, 120.0);
    EXPECT_EQ (fastest.blockTimes.blockDurationMicros, 10666.0);

    // Three blocks cannot be paired with four, so the call returns false and the first report
    // keeps its four entries.
    EXPECT_FALSE (keepFastestBlockTimes (fastest, runOf ({ 1, 2, 3 }, { 1, 2, 3 }))) << "runs of different lengths";
    EXPECT_EQ (fastest.blockMicros.size(), 4u);
}
} // namespace render_options_test
