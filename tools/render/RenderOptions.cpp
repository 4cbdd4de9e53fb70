#include "RenderOptions.h"

namespace
{
constexpr double minBpm = 20.0, maxBpm = 400.0;
constexpr double maxBars = 10000.0;
constexpr double minRate = 8000.0, maxRate = 384000.0;
constexpr int maxBlock = 65536;

std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        return std::nullopt;
    const auto value = trimmed.getDoubleValue();
    if (! std::isfinite (value))
        return std::nullopt;
    return value;
}

juce::File resolvePath (const juce::String& text)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}
} // namespace

juce::String renderUsage()
{
    return "usage: zarnquill-render --out FILE.wav [--demo] [--pad N FILE]... [--bpm 120] [--bars 8]\n"
           "                        [--rate 48000] [--block 512] [--stems DIR] [--host timeline|samples|none]\n"
           "                        [--seed N] [--events FILE.jsonl] [--force TYPE[=TEXT]]...\n"
           "                        [--weights all=W,TYPE=W...] [--pad-probs all=P,PAD=P...]\n"
           "                        [--cadence fixed:BARS|variable:MIN-MAX|timed:MINSEC-MAXSEC] [--quantize CELLS] [--parts N]\n"
           "  --out may be left out when --events is given.\n"
           "  TYPE is a modifier number (0-28) or display name (\"Beat Slice\"); TEXT sets its settings,\n"
           "  e.g. Speed=2, \"Arp Slice=8|32|2\", \"Delay=1/8,1/16|0.5|fb:0.3\", Reverb=0.75.\n"
           "  Each --force applies to the next firing in turn. W, P are 0..1.";
}

ParseResult parseRenderOptions (const juce::StringArray& args)
{
    RenderOptions options;
    bool haveOut = false;

    const auto fail = [] (const juce::String& message) { return ParseResult { std::nullopt, message }; };

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const auto needValues = [&] (int count) { return i + count < args.size(); };

        if (arg == "--help" || arg == "-h")
        {
            options.showHelp = true;
            return { options, {} };
        }
        if (arg == "--demo")
        {
            options.demo = true;
            continue;
        }
        if (arg == "--out" || arg == "--stems" || arg == "--bpm" || arg == "--bars" || arg == "--rate" || arg == "--block"
            || arg == "--host")
        {
            if (! needValues (1))
                return fail (arg + " needs a value");
            const auto value = args[++i];

            if (arg == "--out")
            {
                options.outFile = resolvePath (value);
                haveOut = true;
            }
            else if (arg == "--stems")
            {
                options.stemsDir = resolvePath (value);
            }
            else if (arg == "--host")
            {
                if (value == "timeline")
                    options.host = HostMode::timeline;
                else if (value == "samples")
                    options.host = HostMode::samples;
                else if (value == "none")
                    options.host = HostMode::none;
                else
                    return fail ("--host must be timeline, samples or none, not '" + value + "'");
            }
            else
            {
                const auto number = parseNumber (value);
                if (! number)
                    return fail (arg + " needs a number, not '" + value + "'");
                if (arg == "--bpm")
                {
                    if (*number < minBpm || *number > maxBpm)
                        return fail ("--bpm must be between 20 and 400");
                    options.bpm = *number;
                }
                else if (arg == "--bars")
                {
                    if (*number <= 0.0 || *number > maxBars)
                        return fail ("--bars must be above 0 and at most 10000");
                    options.bars = *number;
                }
                else if (arg == "--rate")
                {
                    if (*number < minRate || *number > maxRate)
                        return fail ("--rate must be between 8000 and 384000");
                    options.sampleRate = *number;
                }
                else
                {
                    if (*number < 1.0 || *number > maxBlock || *number != std::floor (*number))
                        return fail ("--block must be a whole number from 1 to 65536");
                    options.blockSize = static_cast<int> (*number);
                }
            }
            continue;
        }
        if (arg == "--seed" || arg == "--events" || arg == "--force" || arg == "--weights" || arg == "--pad-probs"
            || arg == "--cadence" || arg == "--quantize" || arg == "--parts")
        {
            if (! needValues (1))
                return fail (arg + " needs a value");
            const auto value = args[++i];
            juce::String error;

            if (arg == "--seed")
            {
                const auto trimmed = value.trim();
                if (trimmed.isEmpty() || trimmed.length() > 18 || ! trimmed.substring (trimmed.startsWithChar ('-') ? 1 : 0).containsOnly ("0123456789")
                    || trimmed == "-")
                    return fail ("--seed needs a whole number, not '" + value + "'");
                options.seed = trimmed.getLargeIntValue();
            }
            else if (arg == "--events")
            {
                options.eventsFile = resolvePath (value);
                if (options.eventsFile->isDirectory())
                    return fail ("--events names a folder: " + options.eventsFile->getFullPathName());
            }
            else if (arg == "--force")
            {
                ForceSetting force;
                error = ModelOptions::parseForce (value, force);
                options.forces.push_back (force);
            }
            else if (arg == "--weights")
                error = ModelOptions::parseWeights (value, options.weights);
            else if (arg == "--pad-probs")
                error = ModelOptions::parsePadProbabilities (value, options.padProbabilities);
            else if (arg == "--cadence")
            {
                CadenceSetting cadence;
                error = ModelOptions::parseCadence (value, cadence);
                options.cadence = cadence;
            }
            else
            {
                const auto number = parseNumber (value);
                const int limit = arg == "--quantize" ? 64 : 4;
                if (! number || *number < 1.0 || *number > limit || *number != std::floor (*number))
                    return fail (arg + " must be a whole number from 1 to " + juce::String (limit) + ", not '" + value + "'");
                (arg == "--quantize" ? options.quantize : options.parts) = static_cast<int> (*number);
            }
            if (error.isNotEmpty())
                return fail (error);
            continue;
        }
        if (arg == "--pad")
        {
            if (! needValues (2))
                return fail ("--pad needs a pad number and a file");
            const auto number = parseNumber (args[i + 1]);
            if (! number || *number < 1 || *number > 8 || *number != std::floor (*number))
                return fail ("--pad number must be 1 to 8, not '" + args[i + 1] + "'");
            const auto file = resolvePath (args[i + 2]);
            if (! file.existsAsFile())
                return fail ("cannot read " + file.getFullPathName());
            options.padFiles.push_back ({ static_cast<int> (*number) - 1, file });
            i += 2;
            continue;
        }
        return fail ("unknown argument '" + arg + "'");
    }

    if (! haveOut && ! options.eventsFile)
        return fail ("--out FILE.wav is required (or --events FILE.jsonl)");
    if (haveOut && options.outFile.isDirectory())
        return fail ("--out names a folder: " + options.outFile.getFullPathName());
    return { options, {} };
}
