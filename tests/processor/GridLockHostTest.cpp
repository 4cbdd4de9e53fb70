// Loops follow the host's song position the way real hosts report it: tempo changes,
// locates (playing and stopped), loop cycles that start anywhere, a count-in, stops
// reported one block on, and a bounce started from a later bar.
#include "GridLockRig.h"

#include <gtest/gtest.h>

namespace grid_lock_host_test
{
using namespace gridlock;

namespace
{
constexpr double bar = 96000.0; // 120 BPM, 4/4

// A rig with a two-bar click loop on pad 1 (and on pad 2, an octave up on the
// stretcher when asked), nothing firing.
std::unique_ptr<Rig> loopRig (const juce::String& script, int block, bool pitchedCopy = false)
{
    auto rig = std::make_unique<Rig> (script, block);
    rig->load (0, clickLoop (8));
    if (pitchedCopy)
        rig->load (1, clickLoop (8));
    rig->installLoads();
    if (pitchedCopy)
        rig->pad (1).setPitchSemiTones (12.0);
    return rig;
}
} // namespace

TEST (GridLockHost, PadsStayOnTheGridThroughATempoChange)
{
    for (const char* reporting : { "given", "derived" })
        for (const int block : { 64, 512, 4096 })
        {
            SCOPED_TRACE (testing::Message() << "ppq " << reporting << ", blocks of " << block);
            auto rig = loopRig (juce::String ("ppq ") + reporting + "\ntempo 120\ntempo 90 from 9", block, true);
            rig->play (8 * 2.0 + 6 * 8.0 / 3.0); // 8 bars at 120, 6 at 90
            EXPECT_LE (rig->worstOffBeat (0, 8, 0), 1.0) << "the tape pad, before and after the change";
            // The pad an octave up on the stretcher: each of its clicks against the tape
            // pad's, within a millisecond before the change and after it.
            for (const auto& b : rig->songBeats())
                if (b.beat >= 8 && b.beat < 56)
                {
                    const auto plain = beatAt (rig->padAudio (0), static_cast<double> (b.sample), b.samplesPerBeat);
                    const auto pitched = beatAt (rig->padAudio (1), static_cast<double> (b.sample), b.samplesPerBeat);
                    EXPECT_LE (std::abs (pitched.offset - plain.offset), rate * 0.001) << "beat " << b.beat;
                }
        }
}

TEST (GridLockHost, LocatesCyclesAndACountInPlaceThePadsWhereTheSongIs)
{
    struct Case
    {
        const char* name;
        const char* script;
        double seconds;
    };
    const Case cases[] = {
        { "stopped at bar 7 beat 2.5, located to bar 3, played", "at 6.375 stop\nat 6.6 locate 3\nat 7 play", 20.0 },
        { "located from bar 4 to bar 10 while playing", "at 3 locate 10", 16.0 },
        { "located back from bar 6.8 to bar 2.3 while playing", "at 5.8 locate 2.3", 16.0 },
        { "a cycle over bars 2 and 3, split as Ardour does", "cycle 2 4 split", 20.0 },
        { "a cycle over bars 2 to 4, not split", "cycle 2 5 nosplit", 20.0 },
        { "a cycle over bar 3 and half of bar 4", "cycle 3 4.5 split", 20.0 },
        { "a count-in from ppq -4", "start 0", 12.0 },
        { "playback started at bar 2", "start 2", 12.0 },
        { "playback started at bar 4.8, stopped, located to bar 3", "start 4.8\nat 1 stop\nat 1.5 locate 3\nat 2 play", 12.0 },
    };
    for (const int block : { 64, 512, 4096 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << ", blocks of " << block);
            auto rig = loopRig (juce::String ("ppq given\n") + c.script, block);
            rig->play (c.seconds);
            EXPECT_LE (rig->worstOffBeat (0, 8, 0), 1.0);
        }
}

TEST (GridLockHost, NothingSoundsBeforeBarOneOrWhileStopped)
{
    for (const int block : { 64, 512, 4096 })
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << block);
        auto rig = loopRig ("ppq given\nstart 0\nat 4 stop\nat 4.5 locate 2\nat 5 play\nat 6.25 stop\nat 7 play", block);
        rig->play (18.0);
        const auto& mix = rig->recorded[0];
        // The count-in: bar 0 of the song, the render's first bar.
        EXPECT_EQ (testaudio::peak (testaudio::makeBuffer (1, static_cast<int> (bar), [&] (int i, int) { return mix[static_cast<size_t> (i)]; })), 0.0f);
        EXPECT_GT (std::abs (mix[static_cast<size_t> (bar)]), 0.05f) << "the loop's first click on ppq 0";
        // Every piece the host reported stopped (the stop itself reported one block on,
        // and a locate while stopped) stays silent.
        for (const auto& piece : rig->pieces)
        {
            if (piece.position.getIsPlaying())
                continue;
            for (int i = 0; i < piece.length; ++i)
                ASSERT_EQ (mix[static_cast<size_t> (piece.renderedSample + i)], 0.0f) << "render sample " << piece.renderedSample + i;
        }
        EXPECT_LE (rig->worstOffBeat (0, 8, 0), 1.0);
    }
}

TEST (GridLockHost, ModifiersCountBarsPlayedThroughCyclesAndNotBeforeBarOne)
{
    struct Case
    {
        const char* name;
        const char* script;
        int cadence;
        double seconds;
        int expectedFirings;
        std::vector<double> firstFiringsPpq;
    };
    // 24 s are 48 quarter notes: three passes of a 4-bar cycle from bar 1; two bars,
    // two passes and half a pass of one from bar 3. A firing due where the cycle ends
    // comes on the very sample the host goes round.
    const Case cases[] = {
        { "4-bar cycle from bar 1, 4-bar cadence: once a pass", "cycle 1 5 split", 4, 24.0, 2, { 0.0, 0.0 } },
        { "4-bar cycle from bar 1, 2-bar cadence: twice a pass", "cycle 1 5 split", 2, 24.0, 5, { 8.0, 0.0, 8.0, 0.0, 8.0 } },
        { "4-bar cycle from bar 3 (not split), 4-bar cadence", "cycle 3 7 nosplit", 4, 24.0, 2, { 16.0, 16.0 } },
        { "4-bar cycle from bar 3, 2-bar cadence", "cycle 3 7 split", 2, 24.0, 5, { 8.0, 16.0, 8.0, 16.0, 8.0 } },
        { "count-in from ppq -4, 4-bar cadence", "start 0", 4, 12.0, 1, { 16.0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto rig = loopRig (juce::String ("ppq given\n") + c.script, 512);
        rig->engine->processor().getSettings().barsBetweenModifiers = c.cadence;
        // Speed 1 on a pad with nothing loaded: a firing that changes nothing heard.
        rig->targetOnly ({ 7 });
        for (int i = 0; i < 12; ++i)
            rig->forced.push_back ({ ModifierType::Speed, "1" });
        rig->play (c.seconds);
        ASSERT_EQ (static_cast<int> (rig->due->firings.size()), c.expectedFirings);
        // Where each firing lay in the song.
        const auto& transport = *rig->engine->scriptedTransport();
        for (size_t i = 0; i < c.firstFiringsPpq.size(); ++i)
        {
            const auto sample = rig->due->firings[i].sample;
            double ppq = std::numeric_limits<double>::quiet_NaN();
            for (const auto& piece : rig->pieces)
                if (sample >= piece.renderedSample && sample < piece.renderedSample + piece.length)
                    ppq = transport.ppqAt (static_cast<double> (*piece.position.getTimeInSamples() + (sample - piece.renderedSample)));
            EXPECT_NEAR (ppq, c.firstFiringsPpq[i], 1.0e-6) << "firing " << i;
        }
        EXPECT_LE (rig->worstOffBeat (0, 8, 0), 1.0);
    }
}

TEST (GridLockHost, AForwardLocateFiresAtMostOneModifier)
{
    auto rig = loopRig ("ppq given\nat 3.5 locate 20", 512);
    rig->targetOnly ({ 7 });
    for (int i = 0; i < 12; ++i)
        rig->forced.push_back ({ ModifierType::Speed, "1" });
    rig->play (10.0);
    // Bars 2, 3 and 4 fire before the locate (at 3.5 bars of render: in bar 4); the
    // sixteen bars it skips do not; from bar 20 on, one a bar again.
    std::vector<juce::int64> samples;
    for (const auto& firing : rig->due->firings)
        samples.push_back (firing.sample);
    ASSERT_GE (samples.size(), 4u);
    EXPECT_EQ (samples[0], static_cast<juce::int64> (bar));
    EXPECT_EQ (samples[1], static_cast<juce::int64> (2 * bar));
    EXPECT_EQ (samples[2], static_cast<juce::int64> (3 * bar));
    const auto locateSample = static_cast<juce::int64> (3.5 * bar);
    int justAfter = 0;
    for (const auto s : samples)
        justAfter += s >= locateSample && s < locateSample + static_cast<juce::int64> (bar / 4) ? 1 : 0;
    EXPECT_LE (justAfter, 1);
    EXPECT_LE (rig->worstOffBeat (0, 8, 0), 1.0);
}

TEST (GridLockHost, ABounceFromBarNineSoundsAndFiresLikeBarsNineOnOfTheWholeSong)
{
    // Modifiers off: a loop of three bars, so that bar 9 is not where it starts.
    const auto loop = clickLoop (12);
    const auto render = [&loop] (const char* script, double seconds) {
        auto rig = std::make_unique<Rig> (script, 512);
        rig->load (0, loop);
        rig->installLoads();
        rig->play (seconds);
        return rig;
    };
    const auto whole = render ("ppq given", 32.0);
    const auto fromNine = render ("ppq given\nstart 9", 16.0);
    // After the first few milliseconds (the pad comes in mid-loop, ramped when it
    // must be).
    const auto& a = whole->padAudio (0);
    const auto& b = fromNine->padAudio (0);
    float largest = 0.0f;
    for (size_t i = 480; i < b.size(); ++i)
        largest = std::max (largest, std::abs (a[i + static_cast<size_t> (8 * bar)] - b[i]));
    EXPECT_LT (largest, 1.0e-5f);

    // Modifiers on, with a seed: they fire on the same bar lines from bar 9 on.
    const auto firedBars = [] (const char* script, double seconds) {
        auto rig = loopRig (script, 512);
        rig->engine->processor().getSettings().barsBetweenModifiers = 4;
        rig->setParameter (ParameterLayout::weightParameterId (ModifierType::BufferReverbOn), 1.0f);
        rig->targetOnly ({ 0 });
        rig->play (seconds);
        std::vector<double> bars;
        const auto& transport = *rig->engine->scriptedTransport();
        for (const auto& firing : rig->due->firings)
            for (const auto& piece : rig->pieces)
                if (firing.sample >= piece.renderedSample && firing.sample < piece.renderedSample + piece.length)
                    bars.push_back (1.0 + transport.ppqAt (static_cast<double> (*piece.position.getTimeInSamples() + firing.sample - piece.renderedSample)) / 4.0);
        return bars;
    };
    const auto wholeBars = firedBars ("ppq given", 48.0);
    const auto barsFromNine = firedBars ("ppq given\nstart 9", 32.0);
    std::vector<double> wholeAfterNine;
    for (const double firedAt : wholeBars)
        if (firedAt > 9.0 + 1.0e-9)
            wholeAfterNine.push_back (firedAt);
    EXPECT_EQ (barsFromNine, wholeAfterNine);
    EXPECT_FALSE (barsFromNine.empty());
}

TEST (GridLockHost, StopsAndContinuesLeaveThePadsWhereTheSongIs)
{
    for (const char* reporting : { "given", "derived" })
        for (const int block : { 64, 1024 })
        {
            SCOPED_TRACE (testing::Message() << "ppq " << reporting << ", blocks of " << block);
            const juce::String stops = "at 2.3 stop\nat 2.6 play\nat 3.1 stop\nat 3.9 play\nat 5.2 stop\nat 5.4 locate 5.2\nat 5.8 play\nat 7 stop\nat 7.5 locate 10.5\nat 8 play";
            auto rig = loopRig (juce::String ("ppq ") + reporting + "\n" + stops, block);
            rig->play (24.0);
            EXPECT_LE (rig->worstOffBeat (0, 8, 0), 1.0);
            for (const auto& piece : rig->pieces)
            {
                if (piece.position.getIsPlaying())
                    continue;
                for (int i = 0; i < piece.length; ++i)
                    ASSERT_EQ (rig->recorded[0][static_cast<size_t> (piece.renderedSample + i)], 0.0f) << "stopped, at render sample " << piece.renderedSample + i;
            }
        }
}

TEST (GridLockHost, FiringsFromAGivenOrADerivedPositionLandOnTheSameSampleAndReverseAtOnce)
{
    for (const double bpm : { 90.0, 120.0, 128.0 })
    {
        SCOPED_TRACE (testing::Message() << bpm << " BPM");
        const auto reversed = [bpm] (const char* reporting) {
            auto rig = std::make_unique<Rig> (juce::String ("ppq ") + reporting + "\ntempo " + juce::String (bpm), 1024);
            rig->load (0, testaudio::sine (2, static_cast<int> (rate * 2), rate, 220.0, 0.5f));
            rig->installLoads();
            rig->targetOnly ({ 0 });
            rig->force ({ { ModifierType::Reverse, "" }, { ModifierType::Reverse, "" } });
            rig->play (3.0 * 240.0 / bpm);
            return rig;
        };
        // As hosts that count in ticks report it: ppq rounded to 1920ths of a quarter
        // note (at 90 BPM a tick is 16.7 samples).
        const auto given = reversed ("given ticks 1920");
        const auto derived = reversed ("derived");
        ASSERT_GE (given->due->firings.size(), 2u);
        ASSERT_GE (derived->due->firings.size(), 2u);
        for (size_t i = 0; i < 2; ++i)
        {
            const auto expected = static_cast<juce::int64> (std::ceil (rate * 240.0 / bpm * static_cast<double> (i + 1) - 1.0e-6));
            EXPECT_EQ (given->due->firings[i].sample, expected) << "firing " << i;
            EXPECT_EQ (derived->due->firings[i].sample, expected) << "firing " << i;
        }
        // The tape glides into reverse: no lone sample at the firing, nowhere a step
        // beyond twice the tone's own.
        const float toneStep = 0.5f * 2.0f * juce::MathConstants<float>::pi * 220.0f / static_cast<float> (rate);
        for (const auto* rig : { given.get(), derived.get() })
        {
            const auto& audio = rig->padAudio (0);
            float largest = 0.0f;
            for (size_t i = 1; i < audio.size(); ++i)
                largest = std::max (largest, std::abs (audio[i] - audio[i - 1]));
            EXPECT_LT (largest, 2.0f * toneStep * 0.251189f * 1.6f);
        }
    }
}

} // namespace grid_lock_host_test

namespace grid_lock_host_test
{
TEST (GridLockHost, ALoopThatStartsOnItsDownbeatKeepsItsAttackEveryTimeItGoesRound)
{
    // A one-bar loop of clicks that rise in one sample and die away smoothly (no
    // ringing to tell the seam from the hit): each time the loop goes round, the
    // downbeat's first sample plays at its full height, on the beat.
    const auto loop = testaudio::makeBuffer (2, 96000, [] (int i, int) {
        const int into = i % 24000;
        const float height = i < 24000 ? 0.5f : 0.25f;
        return into < 96 ? height * std::exp (-into / 12.0f) : 0.0f;
    });
    for (const int block : { 480, 512, 1024 })
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << block);
        Rig rig ("ppq given", block);
        rig.load (0, loop);
        rig.installLoads();
        rig.play (8 * 2.0);
        const auto& audio = rig.padAudio (0);
        const float first = audio[0];
        ASSERT_GT (first, 0.0f);
        for (int downbeat = 1; downbeat < 8; ++downbeat)
        {
            const auto at = static_cast<size_t> (downbeat * bar);
            EXPECT_NEAR (audio[at], first, 0.01f * first) << "bar " << downbeat + 1;
            EXPECT_LT (std::abs (audio[at - 1]), 0.01f * first) << "bar " << downbeat + 1 << ": nothing before it";
        }
    }
}
} // namespace grid_lock_host_test
