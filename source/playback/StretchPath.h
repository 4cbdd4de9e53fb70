#pragma once

#include "AudioFileDecoder.h"
#include "PadSourceCursor.h"
#include "PitchResampler.h"
#include "SliceSequencer.h"
#include "SourceCrossfade.h"
#include "TimeStretchSoundTouch.h"

#include <array>
#include <atomic>

namespace zarnquill
{
// The time-stretch path: source frames are read through the cursor at the tempo
// multiplier's rate in the playback direction and passed through SoundTouch, which
// changes their duration; a pitch shift (or a speed on this path) is the stretcher
// running at a compensating tempo followed by the pad's own resampler. SoundTouch's
// own rate changer is never used: it rebuilds its filters on the heap at every
// change of rate, and this runs on the audio thread. The library is primed after every
// (re)configuration, faded in after priming, hard-limited, and faded out when it
// runs dry.
class StretchPath
{
public:
    // The pad's settings for one block.
    struct Settings
    {
        double speed = 1.0;
        double stretch = 1.0;
        double pitch = 0.0;
        double tempoMultiplier = 1.0;
    };

    // What the pad rendered before this block.
    struct History
    {
        bool previousBlockValid = false;
        bool lastBlockWasStretch = false;
    };

    StretchPath (PadSourceCursor& cursor, SliceSequencer& slices, SourceCrossfade& fade, AudioBufferParams& settings) noexcept;

    // Sizes the buffers for `blockSize` and configures the library for the rate, off
    // the audio thread.
    void prepare (double newSampleRate, int blockSize);
    // Empties the library; it is primed again on the next block.
    void reset() noexcept;
    // Lands the ramps on neutral settings at once (pitch too, when asked).
    void resetSmoothing (bool pitchToo) noexcept;
    // From any thread: the library starts afresh on the next block.
    void requestReset() noexcept { resetRequested.store (true); }
    bool isResetRequested() const noexcept { return resetRequested.load(); }
    bool isUsable() const noexcept { return library.isUsable(); }

    // Renders one block. Returns true when the library restarted under a running
    // stretch, a break that the pad's transition fade has to hide.
    bool render (juce::AudioBuffer<float>& out, const LoadedAudioData& data, const Settings& settings, const History& history) noexcept;

    bool isPrimed() const noexcept { return primed; }
    int getLastUnderrun() const noexcept { return lastUnderrun; }
    const TimeStretchSoundTouch& getLibrary() const noexcept { return library; }

private:
    static constexpr double neutralTolerance = 1e-6;
    // The stretcher's tempo stays within 1/16 to 16: slower, a frame fed becomes
    // dozens out and its queues would need megabytes per pad.
    static constexpr double maxStretchTempo = 16.0;

    // What the library is told for one block, from the smoothed settings.
    struct BlockPlan
    {
        double direction = 1.0;
        double directionalTempo = 1.0; // source frames per fed frame at the host rate, signed
        double speedMagnitude = 1.0;
        double libraryTempo = 1.0;
        double libraryRate = 1.0;
        double pitchSemitones = 0.0;
        double stretchTempo = 1.0; // what the stretcher itself is told
        double resampleRatio = 1.0; // stretched frames per output frame (pitch and speed)
        double inputPerOutput = 1.0; // source frames the library takes per frame it gives
        int feedMargin = 64;
        int sequenceFrames = 1;
        int maxInputFrames = 1;
    };

    // The source and the settings of one block's feeds.
    struct Feed
    {
        const LoadedAudioData& data;
        const Settings& settings;
        double directionalTempo;
    };

    static int maxLibrarySequenceFrames (double rate) noexcept;
    void restart() noexcept;
    BlockPlan planBlock (const Settings& settings, bool jump, int numFrames) noexcept;
    void configureLibrary (const BlockPlan& plan) noexcept;
    // The feed sizes that depend on the library's tempo, once it is set.
    void sizeFeeds (BlockPlan& plan, int numFrames) const noexcept;
    void primeLibrary (const Settings& settings, const BlockPlan& plan, const Feed& feed, int numFrames) noexcept;
    int pull (float* const* out, int numFrames, const BlockPlan& plan, const Feed& feed) noexcept;
    int pullResampled (float* const* out, int numFrames, const BlockPlan& plan, const Feed& feed) noexcept;
    // Feeds the library when it has nothing to give; returns the frames it took
    // (0: the source has nothing more).
    int feedLibrary (int outputWanted, const BlockPlan& plan, const Feed& feed, float* const* out, int maxOut, int& got) noexcept;
    void engageResampler (const BlockPlan& plan) noexcept;
    void rememberRecentOutput (const juce::AudioBuffer<float>& out, int produced) noexcept;
    void warmLibrary (int maxFeedFrames);
    void keepNextBlockCovered (int numFrames, const BlockPlan& plan, const Feed& feed) noexcept;
    void fadeInAfterPriming (juce::AudioBuffer<float>& out, int produced, int channels, const History& history, bool restarted) noexcept;
    void fadeOutUnderrun (juce::AudioBuffer<float>& out, int produced, int channels) noexcept;

    // The feed (StretchFeed.cpp): fills `input` with up to `frames` source frames.
    int fillInput (int frames, const Feed& feed) noexcept;
    int copyWholeFrames (int frames, const float* const* source) noexcept;
    int resample (int frames, const float* const* source, int start, double sourceStep) noexcept;
    int walkSource (int frames, const float* const* source, int total, double sourceStep, const Settings& settings) noexcept;

    PadSourceCursor& cursor;
    SliceSequencer& slices;
    SourceCrossfade& fade;
    AudioBufferParams& params;

    TimeStretchSoundTouch library;
    std::atomic<bool> resetRequested { false };
    double sampleRate = 44100.0;
    juce::LinearSmoothedValue<double> stretchSmoother, speedSmoother, pitchSmoother;
    bool prepared = false, primed = false;
    double lastDirection = 1.0;
    int primeFadeLength = 0, primeFadeRemaining = 0;
    juce::AudioBuffer<float> input, interleavedIn, interleavedOut;
    std::array<juce::LagrangeInterpolator, 2> resamplers;
    PitchResampler pitchResampler;
    bool resampling = false;
    double lastStretchTempo = 0.0; // what the library was told last block (0: nothing since the restart)
    juce::AudioBuffer<float> libraryOut; // the stretcher's output on its way to the resampler
    juce::AudioBuffer<float> recentOut; // the last frames out, while not resampling
    int recentCount = 0;
    double resamplerLastPosition = 0.0;
    bool resamplerValid = false;
    int lastUnderrun = 0;
};
} // namespace zarnquill
