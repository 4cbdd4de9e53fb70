// A restored session is whole: pads that keep their files take the restored parts'
// windows, and a session saved with playback off does not stay silent for good.
#include "EngineHarness.h"
#include "playback/PartWindow.h"
#include "processor/PluginProcessor.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

namespace session_restore_test
{

using namespace zarnquill;

namespace
{
// The parsed var and getDynamicObject() refer to the same object, so setting a property changes
// what is written out below. An existing key is overwritten and a new one is added. The chunk must
// hold a JSON object, because getDynamicObject() gives null for anything else.
juce::String withKeys (const juce::String& chunk, std::initializer_list<std::pair<const char*, juce::var>> keys)
{
    auto parsed = juce::JSON::parse (chunk);
    for (const auto& [key, value] : keys)
        parsed.getDynamicObject()->setProperty (key, value);
    return juce::JSON::toString (parsed, true);
}

float peakOf (const juce::AudioBuffer<float>& audio)
{
    return audio.getMagnitude (0, audio.getNumSamples());
}
} // namespace

TEST (SessionRestore, PadsThatKeepTheirFilesTakeTheRestoredPartsWindows)
{
    testaudio::TempFolder temp;
    const auto loop = temp.file ("loop.wav");
    ASSERT_TRUE (testaudio::writeAudioFile (loop, testaudio::sine (2, 48000, 48000.0, 220.0), 48000.0));

    struct Case
    {
        int numParts, activePart;
    };
    // The cases take the last part of two and of four, the first of three, and the undivided loop.
    // 48000 frames divide evenly by 1, 2, 3 and 4, so rounding plays no role.
    for (const auto& c : { Case { 2, 1 }, Case { 4, 3 }, Case { 3, 0 }, Case { 1, 0 } })
    {
        SCOPED_TRACE (juce::String (c.numParts) + " parts, part " + juce::String (c.activePart + 1));
        EngineHarness engine;
        auto& processor = engine.processor();
        ASSERT_TRUE (engine.loadPads ({ 0, 3 }, loop));
        // The pads must hold the loop before the restore; otherwise this would test a first load
        // and not pads that keep their files.
        engine.installLoadedPads();

        // The same files, other parts: nothing is loaded again.
        restoreState (processor, withKeys (savedState (processor), { { "numParts", c.numParts }, { "activePart", c.activePart } }));
        processor.getBufferManager().waitForLoaderIdle (5000);
        engine.installLoadedPads();
        for (int pad : { 0, 3 })
        {
            const auto window = PartWindow::of (48000, c.activePart, c.numParts);
            const auto heard = processor.getBufferManager().getBuffer (pad)->getLoopWindow();
            // An inactive loop window is read as the whole file, 0 to 48000, so a pad without a
            // window can still be compared with PartWindow's result.
            EXPECT_EQ (heard.active ? heard.start : 0, window.start) << "pad " << pad + 1;
            EXPECT_EQ (heard.active ? heard.end : 48000, window.end) << "pad " << pad + 1;
        }
    }
}

TEST (SessionRestore, PlaybackSavedOffComesBackAtTheFirstPlayOrAPadToggle)
{
    testaudio::TempFolder temp;
    const auto loop = temp.file ("loop.wav");
    ASSERT_TRUE (testaudio::writeAudioFile (loop, testaudio::sine (2, 48000, 48000.0, 220.0), 48000.0));

    struct Case
    {
        const char* what;
        bool playingWhenRestored;
    };
    for (const auto& c : { Case { "restored while stopped, then the host plays", false }, Case { "restored while playing, then a pad toggle", true } })
    {
        SCOPED_TRACE (c.what);
        EngineHarness engine;
        auto& processor = engine.processor();
        ASSERT_TRUE (engine.loadPads ({ 0 }, loop));
        engine.installLoadedPads();
        engine.setPlaying (c.playingWhenRestored);
        // One block runs before the restore, so the processor has already rendered with this
        // transport state when the chunk arrives.
        engine.playBlock();

        restoreState (processor, withKeys (savedState (processor), { { "playbackEnabled", false } }));
        EXPECT_FALSE (processor.playbackEnabled.load()) << "the saved flag restores";
        if (c.playingWhenRestored)
        {
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ (peakOf (engine.playBlock()), 0.0f) << "off while the host plays on";
            // The request is only a stored flag, and tick() is called by hand so that it is
            // handled before the next block is rendered.
            processor.padToggleRequest[0].store (true);
            processor.getControlRequests().tick();
        }
        else
        {
            engine.setPlaying (true);
        }
        // The loudest of eight blocks counts, so a quiet first block after the restart does not
        // decide the result.
        float peak = 0.0f;
        for (int i = 0; i < 8; ++i)
            peak = std::max (peak, peakOf (engine.playBlock()));
        EXPECT_GT (peak, 0.05f) << "the pads play again";
        // This is a plain text match, so it depends on the saved chunk having a space after the
        // colon.
        EXPECT_TRUE (savedState (processor).contains ("\"playbackEnabled\": true"));
    }
}
} // namespace session_restore_test
