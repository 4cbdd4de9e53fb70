#pragma once

#include "AudioBufferListener.h"
#include "AudioBufferParams.h"
#include "AudioFileDecoder.h"
#include "TransitionFade.h"

#include <atomic>

class AudioThreadOutbox;

// The sample player of one pad: shared decoded data, a transport, the transforms
// that modifiers change, and the render paths. One processBlock call per audio
// block fills the pad's own stereo block.
class AudioBuffer
{
public:
    using LoadedAudioData = ::LoadedAudioData;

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

    void setLoopWindow (juce::int64 start, juce::int64 end) noexcept;
    void clearLoopWindow() noexcept { loopWindowActive.store (false); }
    bool isLoopWindowActive() const noexcept { return loopWindowActive.load(); }
    juce::int64 getLoopStart() const noexcept { return loopStart.load(); }
    juce::int64 getLoopEnd() const noexcept { return loopEnd.load(); }

    void resetToBeginning() noexcept;
    void resetLookaheadState() noexcept {}
    void resetToDefaults() noexcept;

    int getCurrentSlice() const noexcept;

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

private:
    void installData (LoadedAudioData::Ptr data) noexcept;
    void resetRenderState() noexcept;
    void renderForward (juce::AudioBuffer<float>& out, const LoadedAudioData& data) noexcept;
    void processWithRepitching (juce::AudioBuffer<float>& out, const LoadedAudioData& data) noexcept;
    void processWithTimeStretch (juce::AudioBuffer<float>& out, const LoadedAudioData& data, const StretchSnapshot&) noexcept;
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

    std::atomic<bool> loopWindowActive { false };
    std::atomic<juce::int64> loopStart { 0 };
    std::atomic<juce::int64> loopEnd { 0 };
    std::atomic<int> currentSlice { 0 };

    TransitionFade transition;
    bool forceTransitionFade = false;
    bool lastBlockWasStretch = false;
    bool previousBlockValid = false;
    int sliceCrossfadeSamples = 882;

    juce::Array<AudioBufferListener*> listeners;
    bool lastNotifiedPlaying = false;
    int lastNotifiedSlice = 0;
    double lastNotifiedSeconds = 0.0;
};
