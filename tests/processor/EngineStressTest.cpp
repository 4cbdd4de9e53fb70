// The whole engine under concurrent use, as a DAW and a user drive it at once: the
// audio thread renders with modifiers firing every quarter note and MIDI arriving,
// while another thread restores and saves the session, captures, recalls and clears
// presets, loads files, switches parts, arms learning and handles the MIDI requests. Run under
// ThreadSanitizer in CI; here it also checks that the sound stays finite.
#include "EngineHarness.h"
#include "processor/ControlRequestHandler.h"
#include "processor/PluginProcessor.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <thread>

namespace engine_stress_test
{

using namespace zarnquill;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;
constexpr double bpm = 140.0;

// The count is atomic because the callback comes while other threads are running.
struct FiringCounter : public ModifierSchedulerListener
{
    void modifierTriggered (const ModifierDescriptor&, const juce::Array<int>&) override { fired.fetch_add (1); }
    std::atomic<int> fired { 0 };
};

// Works from the block number alone, so every run sends the same events. Block 9, for example,
// gives 9 % 7 = 2 and sends controller 20 with value 9. The numbers match the assignments made in
// the test: note 60 is preset slot 0, controller 20 a modifier weight and controller 21 the
// probability of pad 3.
juce::MidiBuffer someMidi (int blockIndex)
{
    juce::MidiBuffer midi;
    switch (blockIndex % 7)
    {
        case 0: midi.addEvent (juce::MidiMessage::noteOn (1, 36 + blockIndex % 8, static_cast<juce::uint8> (100)), 0); break;
        case 2: midi.addEvent (juce::MidiMessage::controllerEvent (1, 20 + blockIndex % 3, blockIndex % 128), 3); break;
        case 4: midi.addEvent (juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (90)), 10); break;
        default: break;
    }
    return midi;
}
} // namespace

TEST (EngineStress, RenderingWhileAnotherThreadRestoresCapturesRecallsLoadsAndLearns)
{
    testaudio::TempFolder temp;
    const auto low = temp.file ("low.wav");
    const auto high = temp.file ("high.wav");
    ASSERT_TRUE (testaudio::writeAudioFile (low, testaudio::sine (2, 48000, rate, 110.0, 0.6f), rate));
    // Differs from the first file in length and channel count, so swapping the two on a pad
    // changes more than the samples.
    ASSERT_TRUE (testaudio::writeAudioFile (high, testaudio::sine (1, 30000, rate, 660.0, 0.6f), rate));

    auto setup = EngineHarness::Setup::of (HostMode::timeline, 1, rate, block);
    setup.bpm = bpm;
    EngineHarness engine (setup);
    auto& processor = engine.processor();

    auto& settings = processor.getSettings();
    settings.barsBetweenModifiers = 1;
    settings.presetMidiNotes[0] = 60;
    settings.midiProbCC[0] = 20;
    settings.midiPadProbCC[3] = 21;
    for (int pad = 0; pad < numPads; ++pad)
        ASSERT_TRUE (engine.requestPad (pad, pad % 2 == 0 ? low : high));
    // The session is saved just below, and the threads start only after all pads have their audio.
    ASSERT_TRUE (engine.waitForLoads());

    FiringCounter counter;
    auto& scheduler = processor.appState.scheduler;
    scheduler.addListener (&counter);

    // Filled before the threads start and only read afterwards, so the user thread can restore it
    // again and again without a lock.
    juce::MemoryBlock savedChunk;
    processor.getStateInformation (savedChunk);

    std::atomic<bool> audioDone { false };
    std::atomic<bool> nonFinite { false };
    std::atomic<int> blocksRendered { 0 };

    engine.setPlaying (true);
    std::thread audio ([&] {
        for (int i = 0; i < 1500; ++i)
        {
            // Quarter-note bursts back to back: a modifier every beat.
            if (!scheduler.hasPendingForcedModifier() && scheduler.getBurstRemaining() == 0)
                scheduler.forceUpcomingModifier (ModifierType::QuarterNoteBurst);
            auto midi = someMidi (i);
            const auto& buffer = engine.playBlock (block, &midi);
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                for (int s = 0; s < block; ++s)
                    if (!std::isfinite (buffer.getSample (channel, s)))
                        nonFinite = true;
            blocksRendered.fetch_add (1);
        }
        audioDone = true;
    });

    std::thread user ([&] {
        auto& requests = processor.getControlRequests();
        // The fixed seed repeats the same choices on every run, though how they fall against the
        // audio blocks still depends on timing.
        juce::Random random (7);
        while (!audioDone.load())
        {
            // Draws 0 to 10, and 10 falls through to the default, which handles the MIDI requests.
            switch (random.nextInt (11))
            {
                case 0: processor.setStateInformation (savedChunk.getData(), static_cast<int> (savedChunk.getSize())); break;
                case 1:
                {
                    juce::MemoryBlock chunk;
                    processor.getStateInformation (chunk);
                    break;
                }
                case 2: processor.appState.capturePreset (random.nextInt (numPresetSlots)); break;
                case 3: processor.appState.restorePreset (random.nextInt (numPresetSlots)); break;
                case 4: processor.appState.pendingPresetRecall.store (random.nextInt (numPresetSlots)); break;
                case 5: processor.appState.clearPresetSlot (random.nextInt (numPresetSlots)); break;
                case 6:
                {
                    const int pad = random.nextInt (numPads);
                    const auto& file = random.nextBool() ? low : high;
                    // The session's path and the audio are set separately, so both are needed for
                    // a later save to name the file that was loaded.
                    settings.setPadPath (pad, file.getFullPathName());
                    processor.getBufferManager().requestLoadAudioFile (pad, file);
                    break;
                }
                case 7:
                    processor.probCcLearnSlot = random.nextInt (26);
                    // 0 to 16 covers every learn target: eight pads, the modifier toggle and eight
                    // preset slots.
                    processor.noteLearnTarget = random.nextInt (17);
                    processor.noteLearnActive = true;
                    break;
                case 8:
                    // The editor's parts control.
                    settings.numParts = 1 + random.nextInt (4);
                    // Drawn apart from the number of parts, so a part beyond that number may be
                    // asked for, such as part index 3 when there is only one part.
                    processor.appState.setActivePart (random.nextInt (4));
                    break;
                case 9: processor.appState.startScheduler(); break;
                default: requests.tick(); break;
            }
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    // The audio thread ends after a fixed number of blocks and sets the flag that lets the user
    // thread leave its loop. Both must be done before the listener goes, and the counter is
    // destroyed before the engine, so it cannot stay registered.
    audio.join();
    user.join();
    scheduler.removeListener (&counter);

    EXPECT_FALSE (nonFinite.load());
    EXPECT_EQ (blocksRendered.load(), 1500);
    // 1500 blocks of 256 at 140 BPM are about 18 beats.
    EXPECT_GE (counter.fired.load(), 10);

    // The engine is still whole afterwards: a fresh save restores into a new instance.
    juce::MemoryBlock finalChunk;
    processor.getStateInformation (finalChunk);
    TavriloAudioProcessor restored { 0 };
    // Restoring and saving again must give the same text, so a value that is dropped or altered on
    // the way in shows up as a difference.
    restored.setStateInformation (finalChunk.getData(), static_cast<int> (finalChunk.getSize()));
    juce::MemoryBlock again;
    restored.getStateInformation (again);
    EXPECT_EQ (again.toString(), finalChunk.toString());
}
} // namespace engine_stress_test
