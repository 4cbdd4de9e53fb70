#pragma once

#include <juce_dsp/juce_dsp.h>

namespace zarnquill
{
// One biquad per channel (0 and 1) with the frequency and Q they were last designed
// for. Redesigning writes into the filters' own coefficient objects, so it never
// allocates; it happens only when the frequency moved by at least 1 Hz or the Q by
// at least 0.01, so slow envelopes do not redesign on every block.
class StripFilterPair
{
public:
    enum class Kind
    {
        lowPass,
        highPass
    };

    static constexpr float butterworthQ = 0.70710678f;

    explicit StripFilterPair (Kind kind);

    // Designs unconditionally (prepare) or only on a real change (processing).
    // Returns true when the filters were redesigned.
    void forceDesign (double sampleRate, float frequency, float q) noexcept;
    bool designIfChanged (double sampleRate, float frequency, float q) noexcept;

    void reset() noexcept;
    void process (float* samples, int channel, int numSamples) noexcept;
    float processSample (int channel, float sample) noexcept { return filters[channel & 1].processSample (sample); }

    float getDesignedFrequency() const noexcept { return designedFrequency; }
    float getDesignedQ() const noexcept { return designedQ; }

private:
    Kind kind;
    juce::dsp::IIR::Filter<float> filters[2];
    float designedFrequency = -1.0f;
    float designedQ = -1.0f;
};
} // namespace zarnquill
