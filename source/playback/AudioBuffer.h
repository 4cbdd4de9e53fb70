#pragma once

#include "AudioBufferListener.h"
#include "AudioBufferParams.h"
#include "AudioFileDecoder.h"
#include "HitSchedule.h"
#include "PadClock.h"
#include "PadFit.h"
#include "PadPlacement.h"
#include "PadSourceCursor.h"
#include "SliceSequencer.h"
#include "SourceCrossfade.h"
#include "StretchPath.h"
#include "TapePath.h"
#include "TransitionFade.h"

#include <atomic>

namespace zarnquill
{
class AudioThreadOutbox;

// The sample player of one pad, as the engine, the tools and the tests see it: the
// shared decoded data, the transport and the transforms that modifiers change. It
// hands the work to its parts: the source cursor (position, loop window, wraps,
// turns, slice boundaries), the slice sequencer, the crossfade at jumps, and the
// two render paths, tape and stretch. One processBlock call per stretch of audio
// fills the pad's own stereo block.
//
// Where the pad plays follows from musical time (PadPlacement): each block comes
// with the song's position, a pad in plain playback lies on the song's grid, a
// transform draws a line through where the pad is, and a jump of the song (or a
// transform ending) puts the pad back where the song says, with a short crossfade.
class AudioBuffer
{
public:
    using LoadedAudioData = zarnquill::LoadedAudioData;

    using StretchSnapshot = StretchPath::Settings;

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
    // The data the audio thread plays, for the audio thread.
    const LoadedAudioData* getLiveData() const noexcept { return liveData.load (std::memory_order_acquire); }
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
    // The tempo at which the pad plays its sample at its own speed (the song's tempo
    // when playback started); any thread.
    void setReferenceTempo (double bpm) noexcept { placement.setReferenceTempo (bpm); }
    double getReferenceTempo() const noexcept { return placement.getReferenceTempo(); }
    // How the pad fits the song (PadFit), and the song's bar in quarter notes; any
    // thread. A fitted pad plays its sample in its length in bars at whatever the
    // song's tempo is; one at its own speed follows the reference tempo.
    void setFit (const PadFit& fit, double quartersPerBar) noexcept
    {
        fitWord.store (fit.pack());
        fitQuartersPerBar.store (quartersPerBar > 0.0 && std::isfinite (quartersPerBar) ? quartersPerBar : 4.0);
    }
    PadFit getFit() const noexcept { return PadFit::unpack (fitWord.load()); }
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
    // A new window moves the pad to where the song says it is inside it.
    void setLoopWindow (juce::int64 start, juce::int64 end) noexcept
    {
        cursor.setLoopWindow (start, end);
        placement.requestGridPlacement();
    }
    void clearLoopWindow() noexcept
    {
        cursor.clearLoopWindow();
        placement.requestGridPlacement();
    }
    LoopWindow getLoopWindow() const noexcept { return cursor.getLoopWindow(); }
    bool isLoopWindowActive() const noexcept { return getLoopWindow().active; }
    juce::int64 getLoopStart() const noexcept { return getLoopWindow().start; }
    juce::int64 getLoopEnd() const noexcept { return getLoopWindow().end; }

    // Back to where the song says the pad is (without a song to follow, to the start
    // of its region), with a crossfade when it is sounding.
    void resetToBeginning() noexcept;
    // The pad goes to where the song says it is, keeping everything else.
    void placeOnSongGrid() noexcept { placement.requestGridPlacement(); }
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
    void setPingPongMode (bool on, double division, double bpm, double fileSampleRate) noexcept
    {
        cursor.setPingPongMode (on, division, bpm, fileSampleRate);
    }
    bool isPingPongOn() const noexcept { return cursor.isPingPongOn(); }
    double getPingPongPeriod() const noexcept { return cursor.getPingPongPeriod(); }
    double getPingPongDivision() const noexcept { return cursor.getPingPongDivision(); }

    // Slice choices draw from this generator; a seed makes them repeatable.
    void setRandomSeed (juce::int64 seed) noexcept { slices.setRandomSeed (seed); }

    // Listeners are registered before rendering starts; null is ignored, and a
    // listener is added once only.
    void addListener (AudioBufferListener* listener);
    void removeListener (AudioBufferListener* listener);
    void notifyPlaybackStateChanged();
    void notifySliceChanged();
    void notifyPositionChanged();

    // Renders the pad's next stretch of output, placed by where it lies in the song.
    void processBlock (juce::AudioBuffer<float>& out, const PadClock& clock) noexcept;
    // A stretch in which the pad stays silent (before bar 1): a sounding pad fades
    // out over a few milliseconds of what it would have played; it keeps its place.
    void processSilence (juce::AudioBuffer<float>& out, const PadClock& clock) noexcept;
    // A player on its own, without a song: it keeps its own clock (120 BPM times the
    // tempo multiplier) and carries on from wherever it is.
    void processBlock (juce::AudioBuffer<float>& out) noexcept;

    // Fields other threads read while the pad renders. `position` is the playhead the
    // render paths read from; the stretcher reads ahead of what is heard, so where the
    // output is in the sample, after each block, is `heardPosition`.
    std::atomic<double> position { 0.0 };
    std::atomic<double> heardPosition { 0.0 };
    std::atomic<bool> awaitingMusicalCue { false };

    const int padIndex;

    // Introspection for tests and the editor.
    bool isTransitionFadeActive() const noexcept { return transition.isActive(); }
    int getTransitionFadeLength() const noexcept { return transition.getFadeLength(); }
    // Where the pad's output is along its line, and the line's target there.
    double getHeardProgress() const noexcept;
    bool wasLastBlockTimeStretched() const noexcept { return lastBlockWasStretch; }
    bool isTimeStretchResetRequested() const noexcept { return stretch.isResetRequested(); }
    bool isStretchPrimed() const noexcept { return stretch.isPrimed(); }
    int getLastUnderrunSamples() const noexcept { return stretch.getLastUnderrun(); }
    const TimeStretchSoundTouch& getStretcher() const noexcept { return stretch.getLibrary(); }

private:
    static constexpr double startRampSeconds = 0.002;
    // How far off its line a pad may drift before it is put back with a crossfade
    // rather than pulled back: a tape pad by 2 ms (pulled by 0.3 % of speed at most),
    // the stretcher by 60 ms (pulled by its tempo, which leaves the pitch alone).
    static constexpr double tapeJumpSeconds = 0.002;
    static constexpr double stretchJumpSeconds = 0.06;
    static constexpr double tapeMaxPull = 0.003;
    static constexpr double tapePullSeconds = 0.05;
    // The stretcher starts afresh this long before each hit of the sample when its
    // sequences would play the hit more than 1 % off the line's speed, and fades its
    // own output out over the first part of it (at most 8 ms, and no more than 40 %).
    static constexpr double hitLeadSeconds = 0.024;
    static constexpr double hitFadeSeconds = 0.008;
    static constexpr double hitMismatch = 0.01;
    static constexpr int maxHitChain = 4;

    // What decides the pad's line in one block.
    struct Motion
    {
        double framesPerQuarter = 0.0;
        double sourcePerSample = 0.0; // source frames per output sample at speed 1
        // A pad fitted through the stretcher: source frames fed per output sample (the
        // sample's own density), the stretcher making up the rest; 0 otherwise.
        double feedPerSample = 0.0;
        bool stretchFits = false; // the fit alone needs the stretcher
        double lineRate = 0.0; // progress per quarter note
        bool plain = true; // forward at its own speed, nothing sliced or turning
    };

    void render (juce::AudioBuffer<float>& out, const PadClock& clock, bool followsSong) noexcept;
    Motion motionFor (const LoadedAudioData& data, const StretchSnapshot& snapshot, double quartersPerSample) const noexcept;
    bool needsStretch (const StretchSnapshot& snapshot, const Motion& motion) const noexcept;
    // Renders a block on the stretcher, started afresh before a hit the block
    // reaches when `mayStartOnHits`; true when it applied the transition fade itself.
    int hitFadeFor (double lead) const noexcept;
    bool renderStretch (juce::AudioBuffer<float>& out, const LoadedAudioData& data, const StretchSnapshot& settings, const StretchPath::Line& line,
        bool mayStartOnHits) noexcept;
    void beginTransition (const LoadedAudioData& data, const StretchSnapshot& snapshot, double oldSourcePerSample) noexcept;
    void applyStartRamp (juce::AudioBuffer<float>& out) noexcept;
    bool startsAbruptly (const LoadedAudioData& data, double at, double direction) const noexcept;
    void goSilent() noexcept;
    void installData (LoadedAudioData::Ptr data) noexcept;
    void resetSliceFade() noexcept;
    SliceGrid sliceGrid (int total) const noexcept { return SliceGrid::of (getLoopWindow(), params.numSlices, total); }
    template <typename Callback>
    void callListeners (Callback&& callback);

    std::atomic<LoadedAudioData*> liveData { nullptr };
    LoadedAudioData::Ptr ownedData;
    LoadedAudioData::Ptr retiredData;
    AudioThreadOutbox* retiredDataSink = nullptr;

    std::atomic<double> tempoMultiplier { 1.0 };
    std::atomic<std::uint64_t> fitWord { 0 };
    std::atomic<double> fitQuartersPerBar { 4.0 };
    std::atomic<double> stretchRatio { 1.0 };
    std::atomic<double> pitchSemitones { 0.0 };
    AudioBufferParams params;
    double sampleRate = 44100.0;

    // The parts; each of the later ones works with the earlier.
    SliceSequencer slices { params };
    SourceCrossfade fade;
    PadSourceCursor cursor { position, params, slices, fade };
    TapePath tape;
    StretchPath stretch { cursor, slices, fade, params };
    TransitionFade transition;
    PadPlacement placement;
    bool lastBlockWasStretch = false;
    bool previousBlockValid = false;
    double lastSourcePerSample = 0.0;
    double lastLineRate = 0.0;
    bool lastPlain = true;
    int startRampLength = 0, startRampDone = 0;
    double selfClockPpq = 0.0;
    HitSchedule::Done hitStartsDone; // the last start made on a hit
    int hitFadeFrames = 1;

    juce::Array<AudioBufferListener*> listeners;
    bool lastNotifiedPlaying = false;
    int lastNotifiedSlice = 0;
    double lastNotifiedSeconds = 0.0;
};
} // namespace zarnquill
