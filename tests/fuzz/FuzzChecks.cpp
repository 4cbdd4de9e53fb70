/*
 * Turns arbitrary bytes into settings, weights, preset banks and preset files, and checks that the
 * values lie in their ranges and survive being written and read back. Input that a reader mends or
 * refuses is no failure: the comparisons start from what was read, not from the bytes. A check
 * passes by returning; a broken rule ends the process in fail. The processor checks work on an
 * object the caller keeps, so checkSaveRestoresToItself tests whatever state the calls before it
 * left there.
 */
#include "FuzzChecks.h"

#include "effects/ModifierPreset.h"
#include "modifiers/ModifierProbabilityManager.h"
#include "presets/ProbabilityPreset.h"
#include "processor/StateChunkReader.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace zarnquill::fuzzchecks
{
namespace
{
juce::String chunkText (const juce::MemoryBlock& chunk)
{
    return juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()), static_cast<int> (chunk.getSize()));
}

// Saved text read back as the engine reads it: through the chunk reader, which
// mends what juce::JSON's parser would get wrong (an escaped surrogate pair, which
// juce::JSON writes for any character beyond the first plane, comes back from its
// parser as two broken halves).
juce::var readBack (const juce::String& text)
{
    // The size is counted in bytes, not characters; the two differ as soon as the text holds
    // anything beyond ASCII.
    return StateChunkReader::parse (text.toRawUTF8(), static_cast<int> (text.getNumBytesAsUTF8()));
}

void checkRestoredSettings (const SessionSettings& settings)
{
    // Both comparisons are false for NaN, so NaN counts as outside any range.
    const auto within = [] (double value, double low, double high) { return value >= low && value <= high; };
    if (!within (settings.numParts.get(), 1, 4) || !within (settings.activePart.get(), 0, 3))
        fail ("parts outside their range");
    if (!within (settings.barsBetweenModifiers.get(), 1, 1024) || !within (settings.modifierToggleMidiNote.get(), -1, 127))
        fail ("a clamped setting outside its range");
    // Both halves are needed: infinity is greater than zero, and zero and negative tempos are
    // finite.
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

// Accepts any value, including the void one that a missing property gives. The copy is made from
// the var directly, without JSON text in between, so the weights are compared exactly and no
// rounding to decimal places comes into it.
void checkWeights (const juce::var& value)
{
    ModifierProbabilityManager weights;
    weights.fromVar (value);

    ModifierProbabilityManager copy;
    copy.fromVar (weights.toVar());
    for (auto type : ModifierProbabilityManager::allModifierTypes())
    {
        const auto weight = weights.getWeight (type);
        // Written as a negated "inside" test so that NaN fails here, with the message about the
        // range.
        if (!(weight >= 0.0f && weight <= 1.0f))
            fail ("a weight read from a chunk is outside 0..1", juce::String (weight));
        if (copy.getWeight (type) != weight)
            fail ("a weight does not survive toVar/fromVar", juce::String (weight));
    }
}

// Compares the bank with its own saved form, so whatever fromVar changed in the input is already
// settled. The bank is returned so that a caller can go on using it without parsing again.
ModifierPresetBank checkBankRoundTrip (const juce::var& value)
{
    const auto bank = ModifierPresetBank::fromVar (value);
    const auto text = juce::JSON::toString (bank.toVar(), true, 15);
    if (ModifierPresetBank::fromVar (readBack (text)) != bank)
        fail ("a preset bank does not survive toVar/fromVar", text);
    return bank;
}
} // namespace

// Declared noreturn, so it must not come back to its caller. The trap kills the process without
// the clean-up of a normal exit, hence the flush before it.
void fail (const char* what, const juce::String& detail)
{
    std::fprintf (stderr, "zarnquill fuzzer: %s\n%s\n", what, detail.toRawUTF8());
    std::fflush (stderr);
    __builtin_trap();
}

void restoreAndCheckRanges (TavriloAudioProcessor& processor, const std::uint8_t* data, size_t size)
{
    processor.setStateInformation (data, static_cast<int> (size));
    checkRestoredSettings (processor.getSettings());
}

void checkSaveRestoresToItself (TavriloAudioProcessor& processor)
{
    juce::MemoryBlock first, second;
    processor.getStateInformation (first);
    processor.setStateInformation (first.getData(), static_cast<int> (first.getSize()));
    processor.getStateInformation (second);
    // Compares two saves byte for byte. The chunk that was originally restored is left out, since
    // it may lack settings or hold values that were brought into range.
    if (first != second)
        fail ("a saved chunk does not restore to itself", chunkText (first) + "\n--- saved again ---\n" + chunkText (second));
}

void checkWeightModel (const std::uint8_t* data, size_t size)
{
    const auto value = StateChunkReader::parse (data, static_cast<int> (size));
    checkWeights (value);
    checkWeights (value["modProbs"]);
    // Only an array gets this far, and only its first 16 elements are read: one of 20 is checked
    // at 0 to 15, which bounds the cost of a long input.
    if (const auto* elements = value.getArray())
        for (int i = 0; i < juce::jmin (16, elements->size()); ++i)
            checkWeights (elements->getReference (i));
}

std::array<ModifierPresetBank, 2> checkPresetBanks (const std::uint8_t* data, size_t size)
{
    const auto value = StateChunkReader::parse (data, static_cast<int> (size));
    // Braced initialisers run from left to right, so the whole value is checked before its
    // "presets", matching the order of the result.
    return { checkBankRoundTrip (value), checkBankRoundTrip (value["presets"]) };
}

void checkPresetSnapshots (const std::uint8_t* data, size_t size)
{
    const auto value = StateChunkReader::parse (data, static_cast<int> (size));
    for (const auto& slots : { value, value["presets"] })
    {
        const auto bank = ModifierPresetBank::fromVar (slots);
        // The raw array tells which slots and pads the input really holds, while the bank supplies
        // what was read from them. Anything that is not an array gives null and the loop is
        // skipped; the limit keeps the index inside bank.slots.
        const auto* slotArray = slots.getArray();
        for (int slot = 0; slotArray != nullptr && slot < juce::jmin (ModifierPresetBank::numSlots, slotArray->size()); ++slot)
        {
            const auto* buffers = slotArray->getReference (slot)["buffers"].getArray();
            for (int pad = 0; buffers != nullptr && pad < juce::jmin (numPads, buffers->size()); ++pad)
            {
                const auto& snapshot = bank.slots[static_cast<size_t> (slot)].buffers[static_cast<size_t> (pad)];
                // Saved text keeps 15 decimal places, so a drawn ratio such as 13/9
                // comes back within 1e-15, not bit for bit; what is read back must
                // save as the same text.
                const auto text = juce::JSON::toString (snapshot.toVar(), true, 15);
                if (juce::JSON::toString (BufferModifierSnapshot::fromVar (readBack (text)).toVar(), true, 15) != text)
                    fail ("a preset snapshot does not survive toVar/fromVar", text);
            }
        }
    }
}

void checkProbabilityPresetFile (const std::uint8_t* data, size_t size)
{
    // One folder per process, so that fuzzers running side by side (libFuzzer's
    // -jobs) do not read each other's half-written input.
    static const struct Folder
    {
        // Runs at a normal exit, after the manager declared below is gone, since statics are
        // destroyed in reverse order. A trap skips it and leaves the folder behind.
        ~Folder() { file.deleteRecursively(); }
        juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("zarnquill-preset-fuzzer-" + juce::String (static_cast<int> (getpid())));
    } scratch;
    const auto& folder = scratch.file;
    static ProbabilityPresetManager manager (folder);
    {
        // Plain stdio: juce's file streams sync to disk on every flush, which would
        // cost more than everything else this check does.
        std::ofstream file (folder.getChildFile ("input.json").getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
        file.write (reinterpret_cast<const char*> (data), static_cast<std::streamsize> (size));
        // An input that could not be written is skipped. The enclosing scope closes the stream,
        // and so flushes it, before loadPreset opens the file.
        if (!file)
            return;
    }
    const auto loaded = manager.loadPreset ("input");
    if (!loaded)
        return;
    const auto inRange = [] (float value) { return value >= 0.0f && value <= 1.0f; };
    for (const auto& [type, weight] : loaded->modifierWeights)
        if (!inRange (weight))
            fail ("a preset weight outside 0..1", juce::String (weight));
    // A pad the file did not give has no value and therefore no range to check.
    for (const auto& probability : loaded->padProbabilities)
        if (probability.has_value() && !inRange (*probability))
            fail ("a preset pad probability outside 0..1", juce::String (*probability));
    // What is written reads back unchanged, weights and pads the file did not give
    // included (they stay not given).
    const auto writtenAndRead = [] (const ProbabilityPreset& preset) {
        return ProbabilityPreset::fromVar (readBack (juce::JSON::toString (preset.toVar(), false, 15)));
    };
    const auto once = writtenAndRead (*loaded);
    const auto twice = writtenAndRead (once);
    // The name and pads must match the loaded preset after one round trip; the weights are
    // compared only between the first and second.
    if (once.name != loaded->name || twice.modifierWeights != once.modifierWeights || twice.padProbabilities != once.padProbabilities || once.padProbabilities != loaded->padProbabilities)
        fail ("a probability preset does not survive being written and read back", loaded->name);
}
} // namespace zarnquill::fuzzchecks
