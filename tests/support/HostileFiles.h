#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <thread>

// Sample files that lie or stall, for the loader's defences.
namespace hostile
{
// Overwrites a 32-bit field of the first chunk with this id in a RIFF (little-endian)
// or AIFF (big-endian) file: offset -4 is the chunk's size field, 0 and up count
// into its data.
inline bool patchChunkField (const juce::File& file, const char* chunkId, int offset, juce::uint32 value)
{
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData (bytes) || bytes.getSize() < 12)
        return false;
    auto* data = static_cast<char*> (bytes.getData());
    const bool bigEndian = juce::String (data, 4) == "FORM";
    for (size_t position = 12; position + 8 <= bytes.getSize();)
    {
        const auto size = bigEndian ? juce::ByteOrder::bigEndianInt (data + position + 4) : juce::ByteOrder::littleEndianInt (data + position + 4);
        if (juce::String (data + position, 4) == chunkId)
        {
            const auto at = position + 8 + static_cast<size_t> (offset);
            if (at + 4 > bytes.getSize())
                return false;
            for (int i = 0; i < 4; ++i)
                data[at + static_cast<size_t> (i)] = static_cast<char> ((value >> (bigEndian ? 24 - 8 * i : 8 * i)) & 0xff);
            return file.replaceWithData (bytes.getData(), bytes.getSize());
        }
        position += 8 + size + (size & 1);
    }
    return false;
}

// A format for files named *.slow whose reader claims a long mono sample and takes
// a millisecond for every 256 frames it reads: a decode that runs for about half a
// minute without a large file on disk, so that a test can tell a prompt stop from a
// whole decode even on a machine too busy to keep time.
class SlowFormat : public juce::AudioFormat
{
public:
    static constexpr juce::int64 claimedFrames = 8 << 20;
    static constexpr int framesPerMillisecond = 256;

    SlowFormat() : juce::AudioFormat ("Slow test format", ".slow") {}

    juce::Array<int> getPossibleSampleRates() override { return { 48000 }; }
    juce::Array<int> getPossibleBitDepths() override { return { 32 }; }
    bool canDoStereo() override { return false; }
    bool canDoMono() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool) override { return new Reader (stream); }
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

private:
    struct Reader : public juce::AudioFormatReader
    {
        explicit Reader (juce::InputStream* stream) : juce::AudioFormatReader (stream, "Slow test format")
        {
            sampleRate = 48000.0;
            lengthInSamples = claimedFrames;
            numChannels = 1;
            bitsPerSample = 32;
            usesFloatingPointData = true;
        }

        bool readSamples (int* const* dest, int numDestChannels, int startOffset, juce::int64, int numSamples) override
        {
            std::this_thread::sleep_for (std::chrono::microseconds (1000LL * numSamples / framesPerMillisecond));
            for (int channel = 0; channel < numDestChannels; ++channel)
                if (dest[channel] != nullptr)
                    std::fill (dest[channel] + startOffset, dest[channel] + startOffset + numSamples, 0);
            return true;
        }
    };
};
} // namespace hostile
