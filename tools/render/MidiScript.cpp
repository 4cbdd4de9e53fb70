/*
 * Turns learn requests and a MIDI file into data a render can look up by time. loadFile converts
 * the file to sample positions and sorts them, and fillBlock relies on that order to find a
 * block's events.
 */
#include "MidiScript.h"

#include "modifiers/TextNumbers.h"

#include <algorithm>

namespace zarnquill
{
namespace LearnRequests
{
juce::String parse (const juce::String& text, std::vector<LearnRequest>& out)
{
    for (const auto& item : juce::StringArray::fromTokens (text, ",", ""))
    {
        const auto trimmed = item.trim();
        const auto kindText = trimmed.upToFirstOccurrenceOf (":", false, false).trim().toLowerCase();
        const auto indexText = trimmed.fromFirstOccurrenceOf (":", false, false).upToFirstOccurrenceOf ("@", false, false).trim();
        const auto barText = trimmed.fromFirstOccurrenceOf ("@", false, false).trim();

        LearnRequest request;
        int limit = 0;
        if (kindText == "note")
        {
            request.kind = LearnRequest::Kind::note;
            limit = 16;
        }
        else if (kindText == "weight")
        {
            request.kind = LearnRequest::Kind::weight;
            limit = 25;
        }
        else if (kindText == "padprob")
        {
            request.kind = LearnRequest::Kind::padProb;
            limit = 7;
        }
        else
            return "--learn: '" + trimmed + "' must start with note:, weight: or padprob:";

        const auto index = TextNumbers::parseNumber (indexText);
        const auto bar = barText.isEmpty() ? std::optional<double> (0.0) : TextNumbers::parseNumber (barText);
        // Fractions are refused, not rounded. The limit itself is allowed.
        if (!index || *index < 0 || *index > limit || *index != std::floor (*index))
            return "--learn: the target in '" + trimmed + "' must be a whole number from 0 to " + juce::String (limit);
        if (!bar || *bar < 0.0)
            return "--learn: the bar in '" + trimmed + "' must be a number from 0";
        request.index = static_cast<int> (*index);
        request.bar = *bar;
        out.push_back (request);
    }
    return {};
}
} // namespace LearnRequests

juce::String MidiScript::loadFile (const juce::File& file, double sampleRate)
{
    juce::FileInputStream stream (file);
    if (!stream.openedOk())
        return "cannot read " + file.getFullPathName();

    juce::MidiFile midiFile;
    if (!midiFile.readFrom (stream, true) || midiFile.getTimeFormat() == 0)
        return "not a standard MIDI file: " + file.getFullPathName();
    // Must run before the events are copied: it applies the file's tempo changes, and those
    // messages are dropped below.
    midiFile.convertTimestampTicksToSeconds();

    // Cleared only after a successful read, so a failed load keeps the earlier events.
    events.clear();
    for (int track = 0; track < midiFile.getNumTracks(); ++track)
    {
        const auto* sequence = midiFile.getTrack (track);
        for (const auto* holder : *sequence)
        {
            const auto& message = holder->message;
            if (!(message.isNoteOnOrOff() || message.isController()))
                continue;
            const double seconds = message.getTimeStamp();
            if (!std::isfinite (seconds) || seconds < 0.0)
                continue;
            events.push_back ({ static_cast<juce::int64> (std::llround (seconds * sampleRate)), message });
        }
    }
    // A stable sort keeps file order at equal positions, so a note-off written before a note-on at
    // the same sample stays before it.
    std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return a.sample < b.sample; });
    return {};
}

void MidiScript::fillBlock (juce::int64 start, int numSamples, juce::MidiBuffer& midi) const
{
    // Each call searches afresh, so blocks may come in any order. With start 24000 and 512
    // samples, an event at 24100 gets offset 100, and one at 24512 belongs to the next block.
    auto it = std::lower_bound (events.begin(), events.end(), start, [] (const Event& e, juce::int64 s) { return e.sample < s; });
    for (; it != events.end() && it->sample < start + numSamples; ++it)
        midi.addEvent (it->message, static_cast<int> (it->sample - start));
}
} // namespace zarnquill
