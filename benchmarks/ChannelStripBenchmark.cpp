// One pad's channel strip with every stage on, next to the framework's bare reverb
// and a single biquad, all at 48 kHz in blocks of 512: the strip's cost reads as a
// multiple of theirs.
#include "StripStages.h"

using namespace zarnquill::bench;

#include <benchmark/benchmark.h>

using namespace zarnquill;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// The fixed seed gives each benchmark the same block. Noise within 0.15 plus a sine of 0.2 keeps
// samples within 0.35, and the sine's one-radian offset makes the two channels differ.
juce::AudioBuffer<float> makeSource()
{
    juce::AudioBuffer<float> source (2, blockSize);
    juce::Random random (7);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
            source.setSample (channel, i, 0.3f * (random.nextFloat() - 0.5f) + 0.2f * static_cast<float> (std::sin (0.05 * i + channel)));
    return source;
}

// Shared body of the four strip benchmarks. The strip's random seed and the source are fixed, so
// the cases differ only in the stages they ask for.
void runStrip (benchmark::State& state, Stages stages)
{
    ChannelStrip strip (nullptr);
    strip.prepareDSP (rate, blockSize);
    strip.setRandomSeed (1);
    switchOn (strip, stages);
    const auto source = makeSource();
    juce::AudioBuffer<float> work (2, blockSize);

    // Three seconds first, so the delay, the reverb and the grain cloud are full.
    for (int i = 0; i < 300; ++i)
    {
        // The strip works in place, so each block starts from a fresh copy; otherwise it would be
        // fed its own output. 300 blocks of 512 are 153,600 frames, 3.2 s at 48 kHz.
        work.makeCopyOf (source, true);
        strip.processDSPChain (work);
    }

    for (auto _ : state)
    {
        // The copy is timed too, but the reverb loop copies the same two channels, so it adds the
        // same work to both.
        work.makeCopyOf (source, true);
        strip.processDSPChain (work);
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }
    // Counts frames, not the samples of both channels, so items per second divided by 48,000 is
    // the multiple of real time.
    state.SetItemsProcessed (state.iterations() * blockSize);
    // Read once after the last block, so it is a snapshot and not an average over the run.
    state.counters["grains"] = strip.getGranular().getActiveGrainCount();
}

void BM_StripEveryStage (benchmark::State& state) { runStrip (state, Stages::all); }
void BM_StripEveryStageButGranular (benchmark::State& state) { runStrip (state, Stages::allButGranular); }
void BM_StripGranularOnly (benchmark::State& state) { runStrip (state, Stages::granularOnly); }
void BM_StripEffectsOff (benchmark::State& state) { runStrip (state, Stages::none); }

void BM_BareReverb (benchmark::State& state)
{
    juce::dsp::Reverb reverb;
    reverb.prepare ({ rate, static_cast<juce::uint32> (blockSize), 2 });
    const auto source = makeSource();
    juce::AudioBuffer<float> work (2, blockSize);
    for (auto _ : state)
    {
        work.makeCopyOf (source, true);
        juce::dsp::AudioBlock<float> view (work);
        reverb.process (juce::dsp::ProcessContextReplacing<float> (view));
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}

void BM_OneIirFilter (benchmark::State& state)
{
    juce::dsp::IIR::Filter<float> filter (juce::dsp::IIR::Coefficients<float>::makeLowPass (rate, 2000.0f));
    const auto source = makeSource();
    juce::AudioBuffer<float> work (1, blockSize);
    for (auto _ : state)
    {
        // The filter is mono, so one channel is copied and filtered. Double its time before
        // setting it against the stereo strip.
        work.copyFrom (0, 0, source, 0, 0, blockSize);
        juce::dsp::AudioBlock<float> view (work);
        filter.process (juce::dsp::ProcessContextReplacing<float> (view));
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
} // namespace

BENCHMARK (BM_StripEveryStage);
BENCHMARK (BM_StripEveryStageButGranular);
BENCHMARK (BM_StripGranularOnly);
BENCHMARK (BM_StripEffectsOff);
BENCHMARK (BM_BareReverb);
BENCHMARK (BM_OneIirFilter);
