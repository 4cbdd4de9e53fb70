#include "processor/PadPathReloader.h"
#include "EngineHarness.h"
#include "processor/EditorConnection.h"
#include "processor/PluginProcessor.h"
#include "support/LogCapture.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

namespace pad_path_reloader_test
{

using namespace zarnquill;

namespace
{
using PadSet = PadPathReloader::PadSet;

struct ReloadCall
{
    juce::uint32 atMs;
    PadSet pads;
    bool isRetry;
};

// The reloader driven by hand with its own clock, over a real bank.
struct ReloaderRig
{
    ReloaderRig() { bank.prepare (44100.0, 512); }

    PadPathReloader make()
    {
        return PadPathReloader (
            reloadRequest, prepared, settings, bank,
            [this] (PadSet pads, bool isRetry) { calls.push_back ({ now, pads, isRetry }); }, false);
    }

    SessionSettings settings;
    AudioBufferManager bank;
    std::atomic<bool> reloadRequest { false };
    std::atomic<bool> prepared { true };
    std::vector<ReloadCall> calls;
    juce::uint32 now = 100000;
};
} // namespace

TEST (PadPathReloader, RetriesOnlyThePadsLackingTheirFileAndOnlyEveryFewSeconds)
{
    ReloaderRig rig;
    testaudio::TempFolder temp;
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (testaudio::writeAudioFile (tone, testaudio::sine (1, 4410, 44100.0, 440.0), 44100.0));

    // Pad 0 plays its file; pads 2 and 5 name files that are not there.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    ASSERT_TRUE (rig.bank.loadAudioFile (0, tone, formats));
    rig.settings.setPadPath (0, tone.getFullPathName());
    rig.settings.setPadPath (2, "/nonexistent/missing.wav");
    rig.settings.setPadPath (5, "/nonexistent/other.wav");

    auto reloader = rig.make();
    reloader.poll (rig.now);
    ASSERT_EQ (rig.calls.size(), 1u);
    EXPECT_EQ (rig.calls[0].pads, PadSet ((1u << 2) | (1u << 5))) << "only the pads without their audio: " << rig.calls[0].pads.to_string();
    EXPECT_TRUE (rig.calls[0].isRetry);

    for (rig.now = 100000; rig.now < 100000 + PadPathReloader::retryIntervalMs - 10; rig.now += 500)
        reloader.poll (rig.now);
    EXPECT_EQ (rig.calls.size(), 1u) << "no retry before the interval";

    rig.now = 100000 + PadPathReloader::retryIntervalMs + 1;
    reloader.poll (rig.now);
    ASSERT_EQ (rig.calls.size(), 2u);
    EXPECT_EQ (rig.calls[1].pads, PadSet ((1u << 2) | (1u << 5)));

    rig.reloadRequest.store (true);
    reloader.poll (rig.now + 1);
    ASSERT_EQ (rig.calls.size(), 3u) << "an explicit request is carried out at once";
    EXPECT_TRUE (rig.calls[2].pads.all()) << "a request covers every pad; the reload skips those that are right";
    EXPECT_FALSE (rig.calls[2].isRetry);
    EXPECT_FALSE (rig.reloadRequest.load());
}

TEST (PadPathReloader, WaitsUntilTheProcessorIsPrepared)
{
    ReloaderRig rig;
    rig.prepared.store (false);
    rig.settings.setPadPath (1, "/nonexistent/missing.wav");
    rig.reloadRequest.store (true);

    auto reloader = rig.make();
    for (int i = 0; i < 10; ++i)
        reloader.poll (rig.now += PadPathReloader::retryIntervalMs);
    EXPECT_TRUE (rig.calls.empty()) << "without a sample rate nothing is decoded";
    EXPECT_TRUE (rig.reloadRequest.load()) << "the request waits for the prepare";

    rig.prepared.store (true);
    reloader.poll (rig.now += 1);
    ASSERT_EQ (rig.calls.size(), 1u);
    EXPECT_FALSE (rig.calls[0].isRetry);
}

// A session whose eighth pad file is missing, played through the processor with its
// real reloader thread for a few minutes of audio and several retry intervals of
// wall time: the seven other pads never stop and keep their transforms.
TEST (PadPathReloader, OneMissingFileNeverDisturbsTheOtherPads)
{
    constexpr double rate = 48000.0;
    constexpr int block = 1024;
    testaudio::TempFolder temp;
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (testaudio::writeAudioFile (tone, testaudio::sine (2, 96000, rate, 220.0, 0.5f), rate));
    const auto missing = temp.file ("arrives-later.wav");

    auto setup = EngineHarness::Setup::of (HostMode::timeline, 1, rate, block);
    setup.prepare = false; // the session is restored first, as a host opening a project does
    EngineHarness engine (setup);
    auto& processor = engine.processor();

    juce::String chunk = "{\"pads\":[";
    for (int pad = 0; pad < numPads; ++pad)
        chunk << (pad > 0 ? "," : "") << "\"" << (pad < 7 ? tone : missing).getFullPathName() << "\"";
    chunk << "],\"modifiersEnabled\":false}";
    processor.setStateInformation (chunk.toRawUTF8(), static_cast<int> (chunk.getNumBytesAsUTF8()));
    engine.prepare();
    ASSERT_TRUE (engine.waitForLoads());

    const auto play = [&] { engine.setPlaying (true); engine.playBlock(); };
    // The loads are installed before the host rolls, as when a project opens.
    engine.installLoadedPads();
    auto& bank = processor.getBufferManager();
    for (int pad = 0; pad < 7; ++pad)
        ASSERT_TRUE (bank.getBuffer (pad)->hasAudioLoaded()) << pad;

    // Transforms a reload would throw away.
    bank.getBuffer (1)->setStretchRatio (2.0);
    bank.getBuffer (3)->setPitchSemiTones (12.0);
    bank.getBuffer (5)->setNumSlices (8);
    bank.getBuffer (5)->startContinuousRandomSlicing();

    // Each pad's level in windows of about a quarter of a second.
    constexpr int blocksPerWindow = 12;
    const int totalBlocks = static_cast<int> (120.0 * rate / block);
    const auto wallStart = juce::Time::getMillisecondCounter();
    const auto wallSpan = static_cast<juce::uint32> (2 * PadPathReloader::retryIntervalMs + 1000);
    std::array<double, numPads> windowEnergy {};
    std::array<int, numPads> quietWindows {};
    for (int i = 0; i < totalBlocks; ++i)
    {
        play();
        for (int pad = 0; pad < 7; ++pad)
        {
            const auto bus = engine.bus (pad + 1);
            windowEnergy[static_cast<size_t> (pad)] += testaudio::rms (bus);
        }
        if ((i + 1) % blocksPerWindow == 0)
            for (int pad = 0; pad < 7; ++pad)
            {
                if (windowEnergy[static_cast<size_t> (pad)] / blocksPerWindow < 0.01)
                    ++quietWindows[static_cast<size_t> (pad)];
                windowEnergy[static_cast<size_t> (pad)] = 0.0;
            }

        // Spread the audio over several of the reloader's retry intervals.
        while (juce::Time::getMillisecondCounter() - wallStart < static_cast<juce::uint32> (static_cast<juce::int64> (wallSpan) * (i + 1) / totalBlocks))
            juce::Thread::sleep (1);
    }

    for (int pad = 0; pad < 7; ++pad)
        EXPECT_EQ (quietWindows[static_cast<size_t> (pad)], 0) << "pad " << pad + 1 << " went quiet";
    EXPECT_DOUBLE_EQ (bank.getBuffer (1)->getStretchRatio(), 2.0);
    EXPECT_DOUBLE_EQ (bank.getBuffer (3)->getPitchSemiTones(), 12.0);
    EXPECT_TRUE (bank.getBuffer (5)->isSliceModeActive());
    EXPECT_FALSE (bank.getBuffer (7)->hasAudioLoaded());

    // The missing pad is still retried: once its file appears it loads.
    ASSERT_TRUE (tone.copyFileTo (missing));
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (PadPathReloader::retryIntervalMs + 5000);
    while (!bank.getBuffer (7)->hasAudioLoaded() && juce::Time::getMillisecondCounter() < deadline)
    {
        play();
        juce::Thread::sleep (5);
    }
    EXPECT_TRUE (bank.getBuffer (7)->hasAudioLoaded());
    EXPECT_DOUBLE_EQ (bank.getBuffer (1)->getStretchRatio(), 2.0) << "its arrival leaves the others alone";
}

// A sample the window asks for is decoded for the rate the pads play at: asked for
// before the first prepare (an editor open while the audio device is off), or while
// the host changes the rate, it arrives for the new rate, and it stays the user's
// choice rather than giving way to the pad's older stored file.
TEST (PadPathReloader, AWindowLoadAcrossAPrepareArrivesForTheNewRate)
{
    testaudio::TempFolder temp;
    const auto cd = temp.file ("cd.wav");
    ASSERT_TRUE (testaudio::writeAudioFile (cd, testaudio::sine (2, 44100, 44100.0, 441.0), 44100.0));
    const auto older = temp.file ("older.wav");
    ASSERT_TRUE (testaudio::writeAudioFile (older, testaudio::sine (2, 48000, 48000.0, 220.0), 48000.0));

    auto setup = EngineHarness::Setup::of (HostMode::timeline, 1, 48000.0, 512);
    setup.prepare = false;
    EngineHarness engine (setup);
    auto& processor = engine.processor();
    auto& settings = processor.getSettings();
    auto& bank = processor.getBufferManager();
    EditorConnection connection (processor);
    const auto framesOn = [&] (int pad) {
        const auto data = bank.getBuffer (pad)->getAudioDataSnapshot();
        return data != nullptr ? data->samples.getNumSamples() : -1;
    };

    juce::String whyNot;
    ASSERT_TRUE (connection.requestPadLoad (0, cd, whyNot));
    ASSERT_TRUE (engine.waitForLoads());
    engine.prepare();
    ASSERT_TRUE (engine.waitForLoads());
    engine.installLoadedPads();
    EXPECT_EQ (connection.pollPadLoad (0), PadLoadOutcome::loaded);
    EXPECT_EQ (settings.getPadPath (0), cd.getFullPathName());
    EXPECT_EQ (framesOn (0), 48000) << "decoded for 48 kHz, not left at the file's rate";

    // Pad 2 plays its stored file; the window loads another, and the host moves to
    // 96 kHz before it is installed.
    settings.setPadPath (1, older.getFullPathName());
    processor.reloadBuffersFromPadPaths();
    ASSERT_TRUE (engine.waitForLoads());
    engine.installLoadedPads();
    ASSERT_EQ (framesOn (1), 48000);
    ASSERT_TRUE (connection.requestPadLoad (1, cd, whyNot));
    ASSERT_TRUE (engine.waitForLoads());
    processor.prepareToPlay (96000.0, 512);
    ASSERT_TRUE (engine.waitForLoads());
    engine.installLoadedPads();
    EXPECT_EQ (connection.pollPadLoad (1), PadLoadOutcome::loaded);
    EXPECT_EQ (settings.getPadPath (1), cd.getFullPathName());
    EXPECT_EQ (framesOn (1), 96000);
    EXPECT_EQ (framesOn (0), 96000) << "the first pad follows the new rate too";
}
} // namespace pad_path_reloader_test

namespace pad_path_reloader_test
{
// The user picks a sample and the window closes (or the host closes it) before the
// decode is done: no window ever sees the load finish. The session still stores the
// new file: a save writes it, and the next prepare keeps it on the pad instead of
// going back to the old one (or clearing a pad that was empty).
TEST (PadPathReloader, ASampleLoadedAsTheWindowClosesIsStoredAllTheSame)
{
    testaudio::TempFolder temp;
    const auto older = temp.file ("older.wav");
    const auto chosen = temp.file ("chosen.wav");
    ASSERT_TRUE (testaudio::writeAudioFile (older, testaudio::sine (2, 24000, 48000.0, 220.0), 48000.0));
    ASSERT_TRUE (testaudio::writeAudioFile (chosen, testaudio::sine (2, 36000, 48000.0, 441.0), 48000.0));

    struct Case
    {
        const char* what;
        bool padHadAFile, preparedBeforeTheSave;
    };
    for (const auto& c : { Case { "a pad that held a file, saved", true, false }, Case { "an empty pad, saved", false, false },
             Case { "a pad that held a file, prepared first", true, true }, Case { "an empty pad, prepared first", false, true } })
    {
        SCOPED_TRACE (c.what);
        EngineHarness engine (EngineHarness::Setup::of (HostMode::timeline, 1, 48000.0, 512));
        auto& processor = engine.processor();
        auto& settings = processor.getSettings();
        auto& bank = processor.getBufferManager();
        const auto framesOn = [&] (int pad) {
            const auto data = bank.getBuffer (pad)->getAudioDataSnapshot();
            return data != nullptr ? data->samples.getNumSamples() : -1;
        };
        if (c.padHadAFile)
        {
            settings.setPadPath (2, older.getFullPathName());
            processor.reloadBuffersFromPadPaths();
            ASSERT_TRUE (engine.waitForLoads());
            engine.installLoadedPads();
            ASSERT_EQ (framesOn (2), 24000);
        }

        {
            EditorConnection window (processor);
            juce::String whyNot;
            ASSERT_TRUE (window.requestPadLoad (2, chosen, whyNot)) << whyNot;
        } // the window closes with the decode in flight
        ASSERT_TRUE (engine.waitForLoads());
        engine.installLoadedPads();
        ASSERT_EQ (framesOn (2), 36000) << "the pad plays the chosen file";

        const auto prepareAgain = [&] {
            processor.prepareToPlay (48000.0, 512);
            ASSERT_TRUE (engine.waitForLoads());
            engine.installLoadedPads();
            EXPECT_EQ (framesOn (2), 36000) << "the next prepare keeps the chosen file on the pad";
        };
        if (c.preparedBeforeTheSave)
            prepareAgain();
        juce::MemoryBlock chunk;
        processor.getStateInformation (chunk);
        EXPECT_TRUE (chunk.toString().contains ("chosen.wav")) << "the save writes the chosen file";
        EXPECT_FALSE (chunk.toString().contains ("older.wav"));
        EXPECT_EQ (settings.getPadPath (2), chosen.getFullPathName());
        if (!c.preparedBeforeTheSave)
            prepareAgain();
    }
}
} // namespace pad_path_reloader_test

namespace pad_path_reloader_test
{
// A stored file that fails to decode (a text file named .wav) is tried once and said
// once: the retries every few seconds leave it alone until the file changes, and
// then it is tried again (it was decoded and logged every three seconds forever).
TEST (PadPathReloader, AFileThatFailedToDecodeIsTriedAgainOnlyOnceItChanges)
{
    testaudio::TempFolder temp;
    const auto notAudio = temp.file ("x.wav");
    ASSERT_TRUE (notAudio.replaceWithText ("RIFF this is a text file, not audio"));

    LogCapture log;
    EngineHarness engine (EngineHarness::Setup::of (HostMode::timeline, 1, 48000.0, 512));
    auto& processor = engine.processor();
    auto& bank = processor.getBufferManager();
    std::atomic<bool> noRestore { false }, prepared { true };
    juce::uint32 now = 200000;
    PadPathReloader reloader (noRestore, prepared, processor.getSettings(), bank,
        [&processor] (PadPathReloader::PadSet pads, bool isRetry) { processor.reloadPadsFromStoredPaths (pads, isRetry); }, false);
    const auto failures = [&] {
        bank.getOutbox().drain(); // the audio thread's lines, written now
        int count = 0;
        for (const auto& line : log.texts())
            count += line.contains ("failed to decode pad 4") ? 1 : 0;
        return count;
    };
    const auto minuteOfRetries = [&] {
        for (int second = 0; second < 60; second += 3)
        {
            now += 3000;
            reloader.poll (now);
            ASSERT_TRUE (engine.waitForLoads());
            engine.installLoadedPads();
        }
    };

    processor.getSettings().setPadPath (3, notAudio.getFullPathName());
    minuteOfRetries();
    EXPECT_EQ (failures(), 1) << "one attempt, one line";

    // Changed on disk (still not audio): one more attempt.
    ASSERT_TRUE (notAudio.replaceWithText ("RIFF still a text file, but a longer one than before"));
    minuteOfRetries();
    EXPECT_EQ (failures(), 2);

    // Now real audio: it loads.
    ASSERT_TRUE (testaudio::writeAudioFile (notAudio, testaudio::sine (2, 4800, 48000.0, 440.0), 48000.0));
    minuteOfRetries();
    EXPECT_EQ (failures(), 2);
    EXPECT_TRUE (bank.getBuffer (3)->hasAudioLoaded());
}
} // namespace pad_path_reloader_test
