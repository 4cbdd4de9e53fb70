#include "StripFilterPair.h"

#include <cmath>

namespace zarnquill
{
StripFilterPair::StripFilterPair (Kind filterKind) : kind (filterKind)
{
    // Each filter gets a coefficient object of its own, sized for a biquad, so
    // that later designs only overwrite numbers.
    for (auto& filter : filters)
        filter.coefficients = new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
}

void StripFilterPair::forceDesign (double sampleRate, float frequency, float q) noexcept
{
    using Designer = juce::dsp::IIR::ArrayCoefficients<float>;
    const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    // Never at or above Nyquist, where the design turns unstable; at 44.1 kHz and
    // above this leaves every cutoff the chain uses untouched.
    const float designHz = std::min (frequency, static_cast<float> (rate * 0.499));
    const auto values = kind == Kind::lowPass ? Designer::makeLowPass (rate, designHz, q)
                                              : Designer::makeHighPass (rate, designHz, q);
    for (auto& filter : filters)
        *filter.coefficients = values;
    designedFrequency = frequency;
    designedQ = q;
}

bool StripFilterPair::designIfChanged (double sampleRate, float frequency, float q) noexcept
{
    if (std::abs (frequency - designedFrequency) < 1.0f && std::abs (q - designedQ) < 0.01f)
        return false;
    forceDesign (sampleRate, frequency, q);
    return true;
}

void StripFilterPair::reset() noexcept
{
    for (auto& filter : filters)
        filter.reset();
}

void StripFilterPair::process (float* samples, int channel, int numSamples) noexcept
{
    float* channels[] = { samples };
    juce::dsp::AudioBlock<float> block (channels, 1, static_cast<size_t> (numSamples));
    filters[channel & 1].process (juce::dsp::ProcessContextReplacing<float> (block));
}
} // namespace zarnquill
