#pragma once

#include "AudioBuffer.h"
#include "PadFit.h"
#include "Pads.h"
#include "SampleFileCheck.h"
#include "realtime/AudioThreadOutbox.h"
#include "realtime/StoppableWorker.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace zarnquill
{
// The bank of eight pad players: renders one pad at a time for the audio callback,
// starts and stops pads as a group, and loads sample files without blocking the
// audio thread (a one-thread loader decodes, a 32-slot lock-free queue hands the
// result over, and the audio thread installs it at the start of a block).
class AudioBufferManager : public AudioBufferListener
{
public:
    static constexpr int queueCapacity = 32;
    static constexpr float padTrimGain = 0.251189f; // about -12 dB per pad

    struct PendingLoadedBuffer
    {
        int padIndex = -1;
        LoadedAudioData::Ptr data;
        juce::File file;
        bool success = false;
        bool refused = false; // the loader refused the path and has logged why
        juce::uint32 generation = 0; // the pad's request this answers
        bool keepAudioOnFailure = false; // a failed decode leaves the pad as it was
        bool setsFit = false; // a load the user asked for: the pad takes `fit` with it
        std::uint64_t fit = 0;
    };

    struct LoadedPadList
    {
        std::array<int, queueCapacity> pads {};
        // For a load the user asked for, the fit the pad takes with the new sample
        // (PadFit packed); the pad's own stays otherwise.
        std::array<bool, queueCapacity> setsFit {};
        std::array<std::uint64_t, queueCapacity> fits {};
        int count = 0;

        const int* begin() const noexcept { return pads.data(); }
        const int* end() const noexcept { return pads.data() + count; }
        bool isEmpty() const noexcept { return count == 0; }
        bool contains (int padIndex) const noexcept { return std::find (begin(), end(), padIndex) != end(); }
    };

    using PadProcessCallback = std::function<void (int padIndex, juce::AudioBuffer<float>& block, double sampleRate)>;

    AudioBufferManager();
    ~AudioBufferManager() override;

    void prepare (double newSampleRate, int blockSize);
    void releaseResources();

    // Audio thread: one pad's channel, the one place it is written down: the player,
    // then padProcessCallback (the channel strip and its declick), the pad trim and
    // the master gain.
    void processSingleBuffer (int padIndex, juce::AudioBuffer<float>& block, const PadClock& clock) noexcept;
    // A pad on its own clock, without a song to follow (tools and tests).
    void processSingleBuffer (int padIndex, juce::AudioBuffer<float>& block) noexcept;
    // A stretch before bar 1: the pad stays silent (a sounding pad fades out) and
    // keeps its place; its strip carries on with silence.
    void processSilentSpan (int padIndex, juce::AudioBuffer<float>& block, const PadClock& clock) noexcept;
    // Installs every finished load and lists the pads that received new audio, in
    // the order they were installed (a fixed-size list: nothing is allocated).
    LoadedPadList applyPendingLoads (bool deferStartToCue) noexcept;
    void startBuffersAwaitingMusicalCue() noexcept;
    bool hasBuffersAwaitingMusicalCue() const noexcept;
    void playAll() noexcept;
    void stopAll() noexcept;
    void restartAllLoadedBuffersToBeginning() noexcept;
    void resetAllBuffers() noexcept;
    void setTempoMultiplier (double multiplier) noexcept;
    // The tempo at which every pad plays its sample at its own speed.
    void setReferenceTempo (double bpm) noexcept;
    // Decoded loads waiting for the audio thread, and load jobs queued or running.
    bool hasPendingLoads() const noexcept;
    bool hasLoadsInFlight() const noexcept;
    // A load requested for this pad has not been installed or dropped yet.
    bool hasLoadInFlight (int padIndex) const noexcept;
    // The pad's latest request is a load the user asked for (OnFailedLoad::keepAudio)
    // that has not been installed or dropped yet.
    bool hasUserLoadInFlight (int padIndex) const;
    // The file of the pad's latest load request (empty after a clear request).
    juce::File getRequestedFile (int padIndex) const;
    // The pad's last decode of this very file failed and the file has not changed
    // since (same size and modification time): asking again would only fail and log
    // again. A user's load asks all the same. Not the audio thread.
    bool failedBeforeUnchanged (int padIndex, const juce::File& file) const;
    // True once after a load the user asked for was installed on the pad (the audio
    // thread marks it): the session then stores that file as the pad's. Any thread.
    bool takeInstalledUserLoad (int padIndex) noexcept
    {
        return isValidBufferIndex (padIndex) && userLoadInstalled[static_cast<size_t> (padIndex)].exchange (false);
    }

    // Why the pad's latest load came to nothing, for the window to tell: its file is
    // missing, was refused, or did not decode. Nothing while a load is on its way,
    // after one that succeeded and after a clear. Never the audio thread.
    struct LoadProblem
    {
        bool missing = false; // the file is not there
        juce::String path; // the file's path as it was asked for
        juce::String why; // the end of a sentence about the file: "does not exist"
    };
    LoadProblem getLoadProblem (int padIndex) const;
    // A pad whose stored file was found not loadable before any load was asked for
    // (a restore); a loadable verdict forgets the problem.
    void noteStoredFileProblem (int padIndex, const juce::String& path, SampleFileCheck::Verdict verdict);

    // Any thread. Refuses (false) a path that is not a regular file within
    // SampleFileCheck's limits, with a log line unless the file is simply missing.
    // A newer request or a clear request for the same pad supersedes it: a
    // superseded load is not decoded, or not installed when it is done already.
    // A session restore clears a pad whose file fails to decode (its old audio
    // belongs to another session); a load the user asks for keeps the pad's audio.
    enum class OnFailedLoad
    {
        clearPad,
        keepAudio
    };
    // A load the user asks for may say how the pad fits the song with its new sample
    // (`fitOnInstall`); it takes that fit when the sample is installed, and a load
    // that fails or is superseded leaves the pad's fit alone.
    bool requestLoadAudioFile (int padIndex, const juce::File& file, OnFailedLoad onFailure = OnFailedLoad::clearPad,
        std::optional<PadFit> fitOnInstall = std::nullopt);
    // The session's tempo and bar, by which a load finds its sample's length in bars
    // when nothing else says; any thread.
    void setTempoForLoads (double bpm, double quartersPerBar) noexcept
    {
        loadBpm.store (bpm);
        loadQuartersPerBar.store (quartersPerBar);
    }
    void clearBuffer (int padIndex) noexcept;
    // For threads other than the audio thread while pads may be rendering: the pad
    // is cleared at the start of the next audio block, before loads are installed.
    void requestClearBuffer (int padIndex);
    void clearAllBuffers() noexcept;
    AudioBuffer* getBuffer (int padIndex) const noexcept;
    static bool isValidBufferIndex (int padIndex) noexcept { return padIndex >= 0 && padIndex < numPads; }
    int getNumLoadedBuffers() const noexcept;
    juce::Array<int> getLoadedBufferIndices() const;
    juce::Array<int> getPlayingBufferIndices() const;
    bool loadAudioFile (int padIndex, const juce::File& file, juce::AudioFormatManager& formats);
    // Blocks until no load job is queued or running, or the timeout passes. For
    // offline hosts and tools, never for the audio thread.
    bool waitForLoaderIdle (int timeoutMs) const;

    void setStartOffsetSamples (juce::int64 offset) noexcept { startOffsetSamples = std::max<juce::int64> (0, offset); }
    void setEndOffsetSamples (juce::int64 offset) noexcept { endOffsetSamples = std::max<juce::int64> (0, offset); }

    void addListener (AudioBufferListener* listener);
    void removeListener (AudioBufferListener* listener);

    void audioBufferPlaybackStarted (int padIndex) override;
    void audioBufferPlaybackStopped (int padIndex) override;
    void audioBufferSliceChanged (int padIndex, int slice) override;
    void audioBufferPositionChanged (int padIndex, double seconds) override;

    AudioThreadOutbox& getOutbox() noexcept { return outbox; }
    double getSampleRate() const noexcept { return sampleRate; }
    // The rate loads are decoded for (0 before the first prepare); any thread.
    double getLoaderSampleRate() const noexcept { return loaderSampleRate.load(); }

    PadProcessCallback padProcessCallback;
    std::atomic<float> masterGain { 1.0f };

    // The formats the loader decodes; JUCE's basic set unless a test brings its own.
    // Set before the first load request.
    std::function<void (juce::AudioFormatManager&)> registerDecoderFormats = [] (juce::AudioFormatManager& formats) {
        formats.registerBasicFormats();
    };

private:
    class LoadJob;

    struct PadRequest
    {
        std::atomic<juce::uint32> generation { 0 };
        std::atomic<int> unfinished { 0 };
    };

    // False when the queue is full and the load was dropped (with a log line).
    bool enqueuePendingLoad (PendingLoadedBuffer&& item);
    // Asks again, for the current rate, for every load still on its way.
    void requestLoadsInFlightAgain();
    void finishRequest (int padIndex) noexcept;
    // The loader's verdict on a request that came to nothing, kept unless a newer
    // request has been made since.
    void noteFailedRequest (int padIndex, juce::uint32 generation, LoadProblem problem);
    bool isCurrentRequest (int padIndex, juce::uint32 generation) const noexcept;
    void notifyListeners (const std::function<void (AudioBufferListener*)>& call);
    template <typename Render>
    void processPad (int padIndex, juce::AudioBuffer<float>& block, Render&& render) noexcept;
    static void applyGain (juce::AudioBuffer<float>& block, float gain) noexcept;

    // Declared first so that it is destroyed last: the pads and the queue hand it
    // their displaced data until the very end.
    std::array<std::atomic<bool>, numPads> userLoadInstalled {};
    AudioThreadOutbox outbox;
    std::array<std::unique_ptr<AudioBuffer>, numPads> pads;
    double sampleRate = 44100.0;
    std::atomic<double> loaderSampleRate { 0.0 };
    juce::int64 startOffsetSamples = 0;
    juce::int64 endOffsetSamples = 0;

    juce::AbstractFifo pendingFifo { queueCapacity };
    std::array<PendingLoadedBuffer, queueCapacity> pendingSlots;
    std::array<std::atomic<bool>, numPads> clearRequested {};
    std::array<PadRequest, numPads> requests;
    // The file of each pad's latest request; never touched by the audio thread.
    mutable juce::CriticalSection requestedFilesLock;
    std::array<juce::File, numPads> requestedFiles;
    std::array<OnFailedLoad, numPads> requestedOnFailure {};
    std::array<std::optional<PadFit>, numPads> requestedFits {};
    struct FailedFile
    {
        juce::File file;
        juce::int64 bytes = -1, modifiedMs = 0;
    };
    std::array<FailedFile, numPads> failedFiles;
    void rememberDecode (int padIndex, const juce::File& file, bool failed, juce::int64 bytes, juce::int64 modifiedMs);
    std::array<LoadProblem, numPads> loadProblems;
    std::atomic<double> loadBpm { 120.0 };
    std::atomic<double> loadQuartersPerBar { 4.0 };
    juce::Array<AudioBufferListener*> listeners;

    // Last member: stopped (and drained) before the queue and the pads go.
    StoppableWorker loader { "Zarnquill sample loader" };
};
} // namespace zarnquill
