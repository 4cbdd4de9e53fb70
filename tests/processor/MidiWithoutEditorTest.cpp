// A musician playing a controller with the plug-in window closed: the processor
// carries out what the notes ask for by itself (on the message thread, with no
// editor and no host calls beyond processBlock).
#include "EngineHarness.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace midi_without_editor_test
{

using namespace zarnquill;

namespace
{
constexpr int block = 256;

struct ClosedWindow : public ::testing::Test
{
    ClosedWindow()
    {
        settings.presetMidiNotes[0] = 60;
        settings.modifierToggleMidiNote = 61;
    }

    // One block carrying `notes`, then the message loop runs for a while as a host's
    // does between blocks.
    void play (std::initializer_list<int> notes)
    {
        juce::MidiBuffer midi;
        int offset = 0;
        for (int note : notes)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (100)), offset++);
        engine.playBlock (block, &midi);
        testsupport::pumpMessagesFor (200);
    }

    EngineHarness engine { EngineHarness::Setup::of (HostMode::none, 0, 48000.0, block) };
    TavriloAudioProcessor& processor = engine.processor();
    SessionSettings& settings = processor.getSettings();
    ControlRequestHandler& requests = processor.getControlRequests();
};
} // namespace

TEST_F (ClosedWindow, NotesTogglePadsSwitchModifiersAndCaptureAndRecallPresets)
{
    ASSERT_EQ (processor.getActiveEditor(), nullptr);

    play ({ 36, 38 });
    EXPECT_TRUE (requests.isPadSelected (0));
    EXPECT_FALSE (requests.isPadSelected (1));
    EXPECT_TRUE (requests.isPadSelected (2));
    EXPECT_EQ (processor.appState.scheduler.getUserSelectedBuffers(), (juce::Array<int> { 0, 2 }));
    play ({ 36 });
    EXPECT_FALSE (requests.isPadSelected (0));

    ASSERT_TRUE (settings.modifiersEnabled.get());
    play ({ 61 });
    EXPECT_FALSE (settings.modifiersEnabled.get());
    play ({ 61 });
    EXPECT_TRUE (settings.modifiersEnabled.get());

    // An empty slot captures; a filled one recalls at once while nothing plays.
    auto& pad = *processor.getBufferManager().getBuffer (5);
    pad.setSpeed (2.0);
    ASSERT_FALSE (processor.appState.isPresetSlotOccupied (0));
    play ({ 60 });
    EXPECT_TRUE (processor.appState.isPresetSlotOccupied (0));
    pad.setSpeed (-1.0);
    play ({ 60 });
    EXPECT_DOUBLE_EQ (pad.getSpeed(), 2.0);
}

TEST_F (ClosedWindow, NoteLearningCompletesAndArmingTheSameTargetTwiceCancelsIt)
{
    EXPECT_TRUE (processor.armNoteLearn (4));
    play ({ 50 });
    EXPECT_EQ (settings.midiNotes[4].get(), 50);
    EXPECT_FALSE (processor.noteLearnActive.load());

    EXPECT_TRUE (processor.armNoteLearn (MidiExchangeFields::firstPresetLearnTarget + 7));
    EXPECT_TRUE (processor.armNoteLearn (4)) << "another target takes over";
    EXPECT_FALSE (processor.armNoteLearn (4)) << "the same target again cancels";
    play ({ 52 });
    EXPECT_EQ (settings.midiNotes[4].get(), 50);
    EXPECT_EQ (settings.presetMidiNotes[7].get(), -1);
    EXPECT_FALSE (processor.noteLearnActive.load());
}

// What a note captures or learns is saved with the project: the host hears that the
// project changed, so it offers to save it.
TEST_F (ClosedWindow, TheHostHearsOfCapturesAndLearnedNotes)
{
    struct HostListener : public juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override { changes += details.nonParameterStateChanged ? 1 : 0; }
        int changes = 0;
    } host;
    processor.addListener (&host);

    play ({ 60 }); // an empty slot captures
    EXPECT_EQ (host.changes, 1);
    processor.armNoteLearn (2);
    play ({ 55 });
    EXPECT_EQ (host.changes, 2);
    play ({ 36 }); // a pad toggle is not saved with the project
    EXPECT_EQ (host.changes, 2);
    processor.removeListener (&host);
}
} // namespace midi_without_editor_test
