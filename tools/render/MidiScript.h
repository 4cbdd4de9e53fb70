#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <vector>

namespace zarnquill
{
// What an outside controller does during a render: the notes and controllers of a
// standard MIDI file, and learn requests armed at given bars as a user would arm
// them in the editor. Times count from the start of the rendered transport.
struct LearnRequest
{
    enum class Kind
    {
        note, // index: 0-7 pad, 8 modifier toggle, 9-16 preset slot
        weight, // index: weight controller slot 0-25
        padProb // index: pad 0-7
    };
    Kind kind = Kind::note;
    int index = 0;
    double bar = 0.0;
};

namespace LearnRequests
{
// "note:8@1.5,weight:3@0,padprob:2@4": an error line, or empty when parsed.
juce::String parse (const juce::String& text, std::vector<LearnRequest>& out);
}

class MidiScript
{
public:
    // Reads every note-on, note-off and controller of every track. An error line
    // when the file cannot be read as a standard MIDI file.
    juce::String loadFile (const juce::File& file, double sampleRate);

    // Copies the events of [start, start + numSamples) into the block's buffer at
    // their offsets.
    void fillBlock (juce::int64 start, int numSamples, juce::MidiBuffer& midi) const;

    int getNumEvents() const noexcept { return static_cast<int> (events.size()); }

private:
    struct Event
    {
        juce::int64 sample = 0;
        juce::MidiMessage message;
    };
    std::vector<Event> events; // in time order
};
} // namespace zarnquill
