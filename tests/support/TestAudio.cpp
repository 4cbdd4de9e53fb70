/*
 * Makes test signals, stores them in audio files, loads them back and measures them. Buffers come
 * from makeBuffer, directly or through sine, go to disk through writeAudioFile and return through
 * readAudioFile as floats; the measuring functions then reduce a buffer to one number or verdict.
 * A TempFolder must outlive the use of files placed in it, because its destructor removes the
 * folder with its contents. Failures come back as false or an empty buffer, so callers have to
 * check.
 */
#include "TestAudio.h"

namespace testaudio
{
// The random 64-bit suffix keeps test processes that run at the same time out of each other's
// folders.
TempFolder::TempFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("zarnquill-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())))
{
    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    folder.deleteRecursively();
}

juce::AudioBuffer<float> makeBuffer (int channels, int length, const std::function<float (int, int)>& generator)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < length; ++i)
            buffer.setSample (channel, i, generator (i, channel));
    return buffer;
}

juce::AudioBuffer<float> sine (int channels, int length, double sampleRate, double hz, float amplitude)
{
    // The channel index is ignored, so the channels all carry the same sine in phase, starting at
    // zero.
    return makeBuffer (channels, length, [=] (int i, int) {
        return amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * hz * i / sampleRate));
    });
}

bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample)
{
    std::unique_ptr<juce::AudioFormat> format;
    const auto extension = file.getFileExtension().toLowerCase();
    if (extension == ".wav")
        format = std::make_unique<juce::WavAudioFormat>();
    else if (extension == ".flac")
        format = std::make_unique<juce::FlacAudioFormat>();
    else if (extension == ".aif" || extension == ".aiff")
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        return false;

    // A JUCE output stream opened on an existing file appends to it, so old contents would stay in
    // front of the new audio.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        stream.get(), sampleRate, static_cast<unsigned int> (audio.getNumChannels()), bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer owns the stream once it exists, so keeping it here too would delete it twice.
    // When no writer was made, the unique_ptr above still frees it.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

juce::AudioBuffer<float> readAudioFile (const juce::File& file, double* sampleRateOut)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    // Set only after the file was opened; on failure the caller's variable keeps its value.
    if (sampleRateOut != nullptr)
        *sampleRateOut = reader->sampleRate;
    return audio;
}

float peak (const juce::AudioBuffer<float>& buffer)
{
    return buffer.getNumSamples() > 0 ? buffer.getMagnitude (0, buffer.getNumSamples()) : 0.0f;
}

double rms (const juce::AudioBuffer<float>& buffer)
{
    // The channels are pooled: one at a constant 1 beside a silent one gives sqrt (0.5), about
    // 0.707.
    double sum = 0.0;
    juce::int64 count = 0;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i, ++count)
            sum += static_cast<double> (buffer.getSample (channel, i)) * static_cast<double> (buffer.getSample (channel, i));
    return count > 0 ? std::sqrt (sum / static_cast<double> (count)) : 0.0;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    // An empty buffer passes, so callers need a length or level check as well.
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite (buffer.getSample (channel, i)))
                return false;
    return true;
}

float largestStep (const juce::AudioBuffer<float>& buffer)
{
    float largest = 0.0f;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 1; i < buffer.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (buffer.getSample (channel, i) - buffer.getSample (channel, i - 1)));
    return largest;
}
} // namespace testaudio
