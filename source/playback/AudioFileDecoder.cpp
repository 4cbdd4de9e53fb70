#include "AudioFileDecoder.h"

#include "SampleFileCheck.h"

#include <limits>

namespace
{
// Guards against absurd header values: a sample longer than this (about 3 hours at
// 48 kHz) or with more channels is treated as undecodable rather than allocated.
constexpr juce::int64 maxDecodableSamples = std::numeric_limits<int>::max() / 4;
constexpr int maxDecodableChannels = 64;
} // namespace

namespace AudioFileDecoder
{
LoadedAudioData::Ptr decode (juce::AudioFormatReader& reader, double targetSampleRate, const juce::String& fileName)
{
    const auto length64 = reader.lengthInSamples;
    const auto channels = static_cast<int> (reader.numChannels);
    const auto fileRate = reader.sampleRate;

    if (length64 < 0 || length64 > maxDecodableSamples || channels < 0 || channels > maxDecodableChannels)
        return nullptr;

    const auto length = static_cast<int> (length64);
    LoadedAudioData::Ptr data (new LoadedAudioData());
    data->fileName = fileName;

    const bool convert = targetSampleRate > 0.0 && fileRate > 0.0
                         && std::abs (fileRate - targetSampleRate) > sampleRateTolerance;

    if (! convert)
    {
        data->samples.setSize (channels, length);
        data->samples.clear();
        if (length > 0 && channels > 0)
            reader.read (&data->samples, 0, length, 0, true, true);
        data->fileSampleRate = fileRate;
        return data;
    }

    juce::AudioBuffer<float> original (channels, length);
    original.clear();
    if (length > 0 && channels > 0)
        reader.read (&original, 0, length, 0, true, true);

    const double ratio = fileRate / targetSampleRate;
    const int outLength = juce::jmax (1, static_cast<int> (length / ratio));
    constexpr int lagrangeTail = 4;

    // The interpolator reads past the end of its input once it has produced all the
    // real output, so the input is padded with zeros rather than read out of range.
    const auto paddedLength = length + static_cast<int> (std::ceil ((outLength + lagrangeTail) * ratio)) + 8;
    std::vector<float> padded (static_cast<size_t> (paddedLength), 0.0f);
    std::vector<float> converted (static_cast<size_t> (outLength + lagrangeTail), 0.0f);

    data->samples.setSize (channels, outLength);
    for (int channel = 0; channel < channels; ++channel)
    {
        std::fill (padded.begin(), padded.end(), 0.0f);
        if (length > 0)
            std::copy (original.getReadPointer (channel), original.getReadPointer (channel) + length, padded.begin());

        juce::LagrangeInterpolator interpolator;
        interpolator.reset();
        interpolator.process (ratio, padded.data(), converted.data(), outLength + lagrangeTail);
        data->samples.copyFrom (channel, 0, converted.data(), outLength);
    }
    data->fileSampleRate = targetSampleRate;
    return data;
}

LoadedAudioData::Ptr decodeFile (const juce::File& file, juce::AudioFormatManager& formats, double targetSampleRate,
                                 bool rejectEmpty)
{
    // As juce::AudioFormatManager::createReaderFor (File) does (formats chosen by the
    // file's extension), but every stream is opened through the regular-file check.
    std::unique_ptr<juce::AudioFormatReader> reader;
    for (int i = 0; i < formats.getNumKnownFormats() && reader == nullptr; ++i)
    {
        auto* format = formats.getKnownFormat (i);
        if (! format->canHandleFile (file))
            continue;
        SampleFileCheck::Verdict verdict {};
        auto stream = SampleFileCheck::openVerified (file, verdict);
        if (stream == nullptr)
            return nullptr;
        reader.reset (format->createReaderFor (stream.release(), true));
    }
    if (reader == nullptr)
        return nullptr;

    if (rejectEmpty && (reader->lengthInSamples <= 0 || reader->numChannels == 0))
        return nullptr;

    return decode (*reader, targetSampleRate, file.getFileNameWithoutExtension());
}
} // namespace AudioFileDecoder
