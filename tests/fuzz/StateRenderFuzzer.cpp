// libFuzzer target for everything a saved state chunk reaches, audio included: the
// chunk reader, the restore into a long-lived processor, the save of what was
// restored, the pad reload and one rendered block, the weight model's reader and the
// preset bank's reader (with a recall of what it read) on the parsed value, and the
// probability preset file reader. Each input costs a pad reload and a block, so it
// runs tens of inputs a second; zarnquill_state_parse_fuzzer covers the readers
// alone thousands of times faster.
//
// The low two bits of the first byte choose the route. JSON may start with white
// space, so valid chunks reach every route: '{' and ' ' the processor, '\t' and '\r'
// the weight model, '\n' the preset bank; inputs starting with '{' are read as a
// probability preset file too.
//
// Besides the sanitizers' reports and the checks of FuzzChecks.h, a run stops
// (traps) when the block rendered after a restore, or after recalling a preset bank
// read from a chunk, holds a sample that is not finite.
#include "EngineHarness.h"
#include "FuzzChecks.h"
#include "effects/ModifierPreset.h"

#include <juce_events/juce_events.h>

#include <cstdint>

using namespace zarnquill;
using namespace zarnquill::fuzzchecks;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
constexpr int loaderWaitMs = 2000;

// The seed corpus names this file; the harness writes it before the first input so
// that restored pads have real audio to play.
const char* const fixtureSamplePath = "/tmp/zarnquill-state-fuzzer/tone.wav";

void writeFixtureSample()
{
    const juce::File file (fixtureSamplePath);
    if (!file.getParentDirectory().createDirectory())
        return;

    // 50 ms of a stereo tone at 44.1 kHz, so that loading also resamples; short,
    // because every input that names it decodes it again. Written beside the final
    // name and moved there, so that fuzzers running side by side never read half.
    constexpr double fileRate = 44100.0;
    juce::AudioBuffer<float> tone (2, 2205);
    for (int i = 0; i < tone.getNumSamples(); ++i)
    {
        const auto value = 0.5f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / fileRate));
        tone.setSample (0, i, value);
        tone.setSample (1, i, -value);
    }

    juce::TemporaryFile temporary (file);
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream (temporary.getFile().createOutputStream());
        if (stream == nullptr)
            return;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), fileRate, 2, 16, {}, 0));
        if (writer == nullptr)
            return;
        stream.release();
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }
    temporary.overwriteTargetFileWithTemporary();
}

EngineHarness::Setup fuzzingSetup()
{
    EngineHarness::Setup setup;
    setup.sampleRate = sampleRate;
    setup.blockSize = blockSize;
    setup.host = HostMode::none;
    setup.prepare = false; // once the quiet logger is in place
    return setup;
}

struct Harness
{
    Harness()
    {
        juce::Logger::setCurrentLogger (&logger);
        writeFixtureSample();
        engine.prepare();
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    QuietLogger logger;
    EngineHarness engine { fuzzingSetup() };
    TavriloAudioProcessor& processor = engine.processor();
};

// Built once and never destroyed: the processor lives across every input, as in a
// host that restores one state after another, and no teardown races the exit.
Harness& harness()
{
    static auto* instance = new Harness();
    return *instance;
}

void renderOneBlock (const char* failureIfNotFinite)
{
    const auto& block = harness().engine.playBlock();
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        for (int i = 0; i < block.getNumSamples(); ++i)
            if (!std::isfinite (block.getSample (channel, i)))
                fail (failureIfNotFinite);
}

void restoreIntoProcessor (const std::uint8_t* data, size_t size)
{
    auto& processor = harness().processor;
    restoreAndCheckRanges (processor, data, size);
    checkSaveRestoresToItself (processor);

    // The reload normally runs on the reloader thread; here it runs at once so that
    // each input's pads are loaded (or refused) before its block is rendered.
    if (processor.reloadPending.exchange (false))
        processor.reloadBuffersFromPadPaths();
    processor.getBufferManager().waitForLoaderIdle (loaderWaitMs);

    renderOneBlock ("the block rendered after a restore is not finite");
}

// Whatever bank was read must be safe to play: recall its first filled slot onto
// the pads and render a block.
void recallPresets (const std::uint8_t* data, size_t size)
{
    auto& processor = harness().processor;
    for (const auto& bank : checkPresetBanks (data, size))
    {
        processor.appState.setPresetBank (bank);
        for (int slot = 0; slot < ModifierPresetBank::numSlots; ++slot)
            if (bank.isOccupied (slot))
            {
                processor.appState.restorePreset (slot);
                break;
            }
        renderOneBlock ("the block rendered after a preset recall is not finite");
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    switch (size > 0 ? data[0] & 3 : 0)
    {
        case 1:
            checkWeightModel (data, size);
            break;

        case 2:
            recallPresets (data, size);
            break;

        case 3: // '{': a chunk, and a preset file as well (the preset reader is cheap)
            checkProbabilityPresetFile (data, size);
            restoreIntoProcessor (data, size);
            break;

        default:
            restoreIntoProcessor (data, size);
            break;
    }
    return 0;
}
