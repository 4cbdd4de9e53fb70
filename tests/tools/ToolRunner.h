/*
 * Starts the tool as a child process and returns its exit code with everything it printed on both
 * output streams.
 */
#pragma once

#include <juce_core/juce_core.h>

// Runs the real zarnquill-render binary, as a user would.
struct ToolRun
{
    // Stays -1 when the process could not be started.
    int exitCode = -1;
    juce::String output;
};

inline ToolRun runTool (const juce::StringArray& args)
{
    juce::StringArray command { ZARNQUILL_RENDER_TOOL };
    command.addArray (args);
    juce::ChildProcess process;
    if (!process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {};
    ToolRun run;
    // Read before waiting, since a child whose pipe is full blocks until somebody empties it.
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    run.exitCode = static_cast<int> (process.getExitCode());
    return run;
}
