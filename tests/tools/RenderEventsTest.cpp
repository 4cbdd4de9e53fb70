// The render tool's modifier event log: replayable with a seed, on the host's bar
// grid, and steerable from the command line.
#include "ToolRunner.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

namespace render_events_test
{

namespace
{
// One run of the tool with its event log, kept both as raw text, for comparing whole logs, and as
// one parsed JSON value per line.
struct EventLog
{
    ToolRun run;
    juce::String text;
    juce::Array<juce::var> events;

    // Keeps the order of the log, so the i-th result is the i-th event of that kind; the tests
    // rely on this when they pair lists by index.
    juce::Array<juce::var> ofKind (const juce::String& kind) const
    {
        juce::Array<juce::var> result;
        for (const auto& e : events)
            if (e["event"].toString() == kind)
                result.add (e);
        return result;
    }
};

// Runs the demo with an event log in the temp folder and reads it back. The arguments are taken by
// value, so the caller's list can be used for another run. The exit code is not checked here;
// tests assert it before they trust the events.
EventLog renderEvents (const testaudio::TempFolder& temp, const juce::String& name, juce::StringArray args)
{
    EventLog log;
    const auto file = temp.file (name);
    args.addArray ({ "--demo", "--events", file.getFullPathName() });
    log.run = runTool (args);
    log.text = file.loadFileAsString();
    // The final line break is trimmed first, as it could otherwise add an empty line that parses
    // to no event.
    for (const auto& line : juce::StringArray::fromLines (log.text.trimEnd()))
        log.events.add (juce::JSON::parse (line));
    return log;
}
} // namespace

// Two runs with the same seed must give identical text, and a third with another seed must differ,
// so the seed is shown to matter. With no cadence given, modifiers fall due every 4 bars, or 16
// quarter notes.
TEST (RenderEvents, ASeedReplaysTheSameLogWithFiringsOnEveryFourthBar)
{
    testaudio::TempFolder temp;
    const juce::StringArray args { "--bars", "64", "--seed", "7" };
    const auto first = renderEvents (temp, "e1.jsonl", args);
    const auto second = renderEvents (temp, "e2.jsonl", args);
    ASSERT_EQ (first.run.exitCode, 0) << first.run.output;
    ASSERT_EQ (second.run.exitCode, 0) << second.run.output;
    EXPECT_TRUE (first.text.isNotEmpty());
    EXPECT_EQ (first.text, second.text) << "the same seed, the same events";
    EXPECT_TRUE (first.run.output.contains ("15 fired")) << first.run.output;

    const auto fired = first.ofKind ("fired");
    // The 16th would be due at quarter note 256, exactly where the 64 bars end, so it is announced
    // but not fired.
    ASSERT_EQ (fired.size(), 15) << "bars 4, 8 ... 60 of 64";
    for (int i = 0; i < fired.size(); ++i)
    {
        const auto& e = fired.getReference (i);
        const double due = e["duePpq"];
        const double ppq = e["ppq"];
        EXPECT_EQ (due, 16.0 * (i + 1));
        // The length of one sample in quarter notes: 120 BPM is 2 quarter notes per second, at
        // 48000 samples per second.
        const double samplePpq = 2.0 / 48000.0;
        EXPECT_NEAR (ppq, due, samplePpq) << "fired on the bar's first sample";
        // One quarter note is 24000 samples, so the first firing, due at 16, must be on sample
        // 384000.
        EXPECT_EQ (static_cast<juce::int64> (e["sample"]), static_cast<juce::int64> (due * 24000.0));
        EXPECT_TRUE (e["name"].toString().isNotEmpty());
        EXPECT_TRUE (e["description"].toString().isNotEmpty());
        for (const auto& pad : *e["targets"].getArray())
        {
            EXPECT_GE (static_cast<int> (pad), 1);
            EXPECT_LE (static_cast<int> (pad), 8);
        }
        const int type = e["type"];
        // Types 23 to 26 act on no pad and must list no targets; the other fired types must list
        // at least one.
        const bool padTargeting = type <= 22 || type >= 27;
        EXPECT_EQ (e["targets"].getArray()->isEmpty(), !padTargeting) << e["name"].toString();
    }

    // Each firing was announced before, and every line carries every key.
    const auto upcoming = first.ofKind ("upcoming");
    // One more than fired, for the announcement still open at the end. The extra one comes last,
    // so equal indexes pair an announcement with its firing.
    ASSERT_EQ (upcoming.size(), 16);
    for (int i = 0; i < fired.size(); ++i)
        EXPECT_EQ (upcoming[i]["description"], fired[i]["description"]);
    for (const auto& e : first.events)
        for (const auto* key : { "event", "type", "name", "description", "targets", "ppq", "block", "sample" })
            EXPECT_TRUE (e.hasProperty (key)) << key;

    const auto otherSeed = renderEvents (temp, "e3.jsonl", { "--bars", "64", "--seed", "8" });
    EXPECT_NE (otherSeed.text, first.text);
}

// Forced modifiers come first, in command-line order, and may be given by name with options or by
// type number. After them the weights decide, and with everything but Reverse at 0 only Reverse
// can be drawn.
TEST (RenderEvents, ForcedModifiersWeightsPadsAndCadenceFromTheCommandLine)
{
    testaudio::TempFolder temp;
    const auto log = renderEvents (temp, "forced.jsonl",
        { "--bars", "24", "--seed", "1", "--weights", "all=0,Reverse=1", "--pad-probs", "all=0,3=1",
            "--cadence", "fixed:2", "--force", "Delay=1/8|0.5", "--force", "28" });
    ASSERT_EQ (log.run.exitCode, 0) << log.run.output;
    const auto fired = log.ofKind ("fired");
    // 24 bars are 96 quarter notes; a firing every 2 bars falls at 8, 16 and so on to 88, which
    // makes 11, as 96 is the end of the render.
    ASSERT_EQ (fired.size(), 11);
    EXPECT_EQ (fired[0]["name"].toString(), "Delay");
    EXPECT_EQ (fired[0]["description"].toString(), "Enable delay with randomized division, wet mix, feedback, and fade -> 1/8 | Wet 50%");
    EXPECT_EQ (fired[1]["name"].toString(), "Reset");
    for (int i = 0; i < fired.size(); ++i)
    {
        EXPECT_EQ (static_cast<double> (fired[i]["duePpq"]), 8.0 * (i + 1));
        // Pad 3 alone has a probability above 0, and the forced modifiers are held to it as well.
        EXPECT_EQ (juce::JSON::toString (fired[i]["targets"], true), "[3]");
        if (i >= 2)
        {
            EXPECT_EQ (fired[i]["name"].toString(), "Reverse");
        }
    }
}

TEST (RenderEvents, NothingToDrawGivesCuesAndHostsWithoutTimelineStillFire)
{
    testaudio::TempFolder temp;
    const auto cues = renderEvents (temp, "cues.jsonl", { "--bars", "9", "--weights", "all=0" });
    ASSERT_EQ (cues.run.exitCode, 0) << cues.run.output;
    EXPECT_TRUE (cues.ofKind ("fired").isEmpty());
    // 9 bars are 36 quarter notes, so the 4-bar cadence comes due at 16 and 32.
    ASSERT_EQ (cues.ofKind ("cue").size(), 2);
    // Checks the whole log, announcements included: with all weights at 0, each event carries the
    // type for no modifier.
    for (const auto& e : cues.events)
        EXPECT_EQ (static_cast<int> (e["type"]), 29);

    const auto noHost = renderEvents (temp, "nohost.jsonl", { "--bars", "9", "--host", "none", "--seed", "2" });
    ASSERT_EQ (noHost.run.exitCode, 0) << noHost.run.output;
    const auto fired = noHost.ofKind ("fired");
    ASSERT_EQ (fired.size(), 2);
    for (const auto& e : fired)
    {
        // Without a host timeline there is no musical position to report, so both fields must be
        // empty rather than 0.
        EXPECT_TRUE (e["ppq"].isVoid());
        EXPECT_TRUE (e["duePpq"].isVoid());
    }
    // 16 quarter notes at 120 BPM take 8 s; the tolerance is one block of 512 samples, about 10.7
    // ms.
    EXPECT_NEAR (static_cast<double> (fired[0]["seconds"]), 8.0, 512.0 / 48000.0);

    // A host with sample positions but no musical position: the processor derives
    // one, and the firings are on its bar grid.
    const auto samplesHost = renderEvents (temp, "samples.jsonl", { "--bars", "9", "--host", "samples", "--seed", "2" });
    ASSERT_EQ (samplesHost.run.exitCode, 0) << samplesHost.run.output;
    const auto derived = samplesHost.ofKind ("fired");
    ASSERT_EQ (derived.size(), 2);
    EXPECT_EQ (static_cast<double> (derived[0]["duePpq"]), 16.0);
    EXPECT_EQ (static_cast<double> (derived[1]["duePpq"]), 32.0);
    EXPECT_GE (static_cast<double> (derived[0]["ppq"]), 16.0);
}

TEST (RenderEvents, BadModelOptionsExitWithOneLine)
{
    struct Case
    {
        juce::StringArray args;
        const char* message;
    };
    // Each row has one bad value: an unknown name, a type number that exists but cannot be drawn,
    // options that are not numbers, a weight above 1, a pad beyond 8, an unknown cadence and a
    // seed in words.
    const Case cases[] = {
        { { "--events", "x.jsonl", "--force", "Wobble" }, "--force: unknown modifier type 'Wobble'" },
        { { "--events", "x.jsonl", "--force", "16" }, "Ducking is never drawn" },
        { { "--events", "x.jsonl", "--force", "Arp Slice=a|b" }, "is not a whole number" },
        { { "--events", "x.jsonl", "--weights", "Reverse=2" }, "must be from 0 to 1" },
        { { "--events", "x.jsonl", "--pad-probs", "9=1" }, "pad must be 1 to 8" },
        { { "--events", "x.jsonl", "--cadence", "weekly" }, "--cadence must be" },
        { { "--events", "x.jsonl", "--seed", "seven" }, "--seed needs a whole number" },
    };
    for (const auto& c : cases)
    {
        const auto run = runTool (c.args);
        EXPECT_EQ (run.exitCode, 2) << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
    }
}

// A modifier takes effect on the sample it is due at, whatever the host's block size:
// the same seeded session fires every modifier on the same sample at blocks of 64,
// 512 and 4096 on every kind of host timeline, and, with modifiers played on the
// tape path and the strip (the stretcher holds material processed ahead, so its
// changes are heard later at larger blocks), the audio agrees too.
TEST (RenderEvents, EveryModifierFiresOnItsSampleAtEveryBlockSize)
{
    struct Case
    {
        const char* host;
        const char* cadence;
        const char* weights;
    };
    // The audio is compared only for cases that use this list, so adding a type that runs through
    // the stretcher would break the comparison at larger blocks.
    const char* tapeAndStrip = "all=0,Reverse=1,Speed=1,Low-Pass Filter=1,High-Pass Filter=1,Volume Ramp Down=1,Tremolo=1,Reset=1";
    const Case cases[] = {
        { "timeline", "fixed:1", "all=0.5" },
        { "samples", "timed:0.7-1.9", "all=0.5" },
        { "none", "timed:0.7-1.9", "all=0.5" },
        { "timeline", "timed:0.7-1.9", tapeAndStrip },
        { "samples", "fixed:1", tapeAndStrip },
        { "none", "timed:0.7-1.9", tapeAndStrip },
    };
    testaudio::TempFolder temp;
    for (const auto& c : cases)
    {
        const bool compareAudio = juce::String (c.weights) == tapeAndStrip;
        SCOPED_TRACE (juce::String (c.host) + " " + c.cadence + " " + c.weights);
        // Both lists are filled in the order of the block sizes: index 0 is 64, the reference, 1
        // is 512 and 2 is 4096. The audio list stays empty when only the firings are compared, and
        // the loop over it further down then does nothing.
        std::vector<std::vector<juce::int64>> firedSamples;
        std::vector<juce::AudioBuffer<float>> audio;
        for (const int block : { 64, 512, 4096 })
        {
            // The names repeat from case to case, so each file has to be read before the next case
            // writes over it.
            const auto wav = temp.file ("same-" + juce::String (block) + ".wav");
            const auto log = renderEvents (temp, "same-" + juce::String (block) + ".jsonl",
                { "--bars", "8", "--seed", "3", "--host", c.host, "--cadence", c.cadence, "--weights", c.weights,
                    "--block", juce::String (block), "--out", wav.getFullPathName() });
            ASSERT_EQ (log.run.exitCode, 0) << log.run.output;
            std::vector<juce::int64> samples;
            for (const auto& e : log.ofKind ("fired"))
            {
                samples.push_back (static_cast<juce::int64> (e["sample"]));
                // On a host timeline the sample is the first at or after the due position.
                if (!e["duePpq"].isVoid())
                {
                    // A due position between two samples belongs to the later one: 4.00001 quarter
                    // notes are sample 96000.24, so the firing must be on 96001. The small slack
                    // below covers rounding in the logged position.
                    const double due = static_cast<double> (e["duePpq"]) * 24000.0;
                    EXPECT_GE (static_cast<double> (samples.back()), due - 1.0e-3);
                    EXPECT_LT (static_cast<double> (samples.back()), due + 1.0);
                }
            }
            firedSamples.push_back (samples);
            if (compareAudio)
                audio.push_back (testaudio::readAudioFile (wav));
        }
        // Guards the comparisons below, which would also pass if no run had fired anything.
        ASSERT_GE (firedSamples[0].size(), 4u);
        EXPECT_EQ (firedSamples[1], firedSamples[0]) << "block 512";
        EXPECT_EQ (firedSamples[2], firedSamples[0]) << "block 4096";

        // The level of every 10 ms of the mix agrees to within half a decibel.
        const int window = 480;
        for (size_t other = 1; other < audio.size(); ++other)
        {
            const int length = audio[0].getNumSamples();
            ASSERT_EQ (audio[other].getNumSamples(), length);
            int differing = 0;
            for (int start = 0; start + window <= length; start += window)
            {
                const double a = audio[0].getRMSLevel (0, start, window);
                const double b = audio[other].getRMSLevel (0, start, window);
                // Windows where both renders are below 0.001, or -60 dB, are skipped, since tiny
                // differences near silence make large ratios. The added 1.0e-9 keeps the logarithm
                // finite when one side is 0. For example, levels of 0.1 and 0.105 differ by 0.42
                // dB and pass, while 0.1 and 0.106 differ by 0.51 dB and count.
                if (std::max (a, b) > 1.0e-3 && std::abs (20.0 * std::log10 ((a + 1.0e-9) / (b + 1.0e-9))) > 0.5)
                    ++differing;
            }
            EXPECT_EQ (differing, 0) << "10 ms windows differing by more than 0.5 dB, block " << (other == 1 ? 512 : 4096);
        }
    }
}
} // namespace render_events_test
