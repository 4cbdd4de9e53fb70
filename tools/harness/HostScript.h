#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace zarnquill
{
// A host's transport written down, so that what a real DAW reports (locates, a
// cycle range, a pre-roll, tempo changes, stops) can be replayed without one: how
// the host reports its position, its tempo map, where playback starts, its cycle
// range and what happens when. Song positions are bars counted from 1 (bar 1 is
// ppq 0, bar 7.5 halfway through bar 7), 4/4 throughout; events are timed in bars
// of the render itself, as the output file counts them.
//
// The text form, one command a line, '#' starting a comment:
//   ppq given [ticks N] | ppq derived   what the host tells (derived: no ppq, as LV2 through
//                                       JUCE 7; ticks: ppq rounded to N ticks a quarter note,
//                                       as hosts that count in ticks report it)
//   tempo BPM [from BAR]         the tempo at bar 1, or a change at a later song bar
//   start BAR                    the song position playback starts from (bar 1 when left out)
//   cycle FROM TO split|nosplit  a cycle range over [FROM, TO)
//   at T stop | play | locate BAR | cycle FROM TO split|nosplit | cycle off
struct HostScript
{
    enum class Reporting
    {
        ppqGiven, // as VST3 hosts: ppq, the bar's start and the cycle range as well
        ppqDerived // as LV2 hosts through JUCE 7: samples, tempo and bar, no ppq
    };

    struct Cycle
    {
        double fromBar = 1.0, toBar = 2.0; // [from, to)
        // Ardour splits the block at the loop's end and hands on the rest from its
        // start; other hosts let the block cross the end and wrap the next one.
        bool split = true;
    };

    struct TempoChange
    {
        double bar = 1.0;
        double bpm = 120.0;
    };

    struct Event
    {
        enum class Kind
        {
            stop,
            play,
            locate,
            cycle,
            cycleOff
        };
        Kind kind = Kind::stop;
        double atBar = 0.0; // of rendered time
        double toBar = 1.0; // where a locate goes
        Cycle cycle; // the range a cycle event sets
    };

    Reporting reporting = Reporting::ppqGiven;
    int ppqTicks = 0; // the reported ppq is rounded to this many ticks a quarter note; 0: exact
    std::optional<double> bpm; // at bar 1; the render's own tempo when left out
    std::vector<TempoChange> tempoChanges; // after bar 1, in song order
    double startBar = 1.0;
    std::optional<Cycle> cycle; // on from the start
    std::vector<Event> events; // by time; among equal times in the script's order

    static constexpr double minBpm = 20.0, maxBpm = 400.0;
    static constexpr double maxBar = 10000.0; // song bars lie within +-maxBar
};

struct ParsedHostScript
{
    std::optional<HostScript> script;
    juce::String error; // "line N ('TEXT'): why", when script is empty
};
ParsedHostScript parseHostScript (const juce::String& text);
} // namespace zarnquill
