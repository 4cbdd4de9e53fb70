#pragma once

#include "modifiers/ProjectManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace zarnquill
{
// The fields through which the audio thread tells the message thread what MIDI
// asked for, and through which the editor arms learning. Every field is atomic;
// request flags are read-and-cleared with an exchange, so each request is handled
// once however many notes arrived in between.
struct MidiExchangeFields
{
    std::array<std::atomic<bool>, numPads> padToggleRequest {};
    std::atomic<bool> modifierToggleRequest { false };
    std::array<std::atomic<bool>, numPresetSlots> presetNoteRequest {};

    // Note learn: target 0..7 pad, 8 modifier toggle, 9..16 preset slot 0..7.
    std::atomic<bool> noteLearnActive { false };
    std::atomic<int> noteLearnTarget { -1 };
    std::atomic<int> learnedNote { -1 };

    // Controller learn for a weight slot (0..25) or a pad probability (0..7).
    std::atomic<int> probCcLearnSlot { -1 };
    std::atomic<int> learnedProbCc { -1 };
    std::atomic<int> padProbCcLearnPad { -1 };
    std::atomic<int> learnedPadProbCc { -1 };

    static constexpr int modifierToggleLearnTarget = 8;
    static constexpr int firstPresetLearnTarget = 9;
    static constexpr int lastLearnTarget = firstPresetLearnTarget + numPresetSlots - 1;
};

// Reads a block's MIDI on the audio thread: notes become request flags (or a
// learned note), controllers are learned or move the probability parameters.
// Nothing here allocates, locks or waits; the buffer is left unchanged.
//
// Telling the host about a parameter change takes JUCE's listener locks, so a
// controller move is parked in a per-parameter slot: the audio callback uses the
// parked value at once, and a background thread passes it on to the parameter
// (as automation the host records) a few milliseconds later.
class MidiControl : private juce::Thread
{
public:
    MidiControl (MidiExchangeFields& exchange, SessionSettings& settings);
    ~MidiControl() override;

    // Message thread, once the parameters exist: the weight parameter of each
    // controller slot and the pad probability parameters, so the audio thread never
    // searches by ID.
    void resolveParameters (juce::AudioProcessorValueTreeState& parameters);

    void handle (const juce::MidiBuffer& midi) noexcept;

    // A controller's value not yet passed on to its parameter, or NaN.
    float parkedWeight (int slot) const noexcept { return parked[static_cast<size_t> (slot)].load(); }
    float parkedPadProbability (int pad) const noexcept { return parked[static_cast<size_t> (numWeightControllerSlots + pad)].load(); }

    // Any thread but the audio thread: passes the parked values on to the parameters.
    void passParkedMovesToParameters();

    static constexpr int dispatchIntervalMs = 15;

private:
    void run() override;
    void handleNoteOn (int note, bool learnInForce) noexcept;
    void handleController (int controller, int value) noexcept;
    void park (size_t index, float value) noexcept;

    MidiExchangeFields& exchange;
    SessionSettings& settings;
    std::array<juce::RangedAudioParameter*, numWeightControllerSlots> weightParameters {};
    std::array<juce::RangedAudioParameter*, numPads> padProbabilityParameters {};
    int numWeightSlots = 0;

    static constexpr size_t numControlled = numWeightControllerSlots + numPads;
    std::array<std::atomic<float>, numControlled> parked {};
    juce::CriticalSection dispatchLock;
};
} // namespace zarnquill
