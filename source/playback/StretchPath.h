#pragma once

#include "AudioFileDecoder.h"
#include "FeedLedger.h"
#include "PadSourceCursor.h"
#include "PitchResampler.h"
#include "SliceSequencer.h"
#include "SourceCrossfade.h"
#include "TimeStretchSoundTouch.h"

#include <array>
#include <atomic>

namespace zarnquill
{
// The time-stretch path: source frames are read through the cursor in the playback
// direction and passed through SoundTouch, which changes their duration; a pitch
// shift (or a speed on this path) is the stretcher running at a compensating tempo
// followed by the pad's own resampler. SoundTouch's own rate changer is never used:
// it rebuilds its filters on the heap at every change of rate, and this runs on the
// audio thread.
//
// The stretcher answers late: what goes in comes out some sequences later. The path
// keeps a ledger of where every frame it fed came from, works out from the library's
// queues which of them is being heard, and so knows where its output is in the
// sample. A fresh start is fed from as far before the place it must start at as the
// library lags, so that its first frame out plays that place; from then on the
// stretcher's tempo is steered, by a few per cent at most, to keep the output on the
// line musical time draws for the pad.
class StretchPath
{
public:
    // The pad's settings for one block.
    struct Settings
    {
        double speed = 1.0;
        double stretch = 1.0;
        double pitch = 0.0;
        // Source frames one output sample moves on at speed 1 and stretch 1.
        double sourcePerSample = 1.0;
        // Source frames fed per frame to the stretcher; 0: `sourcePerSample` (the
        // feed is resampled, tape-style). Otherwise the stretcher's tempo makes the
        // difference up, and the pitch stays.
        double feedPerSample = 0.0;
    };

    // Where the output should be over a block: the pad's progress at its first frame
    // and how much each frame adds (negative when the pad's line runs backwards).
    struct Line
    {
        double progress = 0.0;
        double perSample = 0.0;
        bool follow = false; // false: play at the settings' own rate, unsteered
    };

    StretchPath (PadSourceCursor& cursor, SliceSequencer& slices, SourceCrossfade& fade, AudioBufferParams& settings) noexcept;

    // Sizes the buffers for `blockSize` and configures the library for the rate, off
    // the audio thread.
    void prepare (double newSampleRate, int blockSize);
    // Empties the library; the next block starts it afresh.
    void reset() noexcept;
    // Lands the pitch ramp on neutral at once.
    void resetSmoothing (bool pitchToo) noexcept;
    // From any thread: the library starts afresh at its next block.
    void requestReset() noexcept { resetRequested.store (true); }
    bool isResetRequested() const noexcept { return resetRequested.load(); }
    bool isUsable() const noexcept { return library.isUsable(); }
    bool isPrimed() const noexcept { return primed; }

    // Whether the next block has to start the library afresh: nothing is primed, a
    // reset was asked for, or the pad turned round (other than by a ping-pong turn,
    // which the feed follows frame by frame).
    bool needsRestart (const Settings& settings) const noexcept;
    // Starts the library afresh so that the first frame the next render gives plays
    // `position` of the sample, where the pad's progress is `progress`.
    void restartAt (const LoadedAudioData& data, const Settings& settings, double position, double progress, int blockFrames) noexcept;
    // Starts the library afresh so that the first frame out plays `position`, and the
    // frames after it follow as they were fed (the library's first sequence) for
    // framesPlayedAsFedAfterRestart frames: a hit placed inside them is heard exactly
    // where it was placed. From then on the library runs at its tempo again.
    void restartOnHit (const LoadedAudioData& data, const Settings& settings, double position, double progress, int blockFrames) noexcept;
    // Source frames per output frame while the first sequence plays, and for how many
    // output frames it does.
    double sourcePerOutputAfterRestart (const Settings& settings) const noexcept;
    int framesPlayedAsFedAfterRestart (const Settings& settings) const noexcept;
    // One of the library's sequences, in output frames.
    int sequenceFramesOut (const Settings& settings) const noexcept;

    // Renders one block (starting the library afresh first when it must).
    void render (juce::AudioBuffer<float>& out, const LoadedAudioData& data, const Settings& settings, const Line& line) noexcept;
    // More of what the stretcher was playing, for a crossfade away from it.
    void renderTail (juce::AudioBuffer<float>& dest, int frames, const LoadedAudioData& data) noexcept;

    // The pad's progress at the next frame out.
    double getHeardProgress() const noexcept;
    int getLastUnderrun() const noexcept { return lastUnderrun; }
    const TimeStretchSoundTouch& getLibrary() const noexcept { return library; }

private:
    static constexpr double neutralTolerance = 1e-6;
    // The stretcher's tempo stays within 1/16 to 16: slower, a frame fed becomes
    // dozens out and its queues would need megabytes per pad.
    static constexpr double maxStretchTempo = 16.0;
    // Steering: how far the tempo may move off the settings' own, and how fast an
    // error is taken back.
    static constexpr double maxSteer = 0.08;
    static constexpr double steerSeconds = 0.25;

    // What the library is told for one block.
    struct BlockPlan
    {
        double direction = 1.0;
        double sourceStep = 1.0; // source frames per frame fed, signed
        double speedMagnitude = 1.0;
        double libraryTempo = 1.0;
        double libraryRate = 1.0;
        double pitchSemitones = 0.0;
        double stretchTempo = 1.0; // what the stretcher itself is told
        double resampleRatio = 1.0; // stretched frames per output frame (pitch and speed)
        double inputPerOutput = 1.0; // frames fed per frame out
        int feedMargin = 64;
        int sequenceFrames = 1;
        int maxInputFrames = 1;
    };

    // The source and the settings of one block's feeds.
    struct Feed
    {
        const LoadedAudioData& data;
        const Settings& settings;
        double sourceStep;
    };

    static int maxLibrarySequenceFrames (double rate) noexcept;
    void restart() noexcept;
    void start (const LoadedAudioData& data, const Settings& settings, double position, double progress, int blockFrames, bool onFirstSequence) noexcept;
    BlockPlan planBlock (const Settings& settings, bool jump) noexcept;
    void steer (BlockPlan& plan, const Line& line) const noexcept;
    void finishPlan (BlockPlan& plan, bool jump) noexcept;
    void configureLibrary (const BlockPlan& plan) noexcept;
    // The feed sizes that depend on the library's tempo, once it is set.
    void sizeFeeds (BlockPlan& plan, int numFrames) const noexcept;
    int pullOut (float* const* out, int numFrames, const BlockPlan& plan, const Feed& feed) noexcept;
    int pull (float* const* out, int numFrames, const BlockPlan& plan, const Feed& feed) noexcept;
    int pullResampled (float* const* out, int numFrames, const BlockPlan& plan, const Feed& feed) noexcept;
    // Feeds the library when it has nothing to give; returns the frames it took
    // (0: the source has nothing more).
    int feedLibrary (int outputWanted, const BlockPlan& plan, const Feed& feed, float* const* out, int maxOut, int& got) noexcept;
    void engageResampler (const BlockPlan& plan) noexcept;
    void rememberRecentOutput (const juce::AudioBuffer<float>& out, int produced) noexcept;
    void warmLibrary (int maxFeedFrames);
    void keepNextBlockCovered (int numFrames, const BlockPlan& plan, const Feed& feed) noexcept;
    void fadeOutUnderrun (juce::AudioBuffer<float>& out, int produced, int channels) noexcept;

    // The feed (StretchFeed.cpp): fills `input` with up to `frames` source frames and
    // notes in the ledger where they came from.
    int fillInput (int frames, const Feed& feed) noexcept;
    int copyWholeFrames (int frames, const float* const* source) noexcept;
    int resample (int frames, const float* const* source, int start, double sourceStep) noexcept;
    int walkSource (int frames, const float* const* source, int total, double sourceStep, const Settings& settings,
        const std::vector<int>* hits) noexcept;

    PadSourceCursor& cursor;
    SliceSequencer& slices;
    SourceCrossfade& fade;
    AudioBufferParams& params;

    TimeStretchSoundTouch library;
    FeedLedger ledger;
    std::atomic<bool> resetRequested { false };
    double sampleRate = 44100.0;
    juce::LinearSmoothedValue<double> pitchSmoother;
    bool primed = false;
    double lastDirection = 1.0;
    juce::AudioBuffer<float> input, interleavedIn, interleavedOut;
    std::array<juce::LagrangeInterpolator, 2> resamplers;
    PitchResampler pitchResampler;
    bool resampling = false;
    double resamplerOrigin = 0.0; // the library's output frame the resampler's first frame stands for
    double lastStretchTempo = 0.0; // what the library was told last block (0: nothing since the restart)
    juce::AudioBuffer<float> libraryOut; // the stretcher's output on its way to the resampler
    juce::AudioBuffer<float> recentOut; // the last frames out, while not resampling
    juce::AudioBuffer<float> discarded; // output before the library's line is reached
    int recentCount = 0;
    double resamplerLastPosition = 0.0;
    bool resamplerValid = false;
    int lastUnderrun = 0;
    // The last block's settings and plan, which a tail goes on with.
    Settings lastSettings;
    BlockPlan lastPlan;
};
} // namespace zarnquill
