#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace zarnquill
{
// The bundled demo: eight two-bar loops synthesised on the spot (drums, bass,
// chords, arpeggio, percussion, a bell melody, noise textures), in A minor, so the
// main job needs no sample files. The same tempo, rate and seed give the same audio.
namespace DemoKit
{
struct Loop
{
    juce::String name;
    juce::AudioBuffer<float> audio;
};

std::vector<Loop> synthesise (double sampleRate, double bpm, juce::int64 seed = 1);

// Writes the loops as 24-bit WAV files into folder, one per pad, and returns them
// in pad order. Empty on a write failure.
juce::Array<juce::File> writeLoops (const std::vector<Loop>& loops, const juce::File& folder, double sampleRate);
} // namespace DemoKit
} // namespace zarnquill
