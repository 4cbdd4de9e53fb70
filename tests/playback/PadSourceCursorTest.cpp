// The source cursor on its own: where spans end, what it carries out there (wraps,
// stops, slice jumps, turns), and that the tape path's and the stretch feed's ways
// of measuring a span agree on where the boundaries are.
#include "playback/PadSourceCursor.h"

#include <gtest/gtest.h>

#include <functional>

namespace pad_source_cursor_test
{

using namespace zarnquill;

namespace
{
// The expected numbers in the cases below follow from this length: four slices are 250 frames
// each, eight are 125. It is both the length handed to the cursor and the length of the ramp that
// spans are read from, so the two must stay equal.
constexpr int total = 1000;

// The cursor is built on references to its neighbours here, and members are initialised in the
// order they are declared, so `cursor` has to stay last and `slices` after `params`.
struct CursorRig
{
    CursorRig()
    {
        params.playing = true;
        fade.prepare (48000.0, 64);
    }

    // The position goes into the shared playhead before `begin`, so that the cursor starts its
    // block from it.
    void at (double position)
    {
        shared.store (position);
        cursor.begin (total);
    }

    SourceSpan tape (int maxFrames, double rate) { return cursor.nextTapeSpan (maxFrames, rate, 1.0, true); }
    SourceSpan fed (int maxFrames, double step) { return cursor.nextFedSpan (maxFrames, step, step, {}); }

    std::atomic<double> shared { 0.0 };
    AudioBufferParams params;
    SliceSequencer slices { params };
    SourceCrossfade fade;
    PadSourceCursor cursor { shared, params, slices, fade };
};

using End = SourceSpan::End;
} // namespace

// Each case asks for two spans. The first shows where the cursor stops measuring; the second shows
// what the boundary did, since a wrap or jump is carried out on the way to the next span.
TEST (PadSourceCursor, SpansRunToTheNextBoundaryAndWhatIsDueThereHappensBeforeTheNext)
{
    struct Case
    {
        const char* name;
        std::function<void (CursorRig&)> setup;
        double position, rate;
        int maxFrames;
        double start; // where the span starts
        // Output frames, not source frames: from 250 to a window end of 600 at half steps is 350 /
        // 0.5 = 700. Backwards from 250 the span covers 250 to 201 and leaves frame 200 to the
        // next one, which therefore starts without a jump or a crossfade.
        int frames;
        End end;
        double nextStart; // where the following span starts
        bool crossfades; // whether getting there started a crossfade
    };
    const Case cases[] = {
        { "whole sample, to its end", [] (CursorRig&) {}, 0.0, 1.0, 4000, 0.0, 1000, End::boundary, 0.0, true },
        { "frames run out first", [] (CursorRig&) {}, 0.0, 1.0, 300, 0.0, 300, End::frames, 300.0, false },
        { "window end", [] (CursorRig& r) { r.cursor.setLoopWindow (200, 600); }, 250.0, 1.0, 4000, 250.0, 350, End::boundary, 200.0, true },
        { "half steps to the window end", [] (CursorRig& r) { r.cursor.setLoopWindow (200, 600); }, 250.0, 0.5, 4000, 250.0, 700, End::boundary, 200.0, true },
        { "backwards, onto the window's first frame", [] (CursorRig& r) { r.cursor.setLoopWindow (200, 600); }, 250.0, -1.0, 4000, 250.0, 50,
            End::boundary, 200.0, false },
        { "backwards from the window's first frame, over to its last", [] (CursorRig& r) { r.cursor.setLoopWindow (200, 600); }, 200.0,
            -1.0, 4000, 200.0, 1, End::boundary, 599.0, true },
        { "a playhead before a new window starts at the window's start", [] (CursorRig& r) { r.cursor.setLoopWindow (200, 600); }, 50.0,
            1.0, 4000, 200.0, 400, End::boundary, 200.0, true },
        { "a triggered slice, its whole length", [] (CursorRig& r) { r.params.numSlices = 4; r.slices.trigger (2); }, 10.0, 1.0, 4000, 500.0, 250,
            End::boundary, 500.0, true },
        { "a slice inside a window", [] (CursorRig& r) {
             // Slices divide the window, not the whole sample: 400 frames in four make 100 each,
             // so slice 3 runs from 200 + 3 * 100 = 500 to 600.
             r.cursor.setLoopWindow (200, 600);
             r.params.numSlices = 4;
             r.slices.trigger (3);
         },
            10.0, 1.0, 4000, 500.0, 100, End::boundary, 500.0, true },
    };
    for (const auto& c : cases)
    {
        CursorRig rig;
        c.setup (rig);
        rig.at (c.position);
        const auto span = rig.tape (c.maxFrames, c.rate);
        EXPECT_EQ (span.start, c.start) << c.name;
        EXPECT_EQ (span.frames, c.frames) << c.name;
        EXPECT_EQ (span.end, c.end) << c.name;
        EXPECT_FALSE (span.stepped) << c.name;

        // The first call may have started a crossfade of its own, as when a triggered slice pulls
        // the playhead from 10 to 500. Clearing it lets the check below see only what the second
        // call started.
        rig.fade.reset();
        EXPECT_EQ (rig.tape (c.maxFrames, c.rate).start, c.nextStart) << c.name;
        EXPECT_EQ (rig.fade.isActive(), c.crossfades) << c.name;
        EXPECT_TRUE (rig.params.playing) << c.name;
    }
}

TEST (PadSourceCursor, TheStretchFeedMeetsTheSameBoundariesAsTheTapePath)
{
    // Each sample holds its own index, so the output shows which position was read, and a frame
    // skipped or repeated by one path shows up as a difference.
    std::vector<float> ramp (total);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float> (i);
    // Reads `frames` frames span by span, as a render path does.
    const auto readThrough = [&ramp] (CursorRig& rig, bool fed, double step, int frames) {
        std::vector<float> out (static_cast<size_t> (frames));
        int crossfades = 0;
        for (int done = 0; done < frames;)
        {
            // Reset before each span, so that an active fade afterwards means this one call
            // started it. The fade is only counted and never mixed into the output, which stays
            // the bare source.
            rig.fade.reset();
            const auto span = fed ? rig.fed (frames - done, step) : rig.tape (frames - done, step);
            crossfades += rig.fade.isActive() ? 1 : 0;
            // An empty span would leave `done` where it is and the loop would never end; the rest
            // of the output then stays zero.
            if (span.frames < 1)
                break;
            const float* source[] = { ramp.data() };
            float* dest[] = { out.data() + done };
            span.read (source, 1, total, rig.cursor.afterLast(), dest);
            done += span.frames;
        }
        // Ends the block before the caller compares the two shared playheads.
        rig.cursor.finish();
        return std::make_pair (out, crossfades);
    };

    // Steps that add up exactly, so that both ways of measuring a span must agree.
    const double steps[] = { 1.0, 0.5, 2.0, -1.0, -0.25 };
    const std::function<void (CursorRig&)> setups[] = {
        [] (CursorRig&) {},
        [] (CursorRig& r) { r.cursor.setLoopWindow (200, 600); },
        [] (CursorRig& r) {
            // Slice 5 covers 625 to 750, so the playhead at 300 has to jump there first, whereas
            // it already lies inside the window of the setup before.
            r.params.numSlices = 8;
            r.slices.trigger (5);
        },
    };
    for (const double step : steps)
        for (size_t setup = 0; setup < std::size (setups); ++setup)
        {
            // One rig for each path, because the cursor, the fade and the slice sequencer all
            // carry state from span to span.
            CursorRig tape, fed;
            setups[setup](tape);
            setups[setup](fed);
            tape.at (300.0);
            fed.at (300.0);
            // Long enough for the slowest step to reach a boundary: 2500 quarter steps cover 625
            // source frames, and backwards from 300 the data start is 300 away.
            const auto [tapeFrames, tapeCrossfades] = readThrough (tape, false, step, 2500);
            const auto [fedFrames, fedCrossfades] = readThrough (fed, true, step, 2500);
            EXPECT_EQ (tapeFrames, fedFrames) << "step " << step << ", setup " << setup;
            EXPECT_EQ (tapeCrossfades, fedCrossfades) << "step " << step << ", setup " << setup;
            EXPECT_GE (tapeCrossfades, 1) << "the frames read must cross a boundary; step " << step << ", setup " << setup;
            EXPECT_EQ (tape.shared.load(), fed.shared.load()) << "step " << step << ", setup " << setup;
        }
}

TEST (PadSourceCursor, StopsAtTheRegionEndWhenNotLooping)
{
    struct Case
    {
        const char* name;
        int slice; // -1: no slices
        double position, rate;
        // A triggered slice plays in full wherever the playhead was: 990 lies outside slice 0, yet
        // backwards all its 250 frames are read. Without slices, 10 down to 0 makes 11 frames.
        int frames; // read before the stop
    };
    const Case cases[] = {
        { "data end", -1, 990.0, 1.0, 10 },
        { "data start, backwards, its first frame included", -1, 10.0, -1.0, 11 },
        { "last of four slices", 3, 990.0, 1.0, 250 },
        { "first of four slices, backwards", 0, 990.0, -1.0, 250 },
    };
    for (const auto& c : cases)
    {
        CursorRig rig;
        rig.params.looping = false;
        if (c.slice >= 0)
        {
            rig.params.numSlices = 4;
            rig.slices.trigger (c.slice);
        }
        rig.at (c.position);
        int read = 0;
        // The frames are summed because the way to the stop may take more than one span. The limit
        // of ten ends the loop if the cursor never stops, and the check on `playing` then fails.
        for (int spans = 0; spans < 10 && rig.params.playing; ++spans)
            read += rig.tape (4000, c.rate).frames;
        EXPECT_FALSE (rig.params.playing) << c.name;
        EXPECT_EQ (read, c.frames) << c.name;
    }
}

TEST (PadSourceCursor, PingPongTurnsEndSpansAndFlipTheSpeed)
{
    CursorRig rig;
    rig.params.speed = 1.0;
    // 48000 frames a whole note at 120 bpm; a 1/16 division turns every 6000 frames.
    rig.cursor.setPingPongMode (true, 0.0625, 120.0, 12000.0);
    // At 120 bpm a whole note lasts two seconds, which is 24000 frames at 12000 a second, and
    // 0.0625 of that is 1500.
    ASSERT_EQ (rig.cursor.getPingPongPeriod(), 1500.0);
    // Shorter than the period, so a wrap falls between turns: the first turn comes after 1000
    // frames to the window end and 500 more from its start. The distance to a turn must carry on
    // across wraps.
    rig.cursor.setLoopWindow (0, 1000);
    rig.at (0.0);

    double readSinceTurn = 0.0;
    int turns = 0;
    for (int spans = 0; spans < 20 && turns < 2; ++spans)
    {
        // A due turn is taken before the next span is asked for, and that pass reads nothing.
        if (rig.cursor.turnDue())
        {
            EXPECT_EQ (readSinceTurn, 1500.0);
            EXPECT_EQ (rig.cursor.turn(), turns == 0 ? -1.0 : 1.0);
            readSinceTurn = 0.0;
            ++turns;
            continue;
        }
        const auto span = rig.tape (4000, rig.params.speed);
        // At a speed of 1 or -1, output frames and source frames are the same number, so this sum
        // can be compared with the period.
        readSinceTurn += span.frames;
    }
    EXPECT_EQ (turns, 2);
}

// The tape path crossfades at this same sample end; whole frames join the last frame to the first
// directly.
TEST (PadSourceCursor, WholeFramesRunFromTheLastFrameIntoTheFirstWithoutACrossfade)
{
    CursorRig rig;
    rig.at (900.0);
    const auto first = rig.cursor.nextWholeFrames (300);
    EXPECT_EQ (first.start, 900.0);
    EXPECT_EQ (first.frames, 100);
    EXPECT_EQ (first.end, End::boundary);
    const auto second = rig.cursor.nextWholeFrames (200);
    EXPECT_EQ (second.start, 0.0);
    EXPECT_EQ (second.frames, 200);
    EXPECT_FALSE (rig.fade.isActive());

    rig.params.looping = false;
    rig.at (900.0);
    // The last 100 frames still come out in full; the stop shows on the following call, which
    // gives no frames and clears `playing`.
    EXPECT_EQ (rig.cursor.nextWholeFrames (300).frames, 100);
    EXPECT_EQ (rig.cursor.nextWholeFrames (300).frames, 0);
    EXPECT_FALSE (rig.params.playing);
}

TEST (SourceSpan, ReadsAtMultiplesOfTheStepOrStepByStep)
{
    // Position p reads as p + 1, so no frame holds zero and an output left unwritten cannot pass
    // for the first frame.
    std::vector<float> samples (10);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float> (i + 1);

    struct Case
    {
        const char* name;
        SourceSpan span;
        // The frame that follows the last one when reading between them. At 9.5, halfway past the
        // last frame (10), a value of 0 blends with the first frame (1) to give 5.5, while 9
        // blends the last frame with itself and holds 10.
        int afterLast;
        std::vector<float> expected;
    };
    const Case cases[] = {
        { "quarter steps", { 2.0, 0.25, 5, End::frames, false }, 9, { 3.0f, 3.25f, 3.5f, 3.75f, 4.0f } },
        { "quarter steps, stepped", { 2.0, 0.25, 5, End::frames, true }, 9, { 3.0f, 3.25f, 3.5f, 3.75f, 4.0f } },
        { "backwards", { 9.0, -2.0, 4, End::frames, false }, 9, { 10.0f, 8.0f, 6.0f, 4.0f } },
        // Between the last frame and the end the material runs on into `afterLast`.
        { "into a loop's first frame", { 8.5, 0.5, 3, End::frames, false }, 0, { 9.5f, 10.0f, 5.5f } },
        { "into a loop's first frame, stepped", { 8.5, 0.5, 4, End::frames, true }, 0, { 9.5f, 10.0f, 5.5f, 1.0f } },
        { "the last frame held without a loop", { 8.5, 0.5, 4, End::frames, true }, 9, { 9.5f, 10.0f, 10.0f, 10.0f } },
    };
    for (const auto& c : cases)
    {
        // The buffer is sized by the expected values while the span writes its own number of
        // frames, so each case must list exactly as many values as its span has frames.
        std::vector<float> read (c.expected.size());
        const float* source[] = { samples.data() };
        float* dest[] = { read.data() };
        c.span.read (source, 1, static_cast<int> (samples.size()), c.afterLast, dest);
        for (size_t i = 0; i < read.size(); ++i)
            EXPECT_FLOAT_EQ (read[i], c.expected[i]) << c.name << " frame " << i;
    }
}
} // namespace pad_source_cursor_test
