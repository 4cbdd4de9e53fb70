/*
 * Feeds hand-built MIDI blocks to the processor and checks what the audio callback makes of them.
 * Notes raise atomic request flags for pads, presets and the modifier toggle, controllers move
 * probability values, and an armed learn takes the event instead. A typical test writes
 * assignments into the settings, sends a block, then collects the flags with helpers that clear
 * them while reading. No test here runs the message loop, so raised flags stay up until a helper
 * takes them. Controller moves reach the settings within the block but the parameters only later,
 * so most parameter reads settle the pending moves first.
 */
#include "EngineHarness.h"
#include "processor/ParameterLayout.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace midi_control_test
{

using namespace zarnquill;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

struct MidiFixture : public ::testing::Test
{
    void send (std::initializer_list<juce::MidiMessage> messages, int numSamples = block)
    {
        juce::MidiBuffer midi;
        int offset = 0;
        // Events land on samples 0, 1, 2 and so on, held at the block's last sample. With
        // numSamples 0 the inner jmax keeps the position at 0 instead of -1. Events that share a
        // position keep the order in which they were added.
        for (const auto& message : messages)
            midi.addEvent (message, juce::jmin (offset++, juce::jmax (0, numSamples - 1)));
        const auto before = midi.getNumEvents();
        engine.playBlock (numSamples, &midi);
        EXPECT_EQ (midi.getNumEvents(), before) << "the MIDI buffer is left unchanged";
    }

    // Reads and clears each flag in one exchange, so a second call returns nothing until another
    // note arrives. Pads come back in ascending order, whatever order the notes had.
    std::vector<int> raisedPadRequests()
    {
        std::vector<int> pads;
        for (int pad = 0; pad < numPads; ++pad)
            if (processor.padToggleRequest[static_cast<size_t> (pad)].exchange (false))
                pads.push_back (pad);
        return pads;
    }

    // Takes the preset flags down in the same way, so checking them also clears them for the next
    // block.
    std::vector<int> raisedPresetRequests()
    {
        std::vector<int> slots;
        for (int slot = 0; slot < numPresetSlots; ++slot)
            if (processor.presetNoteRequest[static_cast<size_t> (slot)].exchange (false))
                slots.push_back (slot);
        return slots;
    }

    // The host hears of a controller move from a background thread; settle it here.
    float parameterValue (const juce::String& id)
    {
        processor.settleControllerMoves();
        // getValue gives the normalised 0 to 1 value, so controller value 127 reads as 1.0.
        return processor.parameters.getParameter (id)->getValue();
    }

    static juce::MidiMessage noteOn (int note, int velocity = 100, int channel = 1)
    {
        return juce::MidiMessage::noteOn (channel, note, static_cast<juce::uint8> (velocity));
    }
    static juce::MidiMessage cc (int controller, int value, int channel = 1)
    {
        return juce::MidiMessage::controllerEvent (channel, controller, value);
    }

    // Must stay declared before the two references below: members are initialised in declaration
    // order, and both are obtained through the engine.
    EngineHarness engine { EngineHarness::Setup::of (HostMode::none, 0, rate, block) };
    TavriloAudioProcessor& processor = engine.processor();
    SessionSettings& settings = processor.getSettings();
};

TEST_F (MidiFixture, DefaultNotesRaiseTheirPadsAndVelocityZeroIsANoteOff)
{
    struct Case
    {
        int note, velocity, channel;
        std::vector<int> pads;
    };
    // By default pad n answers to note 36 + n on any of the channels tried, so note 43 gives pad
    // 7, while 35 and 44 fall just outside the eight pads. Velocity 1 still counts as a note-on.
    const Case cases[] = {
        { 36, 100, 1, { 0 } },
        { 36, 0, 1, {} },
        { 43, 1, 16, { 7 } },
        { 39, 127, 5, { 3 } },
        { 44, 100, 1, {} },
        { 35, 100, 1, {} },
    };
    for (const auto& c : cases)
    {
        send ({ noteOn (c.note, c.velocity, c.channel) });
        EXPECT_EQ (raisedPadRequests(), c.pads) << "note " << c.note << " velocity " << c.velocity;
        EXPECT_FALSE (processor.modifierToggleRequest.load());
        EXPECT_TRUE (raisedPresetRequests().empty());
    }

    // The note-off and the aftertouch both carry note 36, so matching on the number without the
    // event type would raise pad 0.
    send ({ juce::MidiMessage::noteOff (1, 36), juce::MidiMessage::pitchWheel (1, 9000),
        juce::MidiMessage::programChange (1, 3), juce::MidiMessage::aftertouchChange (1, 36, 90) });
    EXPECT_TRUE (raisedPadRequests().empty()) << "other events are ignored";
}

TEST_F (MidiFixture, OneNoteActsOnEveryAssignmentItMatches)
{
    settings.presetMidiNotes[2] = 37;
    settings.presetMidiNotes[6] = 37;
    settings.modifierToggleMidiNote = 37;
    // Pad 1 already has 37 as its default note, so pads 1 and 5 now share it.
    settings.midiNotes[5] = 37;

    send ({ noteOn (37) });
    EXPECT_EQ (raisedPadRequests(), (std::vector<int> { 1, 5 }));
    EXPECT_EQ (raisedPresetRequests(), (std::vector<int> { 2, 6 }));
    // The exchange takes the flag down, so the later load sees only what the second block did.
    EXPECT_TRUE (processor.modifierToggleRequest.exchange (false));

    // Unassigned entries (-1) never match anything.
    settings.modifierToggleMidiNote = -1;
    for (auto& note : settings.midiNotes)
        note = -1;
    send ({ noteOn (0), noteOn (127) });
    EXPECT_TRUE (raisedPadRequests().empty());
    EXPECT_FALSE (processor.modifierToggleRequest.load());
}

TEST_F (MidiFixture, NoteLearnTakesTheLastNoteOfTheBlockAndTogglesNothing)
{
    processor.noteLearnTarget = MidiExchangeFields::modifierToggleLearnTarget;
    processor.noteLearnActive = true;
    // 36 would toggle pad 0 if learning were not in force for the whole block.
    send ({ noteOn (60), noteOn (36), noteOn (62) });

    EXPECT_EQ (processor.learnedNote.load(), 62);
    EXPECT_FALSE (processor.noteLearnActive.load());
    EXPECT_TRUE (raisedPadRequests().empty());

    // The next block plays normally again.
    send ({ noteOn (36) });
    EXPECT_EQ (raisedPadRequests(), (std::vector<int> { 0 }));
    // Learning ended with the previous block, so this 36 toggles its pad and does not replace the
    // stored 62.
    EXPECT_EQ (processor.learnedNote.load(), 62);
}

TEST_F (MidiFixture, NoteLearnNeedsAValidTarget)
{
    // A rejected target counts as no learning at all: note 36 still toggles pad 0 and learnedNote
    // keeps its -1. Everything is armed afresh on each pass, so no case leans on the one before.
    for (int target : { -1, 17, 100 })
    {
        processor.learnedNote = -1;
        processor.noteLearnTarget = target;
        processor.noteLearnActive = true;
        send ({ noteOn (36) });
        EXPECT_EQ (processor.learnedNote.load(), -1) << "target " << target;
        EXPECT_EQ (raisedPadRequests(), (std::vector<int> { 0 })) << "target " << target;
    }
}

TEST_F (MidiFixture, ControllersMoveTheirWeightAndPadParameters)
{
    const auto& types = ModifierProbabilityManager::allModifierTypes();
    const auto reverseId = ParameterLayout::weightParameterId (types[0]);
    const auto switchPartId = ParameterLayout::weightParameterId (types[25]);
    // Entries of midiProbCC go by position in allModifierTypes(), so entry 25 belongs to
    // types[25]. Controller 20 drives two weights and pad 4 at once; pad 7 listens to 21 and
    // serves as the control.
    settings.midiProbCC[0] = 20;
    settings.midiProbCC[25] = 20;
    settings.midiPadProbCC[4] = 20;
    settings.midiPadProbCC[7] = 21;

    send ({ cc (20, 127, 3) });
    EXPECT_FLOAT_EQ (parameterValue (reverseId), 1.0f);
    EXPECT_FLOAT_EQ (parameterValue (switchPartId), 1.0f);
    EXPECT_FLOAT_EQ (parameterValue (ParameterLayout::padProbabilityParameterId (4)), 1.0f);

    // Pad 7, not moved yet, still reads 1.0 below, so for a pad probability it is this move down
    // to 0 that proves the link, not the earlier 127.
    send ({ cc (20, 0) });
    // The move reaches the settings in the same block, before the host hears of it.
    EXPECT_FLOAT_EQ (settings.probabilities.getWeight (types[0]), 0.0f);
    EXPECT_FLOAT_EQ (settings.padProbabilities[4].get(), 0.0f);
    EXPECT_FLOAT_EQ (parameterValue (reverseId), 0.0f);
    EXPECT_EQ (processor.parameters.getParameter (reverseId)->getCurrentValueAsText(), "OFF");
    EXPECT_FLOAT_EQ (parameterValue (ParameterLayout::padProbabilityParameterId (4)), 0.0f);
    EXPECT_FLOAT_EQ (parameterValue (ParameterLayout::padProbabilityParameterId (7)), 1.0f) << "controller 21 did not move";

    send ({ cc (21, 64) });
    // Controller values are divided by 127, so 64 gives about 0.5039; the tight tolerance tells
    // that from 0.5.
    EXPECT_NEAR (parameterValue (ParameterLayout::padProbabilityParameterId (7)), 64.0f / 127.0f, 1e-6);
}

TEST_F (MidiFixture, TheBackgroundThreadPassesMovesOnToTheParameters)
{
    const auto id = ParameterLayout::padProbabilityParameterId (2);
    settings.midiPadProbCC[2] = 40;
    send ({ cc (40, 0) });
    auto* parameter = processor.parameters.getParameter (id);
    // Polls for up to about two seconds, reading the parameter directly. parameterValue would
    // settle the move itself and so hide a background thread that never passed it on.
    for (int waited = 0; waited < 2000 && parameter->getValue() != 0.0f; waited += 5)
        juce::Thread::sleep (5);
    EXPECT_FLOAT_EQ (parameter->getValue(), 0.0f);
    // The background pass may still be between setting the parameter and taking the
    // move out of its slot; settling waits for it to finish.
    processor.settleControllerMoves();

    // Once passed on, the parameter itself is what the callback reads again.
    parameter->setValueNotifyingHost (0.5f);
    send ({});
    EXPECT_FLOAT_EQ (settings.padProbabilities[2].get(), 0.5f);
}

TEST_F (MidiFixture, ControllerLearnStoresTheControllerWithoutMovingAnything)
{
    const auto& types = ModifierProbabilityManager::allModifierTypes();
    const auto slot3Id = ParameterLayout::weightParameterId (types[3]);
    const auto before = parameterValue (slot3Id);

    processor.probCcLearnSlot = 3;
    send ({ cc (21, 10) });
    // One block stores the controller, publishes it in learnedProbCc and disarms the slot with -1.
    // The value 10 is used up by learning and never reaches the weight.
    EXPECT_EQ (settings.midiProbCC[3].get(), 21);
    EXPECT_EQ (processor.learnedProbCc.load(), 21);
    EXPECT_EQ (processor.probCcLearnSlot.load(), -1);
    EXPECT_FLOAT_EQ (parameterValue (slot3Id), before);

    // The next move drives the learned slot.
    send ({ cc (21, 0) });
    EXPECT_FLOAT_EQ (parameterValue (slot3Id), 0.0f);

    processor.padProbCcLearnPad = 6;
    // The first controller wins and disarms the learn, so 23 is not stored. Note learning is the
    // other way round and keeps the last note of the block.
    send ({ cc (22, 127), cc (23, 127) });
    EXPECT_EQ (settings.midiPadProbCC[6].get(), 22);
    EXPECT_EQ (processor.learnedPadProbCc.load(), 22);
    EXPECT_EQ (processor.padProbCcLearnPad.load(), -1);
    EXPECT_EQ (settings.midiPadProbCC[5].get(), -1);
}

TEST_F (MidiFixture, ControllerLearnArmedOutOfRangeIgnoresControllersAndStaysArmed)
{
    struct Case
    {
        int weightSlot, pad;
    };
    // Weight slot 25 and pad 7 are the last valid ones, so 26 and 8 lie just past the end. The -1
    // means not armed, so each case arms one kind only. Unlike a note learn with a bad target,
    // this one still holds back the controllers.
    for (const auto& c : { Case { 26, -1 }, Case { 1000, -1 }, Case { -1, 8 } })
    {
        processor.probCcLearnSlot = c.weightSlot;
        processor.padProbCcLearnPad = c.pad;
        settings.midiProbCC[0] = 30;
        const auto reverseId = ParameterLayout::weightParameterId (ModifierProbabilityManager::allModifierTypes()[0]);
        const auto before = parameterValue (reverseId);
        // Sends the value farther from the current one, so a move that got through would show.
        send ({ cc (30, before > 0.5f ? 0 : 127) });
        EXPECT_EQ (processor.probCcLearnSlot.load(), c.weightSlot);
        EXPECT_EQ (processor.padProbCcLearnPad.load(), c.pad);
        EXPECT_FLOAT_EQ (parameterValue (reverseId), before) << "the move is swallowed while armed";
        EXPECT_EQ (processor.learnedProbCc.load(), -1);
        EXPECT_EQ (processor.learnedPadProbCc.load(), -1);
    }
}

TEST_F (MidiFixture, NotesCountInEmptyBlocksButNotBeforePrepare)
{
    send ({ noteOn (38) }, 0);
    EXPECT_EQ (raisedPadRequests(), (std::vector<int> { 2 }));

    // Built without the harness and never prepared, so processBlock meets the note before any
    // prepareToPlay.
    TavriloAudioProcessor unprepared { 0 };
    juce::MidiBuffer midi;
    midi.addEvent (noteOn (36), 0);
    juce::AudioBuffer<float> buffer (unprepared.getTotalNumOutputChannels(), block);
    unprepared.processBlock (buffer, midi);
    EXPECT_FALSE (unprepared.padToggleRequest[0].load());
}

TEST_F (MidiFixture, RepeatedRequestsCollapseIntoOne)
{
    // A request is a flag and not a count: three notes over two blocks leave one toggle for pad 0,
    // and repeats do not cancel each other.
    send ({ noteOn (36), noteOn (36) });
    send ({ noteOn (36) });
    EXPECT_EQ (raisedPadRequests(), (std::vector<int> { 0 }));
    EXPECT_TRUE (raisedPadRequests().empty());
}
} // namespace
} // namespace midi_control_test
