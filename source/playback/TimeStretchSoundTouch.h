#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <soundtouch/SoundTouch.h>

namespace zarnquill
{
// SoundTouch configured for pads: fixed sequence, seek and overlap windows (a longer
// seek window when playing backwards, where transients arrive tail first), and a
// non-interleaved interface over scratch buffers owned by the caller.
class TimeStretchSoundTouch : public soundtouch::SoundTouch
{
public:
    static constexpr int sequenceMs = 60;
    static constexpr int seekWindowMs = 25, seekWindowReverseMs = 35;
    static constexpr int overlapMs = 12;

    // Returns false when the library refuses the configuration (getProblem() says
    // why); the pad then plays on the repitch path only.
    bool prepare (double sampleRate, int channelCount);
    bool isUsable() const noexcept { return usable; }
    const juce::String& getProblem() const noexcept { return problem; }
    void setWindowsForReverse (bool reverse);

    // The library refuses rates above this; it only uses its rate to turn window
    // lengths in milliseconds into samples, so above it the library is told a whole
    // fraction of the real rate and the windows are lengthened by the same factor.
    static constexpr double highestLibraryRate = 192000.0;

    // Feeds numIn frames (when numIn >= 1), then takes up to maxOut frames into out
    // (when out is given). Returns the frames written to out.
    int processNonInterleaved (const float* const* in, int numIn, float* const* out, int maxOut, bool flushInput,
        juce::AudioBuffer<float>& interleaveScratchIn, juce::AudioBuffer<float>& interleaveScratchOut);

    int getNumChannels() const noexcept { return numChannels; }

    // Empties the library and starts counting frames in and out from zero.
    void restart();
    // Frames fed and frames taken out since the last restart.
    double getFramesFed() const noexcept { return framesFed; }
    double getFramesTaken() const noexcept { return framesTaken; }

    // The library's windows in frames, as it works them out from the settings.
    struct Geometry
    {
        int overlap = 0; // the crossfade between two sequences
        int seek = 0; // how far it searches for the best place to join
        int sequence = 0; // one sequence, overlaps included
        // What the first sequence after a restart gives out: it has no overlap to
        // join, and runs at the input's own speed.
        int firstSequenceOutput() const noexcept { return juce::jmax (0, sequence - 2 * overlap); }
    };
    Geometry getGeometry() const noexcept;

    // The input frame (counted from the last restart) that output frame `outputIndex`
    // (counted likewise) plays, on the library's average line: each sequence joins
    // the next one `tempo` input frames on for every frame it gives out, at the middle
    // of its search window when nothing better is found, and plays its own stretch at
    // the input's speed, so material lies up to half a sequence off the line either
    // way; in the first sequence after a restart, the input as it was fed. For frames
    // not yet taken out.
    double inputFrameForOutput (double outputIndex, double madeAtTempo) const noexcept;
    // The same for a library started afresh and run at one tempo, before it has been fed.
    static double lineInputFor (double outputIndex, double tempo, const Geometry& geometry) noexcept;

    // Runs the library over the input it already holds, at its tempo now, feeding
    // nothing more (`anyFrames` only has to point at memory).
    void processHeldInput (const float* anyFrames) { putSamples (anyFrames, 0); }

    // Grows the output queue to hold at least `frames` frames, off the audio thread,
    // feeding the library from `silence` (silenceFrames interleaved frames of zeros).
    // Leaves the library empty at tempo 1 with its windows as they were.
    void reserveOutput (int frames, const float* silence, int silenceFrames);

private:
    static double centreOffset (const Geometry& geometry, double tempo) noexcept;
    int framesForMs (int ms) const noexcept { return static_cast<int> ((static_cast<juce::int64> (libraryRate) * ms * windowScale) / 1000); }

    int numChannels = 0;
    int currentSeekWindowMs = seekWindowMs;
    double framesFed = 0.0, framesTaken = 0.0;
    int windowScale = 1;
    unsigned int libraryRate = 44100;
    bool usable = false;
    juce::String problem;
};
} // namespace zarnquill
