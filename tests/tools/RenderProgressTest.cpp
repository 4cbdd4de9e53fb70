// The render tool's progress line: on a terminal it counts the bars and the
// real-time factor, rewriting one line a few times a second; through a pipe (a
// script, a CI log) nothing of it appears.
#include "ToolRunner.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace render_progress_test
{

namespace
{
struct TerminalRun
{
    int exitCode = -1;
    std::string output;
    double seconds = 0.0;
};

// Runs the tool with a pseudo-terminal as its stdin, stdout and stderr, as in an
// interactive shell.
TerminalRun runOnTerminal (const std::vector<std::string>& args)
{
    std::vector<std::string> words { ZARNQUILL_RENDER_TOOL };
    words.insert (words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back (word.data());
    argv.push_back (nullptr);

    TerminalRun run;
    const auto start = std::chrono::steady_clock::now();
    int terminal = -1;
    const pid_t child = forkpty (&terminal, nullptr, nullptr, nullptr);
    if (child < 0)
        return run;
    if (child == 0)
    {
        execv (argv[0], argv.data());
        _exit (127);
    }
    char chunk[4096];
    for (;;)
    {
        const auto got = read (terminal, chunk, sizeof (chunk));
        if (got <= 0) // EIO once the tool has closed its side
            break;
        run.output.append (chunk, static_cast<size_t> (got));
    }
    close (terminal);
    int status = 0;
    waitpid (child, &status, 0);
    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    run.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    return run;
}

size_t count (const std::string& text, char c)
{
    return static_cast<size_t> (std::count (text.begin(), text.end(), c));
}
} // namespace

TEST (RenderProgress, ATerminalSeesBarsAndSpeedAFewTimesASecondAPipeSeesNothing)
{
    testaudio::TempFolder temp;
    // Long enough to take a good part of a second even on a fast machine.
    const std::vector<std::string> args { "--demo", "--bars", "48", "--out", temp.file ("a.wav").getFullPathName().toStdString() };

    const auto terminal = runOnTerminal (args);
    ASSERT_EQ (terminal.exitCode, 0) << terminal.output;
    EXPECT_NE (terminal.output.find ("\r48 of 48 bars done, "), std::string::npos) << "the line ends at the total: " << terminal.output;
    EXPECT_NE (terminal.output.find ("x real time"), std::string::npos) << terminal.output;
    const auto updates = count (terminal.output, '\r') - count (terminal.output, '\n'); // the terminal turns each \n into \r\n
    EXPECT_GE (updates, 1u);
    EXPECT_LE (static_cast<double> (updates), terminal.seconds * 4.0 + 2.0) << "at most four updates a second: " << terminal.output;

    juce::StringArray pipedArgs;
    for (const auto& arg : args)
        pipedArgs.add (arg);
    const auto piped = runTool (pipedArgs);
    ASSERT_EQ (piped.exitCode, 0) << piped.output;
    EXPECT_FALSE (piped.output.containsChar ('\r')) << piped.output;
    EXPECT_FALSE (piped.output.contains ("bars done")) << piped.output;
    EXPECT_TRUE (piped.output.contains ("rendered")) << "the summary still comes: " << piped.output;
}
} // namespace render_progress_test
