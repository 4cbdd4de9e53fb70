// zarnquill-render: the command-line host. Renders the real processor offline with
// a simulated transport and writes what it outputs.
#include "OfflineRender.h"
#include "ProgressLine.h"
#include "RenderOptions.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <iostream>

using namespace zarnquill;

namespace
{
// Returned for unusable options, and also when a render fails or repeated runs do not match.
constexpr int badInputExitCode = 2;

juce::String decibels (double linear)
{
    if (linear <= 0.0)
        return "-inf";
    // The floor of -200 dB lies far below the default of -100, so very quiet output still shows
    // its real level. A value of 0.5 gives -6.0.
    return juce::String (juce::Decibels::gainToDecibels (linear, -200.0), 1);
}

juce::String summaryLine (const RenderReport& report)
{
    // Seconds of audio per second of work: 10 s rendered in 0.5 s is 20.0x. A wall time of zero
    // gives 0 instead of a division by zero.
    const double factor = report.wallSeconds > 0.0 ? report.secondsRendered / report.wallSeconds : 0.0;
    juce::String line;
    line << "rendered " << juce::String (report.secondsRendered, 2) << " s in " << juce::String (report.wallSeconds, 2)
         << " s (real-time factor " << juce::String (factor, 1) << "x);";
    // Bus 0 is the mix, and the buses after it are numbered from 1.
    for (size_t bus = 0; bus < report.buses.size(); ++bus)
    {
        const auto& levels = report.buses[bus];
        line << " " << (bus == 0 ? juce::String ("Mix") : "Ch" + juce::String (bus)) << " peak " << decibels (levels.peak)
             << " rms " << decibels (levels.rms()) << " dBFS" << (levels.finite ? "" : " NON-FINITE") << (bus + 1 < report.buses.size() ? "," : "");
    }
    return line;
}
} // namespace

int main (int argc, char* argv[])
{
    // Has to live until main returns, as it keeps JUCE's message system set up for everything
    // below.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto parsed = parseRenderOptions (args);
    if (!parsed.options)
    {
        std::cerr << "zarnquill-render: " << parsed.error << "\n"
                  << renderUsage() << std::endl;
        return badInputExitCode;
    }
    if (parsed.options->showHelp)
    {
        std::cout << renderUsage() << std::endl;
        return 0;
    }

    const auto& options = *parsed.options;
    RenderReport report;
    // Repeats the whole render with the same options. The first failure ends the program before
    // any summary is printed.
    for (int run = 0; run < options.repeat; ++run)
    {
        ProgressLine progressLine (ProgressLine::terminal());
        auto thisRun = renderOffline (options, [&progressLine] (const RenderProgress& progress) { progressLine.update (progress); });
        progressLine.finish();
        if (!thisRun.ok)
        {
            std::cerr << "zarnquill-render: " << thisRun.error << std::endl;
            return badInputExitCode;
        }
        // The first run supplies the report, and later runs are only merged into its block times.
        // That comparison goes block by block, so a run with another number of blocks is an error.
        if (run == 0)
            report = std::move (thisRun);
        else if (!keepFastestBlockTimes (report, thisRun))
        {
            std::cerr << "zarnquill-render: run " << (run + 1) << " rendered a different number of blocks" << std::endl;
            return badInputExitCode;
        }
    }

    for (const auto& line : report.padFitLines)
        std::cout << line << std::endl;
    std::cout << summaryLine (report) << std::endl;
    std::cout << "modifiers: " << report.upcomingCount << " announced, " << report.firedCount << " fired, " << report.cueCount
              << " cues" << std::endl;
    // Shared by wall and CPU times so that both lines read alike. The block duration at the end is
    // the time to compare them with: 512 samples at 48 kHz, for instance, last 10666.7 us.
    const auto printTimes = [] (const juce::String& what, const RenderReport::BlockTimes& times) {
        std::cout << what << ": median " << juce::String (juce::roundToInt (times.medianMicros)) << " us, 99.9th percentile " << juce::String (juce::roundToInt (times.p999Micros))
                  << " us, worst " << juce::String (juce::roundToInt (times.worstMicros)) << " us (block " << times.worstBlock << ") over " << times.blocks
                  << " blocks of " << juce::String (times.blockDurationMicros, 1) << " us" << std::endl;
    };
    const auto ofRuns = options.repeat > 1 ? " (each block's fastest of " + juce::String (options.repeat) + " runs)" : juce::String();
    printTimes ("block time" + ofRuns, report.blockTimes);
    printTimes ("block CPU time of the rendering thread" + ofRuns, report.blockCpuTimes);
    // Only a warning on the error stream; the exit code stays 0.
    if (report.lostEvents > 0)
        std::cerr << "zarnquill-render: " << report.lostEvents << " modifier events did not fit the event log" << std::endl;
    return 0;
}
