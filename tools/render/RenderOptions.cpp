/*
 * Turns the command line into a RenderOptions, or into one error message and no options.
 * parseRenderOptions walks the arguments once from left to right; an option with values checks
 * them on the spot and moves the index past them, and values with a syntax of their own go to a
 * parser for it. The first error ends the walk. Rules that tie options together wait until after
 * the loop, because options may come in any order.
 */
#include "RenderOptions.h"

#include "modifiers/TextNumbers.h"
#include "realtime/RealtimeThreadPool.h"

namespace zarnquill
{
namespace
{
// The messages for --bpm, --bars, --rate and --block spell these limits out as text, so a changed
// limit needs its message changed too. maxBars also bounds the bars of --transport, whose message
// is built from the constant.
constexpr double minBpm = 20.0, maxBpm = 400.0;
constexpr double maxBars = 10000.0;
constexpr double minRate = 8000.0, maxRate = 384000.0;
constexpr int maxBlock = 65536;

using TextNumbers::parseNumber;

// "speed=2,stretch=1.5,arp=32/4/2": one transform, or an error message.
std::optional<PadTransform> parseTransform (int padIndex, const juce::String& text, juce::String& error)
{
    // `error` must come in empty, because a text left in it would make the first item fail. A key
    // given twice keeps its last value, and a key left out keeps its optional empty.
    PadTransform transform;
    transform.padIndex = padIndex;
    for (const auto& item : juce::StringArray::fromTokens (text, ",", ""))
    {
        const auto key = item.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto value = item.fromFirstOccurrenceOf ("=", false, false).trim();
        // An item with nothing after "=", or without one, gives no parts and so no numbers:
        // "speed" alone then fails on the count. "arp=32/4/2" gives 32, 4 and 2.
        const auto parts = juce::StringArray::fromTokens (value, "/", "");
        std::vector<double> numbers;
        for (const auto& part : parts)
        {
            const auto number = parseNumber (part);
            if (!number)
            {
                error = "--pad-transform: '" + item + "' needs numbers";
                return std::nullopt;
            }
            numbers.push_back (*number);
        }
        const auto wants = [&] (size_t count) {
            if (numbers.size() == count)
                return true;
            error = "--pad-transform: '" + key + "' takes " + juce::String (static_cast<int> (count)) + " number(s)";
            return false;
        };

        // A known key with the wrong count falls through the other branches to the last one, where
        // the isEmpty test keeps the count message from being replaced by "unknown key". For
        // "arp=32/4", wants (3) sees two numbers and the error says that arp takes 3. Numbers for
        // int fields lose their fraction: slices=4.9 gives 4.
        if (key == "speed" && wants (1))
            transform.speed = numbers[0];
        else if (key == "stretch" && wants (1))
            transform.stretch = numbers[0];
        else if (key == "pitch" && wants (1))
            transform.pitch = numbers[0];
        else if (key == "slices" && wants (1))
            transform.randomSlices = static_cast<int> (numbers[0]);
        else if (key == "arp" && wants (3))
            transform.arp = std::array<int, 3> { static_cast<int> (numbers[0]), static_cast<int> (numbers[1]), static_cast<int> (numbers[2]) };
        else if (key == "repeat" && wants (2))
            transform.repeat = std::array<int, 2> { static_cast<int> (numbers[0]), static_cast<int> (numbers[1]) };
        else if (key == "pingpong" && wants (1))
            transform.pingPongDivision = numbers[0];
        else if (error.isEmpty())
            error = "--pad-transform: unknown key '" + key + "' (speed, stretch, pitch, slices, arp, repeat, pingpong)";

        // Leaving at the first bad item means that the next one starts with an empty error, which
        // the chain above relies on.
        if (error.isNotEmpty())
            return std::nullopt;
    }
    return transform;
}

// "stop@2,play@3.5": the transport's changes, or an error message.
juce::String parseTransportChanges (const juce::String& text, std::vector<TransportChange>& changes)
{
    for (const auto& item : juce::StringArray::fromTokens (text, ",", ""))
    {
        const auto word = item.upToFirstOccurrenceOf ("@", false, false).trim();
        const auto bar = parseNumber (item.fromFirstOccurrenceOf ("@", false, false));
        // Without an "@" the whole item comes back as the word, so a plain "stop" would pass the
        // word test; looking for the "@" itself catches it.
        if ((word != "stop" && word != "play") || !item.contains ("@"))
            return "--transport: '" + item + "' must be stop@BAR or play@BAR";
        if (!bar || *bar < 0.0 || *bar > maxBars)
            return "--transport: '" + item + "' needs a bar from 0 to " + juce::String (maxBars, 0);
        changes.push_back ({ word == "play", *bar });
    }
    // Each use of --transport adds to the same list, so the sort takes in the earlier ones as
    // well. Being stable, it keeps changes at one bar in the order written: in "stop@2,play@2" the
    // stop stays first.
    std::stable_sort (changes.begin(), changes.end(), [] (const auto& a, const auto& b) { return a.bar < b.bar; });
    return {};
}

juce::File resolvePath (const juce::String& text)
{
    // A relative name counts from the folder the program was started in; an absolute path is kept
    // as it is.
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}
} // namespace

juce::String renderUsage()
{
    // The defaults shown (120, 8, 48000, 512) repeat the initial values in RenderOptions, and
    // ranges such as 0.5 to 32 repeat checks in the parser, so text and code have to change
    // together.
    return "usage: zarnquill-render --out FILE.wav [--demo] [--pad N FILE]... [--pad-fit N auto|own|BARS[,tape]]... [--bpm 120] [--bars 8]\n"
           "                        [--rate 48000] [--block 512] [--workers N] [--stems DIR] [--host timeline|samples|changes|rolling|none]\n"
           "                        [--transport stop@BAR,play@BAR...] [--host-script FILE]\n"
           "                        [--pad-transform N KEY=VALUE[,KEY=VALUE...]]...\n"
           "  transform keys: speed=X stretch=X pitch=SEMITONES slices=N (random slicing)\n"
           "                  arp=GRID/LENGTH/REPEATS repeat=GRID/REPETITIONS pingpong=DIVISION (whole notes)\n"
           "                        [--seed N] [--events FILE.jsonl] [--force TYPE[=TEXT]]...\n"
           "                        [--weights all=W,TYPE=W...] [--pad-probs all=P,PAD=P...]\n"
           "                        [--cadence fixed:BARS|variable:MIN-MAX|timed:MINSEC-MAXSEC] [--quantize CELLS] [--parts N]\n"
           "                        [--state-in FILE] [--state-out FILE] [--sample-folder DIR]... [--demo-dir DIR]\n"
           "                        [--midi FILE.mid] [--learn note:TARGET@BAR,weight:SLOT@BAR,padprob:PAD@BAR]\n"
           "                        [--plot FILE.png] [--repeat N]\n"
           "  --pad loads a file fitted to the song, as the plug-in does: it lasts its length in bars (from the file's\n"
           "  tempo, its name or its duration) at the song's tempo, time-stretched. --pad-fit changes a pad's fit:\n"
           "  auto (the length found), own (its own speed) or BARS (0.5 to 32), by tape (repitched) with ,tape.\n"
           "  --out may be left out when --events, --state-out or --plot is given.\n"
           "  TYPE is a modifier number (0-28) or display name (\"Beat Slice\"); TEXT sets its settings,\n"
           "  e.g. Speed=2, \"Arp Slice=8|32|2\", \"Delay=1/8,1/16|0.5|fb:0.3\", Reverb=0.75.\n"
           "  Each --force applies to the next firing in turn. W, P are 0..1.\n"
           "  --state-in restores a saved session (its pads load from their paths) before the other options apply;\n"
           "  --state-out saves the session after the render. A session's folder is that of its file: samples\n"
           "  missing from their saved paths are looked for relative to it, to the sample folders\n"
           "  (--sample-folder, else the user's list or music folder) and by name under both.\n"
           "  --demo-dir keeps the demo loops, so a saved session can find them again. --midi plays a file's notes and controllers from the first bar;\n"
           "  --learn arms note learn (TARGET 0-7 pad, 8 modifier toggle, 9-16 preset slot) or controller\n"
           "  learn (weight SLOT 0-25, pad 0-7) at the given bar, as the editor would.\n"
           "  --host changes reports the transport only when it or the tempo changes, --host rolling every block\n"
           "  while rolling but once when stopped (both without a musical position, as LV2 hosts through JUCE 7);\n"
           "  --transport stops and restarts the host's transport at bars of the render.\n"
           "  --host-script plays a host written as a script instead of --host and --transport: how it reports\n"
           "  (ppq given|derived), tempo BPM [from BAR], start BAR, cycle FROM TO split|nosplit and, at bars T\n"
           "  of the render, at T stop|play|locate BAR|cycle FROM TO split|nosplit|cycle off (see the README).\n"
           "  --plot draws the render: a lane per pad and one for the mix with their level over time, the bar\n"
           "  lines, and every fired and announced modifier at the bar it happened.\n"
           "  --repeat renders the seeded session N times and reports each block's fastest time of the runs:\n"
           "  what the engine costs, without the interruptions that hit a block in one run only.";
}

ParseResult parseRenderOptions (const juce::StringArray& args)
{
    RenderOptions options;
    bool haveOut = false;
    // These record that an option was written, which its value cannot tell: "--host timeline" sets
    // the same mode as leaving it out.
    bool haveHost = false, haveTransport = false;

    const auto fail = [] (const juce::String& message) { return ParseResult { std::nullopt, message }; };

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // With 3 arguments and i at 2, 2 + 1 < 3 is false, so a trailing --bpm is refused before a
        // missing value is read. It uses i as it stands at the call, so it has to be asked before
        // i moves.
        const auto needValues = [&] (int count) { return i + count < args.size(); };

        if (arg == "--help" || arg == "-h")
        {
            // Help returns at once, ahead of the checks after the loop, so it needs no --out. A
            // bad argument before it still fails first.
            options.showHelp = true;
            return { options, {} };
        }
        if (arg == "--demo")
        {
            options.demo = true;
            continue;
        }
        if (arg == "--out" || arg == "--stems" || arg == "--bpm" || arg == "--bars" || arg == "--rate" || arg == "--block" || arg == "--host")
        {
            if (!needValues (1))
                return fail (arg + " needs a value");
            // This puts the index on the value, and the loop's own step then moves past it.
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
                haveHost = true;
                if (value == "timeline")
                    options.host = HostMode::timeline;
                else if (value == "samples")
                    options.host = HostMode::samples;
                else if (value == "changes")
                    options.host = HostMode::changes;
                else if (value == "rolling")
                    options.host = HostMode::rolling;
                else if (value == "none")
                    options.host = HostMode::none;
                else
                    return fail ("--host must be timeline, samples, changes, rolling or none, not '" + value + "'");
            }
            else
            {
                const auto number = parseNumber (value);
                if (!number)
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
                    // The range and whole-number tests come before the cast: 512 passes, while 0
                    // and 512.5 do not get that far.
                    if (*number < 1.0 || *number > maxBlock || *number != std::floor (*number))
                        return fail ("--block must be a whole number from 1 to 65536");
                    options.blockSize = static_cast<int> (*number);
                }
            }
            continue;
        }
        if (arg == "--workers")
        {
            if (!needValues (1))
                return fail (arg + " needs a value");
            const auto value = args[++i];
            // containsOnly refuses signs and decimal points, so "-1" and "2.0" fail, but it
            // accepts an empty text, which is why that is tested apart. 0 is a valid count and
            // differs from leaving the option out, which keeps workers empty.
            if (value.isEmpty() || !value.containsOnly ("0123456789") || value.getIntValue() > RealtimeThreadPool::maxThreads)
                return fail ("--workers must be a whole number from 0 to " + juce::String (RealtimeThreadPool::maxThreads));
            options.workers = value.getIntValue();
            continue;
        }
        if (arg == "--repeat")
        {
            if (!needValues (1))
                return fail (arg + " needs a value");
            const auto value = args[++i];
            // No more than three digits reach getIntValue, so the conversion cannot overflow. The
            // limit counts characters: "100" passes, "0100" does not.
            if (value.isEmpty() || !value.containsOnly ("0123456789") || value.length() > 3 || value.getIntValue() < 1 || value.getIntValue() > RenderOptions::maxRepeats)
                return fail ("--repeat must be a whole number from 1 to " + juce::String (RenderOptions::maxRepeats));
            options.repeat = value.getIntValue();
            continue;
        }
        if (arg == "--pad-transform")
        {
            if (!needValues (2))
                return fail ("--pad-transform needs a pad number and KEY=VALUE[,KEY=VALUE...]");
            // Both values are read ahead of i, which skips them only at the end of the branch.
            // Pads count from 1 on the command line and from 0 in the options, so "3" becomes
            // padIndex 2.
            const auto number = parseNumber (args[i + 1]);
            if (!number || *number < 1 || *number > 8 || *number != std::floor (*number))
                return fail ("--pad-transform pad number must be 1 to 8, not '" + args[i + 1] + "'");
            juce::String error;
            auto transform = parseTransform (static_cast<int> (*number) - 1, args[i + 2], error);
            if (!transform)
                return fail (error);
            // Entries are appended, not merged: two uses for one pad stay two transforms, in the
            // order written.
            options.transforms.push_back (*transform);
            i += 2;
            continue;
        }
        if (arg == "--seed" || arg == "--events" || arg == "--force" || arg == "--weights" || arg == "--pad-probs" || arg == "--cadence" || arg == "--quantize" || arg == "--parts")
        {
            if (!needValues (1))
                return fail (arg + " needs a value");
            const auto value = args[++i];
            // Branches that hand their value to a ModelOptions parser leave its message here for
            // the shared test at the end; the others return their own failure directly.
            juce::String error;

            if (arg == "--seed")
            {
                const auto trimmed = value.trim();
                // Eighteen characters keep the number inside 64 bits, as eighteen nines are still
                // below 9.2e18; a minus sign uses up one of them. One leading minus is taken off
                // before the digit test, so "--5" fails. A lone "-" is tested apart, since nothing
                // is left of it for containsOnly to refuse.
                if (trimmed.isEmpty() || trimmed.length() > 18 || !trimmed.substring (trimmed.startsWithChar ('-') ? 1 : 0).containsOnly ("0123456789") || trimmed == "-")
                    return fail ("--seed needs a whole number, not '" + value + "'");
                options.seed = trimmed.getLargeIntValue();
            }
            else if (arg == "--events")
            {
                options.eventsFile = resolvePath (value);
                // A name that does not exist yet passes, as the file is an output; a folder cannot
                // be written as one.
                if (options.eventsFile->isDirectory())
                    return fail ("--events names a folder: " + options.eventsFile->getFullPathName());
            }
            else if (arg == "--force")
            {
                ForceSetting force;
                error = ModelOptions::parseForce (value, force);
                // The entry is added before the error is looked at, but a failed parse returns no
                // options, so it goes no further. Appending keeps the order that decides which
                // firing each one applies to.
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
                // The limit also goes into the message, and the same comparison picks the field
                // below: "--quantize 16" is within 64 and lands in quantize, while "--parts 5" is
                // over 4 and fails.
                const int limit = arg == "--quantize" ? 64 : 4;
                if (!number || *number < 1.0 || *number > limit || *number != std::floor (*number))
                    return fail (arg + " must be a whole number from 1 to " + juce::String (limit) + ", not '" + value + "'");
                (arg == "--quantize" ? options.quantize : options.parts) = static_cast<int> (*number);
            }
            if (error.isNotEmpty())
                return fail (error);
            continue;
        }
        if (arg == "--plot")
        {
            if (!needValues (1))
                return fail ("--plot needs a file name");
            const auto file = resolvePath (args[++i]);
            if (file.isDirectory())
                return fail ("--plot names a folder: " + file.getFullPathName());
            // The test ignores case, so "mix.PNG" passes. Another ending is refused, not replaced.
            if (!file.hasFileExtension ("png"))
                return fail ("--plot writes a PNG picture; its name must end in .png: " + file.getFullPathName());
            options.plotFile = file;
            continue;
        }
        if (arg == "--sample-folder")
        {
            if (!needValues (1))
                return fail ("--sample-folder needs a folder");
            const auto folder = resolvePath (args[++i]);
            // This folder is searched, so it must exist already, unlike --demo-dir, which may name
            // a new one.
            if (!folder.isDirectory())
                return fail ("--sample-folder names no folder: " + folder.getFullPathName());
            options.sampleFolders.add (folder);
            continue;
        }
        if (arg == "--state-in" || arg == "--state-out" || arg == "--demo-dir" || arg == "--midi" || arg == "--learn" || arg == "--transport")
        {
            if (!needValues (1))
                return fail (arg + " needs a value");
            const auto value = args[++i];
            if (arg == "--learn" || arg == "--transport")
            {
                // Once set, the flag has to stay set: a --learn after --transport would otherwise
                // clear it, and the check against --host-script would miss the transport.
                haveTransport = haveTransport || arg == "--transport";
                const auto error = arg == "--learn" ? LearnRequests::parse (value, options.learnRequests)
                                                    : parseTransportChanges (value, options.transportChanges);
                if (error.isNotEmpty())
                    return fail (error);
                continue;
            }
            // Four options share this path and differ in their checks: the two inputs must exist,
            // --state-out may be new but not a folder, and --demo-dir may be new but not a file.
            // The assignment at the end falls back to midiFile, so a further option in this group
            // needs its own case there.
            const auto file = resolvePath (value);
            if ((arg == "--state-in" || arg == "--midi") && !file.existsAsFile())
                return fail ("cannot read " + file.getFullPathName());
            if (arg == "--state-out" && file.isDirectory())
                return fail ("--state-out names a folder: " + file.getFullPathName());
            if (arg == "--demo-dir" && file.existsAsFile())
                return fail ("--demo-dir names a file: " + file.getFullPathName());
            (arg == "--state-in" ? options.stateIn : arg == "--state-out" ? options.stateOut
                    : arg == "--demo-dir"                                 ? options.demoDir
                                                                          : options.midiFile) = file;
            continue;
        }
        if (arg == "--host-script")
        {
            if (!needValues (1))
                return fail ("--host-script needs a file");
            const auto file = resolvePath (args[++i]);
            if (!file.existsAsFile())
                return fail ("cannot read " + file.getFullPathName());
            // Parsing the script here makes its mistakes argument errors, reported with the file's
            // name before any rendering.
            auto parsed = parseHostScript (file.loadFileAsString());
            if (!parsed.script)
                return fail ("--host-script " + file.getFileName() + " " + parsed.error);
            options.hostScript = std::move (parsed.script);
            continue;
        }
        if (arg == "--pad-fit")
        {
            if (!needValues (2))
                return fail ("--pad-fit needs a pad number and auto|own|BARS[,tape]");
            const auto number = parseNumber (args[i + 1]);
            if (!number || *number < 1 || *number > 8 || *number != std::floor (*number))
                return fail ("--pad-fit pad number must be 1 to 8, not '" + args[i + 1] + "'");
            PadFitArgument fit;
            fit.padIndex = static_cast<int> (*number) - 1;
            // A StringArray gives an empty string for an index past its end, so parts[0] and
            // parts[1] are read below without a size test; "4" leaves the second one empty.
            const auto parts = juce::StringArray::fromTokens (args[i + 2], ",", "");
            const auto length = parts[0].trim().toLowerCase();
            if (length == "auto")
                fit.length = PadFitArgument::Length::automatic;
            else if (length == "own")
                fit.length = PadFitArgument::Length::own;
            else if (const auto bars = parseNumber (length); bars && *bars >= 0.5 && *bars <= 32.0)
            {
                // Only this case sets bars; for auto and own it stays 0.
                fit.length = PadFitArgument::Length::bars;
                fit.bars = *bars;
            }
            else
                return fail ("--pad-fit: the length must be auto, own or bars from 0.5 to 32, not '" + parts[0] + "'");
            const auto by = parts[1].trim().toLowerCase();
            // Three things fail here: a third part, a second part other than tape or stretch ("4,"
            // has an empty one), and own followed by either word. "own" alone passes.
            if (parts.size() > 2 || (parts.size() == 2 && by != "tape" && by != "stretch") || (by.isNotEmpty() && fit.length == PadFitArgument::Length::own))
                return fail ("--pad-fit: after the length comes tape or stretch (and nothing after own), not '" + args[i + 2] + "'");
            // "4,tape" gives tape; "4" and "4,stretch" both give stretch.
            fit.by = by == "tape" ? PadFit::By::tape : PadFit::By::stretch;
            options.padFits.push_back (fit);
            i += 2;
            continue;
        }
        if (arg == "--pad")
        {
            if (!needValues (2))
                return fail ("--pad needs a pad number and a file");
            const auto number = parseNumber (args[i + 1]);
            if (!number || *number < 1 || *number > 8 || *number != std::floor (*number))
                return fail ("--pad number must be 1 to 8, not '" + args[i + 1] + "'");
            const auto file = resolvePath (args[i + 2]);
            if (!file.existsAsFile())
                return fail ("cannot read " + file.getFullPathName());
            // A pad named twice gets two entries, kept in command-line order.
            options.padFiles.push_back ({ static_cast<int> (*number) - 1, file });
            i += 2;
            continue;
        }
        return fail ("unknown argument '" + arg + "'");
    }

    // --stems does not count as an output here, so it cannot stand without one of these four.
    if (!haveOut && !options.eventsFile && !options.stateOut && !options.plotFile)
        return fail ("--out FILE.wav is required (or --events FILE.jsonl, --state-out FILE or --plot FILE.png)");
    if (options.hostScript && (haveHost || haveTransport))
        return fail ("--host-script is the host: it cannot be combined with --host or --transport");
    if (options.demoDir && !options.demo)
        return fail ("--demo-dir needs --demo");
    // A single run needs no seed, so "--repeat 1" passes without one.
    if (options.repeat > 1 && !options.seed)
        return fail ("--repeat needs --seed: each run must render the same session");
    // A later --out replaces an earlier one, so checking after the loop looks at the name that is
    // kept.
    if (haveOut && options.outFile.isDirectory())
        return fail ("--out names a folder: " + options.outFile.getFullPathName());
    return { options, {} };
}
} // namespace zarnquill
