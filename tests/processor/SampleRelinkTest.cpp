// A session whose samples moved with it (or into the user's sample folder) plays
// them again after a restore, and says so in one log line per pad.
#include "EngineHarness.h"
#include "processor/PadSampleFinder.h"
#include "processor/PluginProcessor.h"
#include "support/LogCapture.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <iostream>

namespace sample_relink_test
{

using namespace zarnquill;

namespace
{
constexpr double rate = 48000.0;

struct MovedSession : public ::testing::Test
{
    MovedSession()
    {
        EXPECT_TRUE (temp.file ("song/Samples").createDirectory());
        for (int pad = 0; pad < 2; ++pad)
            EXPECT_TRUE (testaudio::writeAudioFile (originalSample (pad), testaudio::sine (2, 24000, rate, 200.0 * (pad + 1)), rate));
    }

    juce::File originalSample (int pad) const { return temp.file ("song/Samples/pad" + juce::String (pad + 1) + ".wav"); }

    // Saves a session of two pads whose files lie in "song/Samples", the session
    // file in "song".
    juce::MemoryBlock saveSession (bool tellSessionFolder)
    {
        EngineHarness engine { EngineHarness::Setup::of (HostMode::none, 0, rate, 512) };
        auto& processor = engine.processor();
        processor.getSampleFinder().setSampleFolders ({});
        for (int pad = 0; pad < 2; ++pad)
            EXPECT_TRUE (engine.requestPad (pad, originalSample (pad)));
        EXPECT_TRUE (engine.waitForLoads (10000));
        if (tellSessionFolder)
            processor.getSampleFinder().setSessionFolder (temp.file ("song"));
        juce::MemoryBlock chunk;
        processor.getStateInformation (chunk);
        return chunk;
    }

    testaudio::TempFolder temp;
};

struct Restored
{
    explicit Restored (const juce::MemoryBlock& chunk, const juce::File& sessionFolder, const juce::Array<juce::File>& sampleFolders)
    {
        auto& finder = engine.processor().getSampleFinder();
        finder.setSessionFolder (sessionFolder);
        finder.setSampleFolders (sampleFolders);
        engine.processor().setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
        engine.prepare();
        EXPECT_TRUE (engine.waitForLoads (10000));
        engine.installLoadedPads();
    }

    juce::String path (int pad) { return engine.processor().getSettings().getPadPath (pad); }
    bool plays (int pad, const juce::File& file)
    {
        const auto data = engine.processor().getBufferManager().getBuffer (pad)->getAudioDataSnapshot();
        return data != nullptr && data->isDecodedFrom (file);
    }

    EngineHarness engine { [] {
        auto setup = EngineHarness::Setup::of (HostMode::none, 0, rate, 512);
        setup.prepare = false;
        return setup;
    }() };
};

int linesContaining (const LogCapture& log, const juce::String& fragment)
{
    int n = 0;
    for (const auto& text : log.texts())
        n += text.contains (fragment) ? 1 : 0;
    return n;
}
} // namespace

TEST_F (MovedSession, TheSessionFolderMovedWithItsSamples)
{
    const auto chunk = saveSession (true);
    ASSERT_TRUE (temp.file ("elsewhere").createDirectory());
    ASSERT_TRUE (temp.file ("song").moveFileTo (temp.file ("elsewhere/song")));
    const auto movedFolder = temp.file ("elsewhere/song");

    LogCapture log;
    Restored restored (chunk, movedFolder, {});
    for (int pad = 0; pad < 2; ++pad)
    {
        const auto moved = movedFolder.getChildFile ("Samples/pad" + juce::String (pad + 1) + ".wav");
        EXPECT_TRUE (restored.plays (pad, moved)) << pad;
        EXPECT_EQ (restored.path (pad), moved.getFullPathName());
        const auto line = "State restore: relinked pad " + juce::String (pad + 1) + " -> " + moved.getFullPathName() + " (was " + originalSample (pad).getFullPathName() + "; found relative to the session folder)";
        EXPECT_EQ (linesContaining (log, line), 1) << log.texts().joinIntoString ("\n");
    }
    EXPECT_EQ (linesContaining (log, "relinked"), 2);

    // Saved again, the session names where the samples are now.
    juce::MemoryBlock again;
    restored.engine.processor().getStateInformation (again);
    const auto state = juce::JSON::parse (again.toString());
    EXPECT_EQ (state["pads"][0].toString(), movedFolder.getChildFile ("Samples/pad1.wav").getFullPathName());
    EXPECT_EQ (state["padFiles"][0]["session"].toString(), "Samples/pad1.wav");
}

TEST_F (MovedSession, AnOldSessionFindsItsSamplesByNameInTheSampleFolder)
{
    // Only absolute paths, as sessions saved before the relative forms existed.
    auto chunk = saveSession (false);
    auto state = juce::JSON::parse (chunk.toString());
    state.getDynamicObject()->removeProperty ("padFiles");
    const auto oldText = juce::JSON::toString (state);
    chunk.replaceAll (oldText.toRawUTF8(), oldText.getNumBytesAsUTF8());

    const auto library = temp.file ("library");
    ASSERT_TRUE (library.getChildFile ("bought").createDirectory());
    ASSERT_TRUE (temp.file ("song/Samples").moveFileTo (library.getChildFile ("bought/kit")));

    LogCapture log;
    Restored restored (chunk, {}, { library });
    EXPECT_TRUE (restored.plays (0, library.getChildFile ("bought/kit/pad1.wav")));
    EXPECT_TRUE (restored.plays (1, library.getChildFile ("bought/kit/pad2.wav")));
    EXPECT_EQ (linesContaining (log, "; found by name under " + library.getFullPathName() + ")"), 2) << log.texts().joinIntoString ("\n");
}

TEST_F (MovedSession, ASessionSavedWhileItsSampleIsMissingKeepsWhereItWas)
{
    const auto chunk = saveSession (true);
    const auto hidden = temp.file ("away");
    ASSERT_TRUE (temp.file ("song").moveFileTo (hidden));

    // Restored where the samples cannot be found: the pads stay missing, and a save
    // now must not lose what would find them later.
    juce::MemoryBlock saved;
    {
        LogCapture log;
        Restored restored (chunk, temp.file ("nowhere"), {});
        EXPECT_EQ (restored.path (0), originalSample (0).getFullPathName());
        EXPECT_FALSE (restored.engine.processor().getBufferManager().getBuffer (0)->hasAudioLoaded());
        EXPECT_EQ (linesContaining (log, "relinked"), 0) << log.texts().joinIntoString ("\n");
        restored.engine.processor().getSampleFinder().setSessionFolder ({});
        restored.engine.processor().getStateInformation (saved);
    }
    ASSERT_TRUE (temp.file ("later").createDirectory());
    ASSERT_TRUE (hidden.moveFileTo (temp.file ("later/song")));
    LogCapture log;
    Restored later (saved, temp.file ("later/song"), {});
    EXPECT_EQ (linesContaining (log, "; found relative to the session folder)"), 2) << log.texts().joinIntoString ("\n");
    EXPECT_TRUE (later.plays (0, temp.file ("later/song/Samples/pad1.wav")));
    EXPECT_TRUE (later.plays (1, temp.file ("later/song/Samples/pad2.wav")));
}
} // namespace sample_relink_test

namespace sample_relink_test
{
// The user loads a sample into a pad while a search for its old, missing file is
// still running: whenever the search ends, the user's choice stands (the found file
// replaced it). The search is held at its very end by the reload lock.
TEST (PadSampleFinderRace, TheUsersLoadOrClearWinsOverASearchThatEndsAfterIt)
{
    testaudio::TempFolder temp;
    const auto library = temp.file ("lib");
    const auto found = library.getChildFile ("kick.wav");
    const auto mine = temp.file ("mine.wav");
    ASSERT_TRUE (library.createDirectory());
    ASSERT_TRUE (testaudio::writeAudioFile (found, testaudio::sine (2, 4800, rate, 220.0), rate));
    ASSERT_TRUE (testaudio::writeAudioFile (mine, testaudio::sine (2, 4800, rate, 440.0), rate));
    const juce::String missing ("/nonexistent/kick.wav");

    for (const bool clears : { false, true })
    {
        SCOPED_TRACE (clears ? "the user clears the pad" : "the user loads a sample");
        SessionSettings settings;
        AudioBufferManager bank;
        bank.prepare (rate, 512);
        juce::CriticalSection reloadLock;
        PadSampleFinder finder (settings, bank, reloadLock);
        finder.setSampleFolders ({ library });
        settings.setPadPath (0, missing);
        {
            const juce::ScopedLock holding (reloadLock);
            finder.padFileMissing (0, missing);
            juce::Thread::sleep (300); // the search has found the file and waits for the lock
            if (clears)
            {
                bank.requestClearBuffer (0);
                settings.setPadPath (0, {});
            }
            else
            {
                ASSERT_TRUE (bank.requestLoadAudioFile (0, mine, AudioBufferManager::OnFailedLoad::keepAudio));
            }
            finder.userTookPad (0);
        }
        ASSERT_TRUE (finder.waitUntilIdle (5000));
        ASSERT_TRUE (bank.waitForLoaderIdle (5000));
        EXPECT_EQ (bank.getRequestedFile (0), clears ? juce::File() : mine) << "no load of the found file";
        EXPECT_EQ (settings.getPadPath (0), clears ? juce::String() : missing) << "the found path is not stored";
    }
}
} // namespace sample_relink_test

namespace sample_relink_test
{
// A sample folder with a hundred thousand entries in one folder: the search looks at
// its limits inside the folder too, and the searches of one restore (eight missing
// pads) share one time budget instead of taking it one after another.
TEST (PadSampleFinderLimits, SearchesStopInsideAHugeFolderAndShareOneBudget)
{
    testaudio::TempFolder temp;
    const auto huge = temp.file ("huge");
    ASSERT_TRUE (huge.createDirectory());
    for (int i = 0; i < 100000; ++i)
        ASSERT_TRUE (huge.getChildFile ("take" + juce::String (i) + ".wav").create());

    // One search with 30 ms left.
    SampleLocator::Query one;
    one.missingPath = "/nonexistent/kick.wav";
    one.sampleFolders = { huge };
    one.deadlineMs = juce::Time::getMillisecondCounterHiRes() + 30.0;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (SampleLocator::locate (one).file, juce::File());
    const auto oneMs = juce::Time::getMillisecondCounterHiRes() - started;

    // Eight pads of a restore, 300 ms for all of them.
    SessionSettings settings;
    AudioBufferManager bank;
    bank.prepare (rate, 512);
    juce::CriticalSection reloadLock;
    PadSampleFinder finder (settings, bank, reloadLock);
    finder.setSampleFolders ({ huge });
    finder.setSearchBudgetMs (300);
    const auto restoreStarted = juce::Time::getMillisecondCounterHiRes();
    for (int pad = 0; pad < numPads; ++pad)
    {
        const auto path = "/nonexistent/missing" + juce::String (pad) + ".wav";
        settings.setPadPath (pad, path);
        finder.padFileMissing (pad, path);
    }
    ASSERT_TRUE (finder.waitUntilIdle (60000));
    const auto allMs = juce::Time::getMillisecondCounterHiRes() - restoreStarted;

    std::cout << "one search, 30 ms budget: " << oneMs << " ms; eight searches, 300 ms budget: " << allMs << " ms\n";
    // Room for a loaded machine; reading the whole folder takes far longer per search.
    EXPECT_LT (oneMs, 500.0);
    EXPECT_LT (allMs, 1500.0);
}
} // namespace sample_relink_test
