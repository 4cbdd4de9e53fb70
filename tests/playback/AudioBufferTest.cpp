/*
 * Checks a single pad player: reading at the right rate, looping, stretch and pitch limits,
 * crossfades and listener events. Most tests hand the player a synthetic sample, start it, and
 * render blocks of 480 samples (10 ms at 48 kHz), then look at the output and the play position.
 * Ramps are used where the exact source sample matters and sines where only level or continuity
 * does. TransitionFade is also tested alone, with a tail filled by hand.
 */
#include "playback/AudioBuffer.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <thread>

namespace audio_buffer_test
{

using namespace zarnquill;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 480;

// The file rate defaults to the session rate, so one output sample then equals one source sample.
LoadedAudioData::Ptr makeData (const juce::AudioBuffer<float>& audio, double fileRate = rate)
{
    LoadedAudioData::Ptr data (new LoadedAudioData());
    data->samples = audio;
    data->fileSampleRate = fileRate;
    data->fileName = "test";
    return data;
}

// A ramp makes every sample's origin visible: value = index / 1e5.
juce::AudioBuffer<float> ramp (int channels, int length)
{
    // The second channel sits 0.5 higher. A 10000-sample ramp stays below 0.1, so the channels
    // can't be confused: index 480 gives 0.0048 and 0.5048.
    return testaudio::makeBuffer (channels, length, [] (int i, int channel) { return static_cast<float> (i) / 1.0e5f + channel * 0.5f; });
}

struct PlayerFixture : public ::testing::Test
{
    PlayerFixture() { player.prepare (rate, block); }

    juce::AudioBuffer<float> render (int numSamples = block)
    {
        juce::AudioBuffer<float> out (2, numSamples);
        // Starts from silence, so anything non-zero in the result came from the player.
        out.clear();
        player.processBlock (out);
        return out;
    }

    // The 3 is the pad number that comes back in listener events.
    AudioBuffer player { 3 };
};

struct RecordingListener : public AudioBufferListener
{
    void audioBufferPlaybackStarted (int pad) override { events.add ("started " + juce::String (pad)); }
    void audioBufferPlaybackStopped (int pad) override { events.add ("stopped " + juce::String (pad)); }
    void audioBufferPositionChanged (int, double seconds) override { positions.push_back (seconds); }
    juce::StringArray events;
    std::vector<double> positions;
};
} // namespace

TEST_F (PlayerFixture, SilentWhenEmptyOrStoppedAndNeverFadesFromStaleOutput)
{
    EXPECT_EQ (testaudio::peak (render()), 0.0f) << "empty player";

    player.setLoadedAudioData (makeData (testaudio::sine (2, 48000, rate, 440.0)));
    player.play();
    EXPECT_GT (testaudio::peak (render()), 0.1f);

    player.stop();
    const auto out = render();
    EXPECT_EQ (testaudio::peak (out), 0.0f);

    player.play();
    // Changing the stretch while playing normally starts a fade, but after a stop there is no
    // current output to fade from.
    player.setStretchRatio (2.0);
    render();
    EXPECT_FALSE (player.isTransitionFadeActive()) << "a restarted pad never fades from stale output";
}

TEST_F (PlayerFixture, PlaysSampleForwardAtItsOwnRate)
{
    player.setLoadedAudioData (makeData (ramp (2, 10000)));
    player.play();
    const auto out = render();
    for (int i = 0; i < block; i += 37)
    {
        EXPECT_NEAR (out.getSample (0, i), i / 1.0e5f, 1e-6f);
        EXPECT_NEAR (out.getSample (1, i), i / 1.0e5f + 0.5f, 1e-6f);
    }
    EXPECT_DOUBLE_EQ (player.position.load(), static_cast<double> (block));
}

TEST_F (PlayerFixture, FileAtAnotherRateIsReadAtItsRate)
{
    // A 24 kHz file in a 48 kHz session advances half a sample per output sample.
    player.setLoadedAudioData (makeData (ramp (1, 10000), 24000.0));
    player.play();
    render();
    // 480 output samples x 24000 / 48000 = 240 source samples.
    EXPECT_NEAR (player.position.load(), block / 2.0, 1e-9);
}

TEST_F (PlayerFixture, MonoSamplePlaysOnBothSides)
{
    player.setLoadedAudioData (makeData (testaudio::sine (1, 48000, rate, 220.0)));
    player.play();
    const auto out = render();
    EXPECT_GT (testaudio::peak (out), 0.4f);
    for (int i = 0; i < block; ++i)
        ASSERT_EQ (out.getSample (0, i), out.getSample (1, i));
}

TEST_F (PlayerFixture, LoopsInsideTheLoopWindowAndStopsWhenNotLooping)
{
    player.setLoadedAudioData (makeData (ramp (1, 10000)));
    // The window is 2000 samples long and its end is exclusive: 2999 is the last sample played
    // before the wrap to 1000.
    player.setLoopWindow (1000, 3000);
    player.position.store (1000.0);
    player.play();

    // One call longer than the window, so the wraps at output samples 2000 and 4000 happen inside
    // a single block.
    juce::AudioBuffer<float> out (2, 6000);
    out.clear();
    player.processBlock (out);
    for (int i = 0; i < 2000; ++i)
        ASSERT_NEAR (out.getSample (0, i), (1000 + i) / 1.0e5f, 1e-6f) << "sample " << i;
    // The wrap is covered by a 20 ms crossfade; after it the window plays again.
    const int fade = static_cast<int> (rate * 0.02);
    // The fade takes 960 samples, so exact values are checked from 2960, where the ramp reads
    // 0.0196.
    for (int i = 2000 + fade; i < 4000; ++i)
        ASSERT_NEAR (out.getSample (0, i), (1000 + i - 2000) / 1.0e5f, 1e-6f) << "sample " << i;
    // An uncovered wrap would drop from 0.02999 to 0.01, a step of about 0.02.
    EXPECT_LT (testaudio::largestStep (out), 0.0012f) << "no jump at the wrap";

    // Without a window, a pad that does not loop stops at the end of its sample.
    player.clearLoopWindow();
    player.setLooping (false);
    // Ten samples remain, so output index 8 reads sample 9998 and index 10 is the first one known
    // to lie past the end.
    player.position.store (9990.0);
    const auto tail = render();
    EXPECT_FALSE (player.isPlaying());
    EXPECT_NEAR (tail.getSample (0, 8), 9998 / 1.0e5f, 1e-6f);
    EXPECT_EQ (tail.getSample (0, 10), 0.0f) << "nothing plays past the end of a non-looping sample";
}

TEST_F (PlayerFixture, SettersClampAsDocumented)
{
    struct Case
    {
        double stretchIn, stretchOut, pitchIn, pitchOut;
    };
    // Zero and negative stretch fall back to 1.0, while a positive value out of range goes to the
    // nearest limit, 0.25 or 4.0. A NaN pitch becomes 0.
    for (const auto& c : { Case { 0.0, 1.0, -30.0, -24.0 }, Case { 10.0, 4.0, 30.0, 24.0 }, Case { -3.0, 1.0, 7.0, 7.0 },
             Case { 0.1, 0.25, std::nan (""), 0.0 } })
    {
        player.setStretchRatio (c.stretchIn);
        player.setPitchSemiTones (c.pitchIn);
        EXPECT_EQ (player.getStretchRatio(), c.stretchOut) << c.stretchIn;
        EXPECT_EQ (player.getPitchSemiTones(), c.pitchOut) << c.pitchIn;
    }

    // An end before the start leaves no window active, but a negative start is just raised to 0.
    player.setLoopWindow (500, 100);
    EXPECT_FALSE (player.isLoopWindowActive());
    player.setLoopWindow (-5, 100);
    EXPECT_TRUE (player.isLoopWindowActive());
    EXPECT_EQ (player.getLoopStart(), 0);
    EXPECT_EQ (player.getLoopEnd(), 100);
}

TEST (TransitionFadeLength, FollowsSpeedStretchAndPitchWithinLimits)
{
    struct Case
    {
        double speed, stretch, pitch, expectedMs;
    };
    // The base is 20 ms. Direction doesn't count (-12 semitones lengthens the fade as +12 does)
    // and ratios below 1 don't shorten it. Speed 2 with 24 semitones gives 80 ms, not the 160 ms
    // that multiplying 2 by 4 would give.
    for (const auto& c : { Case { 1, 1, 0, 20 }, Case { 1, 2, 0, 40 }, Case { 1, 1, 12, 40 }, Case { 2, 1, 24, 80 },
             Case { -1.5, 1, 0, 30 }, Case { 0.25, 0.5, -12, 40 } })
        EXPECT_EQ (TransitionFade::lengthFor (rate, c.speed, c.stretch, c.pitch), static_cast<int> (rate * c.expectedMs / 1000.0))
            << c.speed << " " << c.stretch << " " << c.pitch;
}

TEST_F (PlayerFixture, PathChangeFadesOverTheLengthOfTheFollowingBlock)
{
    player.setLoadedAudioData (makeData (testaudio::sine (2, 96000, rate, 440.0)));
    player.play();
    for (int i = 0; i < 10; ++i)
        render();

    player.setStretchRatio (2.0);
    render();
    EXPECT_TRUE (player.wasLastBlockTimeStretched());
    EXPECT_EQ (player.getTransitionFadeLength(), static_cast<int> (rate * 0.040)) << "20 ms x stretch 2";

    // Ten blocks are 4800 samples, well past the 1920-sample fade, so the next change starts with
    // no fade running.
    for (int i = 0; i < 10; ++i)
        render();
    player.setStretchRatio (1.0);
    render();
    EXPECT_FALSE (player.wasLastBlockTimeStretched());
    // The length follows the new stretch of 1, not the old one of 2.
    EXPECT_EQ (player.getTransitionFadeLength(), static_cast<int> (rate * 0.020));
}

TEST (TransitionFade, CrossfadesTheOldContinuationIntoNewOutputWithEqualPower)
{
    TransitionFade fade;
    fade.prepare (1000.0); // a tail of 81 samples
    EXPECT_EQ (fade.getTailCapacity(), 81);
    auto& tail = fade.getTail();
    // With the old side at a constant 1.0 and the new output silent, the result is the fade-out
    // gain itself.
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (tail.getWritePointer (channel), 1.0f, tail.getNumSamples());
    fade.begin (200);
    EXPECT_EQ (fade.getFadeLength(), 81) << "no longer than the tail holds";
    // A second begin replaces the first: the fade now runs for 20 samples, not 81.
    fade.begin (20);

    juce::AudioBuffer<float> out (2, 30);
    out.clear();
    fade.apply (out);
    // At k = 10, halfway, the gain is cos (pi / 4), about 0.707, which is the equal-power
    // midpoint.
    for (int k = 0; k < 20; ++k)
        EXPECT_NEAR (out.getSample (0, k), std::cos (k / 20.0 * juce::MathConstants<double>::halfPi), 1e-6) << k;
    EXPECT_EQ (out.getSample (0, 0), 1.0f) << "the old side is at full level on the first sample";
    EXPECT_EQ (out.getSample (0, 25), 0.0f) << "after the fade only the new output remains";
    EXPECT_FALSE (fade.isActive());
}

TEST_F (PlayerFixture, SwapWhilePlayingContinuesNewDataFromStartWithNeutralStretch)
{
    player.setLoadedAudioData (makeData (ramp (2, 10000)));
    player.play();
    player.setPitchSemiTones (5.0);
    player.setStretchRatio (2.0);
    player.setLoopWindow (100, 200);
    render();

    player.setLoadedAudioData (makeData (ramp (2, 20000)));
    // A swap keeps the pad playing and keeps its pitch, but drops the stretch and the loop window,
    // whose positions belonged to the old sample.
    EXPECT_TRUE (player.isPlaying());
    EXPECT_EQ (player.position.load(), 0.0);
    EXPECT_EQ (player.getStretchRatio(), 1.0);
    EXPECT_EQ (player.getPitchSemiTones(), 5.0);
    EXPECT_FALSE (player.isLoopWindowActive());
    EXPECT_EQ (player.getDurationInSamples(), 20000);
}

TEST_F (PlayerFixture, NotifiesPlayingChangesAndThinsPositionUpdates)
{
    RecordingListener listener;
    player.addListener (&listener);
    // Adding the same listener twice must not double its events, and a null listener is ignored.
    player.addListener (&listener);
    player.addListener (nullptr);

    player.setLoadedAudioData (makeData (ramp (1, 4800)));
    player.setLooping (false);
    player.play();
    // The sample lasts ten blocks, so twelve renders run past its end and cause the stop event.
    for (int i = 0; i < 12; ++i)
        render();

    EXPECT_EQ (listener.events, juce::StringArray ({ "started 3", "stopped 3" })) << "one listener entry, events once each";
    ASSERT_FALSE (listener.positions.empty());
    // One block moves the position by 0.01 s, so steps above that show that not every block is
    // reported.
    for (size_t i = 1; i < listener.positions.size(); ++i)
        EXPECT_GT (std::abs (listener.positions[i] - listener.positions[i - 1]), 0.01);
    // The listener is local and dies before the fixture's player, so it has to be removed here.
    player.removeListener (&listener);
}

TEST_F (PlayerFixture, ClearAndResetReturnToDefaults)
{
    player.setLoadedAudioData (makeData (ramp (2, 1000)));
    AudioBufferParams params;
    params.speed = -2.0;
    params.numSlices = 8;
    params.playing = true;
    player.setParams (params);
    player.setPitchSemiTones (12.0);
    player.setLoopWindow (10, 20);
    player.setTempoMultiplier (1.5);

    player.resetToDefaults();
    EXPECT_FALSE (player.isPlaying());
    EXPECT_EQ (player.getSpeed(), 1.0);
    EXPECT_EQ (player.getParams().numSlices, 1);
    EXPECT_EQ (player.getPitchSemiTones(), 0.0);
    // The loop window survives a reset but not clearAudioData, which is checked below.
    EXPECT_TRUE (player.isLoopWindowActive()) << "reset keeps the loop window";
    EXPECT_EQ (player.getTempoMultiplier(), 1.5) << "reset keeps the tempo multiplier";
    EXPECT_TRUE (player.hasAudioLoaded());

    player.clearAudioData();
    EXPECT_FALSE (player.hasAudioLoaded());
    EXPECT_FALSE (player.isLoopWindowActive());
    EXPECT_EQ (player.getDurationInSeconds(), 0.0);
    EXPECT_EQ (player.getLoadedFileName(), juce::String());
}
} // namespace audio_buffer_test
