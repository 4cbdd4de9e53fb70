#include "playback/AudioBuffer.h"
#include "playback/AudioFileDecoder.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

namespace
{
struct DecodeCase
{
    const char* fileName;
    double fileRate;
    double targetRate;
    int length;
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
    EXPECT_DOUBLE_EQ (data->fileSampleRate, c.expectedRate);
    EXPECT_EQ (data->fileName, juce::File (c.fileName).getFileNameWithoutExtension());

    // The tone must survive conversion: count rising zero crossings over the middle.
    const auto* left = data->samples.getReadPointer (0);
    int crossings = 0;
    const int from = c.expectedLength / 4, to = 3 * c.expectedLength / 4;
    for (int i = from + 1; i < to; ++i)
        crossings += left[i - 1] < 0.0f && left[i] >= 0.0f ? 1 : 0;
    const double measuredHz = crossings / ((to - from) / data->fileSampleRate);
    EXPECT_NEAR (measuredHz, 441.0, 441.0 * 0.01);
}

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
    EXPECT_DOUBLE_EQ (data->fileSampleRate, 44100.4);
}

TEST (Decoding, UnreadableFilesGiveNoData)
{
    testaudio::TempFolder temp;
    const auto garbage = temp.file ("garbage.wav");
    garbage.replaceWithText ("RIFF this is not audio");
    const auto empty = temp.file ("empty.wav");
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
