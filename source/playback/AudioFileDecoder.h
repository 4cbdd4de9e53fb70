#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// A decoded sample: immutable once handed to a player, shared by reference count so
// that the audio thread only ever swaps pointers.
struct LoadedAudioData : public juce::ReferenceCountedObject
{
    using Ptr = juce::ReferenceCountedObjectPtr<LoadedAudioData>;

    ~LoadedAudioData() override = default;

    juce::AudioBuffer<float> samples;
    double fileSampleRate = 0.0;
    juce::String fileName;
};

namespace AudioFileDecoder
{
// Files whose rate is within this distance of the target are stored unconverted.
constexpr double sampleRateTolerance = 0.5;

// Reads the whole of the reader's audio. When both rates are positive and differ by
// more than the tolerance, the audio is resampled to targetSampleRate with a
// 5-point Lagrange interpolator per channel. Returns null when the reader reports
// more samples than can be held.
LoadedAudioData::Ptr decode (juce::AudioFormatReader& reader, double targetSampleRate, const juce::String& fileName);

// Creates a reader for the file and decodes it; null when no reader can be made or
// the path is not a regular file within SampleFileCheck's limits (callers log).
// rejectEmpty refuses files with no samples or no channels (the loader does, the
// synchronous load does not).
LoadedAudioData::Ptr decodeFile (const juce::File& file, juce::AudioFormatManager& formats, double targetSampleRate,
                                 bool rejectEmpty);
} // namespace AudioFileDecoder
