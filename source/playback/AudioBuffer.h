#pragma once

#include "AudioBufferListener.h"
#include "AudioBufferParams.h"
#include "AudioFileDecoder.h"
#include "LoopWindow.h"
#include "SliceSequencer.h"
#include "SourceCrossfade.h"
#include "TimeStretchSoundTouch.h"
#include "TransitionFade.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace zarnquill
{
class AudioThreadOutbox;

// The sample player of one pad: shared decoded data, a transport, the transforms
// that modifiers change, and the render paths. One processBlock call per audio
// block fills the pad's own stereo block.
class AudioBuffer
{
public:
    using LoadedAudioData = zarnquill::LoadedAudioData;

    struct StretchSnapshot
    {
        double speed = 1.0;
        double stretch = 1.0;
        double pitch = 0.0;
        double tempoMultiplier = 1.0;
    };

    explicit AudioBuffer (int padIndex);
    ~AudioBuffer();

    AudioBuffer (const AudioBuffer&) = delete;
    AudioBuffer& operator= (const AudioBuffer&) = delete;

    void prepare (double newSampleRate, int blockSize);
    void releaseResources() noexcept { previousBlockValid = false; }

    // Displaced sample data is handed here so that the audio thread never frees it.
    void setRetiredDataSink (AudioThreadOutbox* sink) noexcept { retiredDataSink = sink; }

    // Sample data.
    bool loadAudioFile (const juce::File& file, juce::AudioFormatManager& formats);
    void setLoadedAudioData (LoadedAudioData::Ptr data) noexcept;
    void clearAudioData() noexcept;
    bool hasAudioLoaded() const noexcept;
    LoadedAudioData::Ptr getAudioDataSnapshot() const noexcept;
    int getDurationInSamples() const noexcept;
    double getDurationInSeconds() const noexcept;
    double getFileSampleRate() const noexcept;
    juce::String getLoadedFileName() const;
    double getPlayheadPositionInSeconds() const noexcept;

    // Transport and transforms.
    void play() noexcept { params.playing = true; }
    void pause() noexcept { stop(); }
    void stop() noexcept;
    void setPlaying (bool shouldPlay) noexcept;
    bool isPlaying() const noexcept { return params.playing; }
    void setLooping (bool shouldLoop) noexcept { params.looping = shouldLoop; }
    void setSpeed (double newSpeed) noexcept { params.speed = newSpeed; }
    double getSpeed() const noexcept { return params.speed; }
    void setStretchRatio (double ratio) noexcept;
    double getStretchRatio() const noexcept { return stretchRatio.load(); }
    void setPitchSemiTones (double semitones) noexcept;
    double getPitchSemiTones() const noexcept { return pitchSemitones.load(); }
    void setParams (const AudioBufferParams& newParams);
    const AudioBufferParams& getParams() const noexcept { return params; }
    void setTempoMultiplier (double multiplier) noexcept { tempoMultiplier.store (multiplier); }
    double getTempoMultiplier() const noexcept { return tempoMultiplier.load(); }

    // The part of the sample that loops.
    using LoopWindow = zarnquill::LoopWindow;
    void setLoopWindow (juce::int64 start, juce::int64 end) noexcept { loopWindow.set (start, end); }
    void clearLoopWindow() noexcept { loopWindow.clear(); }
    LoopWindow getLoopWindow() const noexcept { return loopWindow.get(); }
    bool isLoopWindowActive() const noexcept { return getLoopWindow().active; }
    juce::int64 getLoopStart() const noexcept { return getLoopWindow().start; }
    juce::int64 getLoopEnd() const noexcept { return getLoopWindow().end; }

    void resetToBeginning() noexcept;
    void resetLookaheadState() noexcept;
    void resetToDefaults() noexcept;

    // Slicing: the play region (loop window or whole sample) cut into equal slices.
    double getSliceStartPosition (int slice, int total) const noexcept;
    double getSliceEndPosition (int slice, int total) const noexcept;
    int getCurrentSlice() const noexcept;
    double getDistanceToSliceBoundary (double pos, int slice, int total, double direction) const noexcept;
    int getNextSliceIndex (int, int) const noexcept { return slices.getNextSliceIndex(); }
    void setNumSlices (int n) noexcept { params.numSlices = juce::jmax (1, n); }
    void triggerSlice (int slice) noexcept { slices.trigger (slice); }
    void triggerRandomSlice() noexcept { slices.triggerRandom(); }
    void startContinuousRandomSlicing() noexcept { slices.startContinuousRandom(); }
    void stopContinuousRandomSlicing() noexcept { params.randomSlicing = false; }
    void startArpSlicing (int numSlices, int sequenceLength, int repeats) { slices.startArp (numSlices, sequenceLength, repeats); }
    void startSliceRepeater (int numSlices, int repeats) { slices.startRepeater (numSlices, repeats); }
    void stopArpSlicing() noexcept { slices.stopArp(); }
    void exitSlicingMode() noexcept;
    bool isSliceModeActive() const noexcept { return slices.isActive(); }

    // Ping-pong: the direction turns every `division` whole notes of source material.
    void setPingPongMode (bool on, double division, double bpm, double fileSampleRate) noexcept;
    bool isPingPongOn() const noexcept { return pingPongOn.load(); }
    double getPingPongPeriod() const noexcept { return pingPongPeriod.load(); }
    double getPingPongDivision() const noexcept { return pingPongDivision.load(); }

    // Slice choices draw from this generator; a seed makes them repeatable.
    void setRandomSeed (juce::int64 seed) noexcept { slices.setRandomSeed (seed); }

    // Listeners are registered before rendering starts; null is ignored, and a
    // listener is added once only.
    void addListener (AudioBufferListener* listener);
    void removeListener (AudioBufferListener* listener);
    void notifyPlaybackStateChanged();
    void notifySliceChanged();
    void notifyPositionChanged();

    void processBlock (juce::AudioBuffer<float>& out) noexcept;

    // Fields other threads read while the pad renders.
    std::atomic<double> position { 0.0 };
    std::atomic<bool> awaitingMusicalCue { false };

    const int padIndex;

    // Introspection for tests and the editor.
    bool isTransitionFadeActive() const noexcept { return transition.isActive(); }
    int getTransitionFadeLength() const noexcept { return transition.getFadeLength(); }
    int getHistoryFill() const noexcept { return transition.getRingFill(); }
    bool wasLastBlockTimeStretched() const noexcept { return lastBlockWasStretch; }
    bool isTimeStretchResetRequested() const noexcept { return stretchResetRequested.load(); }
    bool isStretchPrimed() const noexcept { return stretch.primed; }
    int getLastUnderrunSamples() const noexcept { return stretch.lastUnderrun; }
    const TimeStretchSoundTouch& getStretcher() const noexcept { return stretch.library; }

private:
    // Working state of the time-stretch path (audio thread only).
    struct StretchState
    {
        TimeStretchSoundTouch library;
        juce::LinearSmoothedValue<double> stretchSmoother { 1.0 }, speedSmoother { 1.0 }, pitchSmoother { 0.0 };
        bool prepared = false, primed = false;
        double lastDirection = 1.0;
        int primeFadeLength = 0, primeFadeRemaining = 0;
        juce::AudioBuffer<float> input, interleavedIn, interleavedOut;
        std::array<juce::LagrangeInterpolator, 2> resamplers;
        double resamplerLastPosition = 0.0;
        bool resamplerValid = false;
        int lastUnderrun = 0;
    };

    static int maxLibrarySequenceFrames (double sampleRate) noexcept;
    void installData (LoadedAudioData::Ptr data) noexcept;
    void resetStretchState() noexcept;
    void resetSliceFade() noexcept;
    SliceGrid sliceGrid (int total) const noexcept { return SliceGrid::of (getLoopWindow(), params.numSlices, total); }
    void processWithRepitching (juce::AudioBuffer<float>& out, const LoadedAudioData& data) noexcept;
    void processWithTimeStretch (juce::AudioBuffer<float>& out, const LoadedAudioData& data, const StretchSnapshot&) noexcept;
    int fillStretchInput (int frames, const LoadedAudioData& data, double directionalTempo, const StretchSnapshot&) noexcept;
    // The slice rules at one step of playback; returns false when the pad stopped.
    bool handleSlicePlayback (double& pos, int total, double direction, bool timeStretchVariant) noexcept;
    void startSliceCrossfadeAt (int newSlice, double& pos, double newPosition, bool timeStretchVariant) noexcept;
    void startBoundaryCrossfade (double newPosition) noexcept;
    void keepInsideLoopWindow (double& pos, double direction, double windowStart, double windowEnd) noexcept;
    template <typename Callback>
    void callListeners (Callback&& callback);

    std::atomic<LoadedAudioData*> liveData { nullptr };
    LoadedAudioData::Ptr ownedData;
    LoadedAudioData::Ptr retiredData;
    AudioThreadOutbox* retiredDataSink = nullptr;

    juce::LinearSmoothedValue<double> rateSmoother { 1.0 };
    std::atomic<double> tempoMultiplier { 1.0 };
    std::atomic<double> stretchRatio { 1.0 };
    std::atomic<double> pitchSemitones { 0.0 };
    std::atomic<bool> stretchResetRequested { false };
    AudioBufferParams params;
    double sampleRate = 44100.0;

    SharedLoopWindow loopWindow;
    SliceSequencer slices { params };
    SourceCrossfade fade;

    std::atomic<bool> pingPongOn { false };
    std::atomic<double> pingPongDivision { 0.25 };
    std::atomic<double> pingPongPeriod { 0.0 };
    std::atomic<double> pingPongCounter { 0.0 };
    std::atomic<bool> pingPongForward { true };

    StretchState stretch;
    TransitionFade transition;
    bool forceTransitionFade = false;
    bool lastBlockWasStretch = false;
    bool previousBlockValid = false;

    juce::Array<AudioBufferListener*> listeners;
    bool lastNotifiedPlaying = false;
    int lastNotifiedSlice = 0;
    double lastNotifiedSeconds = 0.0;
};
} // namespace zarnquill
