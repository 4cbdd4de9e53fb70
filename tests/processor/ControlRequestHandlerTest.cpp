/*
 * Sends MIDI notes through an engine with a scripted play head and checks what the request handler
 * makes of them. Rendering a block only leaves requests behind; pads, settings and preset slots
 * are changed when tick() picks them up. The tests call tick() by hand, so each one plays notes,
 * ticks, and then looks at the result. Whether the host is running matters too, since a preset
 * recall is done at once or queued depending on it.
 */
#include "processor/ControlRequestHandler.h"
#include "EngineHarness.h"
#include "processor/PluginProcessor.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

namespace control_request_handler_test
{

using namespace zarnquill;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

struct RequestFixture : public ::testing::Test
{
    RequestFixture()
    {
        playHead.script (SimulatedPlayHead::positionAt (0, 0.0, 120.0, false));
    }

    // Puts all the notes at the first sample of a single block, so one call stands for keys
    // pressed together. Nothing is handled until the test calls tick().
    void notes (std::initializer_list<int> numbers)
    {
        juce::MidiBuffer midi;
        for (int note : numbers)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (100)), 0);
        engine.playBlock (block, &midi);
    }

    // Has to stay the first member: the references below are taken from it as they are
    // initialised.
    EngineHarness engine { EngineHarness::Setup::of (HostMode::scripted, 0, rate, block) };
    TavriloAudioProcessor& processor = engine.processor();
    SimulatedPlayHead& playHead = engine.playHead();
    ControlRequestHandler& requests = processor.getControlRequests();
    SessionSettings& settings = processor.getSettings();
};

TEST_F (RequestFixture, PadNotesToggleTheSelectionOncePerTick)
{
    std::vector<std::pair<int, bool>> changes;
    requests.onPadSelectionChanged = [&] (int pad, bool on) { changes.emplace_back (pad, on); };

    // Three presses while nobody looks toggle the pad once.
    notes ({ 36 });
    notes ({ 36 });
    // Note 36 belongs to pad 0 and note 41 to pad 5. The callback then runs once for each pad that
    // changed, in pad order.
    notes ({ 36, 41 });
    requests.tick();
    EXPECT_TRUE (requests.isPadSelected (0));
    EXPECT_TRUE (requests.isPadSelected (5));
    EXPECT_EQ (changes, (std::vector<std::pair<int, bool>> { { 0, true }, { 5, true } }));

    notes ({ 36 });
    requests.tick();
    EXPECT_FALSE (requests.isPadSelected (0));
    requests.tick();
    EXPECT_FALSE (requests.isPadSelected (0)) << "a request is handled once";
}

TEST_F (RequestFixture, ModifierToggleNoteSwitchesModifiersAndSuppression)
{
    // Modifiers start enabled, so the first press turns them off. The setting and the scheduler's
    // suppression have to change together, which is why both are checked after each press.
    settings.modifierToggleMidiNote = 50;
    notes ({ 50 });
    requests.tick();
    EXPECT_FALSE (settings.modifiersEnabled.get());
    EXPECT_TRUE (processor.appState.scheduler.isSuppressed());

    notes ({ 50 });
    requests.tick();
    EXPECT_TRUE (settings.modifiersEnabled.get());
    EXPECT_FALSE (processor.appState.scheduler.isSuppressed());
}

TEST_F (RequestFixture, PresetNoteCapturesAnEmptySlotAndRecallsAFilledOne)
{
    settings.presetMidiNotes[3] = 70;
    auto* pad = processor.getBufferManager().getBuffer (1);
    // An unusual speed marks the captured state. It is set back to 1.0 before each recall, so the
    // pad shows whether the recall has been applied.
    pad->setSpeed (-1.5);

    notes ({ 70 });
    requests.tick();
    ASSERT_TRUE (processor.appState.isPresetSlotOccupied (3));

    // Nothing plays and the host is stopped: the recall happens at once.
    pad->setSpeed (1.0);
    int recalledSlot = -1;
    bool recallQueued = true;
    requests.onPresetRecalled = [&] (int slot, bool queued) {
        recalledSlot = slot;
        recallQueued = queued;
    };
    notes ({ 70 });
    requests.tick();
    EXPECT_EQ (recalledSlot, 3);
    EXPECT_FALSE (recallQueued);
    EXPECT_DOUBLE_EQ (pad->getSpeed(), -1.5);
    // -1 means that no recall is waiting.
    EXPECT_EQ (processor.appState.pendingPresetRecall.load(), -1);

    // With the host running and playback on, it waits for the next modifier.
    playHead.script (SimulatedPlayHead::positionAt (0, 0.0, 120.0, true));
    pad->setSpeed (1.0);
    notes ({ 70 });
    requests.tick();
    EXPECT_TRUE (recallQueued);
    EXPECT_EQ (processor.appState.pendingPresetRecall.load(), 3);
    EXPECT_DOUBLE_EQ (pad->getSpeed(), 1.0);
}

TEST_F (RequestFixture, LearnedNotesLandInTheTargetsAssignment)
{
    struct Case
    {
        int target, note;
        std::function<int (const SessionSettings&)> stored;
    };
    // Targets 0 to 7 are the pads, 8 is the modifier toggle and 9 to 16 are the preset slots, so
    // target 9 stores into slot 0 and target 16 into slot 7. The cases take both ends of the slot
    // range.
    const Case cases[] = {
        { 2, 61, [] (const SessionSettings& s) { return s.midiNotes[2].get(); } },
        { 8, 62, [] (const SessionSettings& s) { return s.modifierToggleMidiNote.get(); } },
        { 9, 63, [] (const SessionSettings& s) { return s.presetMidiNotes[0].get(); } },
        { 16, 64, [] (const SessionSettings& s) { return s.presetMidiNotes[7].get(); } },
    };
    for (const auto& c : cases)
    {
        processor.noteLearnTarget = c.target;
        processor.noteLearnActive = true;
        notes ({ c.note });
        requests.tick();
        EXPECT_EQ (c.stored (settings), c.note) << "target " << c.target;
        // Learning takes one note and then switches itself off, with target and note back at -1.
        // Otherwise the next note played would overwrite the assignment.
        EXPECT_FALSE (processor.noteLearnActive.load());
        EXPECT_EQ (processor.noteLearnTarget.load(), -1);
        EXPECT_EQ (processor.learnedNote.load(), -1);
    }

    // The learned pad note now toggles that pad.
    notes ({ 61 });
    requests.tick();
    EXPECT_TRUE (requests.isPadSelected (2));
}
} // namespace
} // namespace control_request_handler_test
