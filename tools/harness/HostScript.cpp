/*
 * Turns the script's text into a HostScript, or into an error naming the first bad line. Each line
 * is cut at its comment, split into words and matched on its first word; the readers in Line check
 * the values and note the first complaint. A complaint does not stop the branch it arises in, so
 * values may be stored from a bad line, but the check after the branches then drops the whole
 * script. Tempo changes and events are sorted at the end, so the text may list them in any order.
 */
#include "HostScript.h"

#include "modifiers/TextNumbers.h"

#include <algorithm>

namespace zarnquill
{
namespace
{
using TextNumbers::parseNumber;

// The words of one line after its comment is cut off, and what is wrong with it.
class Line
{
public:
    explicit Line (const juce::String& text)
    {
        words = juce::StringArray::fromTokens (text, " \t", "");
        // Runs of spaces or tabs leave empty tokens, which would shift the word positions the
        // readers count on.
        words.removeEmptyStrings();
    }

    int size() const noexcept { return words.size(); }
    const juce::String& operator[] (int index) const noexcept { return words.getReference (index); }

    // Both limits are accepted. The lowest value differs by use: 0 for an event's time, 1 for a
    // tempo change, and -maxBar for places in the song, which may lie in a pre-roll.
    std::optional<double> bar (int index, double lowest, const juce::String& what)
    {
        const auto value = parseNumber (words[index]);
        if (!value || *value < lowest || *value > HostScript::maxBar)
            return complain (what + " must be a number of bars from " + juce::String (lowest, lowest == std::floor (lowest) ? 0 : 2) + " to "
                             + juce::String (HostScript::maxBar, 0) + ", not '" + words[index] + "'");
        return value;
    }

    std::optional<double> tempo (int index)
    {
        const auto value = parseNumber (words[index]);
        // The message spells the limits out, so it has to change together with minBpm and maxBpm.
        if (!value || *value < HostScript::minBpm || *value > HostScript::maxBpm)
            return complain ("the tempo must be from 20 to 400 BPM, not '" + words[index] + "'");
        return value;
    }

    // "FROM TO split|nosplit" from `index` on, ending the line.
    std::optional<HostScript::Cycle> cycle (int index)
    {
        // The count takes in the words before the range: 'cycle 5 9 split' has four with index 1,
        // 'at 2 cycle 5 9 split' has six with index 3.
        if (size() != index + 3)
            return complain ("a cycle is FROM TO split or FROM TO nosplit");
        const auto from = bar (index, -HostScript::maxBar, "the cycle's start");
        const auto to = from ? bar (index + 1, -HostScript::maxBar, "the cycle's end") : std::nullopt;
        if (!to)
            return std::nullopt;
        // Equal ends are refused too, as [FROM, TO) would then be empty.
        if (*to <= *from)
            return complain ("the cycle must end after it starts");
        if (words[index + 2] != "split" && words[index + 2] != "nosplit")
            return complain ("a cycle is split or nosplit, not '" + words[index + 2] + "'");
        return HostScript::Cycle { *from, *to, words[index + 2] == "split" };
    }

    // The count includes the command itself. A mismatch is already noted as the line's problem, so
    // the caller only has to stop.
    bool wants (int count, const juce::String& form)
    {
        if (size() == count)
            return true;
        complain ("write it as '" + form + "'");
        return false;
    }

    // Keeps the first reason, which a follow-up complaint must not replace. Returning nullopt lets
    // a reader of any optional type refuse with a single return statement.
    std::nullopt_t complain (const juce::String& why)
    {
        if (problem.isEmpty())
            problem = why;
        return std::nullopt;
    }

    // Empty as long as the line is good; parseHostScript tests it after each command.
    juce::String problem;

private:
    juce::StringArray words;
};

// One event after "at T"; the line's problem when there is none.
std::optional<HostScript::Event> parseEvent (Line& line, double atBar)
{
    HostScript::Event event;
    event.atBar = atBar;
    // Relies on the caller having checked that the line has at least three words.
    const auto& what = line[2];
    if (what == "stop" || what == "play")
    {
        if (!line.wants (3, "at T " + what))
            return std::nullopt;
        event.kind = what == "stop" ? HostScript::Event::Kind::stop : HostScript::Event::Kind::play;
        return event;
    }
    if (what == "locate")
    {
        if (!line.wants (4, "at T locate BAR"))
            return std::nullopt;
        const auto to = line.bar (3, -HostScript::maxBar, "a locate's bar");
        if (!to)
            return std::nullopt;
        event.kind = HostScript::Event::Kind::locate;
        event.toBar = *to;
        return event;
    }
    if (what == "cycle")
    {
        // Tested before the range, because cycle() would refuse a line of four words here.
        if (line.size() == 4 && line[3] == "off")
        {
            event.kind = HostScript::Event::Kind::cycleOff;
            return event;
        }
        const auto cycle = line.cycle (3);
        if (!cycle)
            return std::nullopt;
        event.kind = HostScript::Event::Kind::cycle;
        event.cycle = *cycle;
        return event;
    }
    return line.complain ("after 'at T' comes stop, play, locate BAR, cycle FROM TO split|nosplit or cycle off");
}
} // namespace

ParsedHostScript parseHostScript (const juce::String& text)
{
    HostScript script;
    // The reporting and the start bar have defaults, so only these flags can tell a second setting
    // from the first. The tempo and the cycle are optionals and show it themselves.
    bool haveReporting = false, haveStart = false;
    const auto lines = juce::StringArray::fromLines (text);
    for (int index = 0; index < lines.size(); ++index)
    {
        // Lines without '#' come back whole. Blank and comment-only lines are skipped but still
        // counted, so the number in an error matches the text.
        const auto content = lines[index].upToFirstOccurrenceOf ("#", false, false).trim();
        if (content.isEmpty())
            continue;
        Line line (content);
        // Anything set twice is more likely a slip than an intent: it is refused.
        const auto once = [&line] (bool& given, const juce::String& what) {
            if (given)
                line.complain (what + " is given twice");
            given = true;
        };

        const auto& command = line[0];
        if (command == "ppq")
        {
            once (haveReporting, "ppq");
            const bool plain = line.size() == 2 && (line[1] == "given" || line[1] == "derived");
            // Ticks go with 'given' only, since a derived report has no ppq to round.
            const bool inTicks = line.size() == 4 && line[1] == "given" && line[2] == "ticks";
            if (!plain && !inTicks)
                line.complain ("write 'ppq given', 'ppq given ticks N' or 'ppq derived'");
            script.reporting = line[1] == "derived" ? HostScript::Reporting::ppqDerived : HostScript::Reporting::ppqGiven;
            if (inTicks)
            {
                const int ticks = line[3].getIntValue();
                // Writing the number back as text catches what getIntValue lets through: '96x'
                // reads as 96, but '96' differs from '96x', and '096' is refused in the same way.
                if (ticks < 1 || ticks > 1000000 || juce::String (ticks) != line[3])
                    line.complain ("ticks per quarter note are a whole number from 1 to 1000000");
                script.ppqTicks = ticks;
            }
        }
        else if (command == "tempo")
        {
            if (line.size() == 2)
            {
                // A copy is enough for once() to set, as bpm itself remembers that a tempo was
                // given.
                bool given = script.bpm.has_value();
                once (given, "the tempo at bar 1");
                script.bpm = line.tempo (1);
            }
            else if (line.wants (4, "tempo BPM from BAR") && line[2] == "from")
            {
                const auto bpm = line.tempo (1);
                const auto bar = bpm ? line.bar (3, 1.0, "a tempo change's bar") : std::nullopt;
                // Bar 1 passes the range check, but the transport's tempo map already has its
                // first segment there.
                if (bar && *bar == 1.0)
                    line.complain ("the tempo at bar 1 is 'tempo BPM'");
                else if (bar && std::any_of (script.tempoChanges.begin(), script.tempoChanges.end(), [&] (const auto& change) { return change.bar == *bar; }))
                    line.complain ("a second tempo change at the same bar");
                else if (bar)
                    script.tempoChanges.push_back ({ *bar, *bpm });
            }
            else
                line.complain ("write it as 'tempo BPM from BAR'");
        }
        else if (command == "start")
        {
            once (haveStart, "start");
            if (line.wants (2, "start BAR"))
                if (const auto bar = line.bar (1, -HostScript::maxBar, "the start"))
                    script.startBar = *bar;
        }
        else if (command == "cycle")
        {
            bool given = script.cycle.has_value();
            once (given, "cycle");
            script.cycle = line.cycle (1);
        }
        else if (command == "at")
        {
            // Event times count rendered bars from 0, unlike song bars: 'at 0 locate 5' acts on
            // the very first block.
            if (line.size() < 3)
                line.complain ("write it as 'at T stop|play|locate BAR|cycle ...'");
            else if (const auto at = line.bar (1, 0.0, "an event's time"))
                if (const auto event = parseEvent (line, *at))
                    script.events.push_back (*event);
        }
        else
            line.complain ("unknown command '" + command + "' (ppq, tempo, start, cycle, at)");

        if (line.problem.isNotEmpty())
            return { std::nullopt, "line " + juce::String (index + 1) + " ('" + content + "'): " + line.problem };
    }

    // Bars are distinct by now, so a plain sort settles the order. The transport places each tempo
    // change by the ones before it and needs them rising.
    std::sort (script.tempoChanges.begin(), script.tempoChanges.end(), [] (const auto& a, const auto& b) { return a.bar < b.bar; });
    // Events may share a time, and a stable sort keeps their written order. The transport stops
    // looking at the first event not yet due, so an unsorted list would hold back later entries.
    std::stable_sort (script.events.begin(), script.events.end(), [] (const auto& a, const auto& b) { return a.atBar < b.atBar; });
    return { script, {} };
}
} // namespace zarnquill
