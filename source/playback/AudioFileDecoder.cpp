/*
 * Turns an audio file into float samples in memory, at a target rate when one is asked for,
 * together with its hits and a record of the file it came from. decodeFile finds a format that can
 * read the file, works out how many frames the file can hold and hands that to decode as a limit.
 * decode checks the header's claims before allocating, then reads and resamples piece by piece.
 * Back in decodeFile, damaged audio is silenced before the hits are looked for, and the result is
 * stamped with what isDecodedFrom later compares.
 */
#include "AudioFileDecoder.h"
#include "TransientFinder.h"

#include "SampleFileCheck.h"

#include <limits>
#include <new>

namespace zarnquill
{
bool LoadedAudioData::isDecodedFrom (const juce::File& file) const
{
    // The path is compared first, so the disk is asked for size and time only when it matches;
    // audio with no source path matches nothing.
    return sourcePath.isNotEmpty() && sourcePath == file.getFullPathName() && sourceBytes == file.getSize() && sourceModifiedMs == file.getLastModificationTime().toMilliseconds();
}

namespace AudioFileDecoder
{
namespace
{
juce::String mebibytes (double bytes)
{
    return juce::String (bytes / (1024.0 * 1024.0), 1) + " MiB";
}

// Reads frames [0, length) of the reader into the buffer, piece by piece.
bool readInPieces (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& destination, int length, const StopCheck& shouldStop)
{
    // The last piece is cut short: 150000 frames are read as 65536, 65536 and 18928.
    for (int done = 0; done < length; done += framesPerPiece)
    {
        if (shouldStop && shouldStop())
            return false;
        reader.read (&destination, done, juce::jmin (framesPerPiece, length - done), done, true, true);
    }
    return true;
}

juce::uint32 littleEndian32 (const char* bytes)
{
    return juce::ByteOrder::littleEndianInt (bytes);
}

juce::uint32 bigEndian32 (const char* bytes)
{
    return juce::ByteOrder::bigEndianInt (bytes);
}

// Offset of the first sample byte in a RIFF/RF64 WAV or an AIFF/AIFC stream, or -1.
juce::int64 findSampleDataOffset (juce::InputStream& stream)
{
    char header[12] {};
    if (!stream.setPosition (0) || stream.read (header, 12) != 12)
        return -1;

    const juce::String form (header, 4), kind (header + 8, 4);
    const bool riff = (form == "RIFF" || form == "RF64" || form == "BW64") && kind == "WAVE";
    const bool aiff = form == "FORM" && (kind == "AIFF" || kind == "AIFC");
    if (!riff && !aiff)
        return -1;

    // A header has a handful of chunks; a file of nothing but tiny chunks is not a
    // sample worth scanning to its end.
    constexpr int maxChunks = 4096;
    juce::int64 position = 12;
    const auto total = stream.getTotalLength();
    for (int chunk = 0; chunk < maxChunks && position + 8 <= total; ++chunk)
    {
        char chunkHeader[8] {};
        if (!stream.setPosition (position) || stream.read (chunkHeader, 8) != 8)
            return -1;
        const juce::String id (chunkHeader, 4);
        // The unsigned 32-bit size is widened to 64 bits, so adding up large chunks cannot wrap
        // the position.
        const auto size = static_cast<juce::int64> (riff ? littleEndian32 (chunkHeader + 4) : bigEndian32 (chunkHeader + 4));

        // The data chunk's own size is not used: the caller measures from here to the end of the
        // stream instead.
        if (riff && id == "data")
            return position + 8;
        if (aiff && id == "SSND")
        {
            char offsetField[4] {};
            if (stream.read (offsetField, 4) != 4)
                return -1;
            // Sixteen bytes are the chunk's id and size, the offset field just read and the block
            // size after it; the offset then skips any filler before the first sample.
            return position + 16 + static_cast<juce::int64> (bigEndian32 (offsetField));
        }
        // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
        position += 8 + size + (size & 1);
    }
    return -1;
}
} // namespace

juce::int64 framesTheStreamCanHold (juce::InputStream& stream, const juce::AudioFormatReader& reader)
{
    // Sample sizes round up to whole bytes: 24-bit stereo gives 2 * 3 = 6 bytes a frame, and 12
    // bits take 2 bytes.
    const auto bytesPerFrame = static_cast<juce::int64> (reader.numChannels) * ((static_cast<juce::int64> (reader.bitsPerSample) + 7) / 8);
    if (bytesPerFrame <= 0)
        return -1;
    const auto offset = findSampleDataOffset (stream);
    if (offset < 0)
        return -1;
    // An upper bound, since chunks after the audio are counted too. An offset beyond the end gives
    // 0, not a negative count.
    return std::max<juce::int64> (0, stream.getTotalLength() - offset) / bytesPerFrame;
}

LoadedAudioData::Ptr decode (juce::AudioFormatReader& reader, double targetSampleRate, const juce::String& fileName,
    juce::int64 frameLimit, const StopCheck& shouldStop, juce::String* problem)
{
    const auto report = [problem] (const juce::String& text) {
        if (problem != nullptr)
            *problem = text;
    };

    auto length64 = reader.lengthInSamples;
    const auto channels = static_cast<int> (reader.numChannels);
    const auto fileRate = reader.sampleRate;
    if (length64 < 0 || channels < 0 || channels > maxDecodableChannels)
    {
        report ("has a header that makes no sense (" + juce::String (length64) + " frames, " + juce::String (channels) + " channels)");
        return nullptr;
    }

    // This is no failure: decoding goes on with the shorter length, so a caller can get both audio
    // and a problem text.
    if (frameLimit >= 0 && length64 > frameLimit)
    {
        report ("has a header that claims " + juce::String (length64) + " frames where the file holds " + juce::String (frameLimit) + "; read those");
        length64 = frameLimit;
    }

    const bool convert = targetSampleRate > 0.0 && fileRate > 0.0 && std::abs (fileRate - targetSampleRate) > sampleRateTolerance;
    // Source frames per output frame: from 96000 to 48000 it is 2, so 1000 frames become 500.
    const double ratio = convert ? fileRate / targetSampleRate : 1.0;
    const auto outLength64 = convert ? std::max<juce::int64> (1, static_cast<juce::int64> (static_cast<double> (length64) / ratio))
                                     : length64;

    // The interpolator reads a little past the last real frame; zeros are there.
    const int padFrames = convert ? 64 + 8 * static_cast<int> (std::ceil (ratio)) : 0;
    // Four bytes per float; a conversion holds the padded original and the result at once, so both
    // count. A minute of unconverted stereo at 44.1 kHz needs 21168000 bytes, reported as 20.2
    // MiB.
    const double bytesNeeded = 4.0 * channels * (static_cast<double> (outLength64) + (convert ? static_cast<double> (length64 + padFrames) : 0.0));
    if (length64 > maxDecodableFrames || outLength64 > maxDecodableFrames || bytesNeeded > static_cast<double> (maxDecodedBytes))
    {
        report ("is too long to decode: " + juce::String (length64) + " frames of " + juce::String (channels) + " channels would take " + mebibytes (bytesNeeded) + ", more than " + mebibytes (static_cast<double> (maxDecodedBytes)));
        return nullptr;
    }

    // The casts to int lose nothing only because the limits above were checked on the 64-bit
    // values.
    const auto length = static_cast<int> (length64);
    const auto outLength = static_cast<int> (outLength64);

    try
    {
        LoadedAudioData::Ptr data (new LoadedAudioData());
        data->fileName = fileName;

        if (!convert)
        {
            data->samples.setSize (channels, length);
            data->samples.clear();
            if (channels > 0 && !readInPieces (reader, data->samples, length, shouldStop))
                return nullptr;
            data->fileSampleRate = fileRate;
            return data;
        }

        juce::AudioBuffer<float> original (channels, length + padFrames);
        // Clearing has to come before reading: the read fills just the first frames, and the
        // padding after them must stay zero for the interpolator.
        original.clear();
        if (channels > 0 && !readInPieces (reader, original, length, shouldStop))
            return nullptr;

        data->samples.setSize (channels, outLength);
        for (int channel = 0; channel < channels; ++channel)
        {
            // The interpolator remembers recent input and its place between frames, so one must
            // last through all pieces of a channel, and each channel needs its own.
            juce::LagrangeInterpolator interpolator;
            interpolator.reset();
            const float* input = original.getReadPointer (channel);
            float* output = data->samples.getWritePointer (channel);
            for (int produced = 0; produced < outLength; produced += framesPerPiece)
            {
                if (shouldStop && shouldStop())
                    return nullptr;
                // process returns how many input frames it used, which is where the next piece
                // must start; at a ratio of 2 a full piece uses about 131072.
                input += interpolator.process (ratio, input, output + produced, juce::jmin (framesPerPiece, outLength - produced));
            }
        }
        // From here the rate describes the converted samples, not the file.
        data->fileSampleRate = targetSampleRate;
        return data;
    }
    catch (const std::bad_alloc&)
    {
        report ("could not be decoded: out of memory for " + mebibytes (bytesNeeded));
        return nullptr;
    }
}

// A file whose values are not numbers or lie far beyond full scale is damaged (or
// is no audio at all, decoded as if it were): the pad holds silence, every sample of
// it, rather than a signal that the strip would meet as clicks at its ceiling.
static bool silenceIfDamaged (juce::AudioBuffer<float>& samples)
{
    bool damaged = false;
    for (int channel = 0; channel < samples.getNumChannels() && !damaged; ++channel)
    {
        const float* read = samples.getReadPointer (channel);
        // The comparison is negated so that a NaN, which fails every comparison, counts as
        // damaged; a value of exactly damagedLevel still passes.
        for (int i = 0; i < samples.getNumSamples(); ++i)
            if (!(std::abs (read[i]) <= damagedLevel))
            {
                damaged = true;
                break;
            }
    }
    if (damaged)
        samples.clear();
    return damaged;
}

LoadedAudioData::Ptr decodeFile (const juce::File& file, juce::AudioFormatManager& formats, double targetSampleRate,
    bool rejectEmpty, const StopCheck& shouldStop, juce::String* problem)
{
    // As juce::AudioFormatManager::createReaderFor (File) does (formats chosen by the
    // file's extension), but every stream is opened through the regular-file check.
    std::unique_ptr<juce::AudioFormatReader> reader;
    for (int i = 0; i < formats.getNumKnownFormats() && reader == nullptr; ++i)
    {
        auto* format = formats.getKnownFormat (i);
        if (!format->canHandleFile (file))
            continue;
        SampleFileCheck::Verdict verdict {};
        auto stream = SampleFileCheck::openVerified (file, verdict);
        // Gives up at once instead of trying the next format, as the check concerns the file and
        // not the format.
        if (stream == nullptr)
            return nullptr;
        // The reader takes over the stream, and the true flag has it deleted if no reader can be
        // made, so each format tried opens a new one.
        reader.reset (format->createReaderFor (stream.release(), true));
    }
    if (reader == nullptr)
        return nullptr;

    if (rejectEmpty && (reader->lengthInSamples <= 0 || reader->numChannels == 0))
        return nullptr;

    // A header may claim more frames than the file holds; only what is there is read.
    juce::int64 frameLimit = -1;
    SampleFileCheck::Verdict verdict {};
    // A second stream keeps the header scan from moving the reader's own position. If it cannot be
    // opened, the limit stays -1 and the header's length is used.
    if (auto headerStream = SampleFileCheck::openVerified (file, verdict))
        frameLimit = framesTheStreamCanHold (*headerStream, *reader);
    if (rejectEmpty && frameLimit == 0)
        return nullptr;

    // Taken before reading: a file rewritten meanwhile counts as changed later.
    const auto bytes = file.getSize();
    const auto modifiedMs = file.getLastModificationTime().toMilliseconds();
    auto data = decode (*reader, targetSampleRate, file.getFileNameWithoutExtension(), frameLimit, shouldStop, problem);
    if (data != nullptr)
    {
        // The silencing stands first in the condition so that it runs even when no problem text is
        // wanted. An earlier truncation note is kept and this one joined to it.
        if (silenceIfDamaged (data->samples) && problem != nullptr)
            *problem = (problem->isNotEmpty() ? *problem + "; it " : juce::String()) + "holds damaged audio (values that are not numbers or lie far beyond full scale), replaced by silence";
        data->metadata = reader->metadataValues;
        // Searched after resampling and silencing, so the hits are frames of the samples as they
        // will be played.
        data->transients = TransientFinder::find (data->samples, data->fileSampleRate, shouldStop);
        data->sourcePath = file.getFullPathName();
        data->sourceBytes = bytes;
        data->sourceModifiedMs = modifiedMs;
    }
    return data;
}
} // namespace AudioFileDecoder
} // namespace zarnquill
