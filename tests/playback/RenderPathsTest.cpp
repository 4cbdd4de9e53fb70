// Listens to the two render paths: pitch and duration of real material, seams at
// wraps and slice jumps, small host blocks, ping-pong turns and slice sequences.
#include "playback/AudioBuffer.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

namespace render_paths_test
{

using namespace zarnquill;

namespace
{
constexpr double rate = 48000.0;

LoadedAudioData::Ptr makeData (const juce::AudioBuffer<float>& audio, double fileRate = rate)
{
    LoadedAudioData::Ptr data (new LoadedAudioData());
    data->samples = audio;
    data->fileSampleRate = fileRate;
    return data;
}

// Renders `seconds` of the player in host blocks of `block` samples.
juce::AudioBuffer<float> renderSeconds (AudioBuffer& player, double seconds, int block, int* underrunBlocks = nullptr,
    int skipBlocks = 2)
{
    const int total = static_cast<int> (seconds * rate);
    juce::AudioBuffer<float> result (2, total);
    juce::AudioBuffer<float> out (2, block);
    int blocks = 0;
    for (int done = 0; done < total; done += block, ++blocks)
    {
        const int n = std::min (block, total - done);
        out.setSize (2, n, false, false, true);
        out.clear();
        player.processBlock (out);
        for (int channel = 0; channel < 2; ++channel)
            result.copyFrom (channel, done, out, channel, 0, n);
        if (underrunBlocks != nullptr && blocks >= skipBlocks && player.getLastUnderrunSamples() > 0)
            ++*underrunBlocks;
    }
    return result;
}

// Frequency from rising zero crossings (with sub-sample interpolation).
double measureFrequency (const juce::AudioBuffer<float>& audio, int from, int to)
{
    const auto* x = audio.getReadPointer (0);
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = from + 1; i < to; ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double at = (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0.0)
                first = at;
            else
                ++crossings;
            last = at;
        }
    }
    return crossings > 0 ? crossings / ((last - first) / rate) : 0.0;
}

// The RMS of channel 0 from `from` on.
double levelFrom (const juce::AudioBuffer<float>& audio, int from)
{
    const auto* x = audio.getReadPointer (0);
    const int to = audio.getNumSamples();
    double total = 0.0;
    for (int i = from; i < to; ++i)
        total += static_cast<double> (x[i]) * static_cast<double> (x[i]);
    return std::sqrt (total / juce::jmax (1, to - from));
}

// The quietest span of `window` samples from `from` on, as the RMS of channel 0
// over it relative to the RMS of everything from `from` on.
double lowestWindowLevel (const juce::AudioBuffer<float>& audio, int from, int window)
{
    const auto* x = audio.getReadPointer (0);
    const int to = audio.getNumSamples();
    const double mean = levelFrom (audio, from);
    double lowest = std::numeric_limits<double>::max();
    for (int start = from; start + window <= to; start += juce::jmax (1, window / 4))
    {
        double sum = 0.0;
        for (int i = start; i < start + window; ++i)
            sum += static_cast<double> (x[i]) * static_cast<double> (x[i]);
        lowest = std::min (lowest, std::sqrt (sum / window));
    }
    return mean > 0.0 ? lowest / mean : 0.0;
}

// The largest offset a span of `window` samples from `from` on carries (the mean
// of channel 0 over it), relative to the RMS of everything from `from` on. Over
// whole cycles a tone's own mean is nil: what is left was added, such as a step
// that a splice misjudged and smoothed in over its fade.
double largestWindowOffset (const juce::AudioBuffer<float>& audio, int from, int window)
{
    const auto* x = audio.getReadPointer (0);
    const int to = audio.getNumSamples();
    double largest = 0.0;
    for (int start = from; start + window <= to; start += juce::jmax (1, window / 4))
    {
        double sum = 0.0;
        for (int i = start; i < start + window; ++i)
            sum += static_cast<double> (x[i]);
        largest = std::max (largest, std::abs (sum / window));
    }
    const double mean = levelFrom (audio, from);
    return mean > 0.0 ? largest / mean : 0.0;
}

struct Player
{
    explicit Player (int block = 512, const juce::AudioBuffer<float>& audio = testaudio::sine (2, 4 * 48000, rate, 440.0),
        double fileRate = rate)
    {
        player.prepare (rate, block);
        player.setLoadedAudioData (makeData (audio, fileRate));
        player.setRandomSeed (1234);
        player.play();
    }
    AudioBuffer player { 0 };
};
} // namespace

TEST (RenderPaths, PitchAndSpeedMoveATonesFrequency)
{
    struct Case
    {
        const char* name;
        double speed, stretch, pitch, expectedHz;
    };
    const Case cases[] = {
        { "plain", 1.0, 1.0, 0.0, 440.0 },
        { "tape speed 2", 2.0, 1.0, 0.0, 880.0 },
        { "tape speed 0.5", 0.5, 1.0, 0.0, 220.0 },
        { "tape reverse", -1.0, 1.0, 0.0, 440.0 },
        { "stretch 2 keeps pitch", 1.0, 2.0, 0.0, 440.0 },
        { "stretch 0.5 keeps pitch", 1.0, 0.5, 0.0, 440.0 },
        { "octave up", 1.0, 1.0, 12.0, 880.0 },
        { "octave down", 1.0, 1.0, -12.0, 220.0 },
        { "stretch 2 and octave up", 1.0, 2.0, 12.0, 880.0 },
        { "reverse stretched", -1.0, 2.0, 0.0, 440.0 },
    };
    for (const auto& c : cases)
    {
        Player p;
        p.player.setSpeed (c.speed);
        p.player.setStretchRatio (c.stretch);
        p.player.setPitchSemiTones (c.pitch);
        const auto audio = renderSeconds (p.player, 1.5, 512);
        const double hz = measureFrequency (audio, static_cast<int> (0.4 * rate), static_cast<int> (1.4 * rate));
        EXPECT_NEAR (hz, c.expectedHz, c.expectedHz * 0.01) << c.name;
        EXPECT_TRUE (testaudio::allFinite (audio)) << c.name;
    }
}

TEST (RenderPaths, StretchChangesHowFastTheSampleIsConsumed)
{
    for (const double stretch : { 0.5, 2.0, 4.0 })
    {
        Player p (512, testaudio::sine (2, 12 * 48000, rate, 440.0));
        p.player.setStretchRatio (stretch);
        renderSeconds (p.player, 0.5, 512); // priming
        const double before = p.player.position.load();
        renderSeconds (p.player, 1.0, 512);
        const double consumedSeconds = (p.player.position.load() - before) / rate;
        // A ratio above 1 plays the sample faster: stretch 2 halves its duration.
        EXPECT_NEAR (consumedSeconds, stretch, stretch * 0.05) << stretch;
    }
}

TEST (RenderPaths, TimeStretchDeliversEveryBlockAtSmallHostBlocks)
{
    struct Setting
    {
        double speed, stretch, pitch;
    };
    std::vector<Setting> settings;
    for (const double speed : { 1.0, -1.0 })
    {
        for (const double stretch : { 0.25, 0.5, 2.0, 4.0 })
            settings.push_back ({ speed, stretch, 0.0 });
        for (const double pitch : { -24.0, -12.0, 12.0, 24.0 })
            settings.push_back ({ speed, 1.0, pitch });
        settings.push_back ({ speed * 2.0, 1.5, 0.0 });
    }

    for (const int block : { 32, 64, 128, 512, 4096 })
        for (const auto& s : settings)
        {
            Player p (block, testaudio::sine (2, 2 * 48000, rate, 330.0));
            p.player.setSpeed (s.speed);
            p.player.setStretchRatio (s.stretch);
            p.player.setPitchSemiTones (s.pitch);
            int underruns = 0;
            // Every block must be full, the first (where the stretcher is primed) too.
            const auto audio = renderSeconds (p.player, 1.0, block, &underruns, 0);
            EXPECT_EQ (underruns, 0) << "block " << block << " speed " << s.speed << " stretch " << s.stretch << " pitch " << s.pitch;
            EXPECT_GT (testaudio::rms (audio), 0.1) << "block " << block;
        }
}

// From the fastest stretcher tempo (stretch 4 two octaves down: tempo 16) to slow
// ones, with and without a turn of direction or a pitch: the input the fast tempo left
// in the stretcher comes out a sequence or so per block as the tempo falls, never as
// a burst of many sequences in one block (in a seeded storm, 69 000 frames at once
// cost one pad 5 ms of a 10.7 ms block). The stretcher's queue is counted, not timed.
TEST (RenderPaths, AFallingStretchTempoNeverTurnsTheFastBacklogIntoOneBurst)
{
    constexpr int block = 512;
    struct Change
    {
        double speedFrom, speedTo, stretchTo, pitchTo;
    };
    const Change changes[] = {
        { 1.0, 1.0, 0.25, 0.0 },
        { 1.0, 1.0, 0.5, -1.0 },
        { -1.0, 1.0, 0.5, -1.0 },
        { -1.0, 1.0, 0.25, -1.0 },
        { -1.0, -1.0, 0.5, -1.0 },
        { 1.0, 1.0, 0.25, 12.0 },
    };
    // What a block may leave queued: a block, the sequence (60 ms) fed ahead, and a
    // sequence or so that a falling tempo brings out.
    const int mostAllowed = static_cast<int> (3.0 * 0.060 * rate);
    for (const auto& c : changes)
    {
        SCOPED_TRACE (testing::Message() << "speed " << c.speedFrom << " -> " << c.speedTo << ", stretch 4 -> " << c.stretchTo
                                         << ", pitch -24 -> " << c.pitchTo);
        Player p (block, testaudio::sine (2, 12 * 48000, rate, 330.0));
        p.player.setSpeed (c.speedFrom);
        p.player.setStretchRatio (4.0);
        p.player.setPitchSemiTones (-24.0);
        renderSeconds (p.player, 2.0, block);

        p.player.setSpeed (c.speedTo);
        p.player.setStretchRatio (c.stretchTo);
        p.player.setPitchSemiTones (c.pitchTo);
        juce::AudioBuffer<float> out (2, block);
        int mostQueued = 0, underruns = 0;
        for (int i = 0; i < 200; ++i)
        {
            out.clear();
            p.player.processBlock (out);
            underruns += p.player.getLastUnderrunSamples() > 0 ? 1 : 0;
            mostQueued = std::max (mostQueued, static_cast<int> (p.player.getStretcher().numSamples()));
        }
        EXPECT_LT (mostQueued, mostAllowed);
        EXPECT_EQ (underruns, 0);
    }
}

// At the fastest stretcher tempo (stretch 2 at double speed, two octaves down: tempo
// 16) one sequence of the library takes 36 864 source frames. The stretcher reads the
// source a share at a time, every block, not a whole sequence in one block every
// eighteenth (2.5 ms of one pad's block in a seeded storm). Counted, not timed: how
// far the pad's position moves in one block.
TEST (RenderPaths, AFastStretcherReadsItsSourceEveryBlockNotASequenceAtOnce)
{
    constexpr int block = 512;
    Player p (block, testaudio::sine (2, 60 * 48000, rate, 330.0));
    p.player.setSpeed (2.0);
    p.player.setStretchRatio (2.0);
    p.player.setPitchSemiTones (-24.0);
    renderSeconds (p.player, 1.0, block);

    juce::AudioBuffer<float> out (2, block);
    double mostInOneBlock = 0.0;
    int underruns = 0;
    for (int i = 0; i < 200; ++i)
    {
        const double before = p.player.position.load();
        out.clear();
        p.player.processBlock (out);
        underruns += p.player.getLastUnderrunSamples() > 0 ? 1 : 0;
        mostInOneBlock = std::max (mostInOneBlock, p.player.position.load() - before);
    }
    // A block plays 4 x 512 source frames' worth; a share is twice that.
    EXPECT_LT (mostInOneBlock, 12000.0);
    EXPECT_GT (mostInOneBlock, 0.0);
    EXPECT_EQ (underruns, 0);
}

// A pad playing plainly that a modifier sends onto the stretcher (a pitch, a stretch,
// with or without reverse): priming gives the library its lag and what the block
// needs, so the switching block processes about what a steady block does, not half a
// second of output that the next blocks then only read (one pad's priming cost 2.3 ms
// of a 10.7 ms block in a seeded storm). Counted, not timed: what the library holds
// after the switching block against the most it holds in the steady blocks after,
// give or take the block's worth a fresh start plays through to reach the library's
// second sequence (its first runs at the input's own speed and is thrown away).
TEST (RenderPaths, SwitchingOntoTheStretcherPrimesForTheBlockNotForManySequences)
{
    constexpr int block = 512;
    struct Switch
    {
        double speed, stretch, pitch;
    };
    const Switch switches[] = {
        { 1.0, 1.0, 12.0 },
        { 1.0, 1.0, -12.0 },
        { -1.0, 1.0, 12.0 },
        { 1.0, 0.5, 0.0 },
        { -1.0, 0.5, 0.0 },
        { 1.0, 0.25, 0.0 },
        { 1.0, 2.0, 0.0 },
        { 0.5, 1.0, 12.0 },
        { 1.0, 1.0, 24.0 },
    };
    for (const auto& s : switches)
    {
        SCOPED_TRACE (testing::Message() << "speed " << s.speed << " stretch " << s.stretch << " pitch " << s.pitch);
        Player p (block, testaudio::sine (2, 12 * 48000, rate, 330.0));
        renderSeconds (p.player, 0.5, block);
        ASSERT_EQ (p.player.getStretcher().numSamples(), 0u) << "the pad played plainly before the switch";

        p.player.setSpeed (s.speed);
        p.player.setStretchRatio (s.stretch);
        p.player.setPitchSemiTones (s.pitch);
        juce::AudioBuffer<float> out (2, block);
        int underruns = 0, heldAfterSwitch = 0, mostHeldWhenSteady = 0;
        for (int i = 0; i < 100; ++i)
        {
            out.clear();
            p.player.processBlock (out);
            underruns += p.player.getLastUnderrunSamples() > 0 ? 1 : 0;
            const auto held = static_cast<int> (p.player.getStretcher().numSamples());
            if (i == 0)
                heldAfterSwitch = held;
            else if (i >= 20) // the smoothed settings have landed
                mostHeldWhenSteady = std::max (mostHeldWhenSteady, held);
        }
        EXPECT_GT (heldAfterSwitch, 0) << "the switch went onto the stretcher";
        EXPECT_LE (heldAfterSwitch, mostHeldWhenSteady + block);
        EXPECT_EQ (underruns, 0);
    }
}

TEST (RenderPaths, NoSeamsAtWrapsSliceJumpsOrPathSwitches)
{
    // A low tone has small sample-to-sample steps; a click from a seam stands out.
    // The tone starts at zero, so a pad that starts it plays no jump either: the
    // whole render is measured, from its first sample, and a fade-in from silence
    // passes while a fade restarted at a block boundary does not.
    const auto tone = testaudio::sine (2, 48000, rate, 110.0, 0.8f);
    const float toneStep = testaudio::largestStep (tone);

    struct Case
    {
        const char* name;
        std::function<void (AudioBuffer&)> setUp;
        std::function<void (AudioBuffer&)> midway;
    };
    const Case cases[] = {
        { "wrap at the sample end", [] (AudioBuffer&) {}, [] (AudioBuffer&) {} },
        { "loop window", [] (AudioBuffer& b) { b.setLoopWindow (1234, 20000); }, [] (AudioBuffer&) {} },
        { "random slices", [] (AudioBuffer& b) { b.setNumSlices (16); b.startContinuousRandomSlicing(); }, [] (AudioBuffer&) {} },
        { "slice repeater", [] (AudioBuffer& b) { b.startSliceRepeater (16, 4); }, [] (AudioBuffer&) {} },
        { "into the stretcher", [] (AudioBuffer&) {}, [] (AudioBuffer& b) { b.setStretchRatio (2.0); } },
        { "out of the stretcher", [] (AudioBuffer& b) { b.setPitchSemiTones (12.0); }, [] (AudioBuffer& b) { b.setPitchSemiTones (0.0); } },
        { "reverse", [] (AudioBuffer&) {}, [] (AudioBuffer& b) { b.setSpeed (-1.0); } },
        { "starts stretched", [] (AudioBuffer& b) { b.setStretchRatio (2.0); }, [] (AudioBuffer&) {} },
        // The window cuts the tone mid-cycle, and its end lies too close to the
        // data's end for a crossfade: the splice itself must not click.
        { "stretched wrap of a cut loop", [] (AudioBuffer& b) { b.setLoopWindow (0, 47000); b.setStretchRatio (2.0); }, [] (AudioBuffer&) {} },
        { "stretched wrap backwards", [] (AudioBuffer& b) { b.setLoopWindow (0, 47000); b.setStretchRatio (2.0); b.setSpeed (-1.0); }, [] (AudioBuffer&) {} },
        { "starts stretched slower", [] (AudioBuffer& b) { b.setStretchRatio (0.5); }, [] (AudioBuffer&) {} },
        { "starts an octave down", [] (AudioBuffer& b) { b.setPitchSemiTones (-12.0); }, [] (AudioBuffer&) {} },
        // The pitch joins a stretch already sounding: the resampler comes in mid-stream.
        { "stretched, then an octave up", [] (AudioBuffer& b) { b.setStretchRatio (2.0); }, [] (AudioBuffer& b) { b.setPitchSemiTones (12.0); } },
        { "stretched, then faster", [] (AudioBuffer& b) { b.setStretchRatio (0.5); }, [] (AudioBuffer& b) { b.setSpeed (2.0); } },
        { "restarts stretched", [] (AudioBuffer& b) { b.setStretchRatio (2.0); },
            [] (AudioBuffer& b) {
                // A transport stop and start: the pad renders silence once, then plays on.
                b.stop();
                juce::AudioBuffer<float> silent (2, 64);
                b.processBlock (silent);
                b.play();
            } },
    };
    for (const int block : { 32, 64, 256, 512, 1024, 4096 })
        for (const auto& c : cases)
        {
            Player p (block, tone);
            c.setUp (p.player);
            const auto first = renderSeconds (p.player, 0.6, block);
            c.midway (p.player);
            const auto second = renderSeconds (p.player, 1.4, block);
            EXPECT_LT (testaudio::largestStep (first), toneStep * 4.0f) << c.name << ", block " << block;
            EXPECT_LT (testaudio::largestStep (second), toneStep * 4.0f) << c.name << ", block " << block;
        }
}

// A seamless two-second tone loops as a pad loaded in the plug-in does: inside a
// loop window over the whole sample, or, as a test player starts, without one.
// Every wrap must keep the tone's level, whatever the stretcher makes of it.
TEST (RenderPaths, StretchedToneStaysLevelAcrossLoopWraps)
{
    const auto tone = testaudio::sine (1, 2 * 48000, rate, 440.0);
    struct Setting
    {
        const char* name;
        double stretch, pitch;
    };
    const Setting settings[] = { { "stretch 2", 2.0, 0.0 }, { "stretch 0.5", 0.5, 0.0 }, { "octave up", 1.0, 12.0 } };
    for (const int block : { 32, 512, 4096 })
        for (const auto& s : settings)
            for (const bool window : { true, false })
            {
                Player p (block, tone);
                if (window)
                    p.player.setLoopWindow (0, tone.getNumSamples());
                p.player.setStretchRatio (s.stretch);
                p.player.setPitchSemiTones (s.pitch);
                // Eight seconds hold four to eight wraps; the first fade-in is over
                // well before 0.2 s.
                const auto audio = renderSeconds (p.player, 8.0, block);
                EXPECT_GT (lowestWindowLevel (audio, static_cast<int> (0.2 * rate), static_cast<int> (0.01 * rate)), 0.5)
                    << s.name << ", block " << block << (window ? ", loop window" : "");
            }
}

// A seamless two-second tone wraps without a dip or a step on either path: with no
// loop window, inside one over the whole sample (as every pad loaded in the
// plug-in plays), and inside windows over part of it, one whose ends lie far from
// the data's and one whose ends lie closer to them than a fade reaches. Both
// windows hold whole cycles, so each wrap joins the tone in phase. A seamless sine
// has no quiet moment of its own: the quietest span is at a wrap. Spans hold whole
// cycles of the tone that plays, so that a span's own phase does not read as a
// dip; the stretcher's own wobble leaves it a little more room than tape. A splice
// that misjudges the step between old and new adds an offset that decays over the
// fade; ten cycles average the crossfades' own swell away, not such an offset.
// A playhead between frames (three-quarter speed) wraps between frames too.
TEST (RenderPaths, SeamlessLoopWrapsLeaveNoDipAndNoStep)
{
    const auto tone = testaudio::sine (1, 2 * 48000, rate, 440.0);
    const int from = static_cast<int> (0.2 * rate);
    struct Setting
    {
        const char* name;
        double speed, stretch, pitch, floor;
    };
    const Setting settings[] = {
        { "tape speed 1", 1.0, 1.0, 0.0, 0.9 },
        { "tape speed 2", 2.0, 1.0, 0.0, 0.9 },
        { "tape speed 0.5", 0.5, 1.0, 0.0, 0.9 },
        { "tape reverse", -1.0, 1.0, 0.0, 0.9 },
        { "tape reverse at 0.75", -0.75, 1.0, 0.0, 0.9 },
        { "stretch 2", 1.0, 2.0, 0.0, 0.8 },
        { "octave up", 1.0, 1.0, 12.0, 0.8 },
        { "stretch 2, octave down", 1.0, 2.0, -12.0, 0.8 },
    };
    struct Window
    {
        const char* name;
        juce::int64 start, end; // end 0: no loop window
    };
    const Window windows[] = { { "no loop window", 0, 0 }, { "whole sample", 0, 96000 }, { "inner part", 12000, 84000 },
        { "part near both ends", 600, 95400 } };
    for (const int block : { 32, 512 })
        for (const auto& s : settings)
            for (const auto& w : windows)
            {
                Player p (block, tone);
                if (w.end > 0)
                    p.player.setLoopWindow (w.start, w.end);
                p.player.setSpeed (s.speed);
                p.player.setStretchRatio (s.stretch);
                p.player.setPitchSemiTones (s.pitch);
                const double hz = 440.0 * std::abs (s.speed) * std::pow (2.0, s.pitch / 12.0);
                const int span = static_cast<int> (std::round (std::ceil (0.003 * hz) / hz * rate));
                // Nine seconds hold two wraps even at half speed.
                const auto audio = renderSeconds (p.player, 9.0, block);
                EXPECT_GT (lowestWindowLevel (audio, from, span), s.floor) << s.name << ", " << w.name << ", block " << block;
                const int tenCycles = static_cast<int> (std::round (10.0 / hz * rate));
                EXPECT_LT (largestWindowOffset (audio, from, tenCycles), 0.015) << s.name << ", " << w.name << ", block " << block;
            }
}

// Every pass of a tape loop plays its region frame by frame up to the region's last
// frame (a loop window's end is exclusive), and the next pass ends a region's
// length later: a wrap neither drops a frame nor adds one from outside the region.
// A rising ramp shows which frame plays; the wrap's fade covers a pass's first
// frames, so only the rest is compared with the data.
TEST (RenderPaths, NoisyLoopWrapsNeitherThumpNorSwell)
{
    // A drum loop's end is noise (a cymbal tail), not a tone: where its material
    // would have gone on past the end cannot be guessed from its last samples, and a
    // splice that guesses wrong must cost a declick's length, not a thump.
    juce::Random noise (17);
    const auto loop = testaudio::makeBuffer (1, 48000, [&] (int, int) { return noise.nextFloat() - 0.5f; });
    const int window = static_cast<int> (0.01 * rate);
    for (const double speed : { 1.0, 2.0, -1.0 })
        for (const bool wholeWindow : { false, true })
        {
            Player p (512, loop);
            p.player.setSpeed (speed);
            if (wholeWindow)
                p.player.setLoopWindow (0, loop.getNumSamples());
            const auto audio = renderSeconds (p.player, 4.0, 512);
            const int from = static_cast<int> (0.1 * rate);
            const double mean = levelFrom (audio, from);
            double loudest = 0.0;
            for (int start = from; start + window <= audio.getNumSamples(); start += window / 4)
            {
                const juce::AudioBuffer<float> span (const_cast<float* const*> (audio.getArrayOfReadPointers()), 1, start, window);
                loudest = std::max (loudest, testaudio::rms (span));
            }
            EXPECT_LT (loudest / mean, 1.3) << "speed " << speed << (wholeWindow ? " with" : " without") << " a window";
            EXPECT_LT (testaudio::peak (audio), 0.6f) << "speed " << speed << (wholeWindow ? " with" : " without") << " a window";
        }
}

TEST (RenderPaths, TapeLoopPassPlaysEveryFrameOfItsRegion)
{
    constexpr int total = 4000, fade = 960; // the 20 ms crossfade at 48 kHz
    const auto ramp = testaudio::makeBuffer (1, total, [] (int i, int) { return static_cast<float> (i + 1) / 8192.0f; });
    const auto frame = [&ramp] (int i) { return ramp.getSample (0, i); };
    struct Region
    {
        const char* name;
        int start, end;
        bool window;
    };
    const Region regions[] = { { "no loop window", 0, total, false }, { "whole-sample window", 0, total, true },
        { "window over part", 1000, 3000, true } };
    for (const int block : { 32, 512 })
        for (const double speed : { 1.0, -1.0 })
            for (const auto& r : regions)
            {
                const auto where = juce::String (r.name) + ", speed " + juce::String (speed) + ", block " + juce::String (block);
                Player p (block, ramp);
                if (r.window)
                    p.player.setLoopWindow (r.start, r.end);
                p.player.setSpeed (speed);
                const auto audio = renderSeconds (p.player, 6.0 * total / rate, block);
                const auto* x = audio.getReadPointer (0);
                const int length = r.end - r.start;
                const int last = speed > 0.0 ? r.end - 1 : r.start; // a pass's last frame
                const int back = speed > 0.0 ? -1 : 1; // towards its first

                // A player starts at speed 1 and ramps to the speed it is given, and a
                // wrap during the ramp falls between frames; the pass looked at ends
                // after three regions' lengths, where the last frame follows the one
                // before it, and the one before it is a whole pass after the ramp too.
                int q = 3 * length;
                while (q < 4 * length && !(x[q] == frame (last) && x[q - 1] == frame (last + back)))
                    ++q;
                ASSERT_LT (q, 4 * length) << "no pass ends on the region's last frame: " << where;

                int outOfOrder = 0, notRepeated = 0;
                for (int j = 0; j < length; ++j)
                {
                    if (j < length - fade - 1 && x[q - j] != frame (last + back * j))
                        ++outOfOrder;
                    if (x[q - j + length] != x[q - j])
                        ++notRepeated;
                }
                EXPECT_EQ (outOfOrder, 0) << where;
                EXPECT_EQ (notRepeated, 0) << "the next pass is not a region's length later: " << where;
            }
}

// A loop of one cycle keeps its pitch on both paths, and on the stretch path
// whichever reader feeds the stretcher: the straight copy, or frame by frame
// (backwards, inside a loop window, or from a file at another rate). A pass one
// frame short or long moves the pitch of a 100-frame cycle by 1 %, and so does a
// pass rounded up to whole steps when the steps do not fit the loop; a playhead
// that stops between the last frame and the end plays no tone at all.
TEST (RenderPaths, SingleCycleLoopKeepsItsPitch)
{
    struct Case
    {
        const char* name;
        double speed, stretch, fileRate, hz;
        bool window;
    };
    const Case cases[] = {
        { "tape", 1.0, 1.0, 48000.0, 480.0, false },
        { "tape backwards", -1.0, 1.0, 48000.0, 480.0, false },
        { "tape, file at 44 kHz", 1.0, 1.0, 44000.0, 440.0, false },
        { "tape, file at 44 kHz, backwards", -1.0, 1.0, 44000.0, 440.0, false },
        { "tape, file at 44 kHz, whole-sample window", 1.0, 1.0, 44000.0, 440.0, true },
        { "stretched", 1.0, 2.0, 48000.0, 480.0, false },
        { "stretched backwards", -1.0, 2.0, 48000.0, 480.0, false },
        { "stretched, whole-sample window", 1.0, 2.0, 48000.0, 480.0, true },
        { "stretched backwards, whole-sample window", -1.0, 2.0, 48000.0, 480.0, true },
        { "stretched, file at half the rate", 1.0, 2.0, 24000.0, 480.0, false },
        { "stretched, file at half the rate, whole-sample window", 1.0, 2.0, 24000.0, 480.0, true },
        { "stretched, file at half the rate, backwards", -1.0, 2.0, 24000.0, 480.0, false },
        { "stretched, file at 44 kHz", 1.0, 2.0, 44000.0, 440.0, false },
        { "stretched, file at 44 kHz, backwards, whole-sample window", -1.0, 2.0, 44000.0, 440.0, true },
    };
    for (const int block : { 32, 512 })
        for (const auto& c : cases)
        {
            const int frames = static_cast<int> (c.fileRate / c.hz);
            const auto cycle = testaudio::makeBuffer (1, frames, [frames] (int i, int) {
                return 0.5f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * i / frames));
            });
            Player p (block, cycle, c.fileRate);
            if (c.window)
                p.player.setLoopWindow (0, frames);
            p.player.setSpeed (c.speed);
            p.player.setStretchRatio (c.stretch);
            const auto audio = renderSeconds (p.player, 3.0, block);
            EXPECT_NEAR (measureFrequency (audio, static_cast<int> (0.5 * rate), audio.getNumSamples()), c.hz, c.hz * 0.002)
                << c.name << ", block " << block;
        }
}

TEST (RenderPaths, PingPongTurnsAtItsPeriod)
{
    // A rising ramp shows the direction: values grow while playing forward.
    const auto ramp = testaudio::makeBuffer (1, 200000, [] (int i, int) { return static_cast<float> (i) / 200000.0f; });
    for (const double stretch : { 1.0, 2.0 })
    {
        AudioBuffer player (0);
        player.prepare (44100.0, 441);
        player.setLoadedAudioData (makeData (ramp, 44100.0));
        player.setSpeed (-1.0);
        player.position.store (50000.0);
        player.setPingPongMode (true, 0.25, 120.0, 44100.0);
        EXPECT_EQ (player.getSpeed(), 1.0) << "ping-pong starts forward";
        EXPECT_DOUBLE_EQ (player.getPingPongPeriod(), 22050.0);
        player.setStretchRatio (stretch);
        player.play();

        // Count direction changes over 2 seconds of source material.
        juce::AudioBuffer<float> out (2, 441);
        int turns = 0;
        double lastSpeed = player.getSpeed();
        const int blocks = static_cast<int> (2.0 * 44100.0 / stretch / 441.0);
        for (int i = 0; i < blocks; ++i)
        {
            out.clear();
            player.processBlock (out);
            if ((player.getSpeed() < 0.0) != (lastSpeed < 0.0))
                ++turns;
            lastSpeed = player.getSpeed();
        }
        // Two seconds of source at 120 BPM hold four beats: four turns, give or take
        // the one at the very end.
        EXPECT_GE (turns, 3) << stretch;
        EXPECT_LE (turns, 4) << stretch;
    }
}

TEST (Slicing, GeometryAndCommandClamps)
{
    AudioBuffer player (0);
    player.prepare (rate, 512);
    player.setLoadedAudioData (makeData (testaudio::sine (1, 1000, rate, 100.0)));
    player.setNumSlices (8);
    EXPECT_EQ (player.getSliceStartPosition (3, 1000), 375.0);
    EXPECT_EQ (player.getSliceEndPosition (3, 1000), 500.0);
    EXPECT_EQ (player.getSliceStartPosition (8, 1000), 0.0) << "invalid slice";
    player.setLoopWindow (200, 600);
    EXPECT_EQ (player.getSliceStartPosition (0, 1000), 200.0);
    EXPECT_EQ (player.getSliceEndPosition (0, 1000), 250.0);

    player.startArpSlicing (2, 12, 0);
    EXPECT_EQ (player.getParams().numSlices, 4);
    EXPECT_EQ (player.getParams().sliceSequence.size(), 8u);
    EXPECT_EQ (player.getParams().sequencePasses, 1);

    player.startSliceRepeater (100, 2);
    EXPECT_EQ (player.getParams().numSlices, 64);
    ASSERT_EQ (player.getParams().sliceSequence.size(), 4u);
    for (int entry : player.getParams().sliceSequence)
        EXPECT_EQ (entry, player.getParams().sliceSequence[0]);
    EXPECT_TRUE (player.isSliceModeActive());

    player.exitSlicingMode();
    EXPECT_FALSE (player.isSliceModeActive());
    EXPECT_TRUE (player.getParams().sliceSequence.empty());
}

TEST (Slicing, RepeaterPlaysOneSliceItsCountThenDrawsAnother)
{
    // 16 slices of a 16 000-sample ramp; the slice being played is read off the
    // output values.
    const auto ramp = testaudio::makeBuffer (1, 16000, [] (int i, int) { return static_cast<float> (i) / 16000.0f; });
    AudioBuffer player (0);
    player.prepare (rate, 100);
    player.setLoadedAudioData (makeData (ramp));
    player.setRandomSeed (99);
    player.play();
    player.startSliceRepeater (16, 4);

    std::vector<int> slicePerBlock;
    juce::AudioBuffer<float> out (2, 100);
    for (int i = 0; i < 160; ++i) // 16 slice lengths of 1000 samples
    {
        out.clear();
        player.processBlock (out);
        slicePerBlock.push_back (player.getCurrentSlice());
    }
    // Each slice plays for 10 blocks; a repeater of 4 holds a slice for 40 blocks
    // (a block either side of the boundary may straddle it).
    juce::String played;
    for (int slice : slicePerBlock)
        played << slice << " ";
    for (int group = 0; group < 4; ++group)
        for (int i = 2; i < 39; ++i)
            ASSERT_EQ (slicePerBlock[static_cast<size_t> (group * 40 + i)], slicePerBlock[static_cast<size_t> (group * 40 + 2)])
                << "group " << group << " block " << i << ": " << played;
}

TEST (Slicing, PlainSliceLoopBackwardsWrapsToTheSlicesLastSample)
{
    const auto ramp = testaudio::makeBuffer (1, 8000, [] (int i, int) { return static_cast<float> (i) / 8000.0f; });
    AudioBuffer player (0);
    player.prepare (rate, 256);
    player.setLoadedAudioData (makeData (ramp));
    player.setNumSlices (8);
    player.setSpeed (-1.0);
    player.triggerSlice (2); // 2000..2999
    player.play();
    juce::AudioBuffer<float> out (2, 256);
    for (int i = 0; i < 20; ++i)
    {
        out.clear();
        player.processBlock (out);
        EXPECT_GE (player.position.load(), 1999.0);
        EXPECT_LE (player.position.load(), 2999.0);
    }
    EXPECT_EQ (player.getCurrentSlice(), 2);
}
} // namespace render_paths_test
