#pragma once

#include "ChannelStripSettings.h"
#include "StripFilterPair.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace zarnquill
{
// The delay stage of a channel strip: a two-second stereo line with one shared
// write index, one or more taps, a high-cut and a soft saturator in the feedback
// path, optional ping-pong (each channel reads the other's line) and wow and
// flutter that modulate every tap's read position.
class StripDelay
{
public:
    // The tap list lives in a fixed array so that modifiers can set it on the audio
    // thread; taps past this count are dropped.
    static constexpr int maxTaps = 16;
    static constexpr float minTapMs = 1.0f;
    static constexpr float maxTapMs = 2000.0f;

    void prepare (double sampleRate, int blockSize);
    // Empties the line (and rewinds the write index); the modulation phases stay.
    void clear() noexcept;

    void setTapTimesMs (const float* taps, int count) noexcept;
    int getNumTapTimes() const noexcept { return numTapTimes; }
    float getTapTimeMs (int index) const noexcept { return tapTimesMs[static_cast<size_t> (index)]; }

    // Processes channels 0 and 1 (or channel 0 alone) of the first numSamples
    // samples in place. duckGains holds one gain per sample, or is null for none.
    void process (juce::AudioBuffer<float>& block, int numSamples, const ChannelStripSettings& settings,
        const float* duckGains, StripFilterPair& highCut) noexcept;

    int getLineLength() const noexcept { return lineLength; }

    double wowPhase = 0.0;
    double flutterPhase = 0.0;

private:
    int collectTapDelays (const ChannelStripSettings& settings, std::array<int, maxTaps>& delays) const noexcept;
    float readInterpolated (const float* line, double position) const noexcept;

    juce::AudioBuffer<float> line;
    int lineLength = 0;
    int writeIndex = 0;
    double sampleRate = 44100.0;
    std::array<float, maxTaps> tapTimesMs {};
    int numTapTimes = 0;
};
} // namespace zarnquill
