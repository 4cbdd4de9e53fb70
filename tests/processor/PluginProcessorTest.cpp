#include "processor/PluginProcessor.h"
#include "support/FakePlayHead.h"
#include "support/LogCapture.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

struct ProcessorFixture : public ::testing::Test
{
    ProcessorFixture()
    {
        processor.setPlayHead (&playHead);
        processor.setRateAndBufferSizeDetails (rate, block);
        processor.prepareToPlay (rate, block);
        toneFile = temp.file ("tone.wav");
        EXPECT_TRUE (testaudio::writeAudioFile (toneFile, testaudio::sine (2, 100000, rate, 300.0, 0.8f), rate));
    }

    juce::AudioBuffer<float> process (int numSamples = block)
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), numSamples);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        if (playing)
            samplePosition += numSamples;
        return buffer;
    }

    void setTransport (bool isPlaying, double bpm = 120.0)
    {
        playing = isPlaying;
        playHead.position = FakePlayHead::playingAt (samplePosition, samplePosition / rate * bpm / 60.0, bpm, isPlaying);
    }

    // Plays one block with the host transport running at the current position.
    juce::AudioBuffer<float> playBlock (double bpm = 120.0)
    {
        setTransport (true, bpm);
        return process();
    }

    void loadPads (std::initializer_list<int> pads)
    {
        for (int pad : pads)
        {
            processor.getSettings().setPadPath (pad, toneFile.getFullPathName());
            ASSERT_TRUE (processor.getBufferManager().requestLoadAudioFile (pad, toneFile));
        }
        ASSERT_TRUE (processor.getBufferManager().waitForLoaderIdle (10000));
    }

    testaudio::TempFolder temp;
    juce::File toneFile;
    FakePlayHead playHead;
    juce::int64 samplePosition = 0;
    bool playing = false;
    TavriloAudioProcessor processor;
};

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
    auto buffer = testaudio::makeBuffer (processor.getTotalNumOutputChannels(), block, [] (int, int) { return 0.5f; });
    juce::MidiBuffer midi;
    setTransport (true);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (testaudio::peak (buffer), 0.0f);
    EXPECT_FALSE (processor.getBufferManager().getBuffer (0)->hasAudioLoaded()) << "nothing is installed while unprepared";
}

TEST_F (ProcessorFixture, ReleaseArmsReloadOnlyWhenAPadHasAPath)
{
    processor.releaseResources();
    EXPECT_FALSE (processor.reloadPending.load());

    processor.getSettings().setPadPath (4, toneFile.getFullPathName());
    processor.releaseResources();
    EXPECT_TRUE (processor.reloadPending.load());

    processor.prepareToPlay (rate, block);
    EXPECT_FALSE (processor.reloadPending.load());
    ASSERT_TRUE (processor.getBufferManager().waitForLoaderIdle (10000));
    setTransport (false);
    process();
    EXPECT_TRUE (processor.getBufferManager().getBuffer (4)->hasAudioLoaded());
}

TEST_F (ProcessorFixture, PadBusesSumToTheMixAndDisabledBusesGetNothing)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    for (int bus = 1; bus <= 8; ++bus)
        layout.outputBuses.add (bus == 3 ? juce::AudioChannelSet::disabled() : juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor.setBusesLayout (layout));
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
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < block; ++i)
            ASSERT_NEAR (mix.getSample (channel, i), 3.0f * padOne.getSample (channel, i), 1e-5f);
}

TEST_F (ProcessorFixture, FreshlyLoadedPadsPlayTheActivePart)
{
    processor.getSettings().numParts = 4;
    processor.getSettings().activePart = 1;
    loadPads ({ 3 });
    setTransport (false);
    process();
    auto* pad = processor.getBufferManager().getBuffer (3);
    EXPECT_TRUE (pad->isLoopWindowActive());
    EXPECT_EQ (pad->getLoopStart(), 25000);
    EXPECT_EQ (pad->getLoopEnd(), 50000);
    EXPECT_EQ (pad->position.load(), 25000.0);
}

TEST_F (ProcessorFixture, FollowsHostTempoRelativeToThePlaybackStart)
{
    loadPads ({ 0 });
    setTransport (false);
    process();
    playBlock (120.0);
    EXPECT_EQ (processor.getBufferManager().getBuffer (0)->getTempoMultiplier(), 1.0);
    playBlock (90.0);
    EXPECT_DOUBLE_EQ (processor.getBufferManager().getBuffer (0)->getTempoMultiplier(), 0.75);
    EXPECT_DOUBLE_EQ (processor.getSettings().bpm.get(), 90.0);
}

TEST_F (ProcessorFixture, StopEdgeDuringWarmUpKeepsPadsPlaying)
{
    loadPads ({ 0 });
    setTransport (false);
    process(); // warm-up block 1: installs the pad
    playBlock();
    setTransport (false);
    process();
    process();
    EXPECT_TRUE (processor.getBufferManager().getBuffer (0)->isPlaying()) << "within ten blocks of prepare";

    for (int i = 0; i < 10; ++i)
        playBlock();
    // The host reports the position it stopped at; that last step forward still
    // counts as movement, so the stop is seen one block later.
    setTransport (false);
    process();
    const auto silent = process();
    EXPECT_FALSE (processor.getBufferManager().getBuffer (0)->isPlaying());
    EXPECT_EQ (testaudio::peak (silent), 0.0f);
    EXPECT_EQ (processor.transportState.load(), 2);
}

TEST_F (ProcessorFixture, MasterVolumeScalesMixAndPadBuses)
{
    loadPads ({ 0 });
    setTransport (false);
    process();
    playBlock();
    auto reference = playBlock();
    const float referencePeak = testaudio::peak (busOf (processor, reference, 1));

    processor.parameters.getParameter ("masterVolume")->setValueNotifyingHost (
        processor.parameters.getParameterRange ("masterVolume").convertTo0to1 (-6.0f));
    auto quieter = playBlock();
    EXPECT_NEAR (testaudio::peak (busOf (processor, quieter, 1)) / referencePeak, std::pow (10.0f, -6.0f / 20.0f), 0.02f);
}

TEST_F (ProcessorFixture, OddBlockSizesNeverBreakOutput)
{
    loadPads ({ 0, 1, 2, 3, 4, 5, 6, 7 });
    setTransport (false);
    process();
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
    processor.parameters.getParameter ("prob_5")->setValueNotifyingHost (0.25f);

    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);

    TavriloAudioProcessor restored;
    restored.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    juce::MemoryBlock again;
    restored.getStateInformation (again);
    EXPECT_EQ (chunk.toString(), again.toString());
    EXPECT_EQ (restored.getSettings().getPadPath (1), toneFile.getFullPathName());
    EXPECT_EQ (restored.getSettings().numParts.get(), 3);
    EXPECT_TRUE (restored.reloadPending.load() || restored.getBufferManager().hasLoadsInFlight()
                 || restored.getSettings().padHasStoredPath[1].get());

    for (const juce::String bad : { "", "not json", "[1,2,3]", "{\"v\":2}", "{\"pads\":7}", "{\"pads\":[],\"numParts\":\"x\"}" })
    {
        TavriloAudioProcessor target;
        target.setStateInformation (bad.toRawUTF8(), static_cast<int> (bad.getNumBytesAsUTF8()));
        EXPECT_EQ (target.getSettings().numParts.get(), 1) << bad;
        EXPECT_EQ (target.getSettings().getPadPath (0), juce::String()) << bad;
    }
    processor.setStateInformation (nullptr, 100);
}

TEST_F (ProcessorFixture, RestoredMissingFileIsLoggedAndPathKept)
{
    LogCapture log;
    const auto missing = temp.file ("gone.wav").getFullPathName();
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
        playHead.position = FakePlayHead::playingAt (samplePosition, samplePosition / rate * 2.0, 120.0, false);
        samplePosition += block;
        const auto buffer = process();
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
    samplePosition = 96000 - 10 * block;
    for (int i = 0; i < 10; ++i)
        playBlock();
    ASSERT_GT (processor.getBufferManager().getBuffer (0)->position.load(), 1000.0);

    samplePosition = 0;
    playHead.position = FakePlayHead::playingAt (0, 0.0, 120.0, true);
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
        fresh.setPlayHead (nullptr);
        fresh.setNonRealtime (offline);
        fresh.prepareToPlay (rate, block);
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
        fresh.getBufferManager().waitForLoaderIdle (20000);
    }
}
