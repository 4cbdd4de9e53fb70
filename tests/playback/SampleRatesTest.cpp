// Every rate a host may run at, from telephone quality to 384 kHz: the players
// prepare without throwing, and stretch and pitch still do what they say.
#include "EngineHarness.h"
#include "playback/AudioBuffer.h"
#include "processor/PluginProcessor.h"
#include "support/LogCapture.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

namespace sample_rates_test
{

using namespace zarnquill;

namespace
{
// Both tests turn these rates into ints for lengths and file names, so keep them whole numbers:
// two that differ only in the fraction would share a file name.
constexpr double hostRates[] = { 8000.0, 22050.0, 44100.0, 96000.0, 192000.0, 384000.0 };

// Measures the pitch of channel 0 in frames from up to, but not including, to. It counts whole
// periods between the first and last rising zero crossing, so a period cut off by either end of
// the range adds no error. Fewer than two crossings, as in silence, give 0, which fails the
// caller's tolerance.
double risingCrossingsPerSecond (const juce::AudioBuffer<float>& audio, int from, int to, double rate)
{
    const auto* x = audio.getReadPointer (0);
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = from + 1; i < to; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // Places the crossing between the two samples by a straight line: -0.25 then 0.75
            // gives i - 1 + 0.25. The test above makes the divisor strictly negative, so it can't
            // be zero.
            const double at = (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0.0)
                first = at;
            else
                ++crossings;
            last = at;
        }
    // The first crossing only opens the span and isn't counted: 221 crossings make 220 periods.
    return crossings > 0 ? crossings / ((last - first) / rate) : 0.0;
}
} // namespace

TEST (SampleRates, StretchAndPitchWorkAtEveryHostRate)
{
    struct Transform
    {
        const char* name;
        double stretch, pitch, expectedRatio;
    };
    // Stretching must leave the pitch alone, hence a ratio of 1. Twelve semitones double or halve
    // it: 220 Hz becomes 440 or 110.
    const Transform transforms[] = { { "stretch 2", 2.0, 0.0, 1.0 }, { "octave up", 1.0, 12.0, 2.0 }, { "octave down", 1.0, -12.0, 0.5 } };

    for (const double rate : hostRates)
        for (const auto& t : transforms)
        {
            constexpr double toneHz = 220.0;
            constexpr int block = 512;
            AudioBuffer player (0);
            player.prepare (rate, block);
            EXPECT_TRUE (player.getStretcher().isUsable()) << rate;
            LoadedAudioData::Ptr data (new LoadedAudioData());
            // Four seconds outlast the 1.5 s rendered below, even if the source were read at
            // double speed.
            data->samples = testaudio::sine (2, static_cast<int> (4 * rate), rate, toneHz);
            data->fileSampleRate = rate;
            player.setLoadedAudioData (data);
            player.setStretchRatio (t.stretch);
            player.setPitchSemiTones (t.pitch);
            player.play();

            const int total = static_cast<int> (1.5 * rate);
            juce::AudioBuffer<float> result (2, total), out (2, block);
            for (int done = 0; done < total; done += block)
            {
                // The last block is usually shorter: at 44100 Hz the total is 66150 frames, which
                // is 129 blocks of 512 and one of 102.
                const int n = std::min (block, total - done);
                out.setSize (2, n, false, false, true);
                out.clear();
                player.processBlock (out);
                result.copyFrom (0, done, out, 0, 0, n);
            }
            ASSERT_TRUE (testaudio::allFinite (result)) << rate << " " << t.name;
            // The first half second is left out so that the start of playback doesn't colour the
            // measurement; one full second remains.
            const double hz = risingCrossingsPerSecond (result, static_cast<int> (0.5 * rate), total, rate);
            EXPECT_NEAR (hz, toneHz * t.expectedRatio, toneHz * t.expectedRatio * 0.02) << rate << " Hz, " << t.name;
        }
}

TEST (SampleRates, TheProcessorPreparesAndPlaysAtEveryHostRate)
{
    testaudio::TempFolder temp;
    for (const double rate : hostRates)
    {
        // Declared before the engine, so messages logged while it is built and prepared are
        // captured too.
        LogCapture log;
        const auto file = temp.file ("tone" + juce::String (static_cast<int> (rate)) + ".wav");
        ASSERT_TRUE (testaudio::writeAudioFile (file, testaudio::sine (2, static_cast<int> (rate), rate, 220.0), rate));

        EngineHarness engine (EngineHarness::Setup::of (HostMode::scripted, 0, rate, 1024));
        auto& processor = engine.processor();
        ASSERT_TRUE (engine.requestPad (0, file, false));
        ASSERT_TRUE (engine.waitForLoads());
        // Any shift but zero will do: the pad has to ask for pitch work for the log check below to
        // mean something.
        processor.getBufferManager().getBuffer (0)->setPitchSemiTones (7.0);

        double energy = 0.0;
        // At 120 BPM two quarter notes pass each second, hence the factor 2 in the position. The
        // 40 blocks last 5.12 s at 8 kHz but only about 0.1 s at 384 kHz, so sound must come
        // early.
        for (int i = 0; i < 40; ++i)
        {
            // The first block installs the pad with the host stopped; then it rolls.
            engine.playHead().script (SimulatedPlayHead::positionAt (i * 1024, i * 1024 / rate * 2.0, 120.0, i > 0));
            const auto& buffer = engine.playBlock();
            ASSERT_TRUE (testaudio::allFinite (buffer)) << rate;
            // Summed over all blocks because single ones may be silent, such as the first with the
            // host stopped.
            energy += testaudio::rms (buffer);
        }
        EXPECT_GT (energy, 0.0) << rate;
        for (const auto& text : log.texts())
            EXPECT_FALSE (text.contains ("time-stretch and pitch are off")) << rate << ": " << text;
    }
}
} // namespace sample_rates_test
