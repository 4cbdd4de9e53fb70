/*
 * Turns a block's MIDI into request flags, learned assignments and parameter moves. handle() only
 * stores atomics and settings: notes raise requests, while controller values are parked, one place
 * per weight slot or pad. A background thread then passes the parked values to the host
 * parameters, so the notifications to the host never run inside handle(). resolveParameters() must
 * come first, since it finds those parameters and starts the thread.
 */
#include "MidiControl.h"
#include "realtime/StoppableWorker.h"

#include "ParameterLayout.h"

namespace zarnquill
{
namespace
{
// NaN marks an empty place because every number from 0 to 1 is a real move, 0 included.
const float nothingParked = std::numeric_limits<float>::quiet_NaN();
}

MidiControl::MidiControl (MidiExchangeFields& e, SessionSettings& s)
    : juce::Thread ("Zarnquill controller moves"),
      exchange (e),
      settings (s)
{
    // All places start empty, so the thread's first pass moves no parameter.
    for (auto& value : parked)
        value.store (nothingParked);
}

MidiControl::~MidiControl()
{
    // The thread uses the parked values and parameter pointers, so it has to end before they are
    // destroyed.
    stopAndWait (*this);
}

void MidiControl::run()
{
    while (!threadShouldExit())
    {
        passParkedMovesToParameters();
        wait (dispatchIntervalMs);
    }
}

void MidiControl::park (size_t index, float value) noexcept
{
    // A newer value replaces one not yet passed on, so a fast sweep reaches the host as its latest
    // position at each pass.
    parked[index].store (value);
}

void MidiControl::passParkedMovesToParameters()
{
    // Keeps two passes from overlapping; park() doesn't take this lock, so MIDI handling never
    // waits for a pass.
    const juce::ScopedLock lock (dispatchLock);
    for (size_t index = 0; index < numControlled; ++index)
    {
        const float value = parked[index].load();
        if (std::isnan (value))
            continue;
        // Weight slots come first and pads follow: with 26 weight slots, index 27 is pad 1. A move
        // whose parameter was not found is dropped below.
        auto* parameter = index < numWeightControllerSlots ? weightParameters[index] : padProbabilityParameters[index - numWeightControllerSlots];
        if (parameter != nullptr)
            parameter->setValueNotifyingHost (value);
        // Only once the parameter holds it; a newer move stays parked.
        float expected = value;
        parked[index].compare_exchange_strong (expected, nothingParked);
    }
}

void MidiControl::resolveParameters (juce::AudioProcessorValueTreeState& parameters)
{
    const auto& types = ModifierProbabilityManager::allModifierTypes();
    // With fewer types than slots, the remaining slots have no parameter and take no part in
    // learning or moves.
    numWeightSlots = juce::jmin (numWeightControllerSlots, static_cast<int> (types.size()));
    for (int slot = 0; slot < numWeightSlots; ++slot)
        weightParameters[static_cast<size_t> (slot)] =
            parameters.getParameter (ParameterLayout::weightParameterId (types[static_cast<size_t> (slot)]));
    for (int pad = 0; pad < numPads; ++pad)
        padProbabilityParameters[static_cast<size_t> (pad)] =
            parameters.getParameter (ParameterLayout::padProbabilityParameterId (pad));
    // Started last, so the thread never sees a half-filled pointer table.
    startThread();
}

void MidiControl::handle (const juce::MidiBuffer& midi) noexcept
{
    if (midi.isEmpty())
        return;

    // Decided once per block: every note-on of this block is then taken as the
    // learned note, and the last one wins.
    const int target = exchange.noteLearnTarget.load();
    // An armed flag with a target out of range is ignored, and notes keep their usual effect.
    const bool learnInForce = exchange.noteLearnActive.load() && target >= 0 && target <= MidiExchangeFields::lastLearnTarget;

    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        // A note-on with velocity 0 is a note-off by MIDI convention and is not counted here.
        if (message.isNoteOn (false))
            handleNoteOn (message.getNoteNumber(), learnInForce);
        else if (message.isController())
            handleController (message.getControllerNumber(), message.getControllerValue());
    }
}

void MidiControl::handleNoteOn (int note, bool learnInForce) noexcept
{
    if (learnInForce)
    {
        // The note is stored before the flag drops, so whoever sees learning end finds the note in
        // place. It triggers none of its existing assignments.
        exchange.learnedNote.store (note);
        exchange.noteLearnActive.store (false);
        return;
    }

    // Several assignments may share a note; all of them act.
    const int toggleNote = settings.modifierToggleMidiNote.get();
    if (toggleNote >= 0 && toggleNote == note)
        exchange.modifierToggleRequest.store (true);

    for (int slot = 0; slot < numPresetSlots; ++slot)
    {
        const int assigned = settings.presetMidiNotes[static_cast<size_t> (slot)].get();
        if (assigned >= 0 && assigned == note)
            exchange.presetNoteRequest[static_cast<size_t> (slot)].store (true);
    }

    for (int pad = 0; pad < numPads; ++pad)
        if (settings.midiNotes[static_cast<size_t> (pad)].get() == note)
            exchange.padToggleRequest[static_cast<size_t> (pad)].store (true);
}

void MidiControl::handleController (int controller, int value) noexcept
{
    // With both kinds of learn armed, the weight slot takes the first controller message and the
    // pad the next. A message used for learning moves no parameter.
    const int learnSlot = exchange.probCcLearnSlot.load();
    if (learnSlot >= 0)
    {
        // An out-of-range slot ignores controllers and stays armed.
        if (learnSlot < numWeightSlots)
        {
            settings.midiProbCC[static_cast<size_t> (learnSlot)] = controller;
            exchange.learnedProbCc.store (controller);
            exchange.probCcLearnSlot.store (-1);
        }
        return;
    }

    const int learnPad = exchange.padProbCcLearnPad.load();
    if (learnPad >= 0)
    {
        if (learnPad < numPads)
        {
            settings.midiPadProbCC[static_cast<size_t> (learnPad)] = controller;
            exchange.learnedPadProbCc.store (controller);
            exchange.padProbCcLearnPad.store (-1);
        }
        return;
    }

    // The parameters are linear 0..1, so the controller's share of 127 is already
    // the normalised value the host sees as automation.
    const float normalised = static_cast<float> (value) / 127.0f;
    // A controller may be assigned to several slots and pads, and all of them move: a value of 64
    // parks about 0.504 for each.
    for (int slot = 0; slot < numWeightSlots; ++slot)
        if (settings.midiProbCC[static_cast<size_t> (slot)].get() == controller)
            park (static_cast<size_t> (slot), normalised);

    // Pads are offset by the full slot count, not by numWeightSlots, to match the index split in
    // passParkedMovesToParameters().
    for (int pad = 0; pad < numPads; ++pad)
        if (settings.midiPadProbCC[static_cast<size_t> (pad)].get() == controller)
            park (static_cast<size_t> (numWeightControllerSlots + pad), normalised);
}
} // namespace zarnquill
