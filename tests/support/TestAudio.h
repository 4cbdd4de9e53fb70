#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace testaudio
{
// A temporary folder deleted with the object.
struct TempFolder
{
    TempFolder();
    ~TempFolder();
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    juce::File folder;
};

// channels x length of a generator's output (sample index, channel) -> value.
juce::AudioBuffer<float> makeBuffer (int channels, int length, const std::function<float (int, int)>& generator);
juce::AudioBuffer<float> sine (int channels, int length, double sampleRate, double hz, float amplitude = 0.5f);

// Writes audio with the format chosen by the file's extension (.wav, .flac, .aiff).
bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample = 24);
juce::AudioBuffer<float> readAudioFile (const juce::File& file, double* sampleRateOut = nullptr);

float peak (const juce::AudioBuffer<float>& buffer);
double rms (const juce::AudioBuffer<float>& buffer);
bool allFinite (const juce::AudioBuffer<float>& buffer);
// Largest jump between neighbouring samples in any channel.
float largestStep (const juce::AudioBuffer<float>& buffer);
} // namespace testaudio
