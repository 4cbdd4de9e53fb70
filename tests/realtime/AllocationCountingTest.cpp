// Counts heap allocations made by the audio thread (and the render workers) inside
// processBlock while eight pads play.
#include "EngineHarness.h"
#include "processor/PluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <optional>

namespace allocation_counting_test
{

using namespace zarnquill;

namespace
{
std::atomic<int*> escapedPointer { nullptr };
} // namespace

TEST (AudioThread, MakesNoHeapAllocationWhileEightPadsPlay)
{
    if (!ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is unavailable in this build";
    testaudio::TempFolder temp;
    const auto file = temp.file ("loop.wav");
    ASSERT_TRUE (testaudio::writeAudioFile (file, testaudio::sine (2, 48000, 48000.0, 220.0), 48000.0));

    constexpr double rate = 48000.0;
    constexpr int block = 512;
    EngineHarness engine (EngineHarness::Setup::of (HostMode::scripted, RealtimeThreadPool::defaultThreadCount(), rate, block));
    auto& processor = engine.processor();
    auto& playHead = engine.playHead();
    ASSERT_TRUE (engine.loadPads ({ 0, 1, 2, 3, 4, 5, 6, 7 }, file));

    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), block);
    // Every block also carries pad notes and controllers bound to a weight and a
    // pad probability, as a controller played along would send.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, static_cast<juce::uint8> (100)), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 64), 10);
    midi.addEvent (juce::MidiMessage::noteOn (1, 43, static_cast<juce::uint8> (0)), 20);
    processor.getSettings().midiProbCC[0] = 20;
    processor.getSettings().midiPadProbCC[1] = 20;
    juce::int64 position = 0;
    const auto runBlocks = [&] (int count, bool playing) {
        for (int i = 0; i < count; ++i)
        {
            playHead.script (SimulatedPlayHead::positionAt (position, position / rate * 2.0, 120.0, playing));
            const ScopedAudioThread audioThread;
            processor.processBlock (buffer, midi);
            if (playing)
                position += block;
        }
    };

    runBlocks (2, false); // installs the loads
    runBlocks (20, true); // first blocks may size things once

    std::optional<RenderThreadAllocationCounter> counter;
    counter.emplace();
    // The counter itself must see an allocation made on the audio thread.
    {
        const ScopedAudioThread audioThread;
        escapedPointer.store (new int (1)); // kept visible so the allocation cannot be elided
        delete escapedPointer.exchange (nullptr);
    }
    ASSERT_EQ (counter->count(), 1u);
    counter.emplace();

    runBlocks (200, true);
    // Learning armed in between: the next note and controller are captured.
    processor.noteLearnTarget = 3;
    processor.noteLearnActive = true;
    processor.probCcLearnSlot = 5;
    runBlocks (200, true);
    EXPECT_EQ (processor.learnedNote.load(), 36);
    EXPECT_EQ (processor.getSettings().midiProbCC[5].get(), 20);
    // A tempo change, a restart and a stop/start edge on the way.
    playHead.script (SimulatedPlayHead::positionAt (position, position / rate * 2.0, 96.0, true));
    {
        const ScopedAudioThread audioThread;
        processor.processBlock (buffer, midi);
    }
    position = 0;
    runBlocks (50, true);
    runBlocks (3, false);
    runBlocks (50, true);
    // A host block four times as long as announced, and a few more after it.
    juce::AudioBuffer<float> longBuffer (processor.getTotalNumOutputChannels(), 4 * block);
    for (int i = 0; i < 4; ++i)
    {
        playHead.script (SimulatedPlayHead::positionAt (position, position / rate * 2.0, 96.0, true));
        const ScopedAudioThread audioThread;
        processor.processBlock (longBuffer, midi);
        position += 4 * block;
    }
    runBlocks (10, true);
    const auto allocationsSeen = counter->count();
    counter.reset();

    EXPECT_GT (testaudio::peak (longBuffer), 0.1f);
    EXPECT_EQ (processor.getBufferManager().getPlayingBufferIndices().size(), 8);
    EXPECT_GT (testaudio::peak (buffer), 0.1f);
    EXPECT_EQ (allocationsSeen, 0u);
}

TEST (AudioThread, RendersStretchedAndSlicedPadsWithoutAllocatingOnceRunning)
{
    // Every pad renders on the audio thread here (no workers), so the allocator
    // counter of this thread sees the whole callback: players, the stretcher,
    // slices, channel strips, the scheduler.
    if (!ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is unavailable in this build";

    testaudio::TempFolder temp;
    const auto file = temp.file ("loop.wav");
    ASSERT_TRUE (testaudio::writeAudioFile (file, testaudio::sine (2, 96000, 48000.0, 220.0), 48000.0));

    constexpr double rate = 48000.0;
    constexpr int block = 256;
    EngineHarness engine (EngineHarness::Setup::of (HostMode::scripted, 0, rate, block));
    auto& processor = engine.processor();
    auto& playHead = engine.playHead();
    auto& bank = processor.getBufferManager();
    for (int pad = 0; pad < 8; ++pad)
        ASSERT_TRUE (engine.requestPad (pad, file, false));
    ASSERT_TRUE (engine.waitForLoads());

    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), block);
    // Every block also carries pad notes and controllers bound to a weight and a
    // pad probability, as a controller played along would send.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, static_cast<juce::uint8> (100)), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 64), 10);
    midi.addEvent (juce::MidiMessage::noteOn (1, 43, static_cast<juce::uint8> (0)), 20);
    processor.getSettings().midiProbCC[0] = 20;
    processor.getSettings().midiPadProbCC[1] = 20;
    juce::int64 position = 0;
    const auto runBlocks = [&] (int count, bool playing) {
        for (int i = 0; i < count; ++i)
        {
            playHead.script (SimulatedPlayHead::positionAt (position, position / rate * 2.0, 120.0, playing));
            processor.processBlock (buffer, midi);
            if (playing)
                position += block;
        }
    };
    runBlocks (1, false);

    // Stretch, pitch, reverse, slices, a repeater and ping-pong across the pads.
    bank.getBuffer (0)->setStretchRatio (2.0);
    bank.getBuffer (1)->setPitchSemiTones (12.0);
    bank.getBuffer (2)->setSpeed (-1.0);
    bank.getBuffer (2)->setStretchRatio (0.5);
    bank.getBuffer (3)->setNumSlices (16);
    bank.getBuffer (3)->startContinuousRandomSlicing();
    bank.getBuffer (4)->startSliceRepeater (16, 8);
    bank.getBuffer (5)->setPingPongMode (true, 0.25, 120.0, 48000.0);
    bank.getBuffer (6)->startArpSlicing (32, 4, 2);
    bank.getBuffer (6)->setStretchRatio (1.5);

    runBlocks (200, true); // priming and the first passes may size things once

    size_t allocations = 0;
    {
        const ScopedAllocationCounter counter;
        runBlocks (800, true);
        allocations = counter.count();
    }
    EXPECT_EQ (bank.getPlayingBufferIndices().size(), 8);
    EXPECT_GT (testaudio::peak (buffer), 0.01f);
    EXPECT_EQ (allocations, 0u);
}

namespace
{
// A processor rendering on the calling thread (no workers) with the same two-second
// loop loaded into all eight pads, for the runs that fire modifiers or recall
// presets between blocks.
struct EightPadRig
{
    static constexpr double rate = 48000.0;
    static constexpr int block = 256;

    EightPadRig()
    {
        const auto file = temp.file ("loop.wav");
        EXPECT_TRUE (testaudio::writeAudioFile (file, testaudio::sine (2, 96000, rate, 220.0), rate));
        for (int pad = 0; pad < 8; ++pad)
            EXPECT_TRUE (engine.requestPad (pad, file, false));
        EXPECT_TRUE (engine.waitForLoads());
        // The runs apply the modifiers they mean to test; the scheduler's own draws,
        // from a generator seeded at random, would add others (a Stretch now and then).
        processor.getSettings().modifiersEnabled = false;
        engine.setPlaying (true);
    }

    // One block with the host rolling at 120 BPM.
    const juce::AudioBuffer<float>& render() { return engine.playBlock(); }

    testaudio::TempFolder temp;
    EngineHarness engine { EngineHarness::Setup::of (HostMode::timeline, 0, rate, block) };
    TavriloAudioProcessor& processor = engine.processor();
};

// What the render threads allocated while a run was counted.
struct AllocationCounts
{
    size_t allocations = 0;
    size_t fromSoundTouch = 0;
    size_t fromElsewhere = 0;
};

template <typename Run>
AllocationCounts countAllocations (bool attribute, Run&& run)
{
    const RenderThreadAllocationCounter counter (attribute);
    const ScopedAudioThread audioThread;
    run();
    return { counter.count(), counter.fromSoundTouch(), counter.fromElsewhere() };
}

struct FiringRun : AllocationCounts
{
    size_t firings = 0;
    bool finite = false;
};

// Renders all eight pads on this thread and applies the given modifier kinds in turn
// every eight blocks; counts allocations once every kind has met every target list.
FiringRun renderWhileFiring (bool withStretcher, bool attribute)
{
    FiringRun result;
    // The modifiers are applied between blocks, as the scheduler does from inside
    // the callback, every eight blocks (more often than every quarter note), while
    // the pads render on this thread; with the stretcher, Stretch and the octave
    // shifts are among them.
    EightPadRig rig;
    auto& processor = rig.processor;
    auto& app = processor.appState;
    app.getSettings().numParts = 3;
    app.setRandomSeed (3);

    // Descriptors and target lists are made up front: the scheduler hands over its own.
    std::vector<ModifierDescriptor> descriptors;
    for (int type = 0; type <= static_cast<int> (ModifierType::NoModifier); ++type)
    {
        const auto kind = static_cast<ModifierType> (type);
        if (!withStretcher && (kind == ModifierType::Stretch || kind == ModifierType::PitchUpOctave || kind == ModifierType::PitchDownOctave))
            continue;
        ModifierDescriptor d;
        d.type = static_cast<ModifierType> (type);
        descriptors.push_back (d);
    }
    for (auto& d : descriptors)
    {
        if (d.type == ModifierType::SliceRepeater)
            d.repeaterRepetitions = 32;
        if (d.type == ModifierType::MasterLowPass)
            d.masterFilterJump = true;
        if (d.type == ModifierType::BufferDelayDubBurst)
            d.delayDivisionChoices.add ("1/8T");
        if (d.type == ModifierType::Speed)
            d.speedFactor = 1.5;
        if (d.type == ModifierType::Stretch)
            d.stretchRatio = 1.5;
    }
    const juce::Array<int> targetLists[] = { { 0, 3 }, { 1, 2, 5 }, { 4 }, { 6, 7 }, {} };

    size_t firing = 0;
    const auto runBlocks = [&] (int count) {
        for (int i = 0; i < count; ++i)
        {
            rig.render();
            if (i % 8 == 7)
            {
                app.modifierTriggered (descriptors[firing % descriptors.size()],
                    targetLists[firing % std::size (targetLists)]);
                ++firing;
            }
        }
    };

    runBlocks (8 * static_cast<int> (descriptors.size()) * 6); // each type has met each target list once

    static_cast<AllocationCounts&> (result) = countAllocations (attribute, [&] { runBlocks (8 * static_cast<int> (descriptors.size()) * 5); });
    result.finite = testaudio::allFinite (rig.engine.lastBlock());
    result.firings = firing;
    return result;
}
} // namespace

TEST (AudioThread, FiringModifiersBetweenBlocksAllocatesNothingOnceEachHasRun)
{
    if (!ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is unavailable in this build";
    const auto run = renderWhileFiring (false, false);
    EXPECT_TRUE (run.finite);
    EXPECT_GT (run.firings, 250u);
    EXPECT_EQ (run.allocations, 0u);
}

TEST (AudioThread, StretchOctavesAndReversesOnTheStretcherAllocateNothing)
{
    // The stretcher is in the chain here: its tempo, the pads' pitch and speed and
    // its direction change at every firing. Attributed, so that a failure says
    // whether the library or the pad's own code allocated.
    if (!ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is unavailable in this build";
    const auto run = renderWhileFiring (true, true);
    EXPECT_TRUE (run.finite);
    EXPECT_GT (run.firings, 250u);
    EXPECT_EQ (run.fromSoundTouch, 0u);
    EXPECT_EQ (run.fromElsewhere, 0u);
}

namespace
{
struct RecallRun : AllocationCounts
{
    int steps = 0;
    int queuedRecalls = 0;
    int immediateRecalls = 0;
    int swaps = 0;
    bool finite = false;
};

// Renders all eight pads on this thread while, between blocks, presets are captured,
// recalled at once and recalled in place of a fired modifier, and Swap Stacks fire.
// Without the stretcher every slot keeps the pads off the time-stretch path.
RecallRun renderWhileRecalling (bool withStretcher, bool attribute)
{
    RecallRun result;
    constexpr double rate = EightPadRig::rate;
    EightPadRig rig;
    auto& processor = rig.processor;
    auto& bank = processor.getBufferManager();
    auto& app = processor.appState;
    app.setRandomSeed (7);

    rig.render(); // installs the loads

    // Four slots, each with every slice mode, ping-pong and a mix of effects spread
    // differently over the pads; the longest sequences the player allows among them.
    for (int slot = 0; slot < 4; ++slot)
    {
        for (int i = 0; i < 8; ++i)
        {
            auto& pad = *bank.getBuffer (i);
            auto& strip = *app.getStrip (i);
            switch ((i + slot) % 5)
            {
                case 0: pad.startSliceRepeater (16, 32); break;
                case 1: pad.startArpSlicing (64, 8, 3); break;
                case 2:
                    pad.setNumSlices (16);
                    pad.startContinuousRandomSlicing();
                    break;
                case 3:
                    pad.exitSlicingMode();
                    pad.setPingPongMode (true, 0.25, 120.0, rate);
                    break;
                default:
                    pad.exitSlicingMode();
                    pad.setPingPongMode (false, 0.25, 120.0, rate);
                    pad.setSpeed (-1.0);
                    break;
            }
            pad.setStretchRatio (withStretcher && (i + slot) % 2 == 0 ? 1.5 : 1.0);
            pad.setPitchSemiTones (withStretcher && (i + slot) % 3 == 0 ? 12.0 : 0.0);
            strip.fxDelay = slot % 2 == 0;
            strip.fxReverb = slot >= 2;
            strip.fxGran = (i + slot) % 3 == 1;
            strip.fxChorus = (i + slot) % 4 == 2;
            strip.revWet = strip.grMix = strip.chMix = 0.5f;
            strip.dlyMs = 100.0f + 50.0f * static_cast<float> (slot);
        }
        app.capturePreset (slot);
    }

    ModifierDescriptor swap, reverse;
    swap.type = ModifierType::SwapModifierStack;
    reverse.type = ModifierType::Reverse;
    const juce::Array<int> swapTargets[] = { { 1, 2, 5 }, {}, { 6 }, { 0, 3, 4, 7 } };

    // A recall declicks every pad's jump to where the song is; neither Swap Stack
    // (which declicks the pads it swaps) nor Reverse does.
    const auto recalled = [&] {
        for (int i = 0; i < 8; ++i)
            if (!app.getStrip (i)->isDeclickActive())
                return false;
        return true;
    };

    int step = 0;
    const auto runBlocks = [&] (int count) {
        for (int i = 0; i < count; ++i)
        {
            rig.render();
            if (i % 8 != 7)
                continue;
            const int slot = (step / 4) % 4;
            const auto& targets = swapTargets[step % std::size (swapTargets)];
            switch (step % 4)
            {
                case 0:
                    app.pendingPresetRecall.store (slot);
                    app.modifierTriggered (swap, targets);
                    result.queuedRecalls += recalled() ? 1 : 0;
                    break;
                case 1:
                    app.modifierTriggered (swap, targets);
                    ++result.swaps;
                    app.capturePreset (4 + slot); // a capture on the audio thread too
                    break;
                case 2:
                    app.restorePreset (slot);
                    result.immediateRecalls += recalled() ? 1 : 0;
                    break;
                default:
                    app.pendingPresetRecall.store ((slot + 1) % 4);
                    app.pendingPresetRecall.store (slot);
                    app.modifierTriggered (reverse, targets);
                    result.queuedRecalls += recalled() ? 1 : 0;
                    app.modifierTriggered (swap, {});
                    ++result.swaps;
                    break;
            }
            ++step;
        }
        result.steps = step;
    };

    runBlocks (8 * 16 * 2); // every step with every slot, twice

    static_cast<AllocationCounts&> (result) = countAllocations (attribute, [&] { runBlocks (8 * 16 * 3); });
    result.finite = testaudio::allFinite (rig.engine.lastBlock());
    EXPECT_EQ (bank.getPlayingBufferIndices().size(), 8);
    return result;
}
} // namespace

TEST (AudioThread, PresetRecallsAndSwapStacksBetweenBlocksAllocateNothing)
{
    if (!ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is unavailable in this build";
    const auto run = renderWhileRecalling (false, false);
    EXPECT_TRUE (run.finite);
    EXPECT_EQ (run.steps, 80);
    EXPECT_EQ (run.queuedRecalls, run.steps / 2) << "every queued recall replaced its modifier";
    EXPECT_EQ (run.immediateRecalls, run.steps / 4);
    EXPECT_EQ (run.swaps, run.steps / 2);
    EXPECT_EQ (run.allocations, 0u);
}

TEST (AudioThread, PresetRecallsOntoStretchedPadsAllocateNothing)
{
    if (!ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is unavailable in this build";
    const auto run = renderWhileRecalling (true, true);
    EXPECT_TRUE (run.finite);
    EXPECT_EQ (run.queuedRecalls, run.steps / 2);
    EXPECT_EQ (run.fromSoundTouch, 0u);
    EXPECT_EQ (run.fromElsewhere, 0u);
}
} // namespace allocation_counting_test
