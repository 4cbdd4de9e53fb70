#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace zarnquill
{
// Turns a pad's signal into a cloud of short overlapping grains: the last two
// seconds of input live in a ring; grains start at a steady density from random
// points behind the write position, each through a window that blends from Hann to
// a flat top, at a random whole-octave transposition and a random stereo position;
// the saturated sum is mixed back into the pad.
class GranularProcessor
{
public:
    static constexpr int numSlots = 48;
    static constexpr int minGrainLength = 64;
    static constexpr double ringSeconds = 2.0;
    // Pitch spreads above four octaves are treated as four.
    static constexpr float maxPitchSpread = 48.0f;

    struct Grain
    {
        bool active = false;
        float readPos = 0.0f; // samples into the ring
        float rate = 1.0f; // ring samples per output sample
        int remaining = 0;
        int length = 0;
        float gainL = 0.0f;
        float gainR = 0.0f;

        // The Hann window's cos (2 pi w) as a phasor turned by 2 pi / length per
        // sample, instead of a cosine per grain per sample.
        double windowCos = 1.0;
        double windowSin = 0.0;
        double stepCos = 1.0;
        double stepSin = 0.0;
        double inverseLength = 0.0;
    };

    void prepare (double sampleRate);
    // Clears the ring and every grain.
    void reset() noexcept;
    // Silences every grain but keeps the ring: the cloud that starts next reads the
    // pad's real recent audio at once.
    void resetGrains() noexcept;
    // While the cloud is off the ring keeps listening, so that switching it on never
    // starts from a silent ring.
    void listen (const juce::AudioBuffer<float>& block, int numSamples) noexcept;
    void setRandomSeed (juce::int64 seed) noexcept { random.setSeed (seed); }

    void process (juce::AudioBuffer<float>& block, int numSamples, float densityHz, float sizeMs, float pitchSpread,
        float mix, float texture) noexcept;
    void spawnGrain (int length, float pitchSpread) noexcept;

    // Grain length in samples for a size in ms at the prepared rate.
    int grainLengthFor (float sizeMs) const noexcept;

    int getRingLength() const noexcept { return ringLength; }
    int getActiveGrainCount() const noexcept;
    const Grain& getGrain (int slot) const noexcept { return grains[static_cast<size_t> (slot)]; }

private:
    double sampleRate = 44100.0;
    juce::AudioBuffer<float> ring;
    int ringLength = 0;
    int writeIndex = 0;
    bool ringCleared = true;
    std::array<Grain, numSlots> grains {};
    float spawnPhase = 0.0f;
    juce::Random random;
};
} // namespace zarnquill
