#include "PitchResampler.h"

#include "realtime/TouchPages.h"

#include <cmath>

namespace zarnquill
{
namespace
{
// Four-point, third-order Hermite through y1..y2 at t in [0, 1).
inline float hermite (float y0, float y1, float y2, float y3, float t) noexcept
{
    const float c1 = 0.5f * (y2 - y0);
    const float c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
    const float c3 = 0.5f * (y3 - y0) + 1.5f * (y1 - y2);
    return ((c3 * t + c2) * t + c1) * t + y1;
}
} // namespace

void PitchResampler::prepare (int capacityFrames)
{
    capacity = juce::jmax (8, capacityFrames);
    stage.setSize (2, capacity, false, true, false);
    touchEveryPage (stage);
    reset();
}

void PitchResampler::reset() noexcept
{
    for (auto& channel : history)
        channel.fill (0.0f);
    historyIndex = 0;
    framesToSkip = 0;
    staged = 0;
    position = 1.0;
    // The filter answers each input `filterDelay` frames later.
    frontIndex = -static_cast<double> (filterDelay);
    stage.clear();
}

void PitchResampler::continueFrom (const float* const* recent, int count) noexcept
{
    reset();
    const int used = juce::jmin (count, filterLength);
    for (int i = count - used; i < count; ++i)
    {
        for (int channel = 0; channel < 2; ++channel)
            filterOne (channel, recent[channel][i]);
        historyIndex = (historyIndex + 1) % filterLength;
    }
    // The filter answers each input `filterDelay` frames later: what it answers
    // first is already out.
    framesToSkip = filterDelay;
    // The interpolation reads one frame behind its position: the last frame out.
    if (count > 0)
    {
        for (int channel = 0; channel < 2; ++channel)
            stage.setSample (channel, 0, recent[channel][count - 1]);
        staged = 1;
    }
    position = 1.0;
    // The stage starts with the last frame out before the new ones.
    frontIndex = count > 0 ? -1.0 : 0.0;
}

void PitchResampler::setRatio (double newRatio) noexcept
{
    if (!(newRatio > 0.0) || !std::isfinite (newRatio))
        newRatio = 1.0;
    ratio = juce::jlimit (0.125, 8.0, newRatio);
    // The cutoff only matters above a ratio of one; small moves are not worth a
    // recomputation.
    const double effective = juce::jmax (1.0, ratio);
    if (std::abs (effective - coefficientsRatio) > 1.0e-3 * effective)
    {
        coefficientsRatio = effective;
        computeCoefficients();
    }
}

void PitchResampler::computeCoefficients() noexcept
{
    passThrough = coefficientsRatio <= 1.0 + 1.0e-6;
    coefficients.fill (0.0f);
    if (passThrough)
    {
        coefficients[static_cast<size_t> (filterDelay)] = 1.0f;
        return;
    }
    // Windowed sinc (Blackman), cutoff a little under the new Nyquist frequency.
    const double cutoff = 0.5 * 0.92 / coefficientsRatio;
    double sum = 0.0;
    for (int k = 0; k < filterLength; ++k)
    {
        const double x = k - filterDelay;
        const double sinc = x == 0.0 ? 2.0 * cutoff : std::sin (juce::MathConstants<double>::twoPi * cutoff * x) / (juce::MathConstants<double>::pi * x);
        const double phase = juce::MathConstants<double>::twoPi * k / (filterLength - 1);
        const double window = 0.42 - 0.5 * std::cos (phase) + 0.08 * std::cos (2.0 * phase);
        coefficients[static_cast<size_t> (k)] = static_cast<float> (sinc * window);
        sum += sinc * window;
    }
    for (auto& c : coefficients)
        c = static_cast<float> (static_cast<double> (c) / sum);
}

float PitchResampler::filterOne (int channel, float sample) noexcept
{
    auto& line = history[static_cast<size_t> (channel)];
    line[static_cast<size_t> (historyIndex)] = sample;
    line[static_cast<size_t> (historyIndex + filterLength)] = sample;
    // Oldest first: the window starts just after the newest sample.
    const float* window = line.data() + historyIndex + 1;
    if (passThrough)
        return window[filterLength - 1 - filterDelay];
    float sum = 0.0f;
    for (int k = 0; k < filterLength; ++k)
        sum += coefficients[static_cast<size_t> (k)] * window[k];
    return sum;
}

int PitchResampler::push (const float* const* in, int frames) noexcept
{
    int taken = 0;
    for (; taken < frames && staged < capacity; ++taken)
    {
        float filtered[2];
        for (int channel = 0; channel < 2; ++channel)
            filtered[channel] = filterOne (channel, in[channel][taken]);
        historyIndex = (historyIndex + 1) % filterLength;
        if (framesToSkip > 0)
        {
            --framesToSkip;
            continue;
        }
        for (int channel = 0; channel < 2; ++channel)
            stage.setSample (channel, staged, filtered[channel]);
        ++staged;
    }
    return taken;
}

int PitchResampler::readable() const noexcept
{
    // Reading at p needs the frames from floor(p) - 1 to floor(p) + 2: every p
    // below staged - 2 can be read.
    const double room = static_cast<double> (staged - 2) - position;
    return room <= 0.0 ? 0 : static_cast<int> (std::ceil (room / ratio));
}

int PitchResampler::framesNeededFor (int outFrames) const noexcept
{
    // Frames the filter still owes (its delay, after joining a stream) come first.
    const double last = position + ratio * (outFrames - 1);
    return juce::jmax (0, static_cast<int> (std::floor (last)) + 3 - staged) + framesToSkip;
}

int PitchResampler::pull (float* const* out, int outFrames) noexcept
{
    const int count = juce::jmin (outFrames, readable());
    for (int channel = 0; channel < 2; ++channel)
    {
        const float* s = stage.getReadPointer (channel);
        double p = position;
        for (int i = 0; i < count; ++i, p += ratio)
        {
            const auto whole = static_cast<int> (p);
            out[channel][i] = hermite (s[whole - 1], s[whole], s[whole + 1], s[whole + 2], static_cast<float> (p - whole));
        }
    }
    position += ratio * count;

    // Frames before the one behind the read position are done with.
    const int done = juce::jmax (0, static_cast<int> (position) - 1);
    if (done > 0)
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            auto* s = stage.getWritePointer (channel);
            std::memmove (s, s + done, sizeof (float) * static_cast<size_t> (staged - done));
        }
        staged -= done;
        position -= done;
        frontIndex += done;
    }
    return count;
}
} // namespace zarnquill
