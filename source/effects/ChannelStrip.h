#pragma once

#include "ChannelStripSettings.h"
#include "FxEnvelope.h"
#include "GranularProcessor.h"
#include "StripDelay.h"
#include "StripFilterPair.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>

namespace zarnquill
{
class AudioBuffer;
class AudioThreadOutbox;

// The fixed effect chain of one pad. It processes the pad's rendered block in place,
// right after the pad player: ducking gains, high-pass, low-pass, the two
// sample-and-hold filters, delay, tremolo, chorus, auto-pan, granular, volume,
// limiter, reverb (then the limiter again). The chain works on channels 0 and 1;
// further channels are left as they are.
//
// The settings (inherited, so strip.fxDelay and friends read as the strip's own)
// and the envelopes are written only on the audio thread between renders.
class ChannelStrip : public ChannelStripSettings, public ChannelStripEnvelopes
{
public:
    using GranularProcessor = zarnquill::GranularProcessor;
    using Settings = ChannelStripSettings;
    using Envelopes = ChannelStripEnvelopes;

    static constexpr int defaultDeclickLength = 512;

    explicit ChannelStrip (AudioBuffer* pad);

    // Returns at once when already prepared for this rate and a block at least this
    // long; anything else sizes the lines and clears every state.
    void prepareDSP (double sampleRate, int blockSize);
    bool isPrepared() const noexcept { return prepared; }

    void processDSPChain (juce::AudioBuffer<float>& block) noexcept;
    // The length of one sample in bars at the session's tempo: envelopes that move
    // within a block (the volume fade) follow it. Set before processing.
    void setBarsPerSample (float bars) noexcept { barsPerSample = std::isfinite (bars) && bars > 0.0f ? bars : 0.0f; }
    void applyBoundaryDeclick (juce::AudioBuffer<float>& block) noexcept;
    // Arms the raised-cosine correction that joins the next block to the last one.
    void startBoundaryDeclick (int lengthSamples = defaultDeclickLength) noexcept;
    bool isDeclickActive() const noexcept { return declickLength.load (std::memory_order_acquire) > 0; }

    void setDelayTapTimesMs (const juce::Array<float>& taps) noexcept;
    void setDelayTapTimesMs (const float* taps, int count) noexcept { delay.setTapTimesMs (taps, count); }
    int getNumDelayTapTimes() const noexcept { return delay.getNumTapTimes(); }
    float getDelayTapTimeMs (int index) const noexcept { return delay.getTapTimeMs (index); }

    void updateLowPassCoeffs (float frequency) noexcept;
    void updateHighPassCoeffs (float frequency) noexcept;
    void updateDelayHighCutCoeffs (float frequency) noexcept;
    void updateSHLowPassCoeffs (float frequency, float q) noexcept;
    void updateSHHighPassCoeffs (float frequency, float q) noexcept;

    // Every effect setting, envelope and sequence back to its default, the granular
    // processor and the declick cleared; then the pad player's defaults.
    void reset() noexcept;

    // Bar-clocked envelopes, one-shot sequences and sample-and-hold redraws.
    void advanceEnvelopes (float bars) noexcept;

    // Seeds the sample-and-hold draws and the granular processor, for renders and
    // tests that must replay exactly.
    void setRandomSeed (juce::int64 seed) noexcept;
    // Where the one line about damaged audio goes (the audio thread never logs).
    void setLogSink (AudioThreadOutbox* sink) noexcept { logSink = sink; }

    AudioBuffer* getPad() const noexcept { return pad; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }
    const StripFilterPair& getLowPass() const noexcept { return lowPass; }
    const StripFilterPair& getHighPass() const noexcept { return highPass; }
    const StripFilterPair& getDelayHighCut() const noexcept { return delayHighCut; }
    const StripFilterPair& getSHLowPass() const noexcept { return shLowPass; }
    const StripFilterPair& getSHHighPass() const noexcept { return shHighPass; }
    const GranularProcessor& getGranular() const noexcept { return granular; }
    int getNonFiniteRecoveryCount() const noexcept { return nonFiniteRecoveries; }

    // Fixed reverb and limiter settings of the chain.
    static constexpr float reverbRoomSize = 0.8f;
    static constexpr float reverbDamping = 0.4f;
    static constexpr float limiterThresholdDb = -0.1f;
    static constexpr float limiterReleaseMs = 100.0f;

private:
    void processChunk (juce::AudioBuffer<float>& block) noexcept;
    float volumeAfter (int samples) const noexcept;
    void computeDuckGains (const juce::AudioBuffer<float>& block, int numChannels, int numSamples) noexcept;
    // A filter stage that was off in the previous block starts from a cleared state
    // and fades from the dry signal into its own over a few milliseconds: switched
    // in at once, a biquad's first samples jump and ring.
    struct FilterEntry
    {
        bool wasOn = false;
        int fadeRemaining = 0;
    };
    void processFilterStage (StripFilterPair& filters, FilterEntry& entry, juce::AudioBuffer<float>& block, int numChannels, int startSample, int numSamples) noexcept;
    static constexpr int sweepStep = 32;
    void processTremolo (juce::AudioBuffer<float>& block, int numChannels, int numSamples) noexcept;
    void processChorus (juce::AudioBuffer<float>& block, int numChannels, int numSamples) noexcept;
    void processAutoPan (juce::AudioBuffer<float>& block, int numSamples) noexcept;
    void processReverb (juce::AudioBuffer<float>& block, int numChannels, int numSamples) noexcept;
    void runLimiter (juce::AudioBuffer<float>& block, int numChannels, int numSamples) noexcept;

    // Clears what a stage holds from the last time it ran, when it switches on.
    void clearStagesSwitchedOn (bool delayOn, bool chorusOn, bool reverbOn, bool granularOn) noexcept;
    bool replaceDamagedInput (juce::AudioBuffer<float>& block, int numChannels, int numSamples) noexcept;
    bool outputIsFinite (const juce::AudioBuffer<float>& block, int numChannels, int numSamples) const noexcept;
    void clearProcessingState() noexcept;
    void reportNonFinite() noexcept;

    AudioBuffer* pad = nullptr;
    AudioThreadOutbox* logSink = nullptr;

    juce::dsp::Reverb reverb;
    juce::dsp::Limiter<float> limiter;

    StripFilterPair lowPass { StripFilterPair::Kind::lowPass };
    StripFilterPair highPass { StripFilterPair::Kind::highPass };
    StripFilterPair delayHighCut { StripFilterPair::Kind::lowPass };
    StripFilterPair shLowPass { StripFilterPair::Kind::lowPass };
    StripFilterPair shHighPass { StripFilterPair::Kind::highPass };

    StripDelay delay;

    juce::AudioBuffer<float> preDelayLine;
    int preDelayLength = 0;
    int preDelayWriteIndex = 0;
    juce::AudioBuffer<float> reverbInput;

    juce::AudioBuffer<float> chorusLine;
    int chorusLength = 0;
    int chorusWriteIndex = 0;

    double tremoloPhase = 0.0;
    double chorusPhase = 0.0;
    double panPhase = 0.0;

    float duckEnvelope = 0.0f;
    juce::HeapBlock<float> duckGains;
    juce::HeapBlock<float> tremoloGains;

    std::atomic<int> declickLength { 0 };
    int declickPosition = 0;
    float declickStep[2] {};
    float lastOutput[2] {};

    GranularProcessor granular;
    juce::Random random;

    // Which stages ran in the previous block, so that a stage switching on starts
    // from silence rather than from what it held when it last ran.
    bool delayWasOn = false;
    bool chorusWasOn = false;
    bool reverbWasOn = false;
    bool granularWasOn = false;
    FilterEntry highPassEntry, lowPassEntry, shLowPassEntry, shHighPassEntry;
    int filterEntryLength = 128;

    bool nonFiniteReported = false;
    int nonFiniteRecoveries = 0;

    bool prepared = false;
    double sampleRate = 44100.0;
    int blockSize = 0;
    float barsPerSample = 0.0f;
    int chunkOffset = 0; // where the piece being processed starts in the whole block

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelStrip)
};
} // namespace zarnquill
