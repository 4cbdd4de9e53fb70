// libFuzzer target for everything a saved state chunk reaches: the chunk reader, the
// restore into a long-lived processor, the save of what was restored, the pad reload
// and one rendered block, the weight model's reader and the preset bank's reader
// (with a recall of what it read) on the parsed value, and the probability preset
// file reader.
//
// The low two bits of the first byte choose the route. JSON may start with white
// space, so valid chunks reach every route: '{' and ' ' the processor, '\t' and '\r'
// the weight model, '\n' the preset bank; inputs starting with '{' are read as a
// probability preset file too.
//
// Besides the sanitizers' reports, a run stops (traps) when
//   - a chunk saved right after a restore does not restore to the same chunk,
//   - a restored setting that has a range is outside it or not finite,
//   - the block rendered after a restore holds a sample that is not finite,
//   - a weight read from a chunk lies outside 0..1 or does not survive toVar/fromVar,
//   - a preset bank read from a chunk does not survive toVar/fromVar, or recalling
//     it renders a sample that is not finite,
//   - a probability preset file loads values outside 0..1 or does not survive being
//     written and read back.
#include "EngineHarness.h"
#include "effects/ModifierPreset.h"
#include "modifiers/ModifierProbabilityManager.h"
#include "presets/ProbabilityPreset.h"
#include "processor/PluginProcessor.h"
#include "processor/StateChunkReader.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstdio>

using namespace zarnquill;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
constexpr int loaderWaitMs = 2000;

// The seed corpus names this file; the harness writes it before the first input so
// that restored pads have real audio to play.
const char* const fixtureSamplePath = "/tmp/zarnquill-state-fuzzer/tone.wav";

// Restores log a line per refused or missing pad; thousands of inputs a second
// must not flood the terminal.
class QuietLogger final : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};

[[noreturn]] void fail (const char* what, const juce::String& detail = {})
{
    std::fprintf (stderr, "zarnquill_state_fuzzer: %s\n%s\n", what, detail.toRawUTF8());
    std::fflush (stderr);
    __builtin_trap();
}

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

juce::String chunkText (const juce::MemoryBlock& chunk)
{
    return juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()), static_cast<int> (chunk.getSize()));
}

void renderOneBlock (const char* failureIfNotFinite)
{
    const auto& block = harness().engine.playBlock();
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        for (int i = 0; i < block.getNumSamples(); ++i)
            if (!std::isfinite (block.getSample (channel, i)))
                fail (failureIfNotFinite);
}

void checkRestoredSettings (const SessionSettings& settings)
{
    const auto within = [] (double value, double low, double high) { return value >= low && value <= high; };
    if (!within (settings.numParts.get(), 1, 4) || !within (settings.activePart.get(), 0, 3))
        fail ("parts outside their range");
    if (!within (settings.barsBetweenModifiers.get(), 1, 1024) || !within (settings.modifierToggleMidiNote.get(), -1, 127))
        fail ("a clamped setting outside its range");
    if (!std::isfinite (settings.bpm.get()) || !(settings.bpm.get() > 0.0))
        fail ("a tempo that is not a positive number", juce::String (settings.bpm.get()));
    if (!std::isfinite (settings.animationSpeed.get()))
        fail ("an animation speed that is not finite");
    for (const auto& probability : settings.padProbabilities)
        if (!within (static_cast<double> (probability.get()), 0.0, 1.0))
            fail ("a pad probability outside 0..1");
    for (auto type : ModifierProbabilityManager::allModifierTypes())
        if (!within (static_cast<double> (settings.probabilities.getWeight (type)), 0.0, 1.0))
            fail ("a weight outside 0..1");
}

void restoreIntoProcessor (const std::uint8_t* data, size_t size)
{
    auto& processor = harness().processor;
    processor.setStateInformation (data, static_cast<int> (size));
    checkRestoredSettings (processor.getSettings());

    // What was restored is saved, restored again and saved again: the two saves
    // must agree, or a session would drift each time the host reopens it.
    juce::MemoryBlock first, second;
    processor.getStateInformation (first);
    processor.setStateInformation (first.getData(), static_cast<int> (first.getSize()));
    processor.getStateInformation (second);
    if (first != second)
        fail ("a saved chunk does not restore to itself", chunkText (first) + "\n--- saved again ---\n" + chunkText (second));

    // The reload normally runs on the reloader thread; here it runs at once so that
    // each input's pads are loaded (or refused) before its block is rendered.
    if (processor.reloadPending.exchange (false))
        processor.reloadBuffersFromPadPaths();
    processor.getBufferManager().waitForLoaderIdle (loaderWaitMs);

    renderOneBlock ("the block rendered after a restore is not finite");
}

void checkWeights (const juce::var& value)
{
    ModifierProbabilityManager weights;
    weights.fromVar (value);

    ModifierProbabilityManager copy;
    copy.fromVar (weights.toVar());
    for (auto type : ModifierProbabilityManager::allModifierTypes())
    {
        const auto weight = weights.getWeight (type);
        if (!(weight >= 0.0f && weight <= 1.0f))
            fail ("a weight read from a chunk is outside 0..1", juce::String (weight));
        if (copy.getWeight (type) != weight)
            fail ("a weight does not survive toVar/fromVar", juce::String (weight));
    }
}

void readWeights (const std::uint8_t* data, size_t size)
{
    const auto value = StateChunkReader::parse (data, static_cast<int> (size));
    checkWeights (value);
    checkWeights (value["modProbs"]);
    if (const auto* elements = value.getArray())
        for (int i = 0; i < juce::jmin (16, elements->size()); ++i)
            checkWeights (elements->getReference (i));
}
void checkPresetBank (const juce::var& value)
{
    const auto bank = ModifierPresetBank::fromVar (value);
    const auto text = juce::JSON::toString (bank.toVar(), true, 15);
    if (ModifierPresetBank::fromVar (juce::JSON::parse (text)) != bank)
        fail ("a preset bank does not survive toVar/fromVar", text);

    // Whatever was read must be safe to play: recall the first filled slot onto
    // the pads and render a block.
    auto& processor = harness().processor;
    processor.appState.setPresetBank (bank);
    for (int slot = 0; slot < ModifierPresetBank::numSlots; ++slot)
        if (bank.isOccupied (slot))
        {
            processor.appState.restorePreset (slot);
            break;
        }
    renderOneBlock ("the block rendered after a preset recall is not finite");
}

void readPresets (const std::uint8_t* data, size_t size)
{
    const auto value = StateChunkReader::parse (data, static_cast<int> (size));
    checkPresetBank (value);
    checkPresetBank (value["presets"]);
}

// A probability preset file as the panel loads it: whatever the bytes, the preset
// has 0..1 everywhere and survives being written and read back.
void readProbabilityPreset (const std::uint8_t* data, size_t size)
{
    static const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("zarnquill-preset-fuzzer");
    static ProbabilityPresetManager manager (folder);
    if (!folder.getChildFile ("input.json").replaceWithData (data, size))
        return;
    const auto loaded = manager.loadPreset ("input");
    if (!loaded)
        return;
    const auto inRange = [] (float value) { return value >= 0.0f && value <= 1.0f; };
    for (const auto& [type, weight] : loaded->modifierWeights)
        if (!inRange (weight))
            fail ("a preset weight outside 0..1", juce::String (weight));
    for (auto probability : loaded->padProbabilities)
        if (!inRange (probability))
            fail ("a preset pad probability outside 0..1", juce::String (probability));
    // A file without weights reads as an empty weight map, which is written as an
    // empty object and read back as every weight at its default; from then on what is
    // written reads back unchanged.
    const auto writtenAndRead = [] (const ProbabilityPreset& preset) {
        return ProbabilityPreset::fromVar (juce::JSON::parse (juce::JSON::toString (preset.toVar(), false, 15)));
    };
    const auto once = writtenAndRead (*loaded);
    const auto twice = writtenAndRead (once);
    if (once.name != loaded->name || twice.modifierWeights != once.modifierWeights || twice.padProbabilities != once.padProbabilities || once.padProbabilities != loaded->padProbabilities)
        fail ("a probability preset does not survive being written and read back", loaded->name);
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
            readWeights (data, size);
            break;

        case 2:
            readPresets (data, size);
            break;

        case 3: // '{': a chunk, and a preset file as well (the preset reader is cheap)
            readProbabilityPreset (data, size);
            restoreIntoProcessor (data, size);
            break;

        default:
            restoreIntoProcessor (data, size);
            break;
    }
    return 0;
}
