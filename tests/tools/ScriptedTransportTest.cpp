// The scripted host reports its transport as the real hosts do: Ardour's stop one
// block on, locates, cycles split on the loop's end or wrapped at the next block, a
// pre-roll from negative positions, tempo changes with a continuous ppq, and LV2's
// reports without a ppq. Only what the host tells is checked here, not what the
// engine makes of it.
#include "EngineHarness.h"
#include "ScriptedTransport.h"

#include <gtest/gtest.h>

namespace scripted_transport_test
{

using namespace zarnquill;
using Piece = ScriptedTransport::Piece;

namespace
{
HostScript scriptOf (const juce::String& text)
{
    const auto parsed = parseHostScript (text);
    EXPECT_TRUE (parsed.script) << parsed.error;
    return parsed.script.value_or (HostScript {});
}

// Every piece of `blocks` host blocks, in render order.
std::vector<Piece> play (ScriptedTransport& transport, int blocks, int blockSize)
{
    std::vector<Piece> pieces;
    for (int block = 0; block < blocks; ++block)
        for (const auto& piece : transport.nextBlock (blockSize))
            pieces.push_back (piece);
    return pieces;
}

juce::int64 samplesOf (const Piece& piece) { return *piece.position.getTimeInSamples(); }
bool playingIn (const Piece& piece) { return piece.position.getIsPlaying(); }

const Piece& pieceAt (const std::vector<Piece>& pieces, juce::int64 renderedSample)
{
    for (const auto& piece : pieces)
        if (piece.renderedSample <= renderedSample && renderedSample < piece.renderedSample + juce::jmax (1, piece.length))
            return piece;
    ADD_FAILURE() << "no piece holds rendered sample " << renderedSample;
    return pieces.front();
}
} // namespace

// Ardour, 1024-sample blocks: "frame 643072 speed 1", then "frame 644096 speed 0".
TEST (ScriptedTransport, StopIsReportedOneBlockOnThenStandsStill)
{
    for (const juce::String reporting : { "given", "derived" })
    {
        // 6.709 bars of 96 000 samples fall inside the block from 643 072.
        ScriptedTransport transport (scriptOf ("ppq " + reporting + "\nat 6.709 stop"), 48000.0, 120.0);
        const auto pieces = play (transport, 640, 1024);
        ASSERT_EQ (pieces.size(), 640u) << "a transport without a cycle hands on whole blocks";

        const auto& lastPlayed = pieceAt (pieces, 643072);
        EXPECT_TRUE (playingIn (lastPlayed)) << reporting;
        EXPECT_EQ (samplesOf (lastPlayed), 643072) << reporting;

        for (juce::int64 at = 644096; at < 640 * 1024; at += 1024)
        {
            const auto& stopped = pieceAt (pieces, at);
            EXPECT_FALSE (playingIn (stopped)) << reporting << " at " << at;
            EXPECT_EQ (samplesOf (stopped), 644096) << reporting << ": moved on by the last played block, then stands";
            EXPECT_EQ (stopped.length, 1024) << "the stopped host still hands on every block";
            if (reporting == "given")
            {
                EXPECT_DOUBLE_EQ (*stopped.position.getPpqPosition(), 644096.0 / 24000.0);
            }
        }
    }
}

TEST (ScriptedTransport, LocateJumpsAtTheBlockWhetherPlayingOrStopped)
{
    // 512-sample blocks at 48 kHz and 120 BPM: bar 3 of the render starts block 375.
    struct Case
    {
        const char* script;
        juce::int64 locatedAt; // rendered sample of the first block at the new position
        bool playingThere;
        juce::int64 before, after; // song samples of the block before and after it
    };
    const Case cases[] = {
        { "at 2 locate 5", 192000, true, 191488, 384512 },
        { "at 2 locate 2.5", 192000, true, 191488, 144512 }, // backwards, to half a bar
        { "at 1 stop\nat 2 locate 5\nat 3 play", 192000, false, 96256, 384000 },
        { "at 1 stop\nat 2 locate 0.5", 192000, false, 96256, -48000 }, // into the pre-roll
    };
    for (const auto& c : cases)
    {
        ScriptedTransport transport (scriptOf (c.script), 48000.0, 120.0);
        const auto pieces = play (transport, 700, 512);
        const auto& located = pieceAt (pieces, c.locatedAt);
        const auto toBar = juce::String (c.script).fromLastOccurrenceOf ("locate ", false, false).upToFirstOccurrenceOf ("\n", false, false).getDoubleValue();
        EXPECT_EQ (samplesOf (pieceAt (pieces, c.locatedAt - 512)), c.before) << c.script;
        EXPECT_EQ (samplesOf (located), static_cast<juce::int64> ((toBar - 1.0) * 96000.0)) << c.script;
        EXPECT_DOUBLE_EQ (*located.position.getPpqPosition(), (toBar - 1.0) * 4.0) << c.script;
        EXPECT_EQ (playingIn (located), c.playingThere) << c.script;
        EXPECT_EQ (samplesOf (pieceAt (pieces, c.locatedAt + 512)), c.after) << c.script;
    }

    // Rolling again (at bar 4 of the render, block 750) from where the locate left a
    // stopped transport.
    ScriptedTransport transport (scriptOf ("at 1 stop\nat 2 locate 5\nat 4 play"), 48000.0, 120.0);
    const auto pieces = play (transport, 800, 512);
    EXPECT_FALSE (playingIn (pieceAt (pieces, 383488)));
    EXPECT_TRUE (playingIn (pieceAt (pieces, 384000)));
    EXPECT_EQ (samplesOf (pieceAt (pieces, 384000)), 384000);
    EXPECT_EQ (samplesOf (pieceAt (pieces, 384512)), 384512);
}

// A split cycle: no piece crosses the loop's end, a piece ends exactly on it and
// the next starts exactly on its start, on every pass; a host block's pieces still
// fill the block.
TEST (ScriptedTransport, SplitCycleEndsAPieceOnTheLoopEndAndStartsTheNextOnItsStart)
{
    struct Case
    {
        const char* script;
        double rate;
        int block;
        int blocks;
        int wraps; // passes over the loop's end in that time
    };
    const Case cases[] = {
        // [3, 5) at 44.1 kHz: 176 400 to 352 800, which 1024-sample blocks miss.
        // Wraps at 4, 6, 8 and 10 bars of render (88 200 samples each).
        { "cycle 3 5 split", 44100.0, 1024, 905, 4 },
        // Rolling into the cycle from a pre-roll, a cycle of a fraction of a bar.
        // Wraps at 2.25 bars of render, then every 72 000 samples.
        { "start 0\ncycle 1.5 2.25 split", 48000.0, 480, 1000, 4 },
        // A cycle shorter than a block: 96 samples, several wraps inside one block.
        { "cycle 2 2.001 split", 48000.0, 512, 400, 1133 },
    };
    for (const auto& c : cases)
    {
        const auto script = scriptOf (c.script);
        ScriptedTransport transport (script, c.rate, 120.0);
        const auto samplesOfBar = [&] (double bar) { return static_cast<juce::int64> (std::llround ((bar - 1.0) * 2.0 * c.rate)); };
        const auto loopStart = samplesOfBar (script.cycle->fromBar), loopEnd = samplesOfBar (script.cycle->toBar);

        int wraps = 0;
        std::optional<Piece> previous;
        for (int block = 0; block < c.blocks; ++block)
        {
            int filled = 0;
            for (const auto& piece : transport.nextBlock (c.block))
            {
                EXPECT_EQ (piece.offset, filled) << c.script;
                filled += piece.length;
                const auto at = samplesOf (piece);
                EXPECT_FALSE (at < loopEnd && at + piece.length > loopEnd) << c.script << ": a piece crosses the loop's end at " << at;
                EXPECT_TRUE (piece.position.getIsLooping()) << c.script;
                const auto loop = *piece.position.getLoopPoints();
                EXPECT_EQ (loop.ppqStart, (script.cycle->fromBar - 1.0) * 4.0) << c.script;
                EXPECT_EQ (loop.ppqEnd, (script.cycle->toBar - 1.0) * 4.0) << c.script;
                if (previous)
                {
                    const auto reached = samplesOf (*previous) + previous->length;
                    wraps += reached == loopEnd ? 1 : 0;
                    EXPECT_EQ (at, reached == loopEnd ? loopStart : reached) << c.script << " after " << samplesOf (*previous);
                }
                previous = piece;
            }
            EXPECT_EQ (filled, c.block) << c.script;
        }
        EXPECT_EQ (wraps, c.wraps) << c.script;
    }
}

// A host that does not split plays the block across the loop's end; the next block
// is reported wrapped round, and the loop points tell the plug-in where the loop is.
TEST (ScriptedTransport, UnsplitCycleWrapsTheNextBlockAndReportsTheLoopPoints)
{
    ScriptedTransport transport (scriptOf ("ppq given\ncycle 3 5 nosplit"), 44100.0, 120.0);
    const juce::int64 loopStart = 176400, loopEnd = 352800;
    int wraps = 0;
    juce::int64 expected = 0;
    for (int block = 0; block < 905; ++block)
    {
        const auto& pieces = transport.nextBlock (1024);
        ASSERT_EQ (pieces.size(), 1u);
        const auto& piece = pieces.front();
        EXPECT_EQ (samplesOf (piece), expected);
        EXPECT_EQ (piece.length, 1024);
        EXPECT_TRUE (piece.position.getIsLooping());
        EXPECT_EQ (piece.position.getLoopPoints()->ppqStart, 8.0);
        EXPECT_EQ (piece.position.getLoopPoints()->ppqEnd, 16.0);
        EXPECT_DOUBLE_EQ (*piece.position.getPpqPosition(), static_cast<double> (expected) / 22050.0);

        expected += 1024;
        if (expected >= loopEnd)
        {
            expected = loopStart + (expected - loopEnd);
            ++wraps;
        }
    }
    EXPECT_EQ (wraps, 4);
}

TEST (ScriptedTransport, CycleSwitchedOnAndOffByEvents)
{
    // On at bar 2 of the render over [1, 2): it wraps at the next bar line; off at 5,
    // it rolls on past bar 2.
    ScriptedTransport transport (scriptOf ("at 2 cycle 1 2 split\nat 5 cycle off"), 48000.0, 120.0);
    const auto pieces = play (transport, 1500, 512);
    EXPECT_FALSE (pieceAt (pieces, 0).position.getIsLooping());
    EXPECT_FALSE (pieceAt (pieces, 0).position.getLoopPoints().hasValue());
    EXPECT_EQ (samplesOf (pieceAt (pieces, 192000)), 192000) << "past the cycle when it came on: it rolls on";

    ScriptedTransport inside (scriptOf ("at 0.5 cycle 1 2 split\nat 5 cycle off"), 48000.0, 120.0);
    const auto looped = play (inside, 1500, 512);
    EXPECT_EQ (samplesOf (pieceAt (looped, 96000)), 0) << "the first pass reached the loop's end";
    EXPECT_EQ (samplesOf (pieceAt (looped, 4 * 96000)), 0);
    EXPECT_TRUE (pieceAt (looped, 4 * 96000).position.getIsLooping());
    // Off from the first block boundary after 5 bars (480 256).
    EXPECT_TRUE (pieceAt (looped, 5 * 96000).position.getIsLooping());
    EXPECT_FALSE (pieceAt (looped, 5 * 96000 + 256).position.getIsLooping());
    EXPECT_EQ (samplesOf (pieceAt (looped, 6 * 96000)), 96000) << "off at 5 bars of render: on past the old loop's end";
}

// A pre-roll starts before bar 1: negative samples and ppq, reaching ppq 0 on the
// sample the count-in's length says.
TEST (ScriptedTransport, PreRollReachesPpqZeroOnTheRightSample)
{
    struct Case
    {
        const char* script;
        double bpm;
        int block;
        double firstPpq;
    };
    const Case cases[] = {
        { "start 0.5", 120.0, 512, -2.0 },
        { "start 0", 120.0, 1000, -4.0 },
        { "tempo 90\nstart 0.75", 120.0, 256, -1.0 }, // the script's own tempo counts in
        { "ppq derived\nstart -1", 100.0, 333, -8.0 },
    };
    for (const auto& c : cases)
    {
        const auto script = scriptOf (c.script);
        const auto bpm = script.bpm.value_or (c.bpm);
        ScriptedTransport transport (script, 48000.0, c.bpm);
        const auto countIn = static_cast<juce::int64> (std::llround (-c.firstPpq * 60.0 / bpm * 48000.0));
        const auto pieces = play (transport, static_cast<int> (countIn / c.block) + 10, c.block);

        const auto& first = pieces.front().position;
        EXPECT_EQ (*first.getTimeInSamples(), -countIn) << c.script;
        EXPECT_LT (*first.getTimeInSeconds(), 0.0) << c.script;
        EXPECT_EQ (*first.getBarCount(), static_cast<juce::int64> (std::floor (c.firstPpq / 4.0))) << c.script;
        if (script.reporting == HostScript::Reporting::ppqGiven)
        {
            EXPECT_DOUBLE_EQ (*first.getPpqPosition(), c.firstPpq) << c.script;
            EXPECT_EQ (*first.getPpqPositionOfLastBarStart(), std::floor (c.firstPpq / 4.0) * 4.0) << c.script;
        }

        // The block holding bar 1's first sample: it lies `countIn` into the render.
        const auto& crossing = pieceAt (pieces, countIn);
        EXPECT_EQ (samplesOf (crossing) + (countIn - crossing.renderedSample), 0) << c.script;
        const auto& onBar1 = pieceAt (pieces, (countIn + c.block - 1) / c.block * c.block);
        EXPECT_GE (samplesOf (onBar1), 0) << c.script;
        EXPECT_EQ (*onBar1.position.getBarCount(), 0) << c.script;
        if (crossing.renderedSample != countIn)
        {
            EXPECT_LT (samplesOf (crossing), 0) << c.script;
        }
    }
}

// Tempo changes at song bars keep ppq continuous (samples run on), report the new
// tempo from the first block at or after the change, and count the bars right.
TEST (ScriptedTransport, TempoChangeKeepsPpqContinuousAndTheBarsRight)
{
    struct Case
    {
        const char* script;
        double rate;
        int block;
        double before, after, changeBar;
    };
    const Case cases[] = {
        { "tempo 120\ntempo 90 from 9", 48000.0, 512, 120.0, 90.0, 9.0 },
        { "tempo 100\ntempo 140 from 3.5", 44100.0, 1000, 100.0, 140.0, 3.5 }, // mid-bar, off the blocks
        { "ppq derived\ntempo 90 from 2", 48000.0, 512, 120.0, 90.0, 2.0 },
    };
    for (const auto& c : cases)
    {
        const auto script = scriptOf (c.script);
        ScriptedTransport transport (script, c.rate, 120.0);
        // The map worked out on its own: one tempo up to the change, the next after it.
        const double changePpq = (c.changeBar - 1.0) * 4.0;
        const double changeSample = changePpq * 60.0 / c.before * c.rate;
        const auto ppqAt = [&] (double sample) {
            return sample < changeSample ? sample / c.rate * c.before / 60.0 : changePpq + (sample - changeSample) / c.rate * c.after / 60.0;
        };

        bool sawChange = false;
        const int blocks = static_cast<int> ((changeSample + 6.0 * 4.0 * 60.0 / c.after * c.rate) / c.block);
        for (const auto& piece : play (transport, blocks, c.block))
        {
            const auto sample = static_cast<double> (samplesOf (piece));
            EXPECT_EQ (sample, static_cast<double> (piece.renderedSample)) << c.script << ": samples run on";
            const auto expectedPpq = ppqAt (sample);
            const auto bpm = *piece.position.getBpm();
            EXPECT_EQ (bpm, sample < changeSample ? c.before : c.after) << c.script << " at " << sample;
            sawChange = sawChange || bpm == c.after;
            const auto bar = static_cast<juce::int64> (std::floor (expectedPpq / 4.0 + 1.0e-9));
            EXPECT_EQ (*piece.position.getBarCount(), bar) << c.script << " at " << sample;
            if (script.reporting == HostScript::Reporting::ppqGiven)
            {
                EXPECT_NEAR (*piece.position.getPpqPosition(), expectedPpq, 1.0e-9) << c.script << " at " << sample;
                EXPECT_EQ (*piece.position.getPpqPositionOfLastBarStart(), static_cast<double> (bar * 4)) << c.script;
            }
        }
        EXPECT_TRUE (sawChange) << c.script;
    }

    // On a bar line after the change: ppq and bar exactly there (bar 11 at 90 BPM
    // starts 2 bars of 128 000 samples after bar 9's 768 000).
    ScriptedTransport transport (scriptOf ("tempo 120\ntempo 90 from 9"), 48000.0, 120.0);
    const auto pieces = play (transport, 2100, 512);
    const auto& bar11 = pieceAt (pieces, 1024000);
    EXPECT_EQ (samplesOf (bar11), 1024000);
    EXPECT_DOUBLE_EQ (*bar11.position.getPpqPosition(), 40.0);
    EXPECT_EQ (*bar11.position.getBarCount(), 10);
}

// The two ways of reporting: VST3 hosts give ppq, the bar's start and the cycle;
// LV2 hosts through JUCE 7 give samples, tempo and bar only, whatever the script.
TEST (ScriptedTransport, ReportingStylesGiveOrWithholdThePpq)
{
    for (const juce::String reporting : { "given", "derived" })
    {
        const bool given = reporting == "given";
        ScriptedTransport transport (scriptOf ("ppq " + reporting + "\nstart 0.5\ncycle 2 3 nosplit\ntempo 90 from 4\nat 1 stop\nat 2 play"),
            48000.0, 120.0);
        for (const auto& piece : play (transport, 600, 512))
        {
            const auto& info = piece.position;
            EXPECT_TRUE (info.getTimeInSamples().hasValue());
            EXPECT_EQ (*info.getTimeInSeconds(), static_cast<double> (*info.getTimeInSamples()) / 48000.0);
            EXPECT_TRUE (info.getBpm().hasValue());
            EXPECT_TRUE (info.getBarCount().hasValue());
            ASSERT_TRUE (info.getTimeSignature().hasValue());
            EXPECT_EQ (info.getTimeSignature()->numerator, 4);
            EXPECT_EQ (info.getTimeSignature()->denominator, 4);
            EXPECT_EQ (info.getPpqPosition().hasValue(), given) << reporting;
            EXPECT_EQ (info.getPpqPositionOfLastBarStart().hasValue(), given) << reporting;
            EXPECT_EQ (info.getLoopPoints().hasValue(), given) << reporting;
            EXPECT_EQ (info.getIsLooping(), given) << reporting;
        }
    }
}

// The harness hands each piece to the processor with the piece's position on the
// play head, and the pieces fill the block it returns.
TEST (ScriptedTransport, HarnessPlaysEachPieceWithItsPosition)
{
    EngineHarness::Setup setup;
    setup.blockSize = 512;
    setup.hostScript = scriptOf ("cycle 1 1.01 split"); // 960 samples
    EngineHarness engine (setup);
    ASSERT_NE (engine.scriptedTransport(), nullptr);

    std::vector<juce::int64> told, handed;
    engine.onPiece ([&] (const Piece& piece) {
        handed.push_back (samplesOf (piece));
        const auto position = engine.playHead().getPosition();
        told.push_back (position ? position->getTimeInSamples().orFallback (-1) : -1);
    });
    for (int block = 0; block < 4; ++block)
    {
        const auto& output = engine.playBlock();
        EXPECT_EQ (output.getNumSamples(), 512);
        int filled = 0;
        for (const auto& piece : engine.lastPieces())
            filled += piece.length;
        EXPECT_EQ (filled, 512);
    }
    EXPECT_EQ (told, handed);
    // Blocks of 512 over a loop of 960 samples: 0 | 512 up to 960, then 0 | 64 | 576
    // up to 960, then 0.
    EXPECT_EQ (handed, (std::vector<juce::int64> { 0, 512, 0, 64, 576, 0 }));
}

TEST (ScriptedTransport, MidiOfAPieceMovesToItsStart)
{
    juce::MidiBuffer block;
    for (const int time : { 0, 99, 100, 250, 299, 300, 511 })
        block.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), time);
    struct Case
    {
        int offset, length;
        std::vector<int> times;
    };
    const Case cases[] = {
        { 0, 100, { 0, 99 } },
        { 100, 200, { 0, 150, 199 } },
        { 300, 212, { 0, 211 } },
        { 250, 0, {} },
    };
    juce::MidiBuffer piece;
    for (const auto& c : cases)
    {
        copyMidiStretch (block, c.offset, c.length, piece);
        std::vector<int> times;
        for (const auto event : piece)
            times.push_back (event.samplePosition);
        EXPECT_EQ (times, c.times) << c.offset << "+" << c.length;
    }
}
} // namespace scripted_transport_test
