#pragma once

#include "LoopLength.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <vector>

namespace zarnquill
{
// A decoded sample: immutable once handed to a player, shared by reference count so
// that the audio thread only ever swaps pointers.
struct LoadedAudioData : public juce::ReferenceCountedObject
{
    using Ptr = juce::ReferenceCountedObjectPtr<LoadedAudioData>;

    ~LoadedAudioData() override = default;

    juce::AudioBuffer<float> samples;
    double fileSampleRate = 0.0;
    juce::String fileName;
    // What the file says about itself (JUCE's reader metadata: an acid chunk's
    // beats and tempo, for one), and the musical length found from it, its name
    // and its duration when it was loaded.
    juce::StringPairArray metadata;
    LoopLength loopLength;
    // The frames at which its hits start (TransientFinder), in order; the stretcher
    // starts afresh on each, so that it is heard on its beat.
    std::vector<int> transients;

    // Which file this was decoded from, as it was then, so that a pad whose file is
    // installed and unchanged is never decoded again. Empty for audio that did not
    // come from a file.
    juce::String sourcePath;
    juce::int64 sourceBytes = -1;
    juce::int64 sourceModifiedMs = 0;

    bool isDecodedFrom (const juce::File& file) const;
};

namespace AudioFileDecoder
{
// Files whose rate is within this distance of the target are stored unconverted.
constexpr double sampleRateTolerance = 0.5;

// Absurd header values are refused rather than allocated: a sample longer than
// this many frames, with more channels, or whose decoded floats would take more
// memory than this in all (about an hour and a half of stereo at 44.1 kHz).
constexpr juce::int64 maxDecodableFrames = std::numeric_limits<int>::max() / 4;
constexpr int maxDecodableChannels = 64;
constexpr juce::int64 maxDecodedBytes = juce::int64 (2) << 30;

// Decoding reads and converts in pieces of this many frames and asks between
// pieces whether to give up (a closing plug-in must not wait for a long file).
constexpr int framesPerPiece = 1 << 16;

using StopCheck = std::function<bool()>;

// A decoded sample value beyond this (36 dB over full scale), or one that is not a
// number, means the file is damaged: even a float file mixed hot stays far below it.
constexpr float damagedLevel = 64.0f;

// Reads the whole of the reader's audio, but never more than frameLimit frames
// when that is not negative (what the file can really hold). When both rates are
// positive and differ by more than the tolerance, the audio is resampled to
// targetSampleRate with a 5-point Lagrange interpolator per channel. Returns null
// when the audio cannot be held, memory runs out or shouldStop answers true; the
// reason (or a truncation) is described in *problem when given.
LoadedAudioData::Ptr decode (juce::AudioFormatReader& reader, double targetSampleRate, const juce::String& fileName,
    juce::int64 frameLimit = -1, const StopCheck& shouldStop = {}, juce::String* problem = nullptr);

// Creates a reader for the file and decodes it, bounding the frames read by what an
// uncompressed file can hold after its header; null when no reader can be made or
// the path is not a regular file within SampleFileCheck's limits. rejectEmpty
// refuses files with no samples or no channels (the loader does, the synchronous
// load does not). Callers log *problem when it is set.
LoadedAudioData::Ptr decodeFile (const juce::File& file, juce::AudioFormatManager& formats, double targetSampleRate,
    bool rejectEmpty, const StopCheck& shouldStop = {}, juce::String* problem = nullptr);

// Frames of sample data an uncompressed WAV or AIFF stream can hold after its
// header, for the reader's channels and sample size; -1 when the stream is not one
// of those (compressed formats say nothing about their decoded length).
juce::int64 framesTheStreamCanHold (juce::InputStream& stream, const juce::AudioFormatReader& reader);
} // namespace AudioFileDecoder
} // namespace zarnquill
