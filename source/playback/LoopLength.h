#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace zarnquill
{
// A sample's musical length: how many bars it lasts, and how that was found.
// Musicians load loops cut at other tempos; the engine fits each loop to the song by
// this length, so a loop at 95 BPM plays its two bars in two bars of a 120 BPM song.
// For the loader thread, never the audio thread: finding it allocates.
struct LoopLength
{
    enum class Source : int
    {
        none = 0, // nothing found: a one-shot shorter than a beat, or an unusable length
        fileTempo = 1, // the file's own tempo metadata (a WAV acid chunk, an AIFF Apple-loop chunk)
        fileName = 2, // a tempo in the file's name
        duration = 3, // its duration at the session's tempo, rounded
        user = 4 // chosen by the user (never returned by find; used by callers)
    };

    double bars = 0.0; // 0 with Source::none: the sample keeps its own speed
    Source source = Source::none;
    double bpm = 0.0; // the tempo the metadata or the name gave; 0 otherwise

    // Finds the length of a sample `lengthInSamples` long at `sampleRate` (the file's
    // own rate), from the reader's metadata (JUCE's AudioFormatReader::metadataValues),
    // its file name (with or without extension), the session's tempo and quarter
    // notes per bar (4 in 4/4).
    static LoopLength find (const juce::StringPairArray& metadata, const juce::String& fileName, juce::int64 lengthInSamples,
        double sampleRate, double sessionBpm, double quartersPerBar);

    // The tempo a file's name gives ("loop_95bpm", "95 BPM", "Drums_95_Am"), 40 to 250.
    static std::optional<double> tempoInName (const juce::String& fileName);

    // A length in bars rounded to the nearest of 1/2, 1, 2, 4, 8, 16 or 32 when one of
    // them is within 6 % of it, else to the nearest whole number of bars (at least 1).
    // 0 for a length that is not positive and finite.
    static double roundedBars (double bars);
};
} // namespace zarnquill
