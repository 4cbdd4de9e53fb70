/*
 * Runs the processor block by block under a scripted host and checks its buses, transport
 * handling, pad loading, saved state and threading. Audio reaches a pad in two steps: the loader
 * decodes a file in the background, then the next processed block installs it. Tests therefore
 * load, wait for the loader, process one stopped block to install, and start the transport after
 * that. The fixture keeps the song position between blocks, and some tests build a second
 * processor to look at restoring or preparing from a fresh start.
 */
#include "processor/PluginProcessor.h"
#include "EngineHarness.h"
#include "support/LogCapture.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace plugin_processor_test
{

using namespace zarnquill;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

// Pairs an engine with a scripted play head. Call setTransport before process, because the play
// head keeps reporting its last scripted position until it is given a new one.
struct ProcessorFixture : public ::testing::Test
{
    ProcessorFixture()
    {
        // The tone is 100000 samples long, which splits evenly into four parts of 25000; the loop
        // tests depend on that length.
        toneFile = temp.file ("tone.wav");
        EXPECT_TRUE (testaudio::writeAudioFile (toneFile, testaudio::sine (2, 100000, rate, 300.0, 0.8f), rate));
    }

    // Renders one block at the scripted position and moves samplePosition on afterwards, and just
    // while playing. A stopped transport therefore reports the same position twice, which is how
    // the processor can tell that it really stands still.
    juce::AudioBuffer<float> process (int numSamples = block)
    {
        // The result is a buffer of its own, so a test can keep one block and compare it with a
        // later one.
        juce::AudioBuffer<float> buffer (engine.playBlock (numSamples));
        if (playing)
            samplePosition += numSamples;
        return buffer;
    }

    void setTransport (bool isPlaying, double bpm = 120.0)
    {
        playing = isPlaying;
        // Quarter notes are seconds times bpm / 60: 48000 samples at 120 BPM give 2.0. A new tempo
        // is applied to the whole position, not just to the part played since the change.
        playHead.script (SimulatedPlayHead::positionAt (samplePosition, samplePosition / rate * bpm / 60.0, bpm, isPlaying));
    }

    // Plays one block with the host transport running at the current position.
    juce::AudioBuffer<float> playBlock (double bpm = 120.0)
    {
        setTransport (true, bpm);
        return process();
    }

    // ASSERT_TRUE leaves this helper but not the calling test, so a failed load is reported and
    // the test still runs on.
    void loadPads (std::initializer_list<int> pads) { ASSERT_TRUE (engine.loadPads (pads, toneFile)); }

    // Members are built from top to bottom and destroyed in reverse. The folder therefore outlives
    // the engine that reads files from it, and the engine exists before the two references below
    // are bound to it.
    testaudio::TempFolder temp;
    juce::File toneFile;
    juce::int64 samplePosition = 0;
    bool playing = false;
    EngineHarness engine { EngineHarness::Setup::of (HostMode::scripted, RealtimeThreadPool::defaultThreadCount(), rate, block) };
    TavriloAudioProcessor& processor = engine.processor();
    SimulatedPlayHead& playHead = engine.playHead();
};

// Returns a view of one output bus that points into the channels of the given buffer, so that
// buffer must outlive the result. Bus 0 is the mix, and the pad with index n is on bus n + 1.
juce::AudioBuffer<float> busOf (TavriloAudioProcessor& processor, juce::AudioBuffer<float>& buffer, int bus)
{
    return processor.getBusBuffer (buffer, false, bus);
}
} // namespace

TEST (ProcessorFrame, FixedAnswersAndBuses)
{
    TavriloAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Zarnquill");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getBusCount (true), 0);
    ASSERT_EQ (processor.getBusCount (false), 9);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Mix");
    for (int bus = 1; bus <= 8; ++bus)
    {
        EXPECT_EQ (processor.getBus (false, bus)->getName(), "Ch" + juce::String (bus));
        EXPECT_EQ (processor.getBus (false, bus)->getCurrentLayout(), juce::AudioChannelSet::stereo());
        EXPECT_TRUE (processor.getBus (false, bus)->isEnabled());
    }
}

TEST (ProcessorFrame, BusLayouts)
{
    TavriloAudioProcessor processor;
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto off = juce::AudioChannelSet::disabled();
    const auto mono = juce::AudioChannelSet::mono();

    struct Case
    {
        const char* name;
        juce::Array<juce::AudioChannelSet> outputs;
        bool accepted;
    };
    // The main bus has to be stereo, while a pad bus may be stereo or disabled. Trailing buses may
    // be left out of the list, as "main only" shows.
    const Case cases[] = {
        { "all stereo", { stereo, stereo, stereo, stereo, stereo, stereo, stereo, stereo, stereo }, true },
        { "main only", { stereo }, true },
        { "some pads off", { stereo, off, stereo, off, off, stereo, off, off, off }, true },
        { "no outputs", {}, false },
        { "mono main", { mono, stereo }, false },
        { "main off", { off, stereo }, false },
        { "mono pad", { stereo, stereo, mono }, false },
        { "surround pad", { stereo, juce::AudioChannelSet::create5point1() }, false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses = c.outputs;
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted) << c.name;
    }
}

TEST_F (ProcessorFixture, UnpreparedProcessorOutputsSilence)
{
    loadPads ({ 0 });
    processor.releaseResources();
    // The buffer starts at 0.5 rather than zero, so a peak of zero proves that processBlock
    // cleared it and did not just leave it alone.
    auto buffer = testaudio::makeBuffer (processor.getTotalNumOutputChannels(), block, [] (int, int) { return 0.5f; });
    juce::MidiBuffer midi;
    setTransport (true);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (testaudio::peak (buffer), 0.0f);
    EXPECT_FALSE (processor.getBufferManager().getBuffer (0)->hasAudioLoaded()) << "nothing is installed while unprepared";
}

TEST_F (ProcessorFixture, ReleaseArmsReloadOnlyWhenAPadHasAPath)
{
    // No pad has a path yet, so there is nothing to bring back and the flag has to stay down.
    processor.releaseResources();
    EXPECT_FALSE (processor.reloadPending.load());

    // The path is set without loading anything. Release then raises the flag, and prepareToPlay
    // takes it down again and queues the load, which the wait below relies on.
    processor.getSettings().setPadPath (4, toneFile.getFullPathName());
    processor.releaseResources();
    EXPECT_TRUE (processor.reloadPending.load());

    processor.prepareToPlay (rate, block);
    EXPECT_FALSE (processor.reloadPending.load());
    ASSERT_TRUE (processor.getBufferManager().waitForLoaderIdle (10000));
    setTransport (false);
    // Waiting for the loader just finishes the decoding; it takes this block to put the audio into
    // the pad.
    process();
    EXPECT_TRUE (processor.getBufferManager().getBuffer (4)->hasAudioLoaded());
}

TEST_F (ProcessorFixture, PadBusesSumToTheMixAndDisabledBusesGetNothing)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    // Bus 3 belongs to the pad with index 2, which is loaded below so that a sounding pad meets a
    // disabled bus.
    for (int bus = 1; bus <= 8; ++bus)
        layout.outputBuses.add (bus == 3 ? juce::AudioChannelSet::disabled() : juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor.setBusesLayout (layout));
    // The processor has to be prepared again after the layout change, before blocks are rendered
    // with the new set of channels.
    processor.prepareToPlay (rate, block);

    loadPads ({ 0, 2, 6 });
    setTransport (false);
    process();
    for (int i = 0; i < 4; ++i)
        playBlock();
    auto buffer = playBlock();

    auto mix = busOf (processor, buffer, 0);
    EXPECT_GT (testaudio::peak (mix), 0.1f);
    EXPECT_EQ (busOf (processor, buffer, 3).getNumChannels(), 0) << "pad 2's bus is disabled";
    EXPECT_EQ (testaudio::peak (busOf (processor, buffer, 2)), 0.0f) << "an empty pad adds nothing";
    EXPECT_GT (testaudio::peak (busOf (processor, buffer, 1)), 0.1f);

    // The mix holds all three pads, the disabled one included.
    const auto padOne = busOf (processor, buffer, 1);
    // Pads 0, 2 and 6 play the same file in step with the same settings, so each mix sample is
    // three times the sample of one pad. The tolerance covers float rounding in the sum.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < block; ++i)
            ASSERT_NEAR (mix.getSample (channel, i), 3.0f * padOne.getSample (channel, i), 1e-5f);
}

TEST_F (ProcessorFixture, FreshlyLoadedPadsPlayTheActivePart)
{
    // Both settings must be in place before the block that installs the pad, since the loop window
    // is set at that point.
    processor.getSettings().numParts = 4;
    processor.getSettings().activePart = 1;
    loadPads ({ 3 });
    setTransport (false);
    process();
    auto* pad = processor.getBufferManager().getBuffer (3);
    EXPECT_TRUE (pad->isLoopWindowActive());
    // With 100000 samples in four parts, part 1 runs from 1 * 25000 to 2 * 25000.
    EXPECT_EQ (pad->getLoopStart(), 25000);
    EXPECT_EQ (pad->getLoopEnd(), 50000);
}

TEST_F (ProcessorFixture, FollowsHostTempoRelativeToThePlaybackStart)
{
    loadPads ({ 0 });
    setTransport (false);
    process();
    // The first playing block fixes the reference tempo at 120. The later drop to 90 changes the
    // session tempo but leaves the reference, so the pad can follow the ratio between the two.
    playBlock (120.0);
    EXPECT_EQ (processor.getBufferManager().getBuffer (0)->getReferenceTempo(), 120.0);
    playBlock (90.0);
    EXPECT_EQ (processor.getBufferManager().getBuffer (0)->getReferenceTempo(), 120.0) << "the tempo playback started at";
    EXPECT_DOUBLE_EQ (processor.getSettings().bpm.get(), 90.0);
}

TEST_F (ProcessorFixture, StopEdgeDuringWarmUpKeepsPadsPlaying)
{
    loadPads ({ 0 });
    setTransport (false);
    process(); // warm-up block 1: installs the pad
    playBlock();
    // This stop comes after just two blocks, well inside the warm-up. Two stopped blocks are sent
    // so that the second one shows no movement and would count as a stop at any later time.
    setTransport (false);
    process();
    process();
    EXPECT_TRUE (processor.getBufferManager().getBuffer (0)->isPlaying()) << "within ten blocks of prepare";

    // Ten more blocks take the count beyond the warm-up, so the same stop sequence now has to
    // silence the pad.
    for (int i = 0; i < 10; ++i)
        playBlock();
    // The host reports the position it stopped at; that last step forward still
    // counts as movement, so the stop is seen one block later.
    setTransport (false);
    process();
    const auto silent = process();
    EXPECT_FALSE (processor.getBufferManager().getBuffer (0)->isPlaying());
    EXPECT_EQ (testaudio::peak (silent), 0.0f);
    // The state is 2 for a host that has stopped. Other tests here see 1 while the host position
    // moves and 0 when there is no play head.
    EXPECT_EQ (processor.transportState.load(), 2);
}

TEST_F (ProcessorFixture, MasterVolumeScalesMixAndPadBuses)
{
    loadPads ({ 0 });
    setTransport (false);
    process();
    playBlock();
    // The reference comes from the same engine with the volume still at its default of 0 dB, so
    // the ratio below shows the volume change alone.
    auto reference = playBlock();
    const float referencePeak = testaudio::peak (busOf (processor, reference, 1));

    // setValueNotifyingHost takes a normalised value, so -6 dB is converted through the
    // parameter's range first.
    processor.parameters.getParameter ("masterVolume")->setValueNotifyingHost (processor.parameters.getParameterRange ("masterVolume").convertTo0to1 (-6.0f));
    auto quieter = playBlock();
    // -6 dB is a gain of 10^(-6/20), about 0.501. The pad bus is measured rather than the mix, to
    // show that the volume reaches the separate outputs too. The tolerance allows for the two
    // blocks holding different stretches of the tone.
    EXPECT_NEAR (testaudio::peak (busOf (processor, quieter, 1)) / referencePeak, std::pow (10.0f, -6.0f / 20.0f), 0.02f);
}

TEST_F (ProcessorFixture, OddBlockSizesNeverBreakOutput)
{
    loadPads ({ 0, 1, 2, 3, 4, 5, 6, 7 });
    setTransport (false);
    process();
    // The engine was prepared for 512 samples and is not prepared again, so 513, 4096 and 8192 go
    // past the announced size while 1, 3 and 7 fall far below it. The order mixes both, so that a
    // short block also follows a long one.
    for (const int size : { 1, 7, 64, 513, 4096, 8192, 3 })
    {
        setTransport (true);
        auto buffer = process (size);
        EXPECT_TRUE (testaudio::allFinite (buffer)) << size;
        // Every pad's strip ends in a limiter that clips at full scale.
        EXPECT_LE (testaudio::peak (buffer), 8.0f * AudioBufferManager::padTrimGain + 1.0e-4f) << size;
        if (size > 1) // the very first sample of a sine is zero
        {
            EXPECT_GT (testaudio::peak (buffer), 0.0f) << size;
        }
    }
}

TEST_F (ProcessorFixture, StateRoundTripsAndBadChunksChangeNothing)
{
    auto& settings = processor.getSettings();
    settings.setPadPath (1, toneFile.getFullPathName());
    settings.numParts = 3;
    settings.midiNotes[2] = 60;
    // A host parameter is changed along with the plain settings, because the saved chunk has to
    // carry both.
    processor.parameters.getParameter ("prob_5")->setValueNotifyingHost (0.25f);

    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);

    TavriloAudioProcessor restored;
    restored.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    juce::MemoryBlock again;
    restored.getStateInformation (again);
    // Saving the restored processor must give the same chunk again. This also covers values that
    // have no check of their own here, such as the MIDI note and the weight.
    EXPECT_EQ (chunk.toString(), again.toString());
    EXPECT_EQ (restored.getSettings().getPadPath (1), toneFile.getFullPathName());
    EXPECT_EQ (restored.getSettings().numParts.get(), 3);
    // The restored session plays its sample once the host prepares.
    restored.prepareToPlay (rate, block);
    // prepareToPlay queues the decoding of the restored path, the wait lets it finish, and
    // processBlock installs the result. Without the wait the snapshot below could still be null.
    ASSERT_TRUE (restored.getBufferManager().waitForLoaderIdle (10000));
    juce::AudioBuffer<float> buffer (restored.getTotalNumOutputChannels(), block);
    juce::MidiBuffer midi;
    restored.processBlock (buffer, midi);
    const auto installed = restored.getBufferManager().getBuffer (1)->getAudioDataSnapshot();
    ASSERT_NE (installed, nullptr);
    EXPECT_TRUE (installed->isDecodedFrom (toneFile));

    // The chunks fail at different depths: text that does not parse, JSON that is not an object,
    // and objects with missing keys or values of the wrong type. A fresh processor takes each one,
    // so its defaults show whether anything was changed.
    for (const juce::String bad : { "", "not json", "[1,2,3]", "{\"v\":2}", "{\"pads\":7}", "{\"pads\":[],\"numParts\":\"x\"}" })
    {
        TavriloAudioProcessor target;
        // The size counts the UTF-8 bytes without the terminating zero, as for a chunk from a
        // host.
        target.setStateInformation (bad.toRawUTF8(), static_cast<int> (bad.getNumBytesAsUTF8()));
        EXPECT_EQ (target.getSettings().numParts.get(), 1) << bad;
        EXPECT_EQ (target.getSettings().getPadPath (0), juce::String()) << bad;
    }
    // A null pointer with a non-zero size must be turned away before anything is read. There is no
    // expectation here; the test passes by not crashing.
    processor.setStateInformation (nullptr, 100);
}

TEST_F (ProcessorFixture, RestoredMissingFileIsLoggedAndPathKept)
{
    // The capture has to exist before the restore, or the message could be logged before anything
    // listens.
    LogCapture log;
    const auto missing = temp.file ("gone.wav").getFullPathName();
    // Backslashes are doubled because JSON treats them as escapes, which matters for Windows
    // paths. The file is the third array entry, so the log counts it as pad 3 while getPadPath
    // uses index 2.
    const juce::String chunk = "{\"pads\":[\"\",\"\",\"" + missing.replace ("\\", "\\\\") + "\"]}";
    processor.setStateInformation (chunk.toRawUTF8(), static_cast<int> (chunk.getNumBytesAsUTF8()));
    EXPECT_TRUE (log.waitFor ("State restore: missing file for pad 3 -> " + missing));
    EXPECT_EQ (processor.getSettings().getPadPath (2), missing);
}

TEST_F (ProcessorFixture, HostWithoutPlayHeadRunsOnItsOwnClock)
{
    loadPads ({ 0 });
    setTransport (false);
    process();
    // The pad was installed under the scripted host; from here no position is reported, and
    // playback has to go on without one.
    processor.setPlayHead (nullptr);
    process();
    const auto buffer = process();
    EXPECT_EQ (processor.transportState.load(), 0);
    EXPECT_GT (testaudio::peak (buffer), 0.1f);
}

TEST_F (ProcessorFixture, HostThatClaimsStoppedWhileMovingStillPlays)
{
    loadPads ({ 0 });
    setTransport (false);
    process();
    for (int i = 0; i < 4; ++i)
    {
        // The script is written directly because setTransport(false) would go with a position that
        // stands still. Here the play flag is false while the position grows by 512 per block.
        playHead.script (SimulatedPlayHead::positionAt (samplePosition, samplePosition / rate * 2.0, 120.0, false));
        samplePosition += block;
        const auto buffer = process();
        // The first pass still reports position 0, the same as the installing block before it, so
        // movement can first be seen at the second pass, at 512.
        if (i > 0)
        {
            EXPECT_EQ (processor.transportState.load(), 1) << i;
            EXPECT_GT (testaudio::peak (buffer), 0.1f) << i;
        }
    }
}

TEST_F (ProcessorFixture, JumpBackToTheStartRestartsLoadedPads)
{
    loadPads ({ 0, 1 });
    setTransport (false);
    process();
    // Ten blocks from 96000 - 5120 = 90880 end at 96000, which is two seconds or four quarter
    // notes at 120 BPM. The jump to 0 that follows is then a clear step backwards.
    samplePosition = 96000 - 10 * block;
    for (int i = 0; i < 10; ++i)
        playBlock();
    // Makes sure the pads have moved well beyond one block, since otherwise a missing restart
    // could look like a good one.
    ASSERT_GT (processor.getBufferManager().getBuffer (0)->position.load(), 1000.0);

    samplePosition = 0;
    playHead.script (SimulatedPlayHead::positionAt (0, 0.0, 120.0, true));
    process();
    // The restart happens before the block renders, so the pad is one block in.
    EXPECT_EQ (processor.getBufferManager().getBuffer (0)->position.load(), static_cast<double> (block));
    EXPECT_EQ (processor.getBufferManager().getBuffer (1)->position.load(), static_cast<double> (block));
}

TEST_F (ProcessorFixture, OfflineRenderWaitsForQueuedLoadsButRealTimeNeverDoes)
{
    // Twenty seconds of audio take the loader far longer to decode than a block
    // takes to render, so a callback that does not wait finds the pad still empty.
    const auto longFile = temp.file ("long.wav");
    ASSERT_TRUE (testaudio::writeAudioFile (longFile, testaudio::sine (2, 20 * 48000, rate, 300.0, 0.8f), rate));

    for (const bool offline : { true, false })
    {
        TavriloAudioProcessor fresh;
        // With no play head the processor runs on its own clock, so the pad can sound without a
        // scripted transport.
        fresh.setPlayHead (nullptr);
        fresh.setNonRealtime (offline);
        fresh.prepareToPlay (rate, block);
        // The load is queued but not waited for, which leaves the decision to wait to processBlock
        // itself.
        ASSERT_TRUE (fresh.getBufferManager().requestLoadAudioFile (0, longFile));

        juce::AudioBuffer<float> buffer (fresh.getTotalNumOutputChannels(), block);
        juce::MidiBuffer midi;
        fresh.processBlock (buffer, midi);
        fresh.processBlock (buffer, midi);
        if (offline)
        {
            EXPECT_GT (testaudio::peak (buffer), 0.1f) << "the bounce starts with the pad sounding";
        }
        else
        {
            EXPECT_FALSE (fresh.getBufferManager().getBuffer (0)->hasAudioLoaded()) << "real time never waits for the loader";
        }
        // Lets the queued decoding finish before this processor is destroyed at the end of the
        // pass.
        fresh.getBufferManager().waitForLoaderIdle (20000);
    }
}

TEST_F (ProcessorFixture, APartBeyondThePartsThereAreIsClampedNotAOneSampleLoop)
{
    // A restored session, or a part count lowered after a part was chosen, must
    // never leave a newly loaded pad looping one sample (a constant offset).
    struct Case
    {
        const char* name;
        juce::String chunkKeys;
        // Runs between the restore and the prepare; empty when the chunk alone sets up the case.
        std::function<void (SessionSettings&)> afterRestore;
        int expectedPart;
    };
    // Part indices start at 0, so part 3 of 2 becomes 1, and with the default count of one part 2
    // becomes 0. The last case restores a valid part 3 of 4 and makes it invalid afterwards by
    // lowering the count.
    const Case cases[] = {
        { "restored past the parts", "\"numParts\":2,\"activePart\":3", {}, 1 },
        { "restored without a part count", "\"activePart\":2", {}, 0 },
        { "parts lowered afterwards", "\"numParts\":4,\"activePart\":3", [] (SessionSettings& s) { s.numParts = 2; }, 1 },
    };
    for (const auto& c : cases)
    {
        TavriloAudioProcessor restored;
        const juce::String chunk = "{\"pads\":[\"" + toneFile.getFullPathName() + "\"]," + c.chunkKeys + "}";
        restored.setStateInformation (chunk.toRawUTF8(), static_cast<int> (chunk.getNumBytesAsUTF8()));
        // After a later change of the count the stored part is not compared, since the loop window
        // below is what must be right.
        if (c.afterRestore)
            c.afterRestore (restored.getSettings());
        else
            EXPECT_EQ (restored.getSettings().activePart.get(), c.expectedPart) << c.name;

        restored.setPlayHead (&playHead);
        restored.setRateAndBufferSizeDetails (rate, block);
        restored.prepareToPlay (rate, block);
        ASSERT_TRUE (restored.getBufferManager().waitForLoaderIdle (10000));
        juce::AudioBuffer<float> buffer (restored.getTotalNumOutputChannels(), block);
        juce::MidiBuffer midi;
        setTransport (false);
        restored.processBlock (buffer, midi); // installs the pad while the transport is stopped

        const auto* pad = restored.getBufferManager().getBuffer (0);
        ASSERT_TRUE (pad->hasAudioLoaded()) << c.name;
        const auto length = static_cast<juce::int64> (pad->getDurationInSamples());
        const auto parts = juce::jlimit (1, 4, restored.getSettings().numParts.get());
        // For 100000 samples, part 1 of 2 gives 50000 to 100000, and part 0 of 1 gives 0 to
        // 100000. A part beyond the count would put the start at or past the end.
        EXPECT_EQ (pad->getLoopStart(), length * c.expectedPart / parts) << c.name;
        EXPECT_EQ (pad->getLoopEnd(), length * (c.expectedPart + 1) / parts) << c.name;

        // What the pad plays is the tone, not a constant.
        setTransport (true);
        // Four blocks are 2048 samples. The 300 Hz tone has a cycle of 160 samples at 48 kHz, so
        // the buffer holds more than twelve cycles with swings to both sides.
        juce::AudioBuffer<float> played (restored.getTotalNumOutputChannels(), 4 * block);
        restored.processBlock (played, midi);
        const auto padBus = restored.getBusBuffer (played, false, 1);
        EXPECT_GT (testaudio::rms (padBus), 0.05) << c.name;
        // A loop stuck on one sample could still have a high RMS, so the level check is not
        // enough; a constant positive offset fails here.
        EXPECT_LT (padBus.findMinMax (0, 0, padBus.getNumSamples()).getStart(), -0.05f) << c.name << ": no swing below zero";
    }

    processor.getSettings().numParts = 2;
    // Choosing a part directly is clamped too: 5 with two parts is stored as 1, the last valid
    // index.
    processor.appState.setActivePart (5);
    EXPECT_EQ (processor.getSettings().activePart.get(), 1);
}

TEST_F (ProcessorFixture, PadsAreDecodedForTheHostRateOnlyOnceItIsKnown)
{
    // A 44.1 kHz file in a session opened by a 48 kHz host, then moved to 96 kHz.
    const auto cdFile = temp.file ("cd.wav");
    // The file holds 44100 samples at 44.1 kHz, exactly one second, so the decoded length must
    // equal the host rate in samples.
    ASSERT_TRUE (testaudio::writeAudioFile (cdFile, testaudio::sine (2, 44100, 44100.0, 441.0), 44100.0));
    TavriloAudioProcessor restored;
    const juce::String chunk = "{\"pads\":[\"" + cdFile.getFullPathName() + "\"]}";
    restored.setStateInformation (chunk.toRawUTF8(), static_cast<int> (chunk.getNumBytesAsUTF8()));

    // The reloader must not decode before the host has said at which rate.
    juce::Thread::sleep (3 * PadPathReloader::pollIntervalMs);
    // The wait above spans three polls of the reloader, so it had its chance to act. The reload
    // must stay pending rather than be dropped, because the first prepare depends on it.
    EXPECT_FALSE (restored.getBufferManager().hasLoadInFlight (0));
    EXPECT_TRUE (restored.reloadPending.load());

    juce::AudioBuffer<float> buffer (restored.getTotalNumOutputChannels(), block);
    juce::MidiBuffer midi;
    // Follows the order a host uses: announce the rate, prepare, then process. The wait in between
    // makes sure the block finds the decoded audio ready to install.
    const auto prepareAndInstall = [&] (double hostRate) {
        restored.setRateAndBufferSizeDetails (hostRate, block);
        restored.prepareToPlay (hostRate, block);
        EXPECT_TRUE (restored.getBufferManager().waitForLoaderIdle (10000));
        restored.processBlock (buffer, midi);
        return restored.getBufferManager().getBuffer (0)->getAudioDataSnapshot();
    };

    const auto at48k = prepareAndInstall (48000.0);
    ASSERT_NE (at48k, nullptr);
    EXPECT_EQ (at48k->fileSampleRate, 48000.0);
    EXPECT_EQ (at48k->samples.getNumSamples(), 48000);

    const auto again = prepareAndInstall (48000.0);
    // Compares the pointers, not the contents, so decoding the same file again into a new object
    // would fail.
    EXPECT_EQ (again.get(), at48k.get()) << "a prepare at the same rate keeps the installed audio";

    const auto at96k = prepareAndInstall (96000.0);
    ASSERT_NE (at96k, nullptr);
    EXPECT_EQ (at96k->fileSampleRate, 96000.0);
    EXPECT_EQ (at96k->samples.getNumSamples(), 96000);
}

TEST_F (ProcessorFixture, AHostBlockLongerThanAnnouncedKeepsTheEffectTails)
{
    // A pad whose sample is a burst longer than the delay time and then silence,
    // through a long feedback delay: during the silence the echoes sound unbroken. The host then sends a block
    // four times as long as it announced.
    const auto burstFile = temp.file ("burst.wav");
    // The burst of 14400 samples lasts 0.3 s, longer than the 250 ms delay (12000 samples), so
    // each echo starts before the one ahead of it has ended. The silence fills the rest of the
    // four seconds, which keeps the loop from bringing the burst back during the test.
    ASSERT_TRUE (testaudio::writeAudioFile (burstFile, testaudio::makeBuffer (2, 4 * static_cast<int> (rate), [] (int i, int) {
        return i < 14400 ? 0.8f * std::sin (static_cast<float> (i) * 0.05f) : 0.0f;
    }),
        rate));
    processor.getSettings().setPadPath (0, burstFile.getFullPathName());
    ASSERT_TRUE (processor.getBufferManager().requestLoadAudioFile (0, burstFile));
    ASSERT_TRUE (processor.getBufferManager().waitForLoaderIdle (10000));
    setTransport (false);
    process();
    auto* strip = processor.appState.getStrip (0);
    strip->fxDelay = true;
    strip->dlyMs = 250.0f;
    strip->dlyFb = 0.9f;
    strip->dlyWet = 1.0f;

    juce::AudioBuffer<float> lastRegular;
    // 48000 / 512 gives 93 whole blocks, or 47616 samples. The burst ended at 14400, so the last
    // block holds nothing but echoes.
    for (int i = 0; i < static_cast<int> (rate / block); ++i) // one second: burst, then echoes
        lastRegular = playBlock();
    const auto tailLevel = testaudio::rms (busOf (processor, lastRegular, 1));
    ASSERT_GT (tailLevel, 0.005) << "the echoes are there";

    setTransport (true);
    // Sends 2048 samples at once with no prepare in between, although 512 were announced.
    auto longBlock = process (4 * block);
    EXPECT_TRUE (testaudio::allFinite (longBlock));
    const auto padBus = busOf (processor, longBlock, 1);
    // The echoes fade with each repeat, so the level is compared with a share of the earlier one
    // and not for equality.
    EXPECT_GT (testaudio::rms (padBus), 0.3 * tailLevel) << "the echoes were cut";
    EXPECT_EQ (strip->getBlockSize(), block) << "the strip was prepared again on the audio thread";
}

TEST_F (ProcessorFixture, RestartDetectionSurvivesAPrepareBetweenStopAndRoll)
{
    // Some hosts prepare again whenever the transport stops; the next roll from the
    // song start must still restart the pads from their beginning.
    loadPads ({ 0 });
    setTransport (false);
    process();
    // Twenty blocks from 85760 end at 96000, which puts the pad far from its start before the
    // stop.
    samplePosition = 96000 - 20 * block;
    for (int i = 0; i < 20; ++i)
        playBlock();
    ASSERT_GT (processor.getBufferManager().getBuffer (0)->position.load(), 1000.0);
    setTransport (false);
    // Two stopped blocks are needed: the first still shows the last step forward, and the second
    // shows the position at rest.
    process();
    process();

    // The prepare falls between the stop and the new start, so whatever is remembered to detect
    // the jump back has to survive it.
    processor.prepareToPlay (rate, block);
    samplePosition = 0;
    playHead.script (SimulatedPlayHead::positionAt (0, 0.0, 120.0, true));
    process();
    EXPECT_LE (processor.getBufferManager().getBuffer (0)->position.load(), static_cast<double> (block));
}

TEST_F (ProcessorFixture, MidiInABlockThatCannotRenderStillCounts)
{
    // Another thread holds the engine (a preset recall while no block seemed to be
    // coming); the block that arrives meanwhile renders silence, but its notes count.
    loadPads ({ 0 });
    setTransport (false);
    process();
    // The pause is longer than audioSilenceMs, so the hand-off no longer expects a block and lets
    // the other thread take the engine.
    juce::Thread::sleep (static_cast<int> (MessageToAudioHandOff::audioSilenceMs) + 50);

    // "held" tells this thread that the engine is taken, and "blockDone" lets the holder go.
    // Without the first, the block could run before the engine was held and the test would prove
    // nothing.
    std::atomic<bool> held { false }, blockDone { false };
    std::thread holder ([&] {
        processor.appState.getEngineHandOff().run ([&] {
            held.store (true);
            while (!blockDone.load())
                juce::Thread::sleep (1);
        });
    });
    while (!held.load())
        juce::Thread::sleep (1);

    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), block);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, static_cast<juce::uint8> (100)), 0);
    processor.processBlock (buffer, midi);
    // Must come before join, because the holder loops until it sees this flag and join would
    // otherwise wait forever.
    blockDone.store (true);
    holder.join();

    EXPECT_TRUE (processor.padToggleRequest[0].load()) << "the note for pad 1 was lost";
}

TEST (ProcessorThreads, PadsRenderedOnTheWorkerPoolSoundExactlyAsOnTheAudioThreadAlone)
{
    // Pads of unequal cost (some stretched and pitched, every strip stage on some),
    // so the pool hands them out in changing orders; each pad's sound is its own, so
    // the mix and every pad bus stay bit for bit what one thread renders.
    testaudio::TempFolder temp;
    std::array<juce::File, numPads> files;
    for (int pad = 0; pad < numPads; ++pad)
    {
        // Each pad gets its own pitch, from 150 Hz in steps of 40, so a pad rendered to the wrong
        // bus would show up in the comparison.
        files[static_cast<size_t> (pad)] = temp.file ("pad" + juce::String (pad) + ".wav");
        ASSERT_TRUE (testaudio::writeAudioFile (files[static_cast<size_t> (pad)], testaudio::sine (2, 60000, rate, 150.0 + 40.0 * pad, 0.5f), rate));
    }

    // Brings an engine to a known starting point. Both engines go through the same steps with the
    // same seed, so random choices match and the thread count is what sets them apart.
    const auto startEngine = [&] (EngineHarness& engine) {
        for (int pad = 0; pad < numPads; ++pad)
            ASSERT_TRUE (engine.requestPad (pad, files[static_cast<size_t> (pad)], false));
        ASSERT_TRUE (engine.waitForLoads (30000));
        engine.installLoadedPads();
        engine.seed (11);
        auto& app = engine.processor().appState;
        for (int pad = 0; pad < numPads; ++pad)
        {
            auto* buffer = engine.processor().getBufferManager().getBuffer (pad);
            // Pads 0, 3 and 6 are stretched and pitched: pad 0 by 2.0 and -7 semitones, pad 3 by
            // 0.5 and +12, pad 6 by 0.5 and -7.
            if (pad % 3 == 0)
            {
                buffer->setStretchRatio (pad == 0 ? 2.0 : 0.5);
                buffer->setPitchSemiTones (pad == 3 ? 12.0 : -7.0);
            }
            if (pad % 2 == 0)
                if (auto* strip = app.getStrip (pad))
                    strip->fxGran = strip->fxReverb = strip->fxDelay = true;
        }
        engine.setPlaying (true);
    };

    EngineHarness single (EngineHarness::Setup::of (HostMode::timeline, 0, rate, block));
    // One worker shares the pads with the audio thread here, while the engine above has none and
    // renders alone.
    EngineHarness pooled (EngineHarness::Setup::of (HostMode::timeline, 1, rate, block));
    startEngine (single);
    startEngine (pooled);

    int audibleBlocks = 0;
    for (int b = 0; b < 400; ++b)
    {
        single.playBlock();
        pooled.playBlock();
        for (int bus = 0; bus <= numPads; ++bus)
        {
            const auto expected = single.bus (bus), actual = pooled.bus (bus);
            ASSERT_EQ (expected.getNumChannels(), actual.getNumChannels());
            // Comparing the bytes leaves no tolerance: even 0.0 against -0.0 would fail, which a
            // float comparison would let pass.
            for (int channel = 0; channel < expected.getNumChannels(); ++channel)
                ASSERT_EQ (0, std::memcmp (expected.getReadPointer (channel), actual.getReadPointer (channel), sizeof (float) * static_cast<size_t> (block)))
                    << "block " << b << " bus " << bus << " channel " << channel;
        }
        audibleBlocks += testaudio::peak (single.bus (0)) > 0.01f ? 1 : 0;
    }
    // Two silent engines would match as well, so more than 300 of the 400 blocks must have sound
    // in the mix.
    EXPECT_GT (audibleBlocks, 300);
}
} // namespace plugin_processor_test
