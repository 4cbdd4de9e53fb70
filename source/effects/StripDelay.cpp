/*
 * Runs the strip's echo on a circular stereo line. prepare sizes and clears the line and must come
 * before process, which does nothing while the line is shorter than two samples. For each block
 * the tap times become distinct whole-sample delays; for each sample the taps are read, averaged
 * and mixed into the block, and the input plus filtered, saturated feedback goes into the line.
 * The write index and modulation phases carry over between blocks.
 */
#include "StripDelay.h"

#include "realtime/TouchPages.h"

#include "StripDsp.h"

#include <algorithm>

namespace zarnquill
{
using stripdsp::clampSafe;

namespace
{
// Wow and flutter depths beyond this are not musical and would only move the read
// position around the whole line.
constexpr float maxModulationDepthMs = 100.0f;
// The saturator tends to y / 9 for large inputs, so with feedback below 1 a drive
// up to 9 keeps the feedback loop bounded; more would let it grow without limit.
constexpr float maxDrive = 9.0f;
} // namespace

void StripDelay::prepare (double newSampleRate, int blockSize)
{
    sampleRate = newSampleRate;
    const double rate = std::max (newSampleRate, 1.0);
    // Two seconds plus one block and one sample: at 48000 Hz with blocks of 512 that is 512 +
    // 96000 + 1 = 96513, so the longest tap, 2000 ms, fits.
    lineLength = std::max (blockSize, 1) + static_cast<int> (std::ceil (rate * 2.0)) + 1;
    line.setSize (2, lineLength, false, true, false);
    touchEveryPage (line);
    clear();
}

void StripDelay::clear() noexcept
{
    line.clear();
    writeIndex = 0;
}

void StripDelay::setTapTimesMs (const float* taps, int count) noexcept
{
    // An empty list does not silence the delay: collectTapDelays then falls back to dlyMs.
    numTapTimes = 0;
    for (int i = 0; i < count && numTapTimes < maxTaps; ++i)
        tapTimesMs[static_cast<size_t> (numTapTimes++)] = clampSafe (taps[i], minTapMs, maxTapMs);
}

int StripDelay::collectTapDelays (const ChannelStripSettings& settings, std::array<int, maxTaps>& delays) const noexcept
{
    const double samplesPerMs = std::max (sampleRate, 1.0) / 1000.0;
    const double longest = static_cast<double> (lineLength - 1);
    int count = 0;

    const auto add = [&] (float ms) noexcept {
        // The minimum is one sample because the current slot is not yet written when the taps are
        // read and still holds the oldest sound.
        const double samples = clampSafe (std::round (static_cast<double> (ms) * samplesPerMs), 1.0, longest);
        const int delay = static_cast<int> (samples);
        // Times that round to the same delay count once, or they would weigh double in the
        // average. At 48000 Hz, 10 ms and 10.001 ms both give 480.
        if (std::find (delays.begin(), delays.begin() + count, delay) == delays.begin() + count)
            delays[static_cast<size_t> (count++)] = delay;
    };

    if (numTapTimes == 0)
        add (settings.dlyMs);
    else
        for (int i = 0; i < numTapTimes; ++i)
            add (tapTimesMs[static_cast<size_t> (i)]);
    return count;
}

float StripDelay::readInterpolated (const float* source, double position) const noexcept
{
    const double length = static_cast<double> (lineLength);
    if (position < 0.0)
        position += length;
    // One wrap may not be enough: a 2000 ms tap with wow and flutter at 100 ms each reaches 2200
    // ms back, more than the line holds with small blocks.
    if (position < 0.0)
        position += length;
    if (position >= length)
        position -= length;

    auto index = static_cast<int> (position);
    if (index >= lineLength) // rounding right at the end of the line
        index = lineLength - 1;
    const auto fraction = static_cast<float> (position - static_cast<double> (index));
    const int next = index + 1 < lineLength ? index + 1 : 0;
    return source[index] + fraction * (source[next] - source[index]);
}

void StripDelay::process (juce::AudioBuffer<float>& block, int numSamples, const ChannelStripSettings& settings,
    const float* duckGains, StripFilterPair& highCut) noexcept
{
    if (lineLength < 2 || numSamples < 1)
        return;

    std::array<int, maxTaps> delays {};
    const int numDelays = collectTapDelays (settings, delays);
    // There is at least one delay here, so this cannot divide by zero.
    const float tapScale = 1.0f / static_cast<float> (numDelays);

    const int numChannels = std::min (block.getNumChannels(), 2);
    const bool pingPong = settings.dlyPP && numChannels == 2;
    const float feedback = clampSafe (settings.dlyFb, 0.0f, 0.95f);
    const float wet = clampSafe (settings.dlyWet, 0.0f, 1.0f);
    const float drive = clampSafe (settings.dlyDrv, 1.0f, maxDrive);

    const bool wowAndFlutter = settings.wfOn;
    const double samplesPerMs = sampleRate / 1000.0;
    const double wowDepth = static_cast<double> (clampSafe (settings.wowDMs, -maxModulationDepthMs, maxModulationDepthMs)) * samplesPerMs;
    const double flutterDepth = static_cast<double> (clampSafe (settings.fluDMs, -maxModulationDepthMs, maxModulationDepthMs)) * samplesPerMs;
    const double wowStep = stripdsp::phaseIncrement (settings.wowHz, 0.0f, sampleRate);
    const double flutterStep = stripdsp::phaseIncrement (settings.fluHz, 0.0f, sampleRate);

    float* data[2] = { block.getWritePointer (0), numChannels > 1 ? block.getWritePointer (1) : nullptr };
    float* lines[2] = { line.getWritePointer (0), line.getWritePointer (1) };

    stripdsp::SineRotor wow (wowPhase, wowStep);
    stripdsp::SineRotor flutter (flutterPhase, flutterStep);

    for (int i = 0; i < numSamples; ++i)
    {
        const double modulation = wowAndFlutter ? wowDepth * wow.sine() + flutterDepth * flutter.sine() : 0.0;

        // Every read happens before this sample's writes, so ping-pong reads the
        // other line as it was, whatever the channel order.
        float taps[2] = { 0.0f, 0.0f };
        for (int c = 0; c < numChannels; ++c)
        {
            const float* source = lines[pingPong ? 1 - c : c];
            float sum = 0.0f;
            for (int t = 0; t < numDelays; ++t)
                sum += readInterpolated (source, static_cast<double> (writeIndex - delays[static_cast<size_t> (t)]) - modulation);
            taps[c] = sum * tapScale;
        }

        const float duck = duckGains != nullptr ? duckGains[i] : 1.0f;
        for (int c = 0; c < numChannels; ++c)
        {
            const float dry = data[c][i];
            // High cut and saturation shape only what is fed back; the output takes the taps
            // directly. The curve bends large values down: y = 3 gives 3 * 36 / 108 = 1.
            const float y = highCut.processSample (c, taps[c]) * drive;
            const float y2 = y * y;
            lines[c][writeIndex] = dry + feedback * y * (y2 + 27.0f) / (9.0f * y2 + 27.0f);
            // Ducking lowers only the heard echo; the line was written without it.
            data[c][i] = dry + taps[c] * wet * duck;
        }

        if (wowAndFlutter)
        {
            // The rotors last only for this call, so the stored phases advance with them and the
            // next block continues without a jump.
            stripdsp::advancePhase (wowPhase, wowStep);
            stripdsp::advancePhase (flutterPhase, flutterStep);
            wow.advance();
            flutter.advance();
        }
        if (++writeIndex >= lineLength)
            writeIndex = 0;
    }
}
} // namespace zarnquill
