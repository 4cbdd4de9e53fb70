// zarnquill-render --host-script: the script file read into the host it describes,
// its mistakes refused with one line naming the line, and the tool rendering with it.
#include "OfflineRender.h"
#include "RenderOptions.h"
#include "ToolRunner.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

namespace render_host_script_test
{

using namespace zarnquill;

namespace
{
// Writes the text to host.txt in the test's temporary folder and parses a command line that points
// to it. The file name is fixed because the refusal test expects errors that begin with
// "--host-script host.txt line". Calling it again in the same folder replaces the earlier script,
// so one case leaves nothing behind for the next. The extra arguments come last, after a complete
// and valid command line.
ParseResult parseWithScript (const testaudio::TempFolder& temp, const juce::String& text, juce::StringArray extra = {})
{
    const auto file = temp.file ("host.txt");
    file.replaceWithText (text);
    // An output file has to be named because a parse with neither --out nor --events is refused,
    // even when the script itself is good.
    juce::StringArray args { "--out", temp.file ("x.wav").getFullPathName(), "--host-script", file.getFullPathName() };
    args.addArray (extra);
    return parseRenderOptions (args);
}
} // namespace

// Feeds one script with all its parts deliberately out of order, then a script with no commands,
// to pin down both the parsed values and the defaults.
TEST (RenderHostScript, ReadsEveryCommand)
{
    testaudio::TempFolder temp;
    // The tempo change at bar 9 stands before the one at 5.5, and the locate at 7 before the stop
    // at 6.5, so the sorting is really exercised. The comment after a value and the blank line
    // must not disturb the commands around them.
    const auto parsed = parseWithScript (temp, "# Ardour looping a chorus\n"
                                               "ppq derived\n"
                                               "tempo 124.5   # at bar 1\n"
                                               "tempo 90 from 9\n"
                                               "tempo 100 from 5.5\n"
                                               "start -0.5\n"
                                               "cycle 3 5 nosplit\n"
                                               "\n"
                                               "at 7 locate 2.25\n"
                                               "at 6.5 stop\n"
                                               "at 7 play\n"
                                               "at 8 cycle off\n"
                                               "at 9 cycle 1 2 split\n");
    // Asserted rather than expected, because the lines below dereference both the options and the
    // script inside them.
    ASSERT_TRUE (parsed.options) << parsed.error;
    ASSERT_TRUE (parsed.options->hostScript);
    const auto& script = *parsed.options->hostScript;
    EXPECT_EQ (script.reporting, HostScript::Reporting::ppqDerived);
    // A tempo without "from" is the one at bar 1 and is kept in its own optional value. That is
    // why three tempo lines leave two entries in tempoChanges.
    EXPECT_EQ (script.bpm, 124.5);
    ASSERT_EQ (script.tempoChanges.size(), 2u);
    EXPECT_EQ (script.tempoChanges[0].bar, 5.5) << "in song order";
    EXPECT_EQ (script.tempoChanges[0].bpm, 100.0);
    EXPECT_EQ (script.tempoChanges[1].bar, 9.0);
    // A start below bar 1 is pre-roll: -0.5 begins one and a half bars before bar 1.
    EXPECT_EQ (script.startBar, -0.5);
    ASSERT_TRUE (script.cycle);
    EXPECT_EQ (script.cycle->fromBar, 3.0);
    EXPECT_EQ (script.cycle->toBar, 5.0);
    EXPECT_FALSE (script.cycle->split);

    using Kind = HostScript::Event::Kind;
    // The count must be right before the loop runs, since the loop goes up to events.size() while
    // indexing the five-entry table of expected values.
    ASSERT_EQ (script.events.size(), 5u);
    // The stop at 6.5 moves ahead of the two events at 7. Those two share a time, so locate must
    // stay before play as written; swapped, the host would play from the old position before
    // jumping.
    const std::pair<Kind, double> timeline[] = { { Kind::stop, 6.5 }, { Kind::locate, 7.0 }, { Kind::play, 7.0 }, { Kind::cycleOff, 8.0 }, { Kind::cycle, 9.0 } };
    for (size_t i = 0; i < script.events.size(); ++i)
    {
        EXPECT_EQ (script.events[i].kind, timeline[i].first) << i << ": by time, equal times in the script's order";
        EXPECT_EQ (script.events[i].atBar, timeline[i].second) << i;
    }
    // The event's own time and its destination are separate values: this one happens at bar 7 and
    // jumps to bar 2.25.
    EXPECT_EQ (script.events[1].toBar, 2.25);
    // A cycle event carries its own range and split flag, apart from the script's opening cycle of
    // 3 to 5 without a split.
    EXPECT_EQ (script.events[4].cycle.fromBar, 1.0);
    EXPECT_EQ (script.events[4].cycle.toBar, 2.0);
    EXPECT_TRUE (script.events[4].cycle.split);

    // A script without commands is still a valid host, so hostScript is set and holds the defaults
    // checked below.
    const auto empty = parseWithScript (temp, "# nothing but a comment\n");
    ASSERT_TRUE (empty.options) << empty.error;
    EXPECT_EQ (empty.options->hostScript->reporting, HostScript::Reporting::ppqGiven);
    EXPECT_FALSE (empty.options->hostScript->bpm) << "the render's tempo when the script gives none";
    EXPECT_EQ (empty.options->hostScript->startBar, 1.0);
}

// Runs three groups of mistakes through the parser: bad script text, options that clash with a
// script, and a script file that is absent. All of them must come back without options and with an
// error text.
TEST (RenderHostScript, RefusesMistakesWithOneLineNamingTheLine)
{
    struct Case
    {
        const char* script;
        // Part of the expected message. Rows that begin with "line N" also pin the line number and
        // the quoted line; the others check just the reason.
        const char* fragment;
    };
    const Case cases[] = {
        { "ppq maybe", "line 1 ('ppq maybe'): write 'ppq given', 'ppq given ticks N' or 'ppq derived'" },
        { "ppq given ticks 0", "line 1 ('ppq given ticks 0'): ticks per quarter note are a whole number from 1 to 1000000" },
        { "ppq given\nppq derived", "line 2 ('ppq derived'): ppq is given twice" },
        { "tempo 500", "the tempo must be from 20 to 400 BPM, not '500'" },
        { "tempo fast", "the tempo must be from 20 to 400 BPM, not 'fast'" },
        { "tempo 120\ntempo 100", "line 2 ('tempo 100'): the tempo at bar 1 is given twice" },
        { "tempo 90 from 1", "the tempo at bar 1 is 'tempo BPM'" },
        { "tempo 90 from 0.5", "a tempo change's bar must be a number of bars from 1" },
        { "tempo 90 at 9", "write it as 'tempo BPM from BAR'" },
        { "tempo 90 from 9\n# the bridge\ntempo 100 from 9", "line 3 ('tempo 100 from 9'): a second tempo change at the same bar" },
        { "start", "write it as 'start BAR'" },
        { "start x", "the start must be a number of bars" },
        { "start 20000", "the start must be a number of bars from -10000 to 10000, not '20000'" },
        { "cycle 5 3 split", "the cycle must end after it starts" },
        { "cycle 3 3 split", "the cycle must end after it starts" },
        { "cycle 3 5", "a cycle is FROM TO split or FROM TO nosplit" },
        { "cycle 3 5 loop", "a cycle is split or nosplit, not 'loop'" },
        { "cycle 3 5 split\ncycle 1 2 split", "line 2 ('cycle 1 2 split'): cycle is given twice" },
        { "at -1 stop", "an event's time must be a number of bars from 0" },
        { "at 2", "write it as 'at T stop|play|locate BAR|cycle ...'" },
        { "at 2 pause", "after 'at T' comes stop, play, locate BAR" },
        { "at 2 stop now", "write it as 'at T stop'" },
        { "at 2 locate", "write it as 'at T locate BAR'" },
        { "at 2 locate end", "a locate's bar must be a number" },
        { "at 2 cycle 4 3 nosplit", "the cycle must end after it starts" },
        { "at 2 cycle off now", "a cycle is FROM TO split or FROM TO nosplit" },
        { "# intro\n\nwarp 3", "line 3 ('warp 3'): unknown command 'warp'" },
    };
    testaudio::TempFolder temp;
    for (const auto& c : cases)
    {
        const auto parsed = parseWithScript (temp, c.script);
        EXPECT_FALSE (parsed.options) << c.script;
        // The message gives the file's name without its folder, so the expected prefix is the same
        // wherever the temporary folder lies.
        EXPECT_TRUE (parsed.error.startsWith ("--host-script host.txt line ")) << parsed.error;
        EXPECT_TRUE (parsed.error.contains (c.fragment)) << c.script << "\n" << parsed.error;
        // The error is meant to be printed as a single line, even when the script that caused it
        // has several.
        EXPECT_FALSE (parsed.error.containsChar ('\n')) << parsed.error;
    }

    // The script is the host: neither --host nor --transport goes with it.
    struct ArgumentCase
    {
        juce::StringArray extra;
        const char* fragment;
    };
    const ArgumentCase arguments[] = {
        { { "--host", "samples" }, "cannot be combined with --host or --transport" },
        { { "--transport", "stop@1" }, "cannot be combined with --host or --transport" },
    };
    for (const auto& c : arguments)
    {
        // The script is valid here, so the refusal can come just from the option added beside it.
        const auto parsed = parseWithScript (temp, "ppq given", c.extra);
        EXPECT_FALSE (parsed.options) << c.extra.joinIntoString (" ");
        EXPECT_TRUE (parsed.error.contains (c.fragment)) << parsed.error;
    }
    // The first list ends right after --host-script, leaving it without a value; the second names
    // a path that does not exist.
    for (const auto& args : { juce::StringArray { "--out", "x.wav", "--host-script" }, juce::StringArray { "--out", "x.wav", "--host-script", "/nonexistent/host.txt" } })
    {
        const auto parsed = parseRenderOptions (args);
        EXPECT_FALSE (parsed.options) << args.joinIntoString (" ");
        EXPECT_TRUE (parsed.error.contains ("--host-script needs a file") || parsed.error.contains ("cannot read /nonexistent/host.txt")) << parsed.error;
    }
}

// The tool plays the whole script (pre-roll, tempo change, split cycle, stop, locate,
// play) and writes the render's full length.
TEST (RenderHostScript, ToolRendersWithAScript)
{
    testaudio::TempFolder temp;
    const auto script = temp.file ("ardour.txt");
    // The events form one sequence: the cycle from 3 to 5 runs until the stop at 6.5, the locate
    // moves the stopped host to bar 3 at 7, and play resumes at 8.
    script.replaceWithText ("ppq given\n"
                            "tempo 120\n"
                            "tempo 90 from 9\n"
                            "start 0.5\n"
                            "cycle 3 5 split\n"
                            "at 6.5 stop\n"
                            "at 7 locate 3\n"
                            "at 8 play\n");
    const auto out = temp.file ("scripted.wav");
    const auto events = temp.file ("scripted.jsonl");
    const auto run = runTool ({ "--demo", "--bars", "10", "--seed", "2", "--host-script", script.getFullPathName(), "--out",
        out.getFullPathName(), "--events", events.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // Ten bars of four beats at 120 BPM last 10 x 2 s = 20 s. The slower tempo from bar 9 and the
    // stopped stretch do not alter the expected length.
    EXPECT_TRUE (run.output.contains ("rendered 20.00 s")) << run.output;
    double rate = 0.0;
    const auto mix = testaudio::readAudioFile (out, &rate);
    // No --rate is passed, so this is the tool's default. The variable starts at 0, so the check
    // passes only once the reader has filled it in.
    EXPECT_EQ (rate, 48000.0);
    // One bar is 2 s at 48000 samples per second, or 96000 samples, which makes 960000 in all.
    EXPECT_EQ (mix.getNumSamples(), 10 * 96000);
    EXPECT_TRUE (events.existsAsFile());
}
} // namespace render_host_script_test
