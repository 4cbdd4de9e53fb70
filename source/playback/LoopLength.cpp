#include "playback/LoopLength.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zarnquill
{
namespace
{
// A damaged or hand-edited chunk can claim anything; more beats than this (forty
// minutes at 250 BPM) are taken for garbage rather than for a loop.
constexpr double maxChunkBeats = 10000.0;

// The tempo a chunk's beats and the audio's duration imply must lie in this range,
// else the two disagree (a file trimmed after it was tagged, a chunk copied from
// another loop) and fitting by the chunk would squash or drag the audio beyond use.
// A chunk's own tempo field outside it is ignored for the same reason.
constexpr double minPlausibleBpm = 10.0;
constexpr double maxPlausibleBpm = 1000.0;

// More quarter notes than this (over five hours at 300 BPM) is no length to loop;
// it also keeps absurd rates and tempos from producing infinite bar counts.
constexpr double maxQuarterNotes = 100000.0;

constexpr double minNameTempo = 40.0;
constexpr double maxNameTempo = 250.0;

bool isPositiveFinite (double value)
{
    return std::isfinite (value) && value > 0.0;
}

// A number stored as text in the metadata: 0 when missing or not a number, but
// "nan" and "inf" parse as such, so every use checks its range.
double numberIn (const juce::StringPairArray& metadata, const char* key)
{
    return metadata.getValue (key, {}).getDoubleValue();
}

// A time signature's lower figure: a whole note (1) down to a 64th.
bool isNoteValue (double denominator)
{
    if (!(denominator >= 1.0 && denominator <= 64.0) || denominator != std::floor (denominator))
        return false;
    const auto value = static_cast<int> (denominator);
    return (value & (value - 1)) == 0;
}

// Where one kind of loop chunk puts its fields in a reader's metadata. The Apple
// chunk has no tempo field.
struct ChunkKeys
{
    const char* beats;
    const char* denominator;
    const char* oneShot;
    const char* tempo;
};

// What a loop chunk says: nothing usable (nullopt: ask the next rule), a one-shot
// (Source::none), or the loop's length.
std::optional<LoopLength> fromChunk (const juce::StringPairArray& metadata, const ChunkKeys& keys, double seconds,
    double quartersPerBar)
{
    // A one-shot is marked so that no one stretches it, whatever else the chunk says.
    if (metadata.getValue (keys.oneShot, {}).getIntValue() != 0)
        return LoopLength {};

    const auto beats = numberIn (metadata, keys.beats);
    if (!isPositiveFinite (beats) || beats > maxChunkBeats)
        return std::nullopt;

    // Beats count the time signature's lower note: twelve eighths are six quarter
    // notes. A missing or nonsensical denominator (files often leave it 0) leaves
    // them quarter notes, the common case.
    const auto denominator = numberIn (metadata, keys.denominator);
    const auto quarterNotes = isNoteValue (denominator) ? beats * 4.0 / denominator : beats;

    const auto impliedBpm = quarterNotes * 60.0 / seconds;
    if (!(impliedBpm >= minPlausibleBpm && impliedBpm <= maxPlausibleBpm))
        return std::nullopt;

    const auto statedBpm = keys.tempo != nullptr ? numberIn (metadata, keys.tempo) : 0.0;
    const bool statedIsPlausible = statedBpm >= minPlausibleBpm && statedBpm <= maxPlausibleBpm;

    return LoopLength { quarterNotes / quartersPerBar, LoopLength::Source::fileTempo, statedIsPlausible ? statedBpm : impliedBpm };
}

bool isDigit (juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

bool isNameSeparator (juce::juce_wchar c)
{
    return c == '_' || c == '-' || c == ' ' || c == '.';
}

bool startsWithBpm (const std::vector<juce::juce_wchar>& chars, size_t at)
{
    if (at + 3 > chars.size())
        return false;
    const auto lower = [&] (size_t i) { return juce::CharacterFunctions::toLowerCase (chars[i]); };
    return lower (at) == 'b' && lower (at + 1) == 'p' && lower (at + 2) == 'm';
}
} // namespace

LoopLength LoopLength::find (const juce::StringPairArray& metadata, const juce::String& fileName, juce::int64 lengthInSamples,
    double sampleRate, double sessionBpm, double quartersPerBar)
{
    if (lengthInSamples <= 0 || !isPositiveFinite (sampleRate) || !isPositiveFinite (sessionBpm) || !isPositiveFinite (quartersPerBar))
        return {};

    const auto seconds = static_cast<double> (lengthInSamples) / sampleRate;
    if (!isPositiveFinite (seconds))
        return {};

    // The file's own metadata knows best: whoever tagged it counted the beats.
    const ChunkKeys acid { juce::WavAudioFormat::acidBeats, juce::WavAudioFormat::acidDenominator,
        juce::WavAudioFormat::acidOneShot, juce::WavAudioFormat::acidTempo };
    const ChunkKeys apple { juce::AiffAudioFormat::appleBeats, juce::AiffAudioFormat::appleDenominator,
        juce::AiffAudioFormat::appleOneShot, nullptr };
    for (const auto& keys : { acid, apple })
        if (const auto found = fromChunk (metadata, keys, seconds, quartersPerBar))
            return *found;

    // Without metadata saying otherwise, a hit shorter than a beat is a one-shot:
    // stretching a kick to fill a beat would smear it.
    const auto quarterNotesAtSession = seconds * sessionBpm / 60.0;
    if (!(quarterNotesAtSession >= 1.0))
        return {};

    // A loop cut at a tempo its name states lasts a whole number of beats at that
    // tempo; rounding absorbs a cut a few samples long or short. No rounding to a
    // power of two here: the name's tempo already says exactly how long it is.
    if (const auto bpm = tempoInName (fileName))
    {
        const auto quarterNotes = std::max (1.0, std::round (seconds * *bpm / 60.0));
        if (quarterNotes > maxQuarterNotes)
            return {};
        return { quarterNotes / quartersPerBar, Source::fileName, *bpm };
    }

    // Nothing but the duration: guess the session's tempo, and trust the usual
    // lengths of loops over a tempo that is merely close.
    if (quarterNotesAtSession > maxQuarterNotes)
        return {};
    const auto bars = roundedBars (quarterNotesAtSession / quartersPerBar);
    if (bars <= 0.0)
        return {};
    return { bars, Source::duration, 0.0 };
}

std::optional<double> LoopLength::tempoInName (const juce::String& fileName)
{
    std::vector<juce::juce_wchar> chars;
    chars.reserve (static_cast<size_t> (fileName.length()));
    for (auto p = fileName.getCharPointer(); !p.isEmpty();)
        chars.push_back (p.getAndAdvance());

    // Tempos the name states with "bpm" and tempos that merely stand alone between
    // separators. Any "bpm" (even out of range) outranks a bare number: "300bpm_120"
    // says its tempo, which is not 120.
    std::vector<double> stated, standalone;
    bool anyStated = false;

    const auto count = chars.size();
    size_t i = 0;
    while (i < count)
    {
        if (!isDigit (chars[i]))
        {
            ++i;
            continue;
        }

        // The whole number, never a piece of a longer one: "2024" is not 202 or 24.
        const auto start = i;
        double value = 0.0;
        while (i < count && isDigit (chars[i]))
            value = value * 10.0 + static_cast<double> (chars[i++] - '0');
        const auto integerDigits = i - start;

        bool hasFraction = false;
        if (i + 1 < count && chars[i] == '.' && isDigit (chars[i + 1]))
        {
            hasFraction = true;
            ++i;
            double scale = 0.1;
            while (i < count && isDigit (chars[i]))
            {
                value += scale * static_cast<double> (chars[i++] - '0');
                scale *= 0.1;
            }

            // "1.2.120", "12.05.2024": a version or a date, none of it a tempo.
            if (i + 1 < count && chars[i] == '.' && isDigit (chars[i + 1]))
            {
                while (i < count && (isDigit (chars[i]) || chars[i] == '.'))
                    ++i;
                continue;
            }
        }
        const auto end = i;

        // A tempo has at most three digits before any point: "00120" is a take number.
        const bool inRange = integerDigits <= 3 && value >= minNameTempo && value <= maxNameTempo;

        auto bpmAt = end;
        if (bpmAt < count && isNameSeparator (chars[bpmAt]))
            ++bpmAt;
        if (startsWithBpm (chars, bpmAt))
        {
            anyStated = true;
            if (inRange)
                stated.push_back (value);
            i = bpmAt + 3;
            continue;
        }

        // A bare number is read as a tempo only when whole and set apart: "track120"
        // and "48k" are names and units, and "44.1" is a sample rate far more often
        // than a tempo.
        const bool apartBefore = start == 0 || isNameSeparator (chars[start - 1]);
        const bool apartAfter = end == count || isNameSeparator (chars[end]);
        if (apartBefore && apartAfter && !hasFraction && inRange)
            standalone.push_back (value);
    }

    // Two different tempos ("Kit_100_Loop_120", "95bpm_to_120bpm") leave no way to
    // tell which is meant; the duration is a better guess than either.
    const auto& candidates = anyStated ? stated : standalone;
    if (candidates.empty())
        return std::nullopt;
    for (const auto candidate : candidates)
        if (candidate != candidates.front())
            return std::nullopt;
    return candidates.front();
}

double LoopLength::roundedBars (double bars)
{
    if (!isPositiveFinite (bars))
        return 0.0;

    // The 6 % windows around these lengths do not overlap, so the first that holds
    // the length is the nearest.
    for (const auto usual : { 0.5, 1.0, 2.0, 4.0, 8.0, 16.0, 32.0 })
        if (std::abs (bars - usual) <= 0.06 * usual)
            return usual;
    return std::max (1.0, std::round (bars));
}
} // namespace zarnquill
