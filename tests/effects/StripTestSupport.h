#pragma once

#include "effects/ChannelStrip.h"
#include "support/TestAudio.h"

#include <cmath>
#include <functional>
#include <memory>

using namespace zarnquill;

// Shared rig for the channel strip tests: a strip prepared at 48 kHz / 512 and
// helpers that run whole signals through it block by block and measure the result.
namespace striptest
{
constexpr double rate = 48000.0;
constexpr int block = 512;

// Below -10 dBFS the chain's limiter is a fixed gain, so levels measured there
// compare linearly; tests keep their signals under this.
constexpr float linearLevel = 0.25f;

inline std::unique_ptr<ChannelStrip> makeStrip (juce::int64 seed = 1)
{
    auto strip = std::make_unique<ChannelStrip> (nullptr);
    strip->prepareDSP (rate, block);
    strip->setRandomSeed (seed);
    return strip;
}

// Runs the whole signal through the strip in blocks; beforeBlock (if given) is
// called with the index of each block's first sample before it is processed.
inline juce::AudioBuffer<float> run (ChannelStrip& strip, const juce::AudioBuffer<float>& input, int blockSize = block,
    const std::function<void (int)>& beforeBlock = {})
{
    juce::AudioBuffer<float> output (input);
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, output.getNumSamples() - start);
        if (beforeBlock)
            beforeBlock (start);
        juce::AudioBuffer<float> piece (output.getArrayOfWritePointers(), output.getNumChannels(), start, n);
        strip.processDSPChain (piece);
    }
    return output;
}

inline juce::AudioBuffer<float> impulse (int channels, int length, float amplitude, int at = 0)
{
    return testaudio::makeBuffer (channels, length, [=] (int i, int) { return i == at ? amplitude : 0.0f; });
}

inline juce::AudioBuffer<float> constant (int channels, int length, float value)
{
    return testaudio::makeBuffer (channels, length, [=] (int, int) { return value; });
}

inline double rmsOf (const juce::AudioBuffer<float>& buffer, int channel, int start, int length)
{
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += static_cast<double> (buffer.getSample (channel, i)) * static_cast<double> (buffer.getSample (channel, i));
    return std::sqrt (sum / std::max (length, 1));
}

inline float peakOf (const juce::AudioBuffer<float>& buffer, int channel, int start, int length)
{
    return buffer.getMagnitude (channel, start, length);
}

// Amplitude of one frequency in a stretch of a channel (Goertzel).
inline double toneAmplitude (const juce::AudioBuffer<float>& buffer, int channel, int start, int length, double hz)
{
    const double w = 2.0 * juce::MathConstants<double>::pi * hz / rate;
    const double coefficient = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    for (int i = start; i < start + length; ++i)
    {
        const double s0 = static_cast<double> (buffer.getSample (channel, i)) + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return 2.0 * std::sqrt (std::max (power, 0.0)) / length;
}

// Index of the largest magnitude in a range of a channel.
inline int peakIndex (const juce::AudioBuffer<float>& buffer, int channel, int start, int end)
{
    int best = start;
    for (int i = start; i < end; ++i)
        if (std::abs (buffer.getSample (channel, i)) > std::abs (buffer.getSample (channel, best)))
            best = i;
    return best;
}

inline double decibels (double ratio)
{
    return 20.0 * std::log10 (std::max (ratio, 1.0e-12));
}

// Switches every stage on with settings that make each of them do something.
inline void switchEverythingOn (ChannelStrip& strip)
{
    strip.fxDelay = strip.fxReverb = strip.fxLpf = strip.fxHpf = strip.fxTrem = strip.fxChorus = strip.fxPan = true;
    strip.fxVolRamp = strip.fxShLpf = strip.fxShHpf = strip.fxGran = true;
    strip.revWet = 0.5f;
    strip.revPdMs = 20.0f;
    strip.dlyFb = 0.6f;
    strip.dlyPP = true;
    strip.wfOn = true;
    strip.dlyDrv = 1.8f;
    strip.lpfCut = 8000.0f;
    strip.hpfCut = 80.0f;
    strip.tremD = 0.5f;
    strip.volGain = 0.8f;
    strip.grDenHz = 48.0f;
    strip.grSzMs = 500.0f;
    strip.grPtSp = 12.0f;
    strip.grMix = 0.5f;
}
} // namespace striptest
