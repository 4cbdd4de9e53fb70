/*
 * Checks how a bank of eight pads takes in samples, clears them and plays them. A request is
 * decoded by a background loader, the result waits in a pending queue, and applyPendingLoads
 * installs it on the caller's thread. The test thread plays the part of the audio thread, so each
 * applyPendingLoads call stands for the start of one audio block. Tests therefore wait for the
 * loader to go idle before they apply; without that wait the result would depend on decode timing.
 */
#include "playback/AudioBufferManager.h"
#include "support/HostileFiles.h"
#include "support/LogCapture.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

namespace audio_buffer_manager_test
{

using namespace zarnquill;

namespace
{
constexpr double rate = 44100.0;
constexpr int block = 512;

struct BankFixture : public ::testing::Test
{
    BankFixture()
    {
        bank.prepare (rate, block);
        toneFile = temp.file ("tone.wav");
        // Half a second of stereo (22050 frames at 44100 Hz). EXPECT is used because the fatal
        // ASSERT macros contain a return and can't be used in a constructor.
        EXPECT_TRUE (testaudio::writeAudioFile (toneFile, testaudio::makeBuffer (2, 22050, [] (int i, int) {
            return i % 2 == 0 ? 1.0f : -1.0f; // full scale
        }),
            rate));
    }

    // Loads synchronously through the asynchronous path: request, wait for the
    // loader, then install as the audio thread would.
    AudioBufferManager::LoadedPadList loadAndInstall (std::initializer_list<int> padIndices, bool defer = false)
    {
        // EXPECT rather than ASSERT here too, since this method returns a value.
        for (int pad : padIndices)
            EXPECT_TRUE (bank.requestLoadAudioFile (pad, toneFile));
        EXPECT_TRUE (bank.waitForLoaderIdle (10000));
        return bank.applyPendingLoads (defer);
    }

    // Declared before the bank, so the folder is destroyed after it and outlasts any decode still
    // reading from it.
    testaudio::TempFolder temp;
    juce::File toneFile;
    AudioBufferManager bank;
};
} // namespace

TEST_F (BankFixture, RefusesPadsOutsideTheBankAndMissingFiles)
{
    // Valid pad indices are 0 to 7, so -1 and 8 are the nearest ones outside. The clearBuffer call
    // has no result to check; it only has to return without harm.
    for (int pad : { -1, 8, 100 })
    {
        EXPECT_FALSE (bank.requestLoadAudioFile (pad, toneFile)) << pad;
        EXPECT_EQ (bank.getBuffer (pad), nullptr) << pad;
        bank.clearBuffer (pad);
    }
    // A missing file and a folder are turned down at the request itself, so nothing reaches the
    // loader and no load counts as in flight.
    EXPECT_FALSE (bank.requestLoadAudioFile (0, temp.file ("missing.wav")));
    EXPECT_FALSE (bank.requestLoadAudioFile (0, temp.folder));
    EXPECT_FALSE (bank.hasLoadsInFlight());
}

TEST_F (BankFixture, InstallsLoadsOnlyWhenTheAudioThreadAsks)
{
    for (int pad = 0; pad < 8; ++pad)
        ASSERT_TRUE (bank.requestLoadAudioFile (pad, toneFile));
    ASSERT_TRUE (bank.waitForLoaderIdle (10000));
    EXPECT_EQ (bank.getNumLoadedBuffers(), 0) << "nothing is installed before the audio thread runs";
    EXPECT_TRUE (bank.hasPendingLoads());

    const auto loaded = bank.applyPendingLoads (false);
    EXPECT_EQ (std::vector<int> (loaded.begin(), loaded.end()), (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7 }));
    EXPECT_EQ (bank.getLoadedBufferIndices(), juce::Array<int> ({ 0, 1, 2, 3, 4, 5, 6, 7 }));
    EXPECT_FALSE (bank.hasPendingLoads());
}

TEST_F (BankFixture, FullQueueDropsTheNewestLoadWithOneLogLine)
{
    // One request at a time, each decoded before the next arrives, with no audio
    // block in between: the queue fills.
    LogCapture log;
    // Every pad is asked for four times. The last request, i = 31, is for index 31 % 8 = 7, which
    // the log calls pad 8 because it counts pads from 1.
    for (int i = 0; i < 32; ++i)
    {
        ASSERT_TRUE (bank.requestLoadAudioFile (i % 8, toneFile));
        ASSERT_TRUE (bank.waitForLoaderIdle (20000));
    }
    const auto lines = log.texts();
    // A single line means that 31 results fitted and only the 32nd was dropped.
    ASSERT_EQ (lines.size(), 1);
    EXPECT_EQ (lines[0], "Sample loader: pending queue full; dropping load for pad 8 (" + toneFile.getFullPathName() + ")");

    // Each pad takes only its latest load; pad 8's latest was the dropped one, so
    // it keeps what it had (nothing) rather than an older, superseded load.
    const auto loaded = bank.applyPendingLoads (false);
    EXPECT_EQ (std::vector<int> (loaded.begin(), loaded.end()), (std::vector<int> { 0, 1, 2, 3, 4, 5, 6 }));
    EXPECT_FALSE (bank.getBuffer (7)->hasAudioLoaded());
    EXPECT_FALSE (bank.hasPendingLoads());
    // Dropping a result must also end its request, or the pad would look busy for good.
    EXPECT_FALSE (bank.hasLoadInFlight (7));
}

TEST_F (BankFixture, APadIsSwappedAtMostOncePerBlockAndOnlyToItsLatestRequest)
{
    // Readers on other threads may hold the data a swap displaced until the next
    // block: two swaps of one pad in one block would free it under them.
    const auto other = temp.file ("other.wav");
    // Mono with 1000 frames, so the duration alone tells this sample from the 22050-frame tone.
    ASSERT_TRUE (testaudio::writeAudioFile (other, testaudio::sine (1, 1000, rate, 100.0), rate));
    loadAndInstall ({ 3 });
    const auto first = bank.getBuffer (3)->getAudioDataSnapshot();

    // A clear, then a new load, both carried out by the audio thread.
    bank.requestClearBuffer (3);
    ASSERT_TRUE (bank.requestLoadAudioFile (3, other));
    ASSERT_TRUE (bank.waitForLoaderIdle (10000));
    // The clear and the decoded load are both waiting here. This call carries out the clear and
    // leaves the load queued; the next call installs it.
    auto loaded = bank.applyPendingLoads (false);
    EXPECT_TRUE (loaded.isEmpty()) << "the clear was this block's swap";
    EXPECT_FALSE (bank.getBuffer (3)->hasAudioLoaded());
    loaded = bank.applyPendingLoads (false);
    EXPECT_EQ (std::vector<int> (loaded.begin(), loaded.end()), (std::vector<int> { 3 }));
    EXPECT_EQ (bank.getBuffer (3)->getDurationInSamples(), 1000);

    // Two requests before any decode: only the latest is decoded and installed.
    ASSERT_TRUE (bank.requestLoadAudioFile (3, toneFile));
    ASSERT_TRUE (bank.requestLoadAudioFile (3, other));
    EXPECT_TRUE (bank.hasLoadInFlight (3));
    // The requested file changes at once, before anything is decoded or installed.
    EXPECT_EQ (bank.getRequestedFile (3), other);
    ASSERT_TRUE (bank.waitForLoaderIdle (10000));
    loaded = bank.applyPendingLoads (false);
    EXPECT_EQ (loaded.count, 1);
    EXPECT_EQ (bank.getBuffer (3)->getDurationInSamples(), 1000);
    EXPECT_FALSE (bank.hasLoadInFlight (3));
    EXPECT_FALSE (bank.hasPendingLoads());

    // A load requested before a clear never brings the old sample back.
    ASSERT_TRUE (bank.requestLoadAudioFile (3, toneFile));
    // The load is fully decoded and queued before the clear arrives, so the clear has to cancel a
    // finished result, not just a request.
    ASSERT_TRUE (bank.waitForLoaderIdle (10000));
    bank.requestClearBuffer (3);
    EXPECT_TRUE (bank.applyPendingLoads (false).isEmpty());
    // A second block is needed: the clear used up the first one's swap, so a stale load could only
    // show up now.
    EXPECT_TRUE (bank.applyPendingLoads (false).isEmpty());
    EXPECT_FALSE (bank.getBuffer (3)->hasAudioLoaded());
    EXPECT_NE (first, nullptr);
}

TEST_F (BankFixture, FailedDecodeClearsThePadAndIsLoggedOffTheAudioThread)
{
    LogCapture log;
    loadAndInstall ({ 2 });
    ASSERT_TRUE (bank.getBuffer (2)->hasAudioLoaded());

    const auto broken = temp.file ("broken.wav");
    broken.replaceWithText ("not audio at all");
    ASSERT_TRUE (bank.requestLoadAudioFile (2, broken));
    ASSERT_TRUE (bank.waitForLoaderIdle (10000));
    // With no third argument to the request, a failed decode empties the pad, and the pad is not
    // reported as loaded.
    const auto loaded = bank.applyPendingLoads (false);

    EXPECT_TRUE (loaded.isEmpty());
    EXPECT_FALSE (bank.getBuffer (2)->hasAudioLoaded());
    const auto expected = "Sample loader: failed to decode pad 3 from " + broken.getFullPathName();
    // The line is written on another thread, so the test waits for it instead of reading the log
    // straight away.
    ASSERT_TRUE (log.waitFor (expected));
    for (const auto& line : log.lines())
    {
        if (line.text == expected)
        {
            EXPECT_NE (line.thread, std::this_thread::get_id()) << "the audio thread must not write log lines itself";
        }
    }
}

TEST_F (BankFixture, FailedDecodeAskedToKeepAudioLeavesThePadAsItWas)
{
    LogCapture log;
    loadAndInstall ({ 2 });
    const auto before = bank.getBuffer (2)->getAudioDataSnapshot();
    ASSERT_NE (before, nullptr);

    const auto broken = temp.file ("broken.wav");
    broken.replaceWithText ("not audio at all");
    ASSERT_TRUE (bank.requestLoadAudioFile (2, broken, AudioBufferManager::OnFailedLoad::keepAudio));
    ASSERT_TRUE (bank.waitForLoaderIdle (10000));
    EXPECT_TRUE (bank.applyPendingLoads (false).isEmpty());

    // Compares the snapshot itself, so reloading equal audio would not pass.
    EXPECT_EQ (bank.getBuffer (2)->getAudioDataSnapshot(), before);
    EXPECT_FALSE (bank.hasLoadInFlight (2));
    EXPECT_TRUE (log.waitFor ("Sample loader: failed to decode pad 3 from " + broken.getFullPathName()));
}

TEST_F (BankFixture, PadsLoadedWhileRunningWaitForTheMusicalCue)
{
    loadAndInstall ({ 0, 1 });
    // Only pad 0 plays before the reload, yet both pads must wait afterwards: waiting depends on
    // the defer flag, not on whether the pad was playing.
    bank.getBuffer (0)->play();

    const auto loaded = loadAndInstall ({ 0, 1 }, true);
    EXPECT_EQ (loaded.count, 2);
    for (int pad : { 0, 1 })
    {
        EXPECT_FALSE (bank.getBuffer (pad)->isPlaying()) << pad;
        EXPECT_TRUE (bank.getBuffer (pad)->awaitingMusicalCue.load()) << pad;
    }
    EXPECT_TRUE (bank.hasBuffersAwaitingMusicalCue());

    bank.playAll();
    EXPECT_TRUE (bank.getPlayingBufferIndices().isEmpty()) << "playAll skips pads waiting for the cue";

    // The cue starts the waiting pads from position 0 and ends their wait.
    bank.startBuffersAwaitingMusicalCue();
    EXPECT_EQ (bank.getPlayingBufferIndices(), juce::Array<int> ({ 0, 1 }));
    EXPECT_FALSE (bank.hasBuffersAwaitingMusicalCue());
    EXPECT_EQ (bank.getBuffer (0)->position.load(), 0.0);
}

TEST_F (BankFixture, TempoMultiplierRefusesNonPositiveValues)
{
    // A refused value resets the multiplier to 1.0 instead of keeping the previous one: NaN
    // follows 0.75 and must still give 1.0. NaN needs its own case because every ordered
    // comparison with it is false, so a plain `<= 0` test would let it through.
    for (const auto& [in, out] : { std::pair { 0.0, 1.0 }, { -2.0, 1.0 }, { 0.75, 0.75 }, { std::nan (""), 1.0 } })
    {
        bank.setTempoMultiplier (in);
        for (int pad = 0; pad < 8; ++pad)
            ASSERT_EQ (bank.getBuffer (pad)->getTempoMultiplier(), out) << in;
    }
}

TEST_F (BankFixture, RendersOnePadWithTrimAndMasterGain)
{
    loadAndInstall ({ 5 });
    bank.getBuffer (5)->play();

    juce::AudioBuffer<float> out (2, block);
    // The tone peaks at 1.0, so the expected peak is the pad's trim (about -12 dB) times the
    // master gain: 0.251189 x 0.5 = 0.1255945.
    for (const auto& [gain, expectedPeak] : { std::pair { 1.0f, 0.251189f }, { 0.5f, 0.1255945f } })
    {
        bank.masterGain.store (gain);
        // The buffer is not cleared between passes, so the render has to replace its contents;
        // adding would give a peak near 0.377 on the second pass.
        bank.processSingleBuffer (5, out);
        EXPECT_NEAR (testaudio::peak (out), expectedPeak, 1e-4f) << gain;
    }

    bool callbackCalled = false;
    bank.padProcessCallback = [&] (int, juce::AudioBuffer<float>&, double) { callbackCalled = true; };
    // The buffer still holds pad 5's tone, so a zero peak shows that an empty pad writes silence.
    bank.processSingleBuffer (4, out);
    EXPECT_EQ (testaudio::peak (out), 0.0f);
    EXPECT_FALSE (callbackCalled) << "a pad without audio is not processed";
}

TEST_F (BankFixture, ClearRequestsAreCarriedOutByTheNextAudioBlock)
{
    loadAndInstall ({ 1 });
    bank.requestClearBuffer (1);
    EXPECT_TRUE (bank.getBuffer (1)->hasAudioLoaded()) << "not before the audio thread runs";
    bank.applyPendingLoads (false);
    EXPECT_FALSE (bank.getBuffer (1)->hasAudioLoaded());
}

TEST_F (BankFixture, StartOffsetPlacesPlayheads)
{
    loadAndInstall ({ 0 });
    bank.setStartOffsetSamples (1000);
    bank.playAll();
    EXPECT_EQ (bank.getBuffer (0)->position.load(), 1000.0);
    bank.stopAll();
    // An offset past the end is held at the last frame: 22050 frames give position 22049.
    bank.setStartOffsetSamples (1000000);
    bank.playAll();
    EXPECT_EQ (bank.getBuffer (0)->position.load(), 22049.0);
}

TEST_F (BankFixture, ALyingHeaderLoadsWhatTheFileHoldsWithOneLogLine)
{
    LogCapture log;
    const auto lying = temp.file ("lying.wav");
    ASSERT_TRUE (testaudio::writeAudioFile (lying, testaudio::sine (2, 48000, rate, 440.0), rate, 16));
    // The false size is 2147483632 bytes. At 4 bytes per frame (two 16-bit channels) that makes
    // the 536870908 frames named in the log line below.
    ASSERT_TRUE (hostile::patchChunkField (lying, "data", -4, 0x7ffffff0u));

    ASSERT_TRUE (bank.requestLoadAudioFile (0, lying));
    ASSERT_TRUE (bank.waitForLoaderIdle (10000));
    bank.applyPendingLoads (false);
    EXPECT_EQ (bank.getBuffer (0)->getDurationInSamples(), 48000);
    ASSERT_TRUE (log.waitFor ("Sample loader: pad 1 has a header that claims 536870908 frames where the file holds 48000; read those -> " + lying.getFullPathName()));
    EXPECT_EQ (log.lines().size(), 1u);
}

TEST (BankClosing, ClosingWhileALongFileDecodesReturnsPromptly)
{
    // Removing the plug-in while a long file decodes must not hold the host.
    testaudio::TempFolder temp;
    const auto file = temp.file ("stalls.slow");
    ASSERT_TRUE (file.replaceWithText ("slow"));
    double closeMs = 0.0;
    {
        auto bank = std::make_unique<AudioBufferManager>();
        // Set before prepare and before the first request, so the loader can open the slow file.
        // The format manager takes ownership of the new format.
        bank->registerDecoderFormats = [] (juce::AudioFormatManager& formats) { formats.registerFormat (new hostile::SlowFormat(), false); };
        bank->prepare (rate, block);
        ASSERT_TRUE (bank->requestLoadAudioFile (0, file));
        juce::Thread::sleep (100); // the decode is under way
        // Confirms that the load is still unfinished; otherwise the timing below would measure
        // closing an idle bank.
        ASSERT_TRUE (bank->hasLoadsInFlight());
        const auto started = juce::Time::getMillisecondCounterHiRes();
        // Runs the destructor, which is the part being timed.
        bank.reset();
        closeMs = juce::Time::getMillisecondCounterHiRes() - started;
    }
    // Reading the whole sample would take about half a minute; one piece a quarter of
    // a second, after which the decode sees it must stop. The bound leaves room for a
    // loaded machine (ThreadSanitizer, both cores busy).
    EXPECT_LT (closeMs, 2000.0);
}
} // namespace audio_buffer_manager_test
