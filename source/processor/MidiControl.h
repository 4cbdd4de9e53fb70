#pragma once

#include "modifiers/ProjectManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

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
class MidiControl
{
public:
    MidiControl (MidiExchangeFields& exchange, SessionSettings& settings) noexcept;

    // Message thread, once the parameters exist: the weight parameter of each
    // controller slot and the pad probability parameters, so the audio thread never
    // searches by ID.
    void resolveParameters (juce::AudioProcessorValueTreeState& parameters);

    void handle (const juce::MidiBuffer& midi) noexcept;

private:
    void handleNoteOn (int note, bool learnInForce) noexcept;
    void handleController (int controller, int value) noexcept;

    MidiExchangeFields& exchange;
    SessionSettings& settings;
    std::array<juce::RangedAudioParameter*, numWeightControllerSlots> weightParameters {};
    std::array<juce::RangedAudioParameter*, numPads> padProbabilityParameters {};
    int numWeightSlots = 0;
};
