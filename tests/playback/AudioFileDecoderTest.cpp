/*
 * Runs AudioFileDecoder on real files written to temporary folders and on hand-made readers. The
 * files go through decodeFile with the basic formats registered, while readers with odd rates,
 * huge lengths or slow reads go straight to decode. A refusal shows as a null result, and where
 * the reason matters a problem string is passed in and searched for a key phrase. Accepted audio
 * is checked by length, rate and the samples themselves. The low-memory case runs in a child
 * process, because its limit would otherwise stay on the test run.
 */
#include "playback/AudioFileDecoder.h"
#include "playback/AudioBuffer.h"
#include "support/HostileFiles.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

namespace audio_file_decoder_test
{

using namespace zarnquill;

namespace
{
struct DecodeCase
{
    const char* fileName;
    double fileRate;
    // Zero asks for no particular rate: the 22050 Hz case with 0.0 expects its length and rate
    // back unchanged.
    double targetRate;
    int length;
    // Frames per channel after conversion, that is length / (fileRate / targetRate) cut to an
    // integer: 96000 frames at 96 kHz give 96000 / 2 = 48000.
    int expectedLength;
    double expectedRate;
};

class DecodeAtRate : public ::testing::TestWithParam<DecodeCase>
{
};
} // namespace

TEST_P (DecodeAtRate, ConvertsOnlyWhenRatesDifferByMoreThanHalfAHertz)
{
    const auto& c = GetParam();
    testaudio::TempFolder temp;
    const auto file = temp.file (c.fileName);
    ASSERT_TRUE (testaudio::writeAudioFile (file, testaudio::sine (2, c.length, c.fileRate, 441.0), c.fileRate));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto data = AudioFileDecoder::decodeFile (file, formats, c.targetRate, true);
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (data->samples.getNumSamples(), c.expectedLength);
    EXPECT_EQ (data->samples.getNumChannels(), 2);
    // Despite its name, fileSampleRate is expected to describe the stored samples: a 96 kHz file
    // converted to 48 kHz reports 48000.
    EXPECT_DOUBLE_EQ (data->fileSampleRate, c.expectedRate);
    EXPECT_EQ (data->fileName, juce::File (c.fileName).getFileNameWithoutExtension());

    // The tone must survive conversion: count rising zero crossings over the middle.
    const auto* left = data->samples.getReadPointer (0);
    int crossings = 0;
    const int from = c.expectedLength / 4, to = 3 * c.expectedLength / 4;
    for (int i = from + 1; i < to; ++i)
        crossings += left[i - 1] < 0.0f && left[i] >= 0.0f ? 1 : 0;
    // One rising crossing per cycle, divided by the seconds counted. For tone.aiff that is 24000
    // frames at 48 kHz, or 0.5 s, so 220 or 221 crossings read as 440 or 442 Hz, inside the 4.41
    // Hz tolerance. Samples relabelled without conversion would read about 220 Hz.
    const double measuredHz = crossings / ((to - from) / data->fileSampleRate);
    EXPECT_NEAR (measuredHz, 441.0, 441.0 * 0.01);
}

// The 44400 Hz case is less than 1 % from its target. Left unconverted, its tone would measure
// about 438 Hz and pass the pitch check, so there it is the length, 44400 against about 44100,
// that shows whether conversion took place.
INSTANTIATE_TEST_SUITE_P (
    Files, DecodeAtRate,
    ::testing::Values (DecodeCase { "tone48k.wav", 48000.0, 44100.0, 48000, static_cast<int> (48000 / (48000.0 / 44100.0)), 44100.0 },
        DecodeCase { "tone44400.wav", 44400.0, 44100.0, 44400, static_cast<int> (44400 / (44400.0 / 44100.0)), 44100.0 },
        DecodeCase { "tone.flac", 44100.0, 44100.0, 30000, 30000, 44100.0 },
        DecodeCase { "tone.aiff", 96000.0, 48000.0, 96000, 48000, 48000.0 },
        DecodeCase { "norate.wav", 22050.0, 0.0, 22050, 22050, 22050.0 }));

TEST (Decoding, RateWithinToleranceIsStoredUnconverted)
{
    // 44 100.4 Hz cannot be written into a file header, so a reader stands in.
    struct OddRateReader : public juce::AudioFormatReader
    {
        OddRateReader() : juce::AudioFormatReader (nullptr, "odd")
        {
            sampleRate = 44100.4;
            lengthInSamples = 1000;
            numChannels = 1;
            bitsPerSample = 32;
            // JUCE passes float samples through the int pointers when this is set; the integer 0
            // written in readSamples has the same bits as 0.0f.
            usesFloatingPointData = true;
        }
        bool readSamples (int* const* dest, int numDestChannels, int startOffset, juce::int64, int numSamples) override
        {
            for (int channel = 0; channel < numDestChannels; ++channel)
                if (dest[channel] != nullptr)
                    std::fill (dest[channel] + startOffset, dest[channel] + startOffset + numSamples, 0);
            return true;
        }
    } reader;

    auto data = AudioFileDecoder::decode (reader, 44100.0, "odd");
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (data->samples.getNumSamples(), 1000);
    // The rate stays 44100.4 and is not rounded to the target, so it still matches the 1000
    // untouched frames.
    EXPECT_DOUBLE_EQ (data->fileSampleRate, 44100.4);
}

TEST (Decoding, UnreadableFilesGiveNoData)
{
    testaudio::TempFolder temp;
    const auto garbage = temp.file ("garbage.wav");
    garbage.replaceWithText ("RIFF this is not audio");
    const auto empty = temp.file ("empty.wav");
    // A well-formed header with zero frames, unlike the garbage file, whose header cannot be
    // parsed.
    ASSERT_TRUE (testaudio::writeAudioFile (empty, juce::AudioBuffer<float> (1, 0), 44100.0));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    EXPECT_EQ (AudioFileDecoder::decodeFile (garbage, formats, 44100.0, true), nullptr);
    EXPECT_EQ (AudioFileDecoder::decodeFile (temp.file ("missing.wav"), formats, 44100.0, true), nullptr);
    EXPECT_EQ (AudioFileDecoder::decodeFile (temp.folder, formats, 44100.0, true), nullptr) << "a folder is not a file";
    EXPECT_EQ (AudioFileDecoder::decodeFile (empty, formats, 44100.0, true), nullptr) << "the loader refuses empty files";

    AudioBuffer player (0);
    player.prepare (44100.0, 512);
    ASSERT_TRUE (player.loadAudioFile (juce::File(), formats) == false);
    EXPECT_FALSE (player.loadAudioFile (garbage, formats));
}

TEST (Decoding, AHeaderCannotClaimMoreThanTheFileHolds)
{
    // About 192 KB of real audio whose header says there are gigabytes.
    struct Case
    {
        const char* fileName;
        const char* chunk;
        // Counted from the start of the chunk's body: the size field lies 4 bytes before it, and
        // in COMM the frame count follows the 2-byte channel count.
        int offset;
    };
    const Case cases[] = {
        { "lying.wav", "data", -4 }, // the data chunk's size
        { "lying.aiff", "COMM", 2 }, // the frame count
    };
    for (const auto& c : cases)
    {
        testaudio::TempFolder temp;
        const auto file = temp.file (c.fileName);
        ASSERT_TRUE (testaudio::writeAudioFile (file, testaudio::sine (2, 48000, 48000.0, 440.0), 48000.0, 16));
        // Both files claim the same amount of audio: the WAV field counts bytes, the AIFF field
        // counts frames of 4 bytes (two 16-bit channels), hence the division by 4.
        ASSERT_TRUE (hostile::patchChunkField (file, c.chunk, c.offset, c.offset < 0 ? 0x7ffffff0u : 0x7ffffff0u / 4)) << c.fileName;

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        juce::String problem;
        const auto data = AudioFileDecoder::decodeFile (file, formats, 48000.0, true, {}, &problem);
        ASSERT_NE (data, nullptr) << c.fileName;
        EXPECT_EQ (data->samples.getNumSamples(), 48000) << c.fileName;
        EXPECT_TRUE (problem.contains ("claims")) << c.fileName << ": " << problem;
        // Looks at the last 8000 frames, so a decoder that cut the end short or padded it with
        // silence would fail here.
        EXPECT_NEAR (data->samples.getMagnitude (0, 40000, 8000), 0.5f, 0.01f) << c.fileName << ": the real audio is all there";
    }
}

TEST (Decoding, AbsurdLengthsAreRefusedAsAProductNotEachAlone)
{
    // 64 channels of 200 million frames each pass a per-channel or per-frame limit
    // but would take 51 GB.
    struct HugeReader : public juce::AudioFormatReader
    {
        HugeReader (int channels, juce::int64 frames) : juce::AudioFormatReader (nullptr, "huge")
        {
            sampleRate = 48000.0;
            lengthInSamples = frames;
            numChannels = static_cast<unsigned int> (channels);
            bitsPerSample = 32;
            usesFloatingPointData = true;
        }
        // Reading fails at once, so the "too long" text checked below tells a refusal by length
        // from a failed read.
        bool readSamples (int* const*, int, int, juce::int64, int) override { return false; }
    };
    struct Case
    {
        int channels;
        juce::int64 frames;
        double targetRate;
    };
    // As floats the second case takes 3.2 GB. The third is 0.8 GB as read, but going from 48 to
    // 192 kHz makes it four times as long, the size of the second.
    for (const auto& c : { Case { 64, 200000000, 48000.0 }, Case { 2, 400000000, 48000.0 }, Case { 2, 100000000, 192000.0 } })
    {
        HugeReader reader (c.channels, c.frames);
        juce::String problem;
        EXPECT_EQ (AudioFileDecoder::decode (reader, c.targetRate, "huge", -1, {}, &problem), nullptr) << c.channels << " x " << c.frames;
        EXPECT_TRUE (problem.contains ("too long")) << problem;
    }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace
{
// In a child process: caps the address space a little above what the process uses
// now, decodes the file and exits 0 when the decoder gave up for lack of memory.
[[noreturn]] void decodeWithLittleMemory (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    long long pages = 0;
    // The first field of statm is the process's total virtual size in pages, the same quantity
    // RLIMIT_AS limits. If it can't be read, pages stays 0 and the cap is 48 MiB alone.
    if (auto* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%lld", &pages) != 1)
            pages = 0;
        std::fclose (statm);
    }
    const auto limit = static_cast<rlim_t> (pages) * static_cast<rlim_t> (sysconf (_SC_PAGESIZE)) + (rlim_t (48) << 20);
    rlimit cap {};
    // Lowering the hard limit too can't be undone by an ordinary process, so this must run only in
    // the child.
    cap.rlim_cur = cap.rlim_max = limit;
    setrlimit (RLIMIT_AS, &cap);
    juce::String problem;
    const auto data = AudioFileDecoder::decodeFile (file, formats, 48000.0, true, {}, &problem);
    // Exit code 1 covers both a decode that succeeded and one that failed for another reason.
    std::exit (data == nullptr && problem.contains ("out of memory") ? 0 : 1);
}
} // namespace

TEST (DecodingDeathTest, RunningOutOfMemoryLeavesThePadEmptyAndTheProcessAlive)
{
    // A legitimate long file in a process that cannot have the memory for it: the
    // decoder gives up with a reason instead of ending the host.
    testaudio::TempFolder temp;
    const auto file = temp.file ("long8bit.wav");
    // 24 << 20 mono frames take about 24 MiB on disk at 8 bits but 96 MiB as floats, twice the 48
    // MiB of headroom the child gets.
    ASSERT_TRUE (testaudio::writeAudioFile (file, testaudio::sine (1, 24 << 20, 48000.0, 440.0), 48000.0, 8));

    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // In the threadsafe style the child starts the test program anew and repeats this test up to
    // here, so it writes its own file before the cap applies.
    EXPECT_EXIT (decodeWithLittleMemory (file), ::testing::ExitedWithCode (0), "");
}
#endif

TEST (Decoding, ALongDecodeStopsWhenAsked)
{
    hostile::SlowFormat format;
    testaudio::TempFolder temp;
    const auto file = temp.file ("stalls.slow");
    ASSERT_TRUE (file.replaceWithText ("slow"));
    // The released stream passes to the reader, or is deleted by createReaderFor if opening fails.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));

    // Written by the stopper thread while the decoder polls it through the callback, hence atomic.
    std::atomic<bool> stop { false };
    std::thread stopper ([&] {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        stop.store (true);
    });
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto data = AudioFileDecoder::decode (*reader, 48000.0, "stalls", -1, [&] { return stop.load(); });
    const auto tookMs = juce::Time::getMillisecondCounterHiRes() - started;
    // The thread refers to the local stop flag and must be joined before it goes out of scope; the
    // time is taken first, so the join doesn't count.
    stopper.join();
    EXPECT_EQ (data, nullptr);
    // The whole sample would take about half a minute to read; one piece a quarter
    // of a second.
    EXPECT_LT (tookMs, 4000.0);
}
} // namespace audio_file_decoder_test

namespace audio_file_decoder_test
{
// A file with values that are not numbers or lie far beyond full scale is damaged:
// the pad holds exact silence (it leaked single-sample clicks at the strip's
// ceiling), said once; a float file mixed hot is no damage and stays as it is.
TEST (Decoding, DamagedValuesLeaveExactSilenceAndHotFloatFilesStay)
{
    testaudio::TempFolder temp;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    struct Case
    {
        const char* what;
        float odd;
        bool damaged;
    };
    for (const auto& c : { Case { "huge values", 1.0e30f, true }, Case { "not a number", std::numeric_limits<float>::quiet_NaN(), true },
             Case { "an infinity", std::numeric_limits<float>::infinity(), true }, Case { "hot but sane, +12 dBFS", 4.0f, false } })
    {
        SCOPED_TRACE (c.what);
        auto audio = testaudio::sine (2, 24000, 48000.0, 220.0);
        // Puts the odd value on six frames, 0 to 20000, alternating between the channels, so both
        // hold some.
        for (int i = 0; i < 24000; i += 4000)
            audio.setSample (i / 4000 % 2, i, c.odd);
        const auto file = temp.file ("odd.wav");
        // At 32 bits JUCE writes WAV as floating point, which can hold NaN, infinity and values
        // above 1.0; integer samples could not.
        ASSERT_TRUE (testaudio::writeAudioFile (file, audio, 48000.0, 32));
        juce::String problem;
        const auto data = AudioFileDecoder::decodeFile (file, formats, 48000.0, true, {}, &problem);
        ASSERT_NE (data, nullptr) << "the pad is loaded, with what it can play";
        // Damage is expected to silence the whole sample, the sine included, not just the six odd
        // frames.
        EXPECT_EQ (data->samples.getMagnitude (0, data->samples.getNumSamples()) == 0.0f, c.damaged);
        EXPECT_EQ (problem.contains ("damaged audio"), c.damaged) << problem;
        if (!c.damaged)
        {
            // Frame 0 of channel 0 is where the loop put its first odd value; 4.0 coming back
            // shows it was neither clipped nor scaled.
            EXPECT_FLOAT_EQ (data->samples.getSample (0, 0), 4.0f);
        }
    }
}
} // namespace audio_file_decoder_test
