// Hosts send tiny blocks, odd sizes and sizes that change every call. With pads on
// the stretcher and modifiers firing inside the blocks, every pad keeps delivering
// (no underrun), steps no further from sample to sample than its tone does, and the
// output stays finite.
#include "EngineHarness.h"
#include "modifiers/Modifier.h"
#include "processor/PluginProcessor.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

namespace odd_block_sizes_test
{

using namespace zarnquill;

namespace
{
constexpr double rate = 48000.0;
} // namespace

TEST (OddBlockSizes, StretchedPadsStayWholeAndSmoothWithFiringsInsideTinyAndChangingBlocks)
{
    // One second at 110 Hz holds exactly 110 cycles, so the tone can repeat without a jump at the
    // join. Its phase advances only about 0.0144 radians per sample, which makes a click stand out
    // against the tone's own steps.
    const auto tone = testaudio::sine (2, 48000, rate, 110.0, 0.6f);
    const float padToneStep = testaudio::largestStep (tone) * AudioBufferManager::padTrimGain;
    testaudio::TempFolder temp;
    const auto file = temp.file ("tone.wav");
    ASSERT_TRUE (testaudio::writeAudioFile (file, tone, rate));

    struct Case
    {
        const char* name;
        std::function<int (int call, juce::Random&)> sizeOf;
    };
    // The first case runs through 1 to 31 and starts over. The random case gives 1 to 4096, so no
    // block is empty or longer than the 4096 the engine is set up for.
    const Case cases[] = {
        { "1 to 31 in turn", [] (int call, juce::Random&) { return 1 + call % 31; } },
        { "32", [] (int, juce::Random&) { return 32; } },
        { "4096", [] (int, juce::Random&) { return 4096; } },
        { "a new size every call", [] (int, juce::Random& r) { return 1 + r.nextInt (4096); } },
    };
    const ModifierType firing[] = { ModifierType::Reverse, ModifierType::Stretch, ModifierType::BufferLowPassOn,
        ModifierType::BufferVolumeRampDown, ModifierType::BufferTremoloOn, ModifierType::PingPong };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineHarness engine (EngineHarness::Setup::of (HostMode::timeline, 0, rate, 4096));
        auto& processor = engine.processor();
        engine.seed (11);
        // Gives the six listed types full weight and the others zero, so that only those should
        // fire. Type numbers without a parameter are skipped.
        for (int type = 0; type < numCatalogueModifierTypes; ++type)
            if (auto* weight = processor.parameters.getParameter ("prob_" + juce::String (type)))
                weight->setValueNotifyingHost (std::find (std::begin (firing), std::end (firing), static_cast<ModifierType> (type)) != std::end (firing) ? 1.0f : 0.0f);
        auto& settings = processor.getSettings();
        settings.barsBetweenModifiers = 0;
        settings.quantizeEnabled = true;
        settings.quantizeSubdivision = 4; // a modifier every beat
        ASSERT_TRUE (engine.loadPads ({ 0, 1, 2, 3, 4, 5, 6, 7 }, file));
        engine.installLoadedPads();
        auto& bank = processor.getBufferManager();
        // Even pads get ratio 2.0 and odd ones 0.5; pads 6 and 7 are left as loaded, so both kinds
        // run side by side.
        for (int pad = 0; pad < 6; ++pad)
            bank.getBuffer (pad)->setStretchRatio (pad % 2 == 0 ? 2.0 : 0.5);

        engine.setPlaying (true);
        // A fixed seed of its own makes the random block sizes the same on every run.
        juce::Random sizes (5);
        std::array<std::vector<float>, numPads> padAudio;
        // Counts pads as well as blocks: one block in which three pads run short adds three.
        int underrunBlocks = 0;
        bool finite = true;
        const auto firingsBefore = processor.modifierEvents.getFiringCount();
        const int total = static_cast<int> (4.0 * rate);
        for (int done = 0, call = 0; done < total; ++call)
        {
            // Trims the last block so that done lands exactly on total. With 4096, 46 full blocks
            // make 188416 samples and the last one has 3584.
            const int size = juce::jmin (c.sizeOf (call, sizes), total - done);
            const auto& out = engine.playBlock (size);
            finite = finite && testaudio::allFinite (out);
            for (int pad = 0; pad < numPads; ++pad)
            {
                const auto bus = engine.bus (pad + 1);
                // Joins the pad's first channel across calls into one signal, so a jump at a block
                // boundary is measured like one inside a block.
                padAudio[static_cast<size_t> (pad)].insert (padAudio[static_cast<size_t> (pad)].end(), bus.getReadPointer (0), bus.getReadPointer (0) + size);
                // Priming takes the first tenth of a second.
                if (done > rate / 10 && bank.getBuffer (pad)->getLastUnderrunSamples() > 0)
                    ++underrunBlocks;
            }
            done += size;
        }
        EXPECT_TRUE (finite);
        EXPECT_EQ (underrunBlocks, 0);
        // Without this check the smoothness test could pass simply because no modifier had fired.
        EXPECT_GE (processor.modifierEvents.getFiringCount() - firingsBefore, 6u) << "modifiers fired inside the blocks";
        for (int pad = 0; pad < numPads; ++pad)
        {
            const auto& audio = padAudio[static_cast<size_t> (pad)];
            float largest = 0.0f;
            size_t where = 0;
            // Starts at 1 because each sample is compared with the one before it. The position of
            // the largest step is kept so that a failure can say where the jump was.
            for (size_t i = 1; i < audio.size(); ++i)
                if (std::abs (audio[i] - audio[i - 1]) > largest)
                {
                    largest = std::abs (audio[i] - audio[i - 1]);
                    where = i;
                }
            EXPECT_LT (largest, padToneStep * 2.0f) << "pad " << pad + 1 << " at sample " << where;
        }
    }
}
} // namespace odd_block_sizes_test
