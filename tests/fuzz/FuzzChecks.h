#pragma once

#include "effects/ModifierPreset.h"
#include "processor/PluginProcessor.h"

#include <array>
#include <cstdint>

// What both fuzz targets check about a state chunk and the readers it reaches.
// Each check stops the run (traps) with a message when what it guards is broken.
namespace zarnquill::fuzzchecks
{
// Restores log a line per refused or missing pad; thousands of inputs a second
// must not flood the terminal.
class QuietLogger final : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};

[[noreturn]] void fail (const char* what, const juce::String& detail = {});

// Restores the chunk into a long-lived processor and checks that every restored
// setting that has a range is inside it and finite.
void restoreAndCheckRanges (TavriloAudioProcessor& processor, const std::uint8_t* data, size_t size);

// What the processor holds, saved, restored and saved again, saves the same, or a
// session would drift each time the host reopens it. Every save writes the whole
// preset bank (about 100 kB of text), so this costs tens of milliseconds under the
// sanitizers.
void checkSaveRestoresToItself (TavriloAudioProcessor& processor);

// The weight model read from the chunk, from its "modProbs" and from the first
// elements of an array: every weight in 0..1 and unchanged by toVar/fromVar.
void checkWeightModel (const std::uint8_t* data, size_t size);

// The preset banks read from the chunk and from its "presets" (the one a restore
// installs): each unchanged by being written as JSON text and read back, whole.
// Returns both, in that order.
std::array<ModifierPresetBank, 2> checkPresetBanks (const std::uint8_t* data, size_t size);

// The same readers, but only the snapshots the input holds are written and read back
// (not the whole bank, mostly defaults): the cost follows the input's size.
void checkPresetSnapshots (const std::uint8_t* data, size_t size);

// The bytes as a probability preset file the panel loads: 0..1 everywhere, and
// unchanged by being written and read back.
void checkProbabilityPresetFile (const std::uint8_t* data, size_t size);
} // namespace zarnquill::fuzzchecks
