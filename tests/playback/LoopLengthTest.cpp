#include "playback/LoopLength.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace zarnquill
{
void PrintTo (LoopLength::Source source, std::ostream* out)
{
    switch (source)
    {
        case LoopLength::Source::none: *out << "none"; return;
        case LoopLength::Source::fileTempo: *out << "fileTempo"; return;
        case LoopLength::Source::fileName: *out << "fileName"; return;
        case LoopLength::Source::duration: *out << "duration"; return;
        case LoopLength::Source::user: *out << "user"; return;
    }
    *out << "Source(" << static_cast<int> (source) << ")";
}
} // namespace zarnquill

namespace loop_length_test
{

using namespace zarnquill;
using Source = LoopLength::Source;

namespace
{
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A click on every quarter note at `bpm`: what a drum loop cut at that tempo holds.
juce::AudioBuffer<float> clicks (int length, double sampleRate, double bpm)
{
    const auto samplesPerBeat = sampleRate * 60.0 / bpm;
    return testaudio::makeBuffer (1, length, [=] (int i, int) {
        const auto sinceBeat = std::fmod (static_cast<double> (i), samplesPerBeat);
        return sinceBeat < 64.0 ? static_cast<float> (0.8 * (1.0 - sinceBeat / 64.0)) : 0.0f;
    });
}

// The writer turns the acid fields of its metadata into an acid chunk.
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, const juce::StringPairArray& metadata)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 1, 16, metadata, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// JUCE's AIFF writer writes no Apple-loop ("basc") chunk, though its reader reads
// one, so the chunk is appended to a file JUCE wrote and the FORM size is mended.
// The layout is the one the reader expects: flags, beats, root note, key, numerator,
// denominator, a one-shot field (2 = one-shot, 1 = loop), 66 spare bytes.
bool appendAppleLoopChunk (const juce::File& aiff, int beats, int denominator, bool oneShot)
{
    juce::MemoryBlock bytes;
    if (!aiff.loadFileAsData (bytes) || bytes.getSize() < 12)
        return false;

    juce::MemoryOutputStream chunk;
    chunk.write ("basc", 4);
    chunk.writeIntBigEndian (84);
    chunk.writeIntBigEndian (1);
    chunk.writeIntBigEndian (beats);
    chunk.writeShortBigEndian (0);
    chunk.writeShortBigEndian (3);
    chunk.writeShortBigEndian (4);
    chunk.writeShortBigEndian (static_cast<short> (denominator));
    chunk.writeShortBigEndian (oneShot ? 2 : 1);
    for (int i = 0; i < 66; ++i)
        chunk.writeByte (0);
    bytes.append (chunk.getData(), chunk.getDataSize());

    const auto formSize = juce::ByteOrder::swapIfLittleEndian (static_cast<juce::uint32> (bytes.getSize() - 8));
    bytes.copyFrom (&formSize, 4, sizeof (formSize));
    return aiff.replaceWithData (bytes.getData(), bytes.getSize());
}

// What the loader has when it asks: the reader's metadata, length and rate.
struct ReadBack
{
    juce::StringPairArray metadata;
    juce::int64 length = 0;
    double sampleRate = 0.0;
};

std::optional<ReadBack> readBack (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return std::nullopt;
    return ReadBack { reader->metadataValues, reader->lengthInSamples, reader->sampleRate };
}

// A loop chunk: an acid chunk in a .wav file, an Apple-loop chunk in an .aiff (which
// has no tempo field).
struct Chunk
{
    int beats;
    int denominator;
    float tempo; // 0: not given
    bool oneShot;
};

struct FileCase
{
    const char* label;
    const char* fileName; // its extension picks the format
    double sampleRate;
    double loopBpm; // the tempo its clicks are at
    double quarterNotes; // its length, in quarter notes at loopBpm
    std::optional<Chunk> chunk;
    double sessionBpm;
    double quartersPerBar;

    double bars;
    Source source;
    double bpm;
};

void PrintTo (const FileCase& c, std::ostream* out)
{
    *out << c.label;
}

class LoopLengthOfFiles : public ::testing::TestWithParam<FileCase>
{
};
} // namespace

// Each file is written with JUCE and read back as the loader reads it. In most cases
// each rule gives a different answer from the others (the session's tempo is not
// the loop's), so a rule applied out of turn shows.
TEST_P (LoopLengthOfFiles, FindsTheLengthFromWhatTheReaderSees)
{
    const auto& c = GetParam();
    testaudio::TempFolder temp;
    const auto file = temp.file (c.fileName);
    const auto length = static_cast<int> (std::lround (c.quarterNotes * 60.0 / c.loopBpm * c.sampleRate));
    const auto audio = clicks (length, c.sampleRate, c.loopBpm);
    const bool isWav = file.hasFileExtension ("wav");

    if (isWav)
    {
        juce::StringPairArray metadata;
        if (c.chunk)
        {
            metadata.set (juce::WavAudioFormat::acidBeats, juce::String (c.chunk->beats));
            metadata.set (juce::WavAudioFormat::acidNumerator, "4");
            metadata.set (juce::WavAudioFormat::acidDenominator, juce::String (c.chunk->denominator));
            metadata.set (juce::WavAudioFormat::acidOneShot, c.chunk->oneShot ? "1" : "0");
            if (c.chunk->tempo > 0.0f)
                metadata.set (juce::WavAudioFormat::acidTempo, juce::String (c.chunk->tempo));
        }
        ASSERT_TRUE (writeWav (file, audio, c.sampleRate, metadata));
    }
    else
    {
        ASSERT_TRUE (testaudio::writeAudioFile (file, audio, c.sampleRate, 16));
        if (c.chunk)
        {
            ASSERT_TRUE (appendAppleLoopChunk (file, c.chunk->beats, c.chunk->denominator, c.chunk->oneShot));
        }
    }

    const auto read = readBack (file);
    ASSERT_TRUE (read.has_value());
    ASSERT_EQ (read->length, length);
    // The chunk must have made the round trip, or the case tests another rule.
    const auto beatsKey = isWav ? juce::WavAudioFormat::acidBeats : juce::AiffAudioFormat::appleBeats;
    ASSERT_EQ (read->metadata.containsKey (beatsKey), c.chunk.has_value()) << read->metadata.getDescription();
    if (c.chunk)
    {
        ASSERT_EQ (read->metadata.getValue (beatsKey, {}).getIntValue(), c.chunk->beats);
    }

    for (const auto& name : { file.getFileName(), file.getFileNameWithoutExtension() })
    {
        SCOPED_TRACE (name);
        const auto found = LoopLength::find (read->metadata, name, read->length, read->sampleRate, c.sessionBpm, c.quartersPerBar);
        EXPECT_EQ (found.source, c.source);
        EXPECT_DOUBLE_EQ (found.bars, c.bars);
        EXPECT_NEAR (found.bpm, c.bpm, 0.01);
    }
}

INSTANTIATE_TEST_SUITE_P (
    LoopLength, LoopLengthOfFiles,
    ::testing::Values (
        // The chunk's beats win over the duration (2.5 bars at 120) and over a name.
        FileCase { "AcidChunk95", "Groove.wav", 44100.0, 95.0, 8.0, Chunk { 8, 4, 95.0f, false }, 120.0, 4.0, 2.0, Source::fileTempo, 95.0 },
        FileCase { "AcidChunkOverName", "Loop_100bpm.wav", 48000.0, 128.0, 16.0, Chunk { 16, 4, 128.0f, false }, 120.0, 4.0, 4.0, Source::fileTempo, 128.0 },
        FileCase { "AcidSixBeatsIsBarAndAHalf", "Fill.wav", 44100.0, 140.0, 6.0, Chunk { 6, 4, 140.0f, false }, 120.0, 4.0, 1.5, Source::fileTempo, 140.0 },
        FileCase { "AcidTwelveEighths", "Shuffle.wav", 44100.0, 100.0, 6.0, Chunk { 12, 8, 100.0f, false }, 120.0, 4.0, 1.5, Source::fileTempo, 100.0 },
        FileCase { "AcidWithoutTempoImpliesIt", "Groove.wav", 44100.0, 100.0, 8.0, Chunk { 8, 4, 0.0f, false }, 120.0, 4.0, 2.0, Source::fileTempo, 100.0 },
        FileCase { "AcidInThreeFour", "Waltz.wav", 44100.0, 100.0, 12.0, Chunk { 12, 4, 100.0f, false }, 120.0, 3.0, 4.0, Source::fileTempo, 100.0 },
        // Shorter than a beat at the session's tempo, yet tagged as a one-beat loop.
        FileCase { "AcidOneBeatLoop", "Tick.wav", 44100.0, 140.0, 1.0, Chunk { 1, 4, 140.0f, false }, 120.0, 4.0, 0.25, Source::fileTempo, 140.0 },
        FileCase { "AcidOneShotKeepsItsSpeed", "Hit_120bpm.wav", 44100.0, 120.0, 4.0, Chunk { 4, 4, 120.0f, true }, 120.0, 4.0, 0.0, Source::none, 0.0 },
        // A chunk without beats, or with beats the audio cannot hold, says nothing.
        FileCase { "AcidWithoutBeatsFallsToName", "Drums_95_Am.wav", 44100.0, 95.0, 8.0, Chunk { 0, 4, 95.0f, false }, 120.0, 4.0, 2.0, Source::fileName, 95.0 },
        FileCase { "AcidContradictingAudioFallsToDuration", "Groove.wav", 44100.0, 128.0, 8.0, Chunk { 1000, 4, 128.0f, false }, 128.0, 4.0, 2.0, Source::duration, 0.0 },
        // Apple-loop chunks give no tempo: the beats and the duration imply it.
        FileCase { "AppleLoopOverName", "Bass_140bpm.aiff", 44100.0, 100.0, 16.0, Chunk { 16, 4, 0.0f, false }, 120.0, 4.0, 4.0, Source::fileTempo, 100.0 },
        FileCase { "AppleSixEighths", "Stab.aiff", 48000.0, 95.0, 3.0, Chunk { 6, 8, 0.0f, false }, 120.0, 4.0, 0.75, Source::fileTempo, 95.0 },
        FileCase { "AppleOneShotKeepsItsSpeed", "Stab.aiff", 44100.0, 100.0, 4.0, Chunk { 4, 4, 0.0f, true }, 120.0, 4.0, 0.0, Source::none, 0.0 },
        // The name's tempo: whole quarter notes, no rounding to a power of two
        // (the duration at 120 would say 5 bars, 4 bars, 3 bars...).
        FileCase { "NameBpm95", "loop_95bpm.wav", 44100.0, 95.0, 16.0, std::nullopt, 120.0, 4.0, 4.0, Source::fileName, 95.0 },
        FileCase { "NameBpm140ThreeBars", "Drums 140 BPM.wav", 44100.0, 140.0, 12.0, std::nullopt, 120.0, 4.0, 3.0, Source::fileName, 140.0 },
        FileCase { "NameStandalone100", "Drums_100_Am.wav", 44100.0, 100.0, 6.0, std::nullopt, 120.0, 4.0, 1.5, Source::fileName, 100.0 },
        FileCase { "NameRoundsUpToQuarter", "Perc-128.wav", 44100.0, 128.0, 7.8, std::nullopt, 120.0, 4.0, 2.0, Source::fileName, 128.0 },
        FileCase { "NameRoundsDownToQuarter", "Perc-128.wav", 44100.0, 128.0, 7.4, std::nullopt, 120.0, 4.0, 1.75, Source::fileName, 128.0 },
        FileCase { "NameInAiff", "Pad_128.aif", 44100.0, 128.0, 32.0, std::nullopt, 120.0, 4.0, 8.0, Source::fileName, 128.0 },
        // Nothing but the duration at the session's tempo.
        FileCase { "DurationExact", "Groove.wav", 44100.0, 128.0, 8.0, std::nullopt, 128.0, 4.0, 2.0, Source::duration, 0.0 },
        FileCase { "DurationNearTwoBars", "Groove.wav", 44100.0, 95.0, 8.0, std::nullopt, 100.0, 4.0, 2.0, Source::duration, 0.0 },
        FileCase { "DurationThreeBarsStays", "Groove.wav", 48000.0, 140.0, 12.0, std::nullopt, 140.0, 4.0, 3.0, Source::duration, 0.0 },
        FileCase { "DurationYearIsNoTempo", "Session_2024.wav", 44100.0, 100.0, 16.0, std::nullopt, 100.0, 4.0, 4.0, Source::duration, 0.0 },
        FileCase { "DurationInThreeFour", "Waltz.wav", 44100.0, 120.0, 6.0, std::nullopt, 120.0, 3.0, 2.0, Source::duration, 0.0 },
        // Shorter than a beat and untagged: a one-shot, whatever its name says.
        FileCase { "ShortHitIsOneShot", "Kick_120bpm.wav", 44100.0, 120.0, 0.6, std::nullopt, 120.0, 4.0, 0.0, Source::none, 0.0 }),
    [] (const ::testing::TestParamInfo<FileCase>& testInfo) { return std::string (testInfo.param.label); });

// Chunks as damaged or hand-edited files leave them (JUCE only ever writes whole
// numbers, so these are built directly): garbage falls through to the next rule.
TEST (LoopLengthMetadata, UnusableChunkFieldsFallThrough)
{
    using Fields = std::vector<std::pair<const char*, const char*>>;
    struct Case
    {
        const char* label;
        Fields fields;
        double seconds;
        double bars;
        Source source;
        double bpm;
    };
    const auto* beats = juce::WavAudioFormat::acidBeats;
    const auto* tempo = juce::WavAudioFormat::acidTempo;
    const auto* denominator = juce::WavAudioFormat::acidDenominator;
    const auto* oneShot = juce::WavAudioFormat::acidOneShot;

    // The session is at 120 in 4/4: four seconds are eight quarter notes, two bars.
    const Case cases[] = {
        { "beats at the limit", { { beats, "10000" }, { tempo, "120" } }, 5000.0, 2500.0, Source::fileTempo, 120.0 },
        { "beats over the limit", { { beats, "10001" }, { tempo, "120" } }, 5000.5, 2500.0, Source::duration, 0.0 },
        { "beats nan", { { beats, "nan" }, { tempo, "120" } }, 4.0, 2.0, Source::duration, 0.0 },
        { "beats inf", { { beats, "inf" } }, 4.0, 2.0, Source::duration, 0.0 },
        { "beats overflowing", { { beats, "1e400" } }, 4.0, 2.0, Source::duration, 0.0 },
        { "beats negative", { { beats, "-8" } }, 4.0, 2.0, Source::duration, 0.0 },
        { "beats a word", { { beats, "eight" } }, 4.0, 2.0, Source::duration, 0.0 },
        { "beats empty", { { beats, "" }, { oneShot, "0" } }, 4.0, 2.0, Source::duration, 0.0 },
        { "tempo nan is implied", { { beats, "8" }, { tempo, "nan" } }, 4.0, 2.0, Source::fileTempo, 120.0 },
        { "tempo absurd is implied", { { beats, "8" }, { tempo, "5000" } }, 4.0, 2.0, Source::fileTempo, 120.0 },
        { "tempo negative is implied", { { beats, "8" }, { tempo, "-95" } }, 4.0, 2.0, Source::fileTempo, 120.0 },
        { "tempo with a fraction", { { beats, "8" }, { tempo, "97.5" } }, 4.0, 2.0, Source::fileTempo, 97.5 },
        { "denominator zero counts quarters", { { beats, "8" }, { denominator, "0" } }, 4.0, 2.0, Source::fileTempo, 120.0 },
        { "denominator two counts halves", { { beats, "4" }, { denominator, "2" } }, 4.0, 2.0, Source::fileTempo, 120.0 },
        { "denominator seven counts quarters", { { beats, "8" }, { denominator, "7" } }, 4.0, 2.0, Source::fileTempo, 120.0 },
        { "one-shot whatever the beats", { { beats, "nan" }, { oneShot, "1" } }, 4.0, 0.0, Source::none, 0.0 },
        { "apple beats", { { juce::AiffAudioFormat::appleBeats, "8" }, { juce::AiffAudioFormat::appleOneShot, "0" } }, 4.0, 2.0, Source::fileTempo, 120.0 },
        { "apple one-shot", { { juce::AiffAudioFormat::appleBeats, "8" }, { juce::AiffAudioFormat::appleOneShot, "1" } }, 4.0, 0.0, Source::none, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        juce::StringPairArray metadata;
        for (const auto& [key, value] : c.fields)
            metadata.set (key, value);
        const auto found = LoopLength::find (metadata, "Groove", std::llround (c.seconds * 44100.0), 44100.0, 120.0, 4.0);
        EXPECT_EQ (found.source, c.source);
        EXPECT_DOUBLE_EQ (found.bars, c.bars);
        EXPECT_NEAR (found.bpm, c.bpm, 1.0e-6);
    }
}

// Inputs no sample can have: nothing is found, whatever the metadata or the name
// would otherwise say.
TEST (LoopLengthInputs, UnusableInputsFindNothing)
{
    struct Case
    {
        const char* label;
        juce::int64 length;
        double sampleRate;
        double sessionBpm;
        double quartersPerBar;
    };
    const Case cases[] = {
        { "zero length", 0, 44100.0, 120.0, 4.0 },
        { "negative length", -88200, 44100.0, 120.0, 4.0 },
        { "zero rate", 88200, 0.0, 120.0, 4.0 },
        { "negative rate", 88200, -44100.0, 120.0, 4.0 },
        { "nan rate", 88200, nan, 120.0, 4.0 },
        { "infinite rate", 88200, inf, 120.0, 4.0 },
        { "zero tempo", 88200, 44100.0, 0.0, 4.0 },
        { "negative tempo", 88200, 44100.0, -120.0, 4.0 },
        { "nan tempo", 88200, 44100.0, nan, 4.0 },
        { "infinite tempo", 88200, 44100.0, inf, 4.0 },
        { "zero quarters per bar", 88200, 44100.0, 120.0, 0.0 },
        { "negative quarters per bar", 88200, 44100.0, 120.0, -4.0 },
        { "nan quarters per bar", 88200, 44100.0, 120.0, nan },
        { "infinite quarters per bar", 88200, 44100.0, 120.0, inf },
    };

    // Two seconds that would otherwise be a four-beat loop by each rule.
    juce::StringPairArray acid;
    acid.set (juce::WavAudioFormat::acidBeats, "4");
    acid.set (juce::WavAudioFormat::acidTempo, "120");
    const std::pair<juce::StringPairArray, juce::String> sources[] = { { acid, "Groove" }, { {}, "Loop_120bpm" }, { {}, "Groove" } };

    for (const auto& c : cases)
        for (const auto& [metadata, name] : sources)
        {
            SCOPED_TRACE (juce::String (c.label) + ", " + name + (metadata.size() > 0 ? " with an acid chunk" : ""));
            const auto found = LoopLength::find (metadata, name, c.length, c.sampleRate, c.sessionBpm, c.quartersPerBar);
            EXPECT_EQ (found.source, Source::none);
            EXPECT_EQ (found.bars, 0.0);
            EXPECT_EQ (found.bpm, 0.0);
        }
}

// Finite but absurd figures would make astronomical lengths; the sample keeps its
// own speed instead. (A tempo in the name does not depend on the session's tempo,
// which then only decides whether the sample is shorter than a beat.)
TEST (LoopLengthInputs, AbsurdMagnitudesFindNothing)
{
    struct Case
    {
        const char* label;
        const char* name;
        juce::int64 length;
        double sampleRate;
        double sessionBpm;
    };
    const Case cases[] = {
        { "tempo 1e300", "Groove", 88200, 44100.0, 1.0e300 },
        { "rate 1e-300", "Groove", 88200, 1.0e-300, 120.0 },
        { "rate 1e-300, tempo in the name", "Loop_120bpm", 88200, 1.0e-300, 120.0 },
        { "longest length at 1 Hz", "Groove", std::numeric_limits<juce::int64>::max(), 1.0, 120.0 },
        { "longest length at 1 Hz, tempo in the name", "Loop_120bpm", std::numeric_limits<juce::int64>::max(), 1.0, 120.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto found = LoopLength::find ({}, c.name, c.length, c.sampleRate, c.sessionBpm, 4.0);
        EXPECT_EQ (found.source, Source::none);
        EXPECT_EQ (found.bars, 0.0);
    }
}

// A beat at the session's tempo is the shortest loop; a sample shorter is a one-shot.
TEST (LoopLengthInputs, OneBeatIsTheShortestLoop)
{
    // At 120 BPM a beat is half a second: 22 050 samples at 44.1 kHz.
    const auto atOneBeat = LoopLength::find ({}, "Groove", 22050, 44100.0, 120.0, 4.0);
    EXPECT_EQ (atOneBeat.source, Source::duration);
    EXPECT_EQ (atOneBeat.bars, 1.0);

    const auto justShort = LoopLength::find ({}, "Groove", 22049, 44100.0, 120.0, 4.0);
    EXPECT_EQ (justShort.source, Source::none);
    EXPECT_EQ (justShort.bars, 0.0);

    const auto namedJustShort = LoopLength::find ({}, "Hit_240bpm", 22049, 44100.0, 120.0, 4.0);
    EXPECT_EQ (namedJustShort.source, Source::none);
}

TEST (LoopLengthNames, ReadsATempoOnlyWhereOneIsMeant)
{
    const std::pair<const char*, std::optional<double>> cases[] = {
        // Stated with "bpm", in any case, joined or apart.
        { "loop_95bpm", 95.0 },
        { "95 BPM", 95.0 },
        { "95-bpm", 95.0 },
        { "95_Bpm.wav", 95.0 },
        { "95.bpm", 95.0 },
        { "Loop120bpm", 120.0 },
        { "loop_97.5bpm.wav", 97.5 },
        { "Loop_095BPM", 95.0 },
        // Standing alone between separators or at either end.
        { "Drums_95_Am", 95.0 },
        { "Drums_95_Am.wav", 95.0 },
        { "loop 95.wav", 95.0 },
        { "120_Drums", 120.0 },
        { "Drums-120", 120.0 },
        { "Loop BPM 95", 95.0 },
        { "v2_120_mix", 120.0 },
        { "Drums_48k_120", 120.0 },
        // The range's ends.
        { "loop_40", 40.0 },
        { "loop_250", 250.0 },
        { "loop_39", std::nullopt },
        { "loop_251", std::nullopt },
        { "loop_30bpm", std::nullopt },
        { "loop_300bpm", std::nullopt },
        // Numbers that are not tempos: joined to a word, part of a longer number,
        // versions, dates, sample rates, take numbers.
        { "track120", std::nullopt },
        { "120track", std::nullopt },
        { "2024", std::nullopt },
        { "Loop_2024", std::nullopt },
        { "loop_12034", std::nullopt },
        { "Take_00120", std::nullopt },
        { "v1.2.120", std::nullopt },
        { "12.05.2024_take", std::nullopt },
        { "Drums_97.5_Am", std::nullopt },
        { "Loop_44.1kHz", std::nullopt },
        { "Loop 44.1", std::nullopt },
        { "Groove", std::nullopt },
        { "", std::nullopt },
        { "bpm", std::nullopt },
        // "bpm" outranks a bare number; two different tempos leave none.
        { "Take_90_120bpm", 120.0 },
        { "120bpm_90", 120.0 },
        { "Loop_300bpm_120", std::nullopt },
        { "Kit_100_Loop_120", std::nullopt },
        { "95bpm_to_120bpm", std::nullopt },
        { "120_Loop_120", 120.0 },
    };

    for (const auto& [name, expected] : cases)
    {
        SCOPED_TRACE (name);
        const auto tempo = LoopLength::tempoInName (name);
        ASSERT_EQ (tempo.has_value(), expected.has_value()) << (tempo ? *tempo : 0.0);
        if (expected)
        {
            EXPECT_DOUBLE_EQ (*tempo, *expected);
        }
    }
}

TEST (LoopLengthRounding, SnapsToUsualLengthsWithinSixPercentElseWholeBars)
{
    const std::pair<double, double> cases[] = {
        // Within 6 % of a usual length: that length.
        { 0.48, 0.5 },
        { 0.52, 0.5 },
        { 1.05, 1.0 },
        { 1.97, 2.0 },
        { 3.8, 4.0 },
        { 7.55, 8.0 },
        { 8.45, 8.0 },
        { 15.1, 16.0 },
        { 30.2, 32.0 },
        { 33.8, 32.0 },
        // Further off: whole bars, at least one.
        { 0.44, 1.0 },
        { 0.55, 1.0 },
        { 0.2, 1.0 },
        { 3.0, 3.0 },
        { 5.5, 6.0 },
        { 6.4, 6.0 },
        { 7.45, 7.0 },
        { 8.55, 9.0 },
        { 14.9, 15.0 },
        { 29.9, 30.0 },
        { 34.1, 34.0 },
        { 64.2, 64.0 },
        // No length at all.
        { 0.0, 0.0 },
        { -2.0, 0.0 },
        { nan, 0.0 },
        { inf, 0.0 },
    };

    for (const auto& [bars, expected] : cases)
    {
        SCOPED_TRACE (bars);
        EXPECT_EQ (LoopLength::roundedBars (bars), expected);
    }
}
} // namespace loop_length_test
