// The slice sequencer on its own: the grid's geometry, sequences and their passes,
// and the look-ahead that must foretell the slice that really comes next.
#include "playback/SliceSequencer.h"

#include <gtest/gtest.h>

#include <functional>

namespace slice_sequencer_test
{

using namespace zarnquill;

// Boundaries are compared exactly, not within a tolerance: one slice's end must be the very same
// double as the next one's start, or a position could fall in a gap or in two slices.
TEST (SliceGrid, SlicesTileTheRegionAndEachPositionFindsItsSlice)
{
    struct Case
    {
        const char* name;
        LoopWindow window;
        int slices, total;
        double regionStart, regionEnd;
    };
    // The slices are 125 frames, 1000 / 7 (about 142.86) frames and 100 frames long. The seventh
    // shows that fractional boundaries still tile, the window that slices count from its start at
    // 200 and not from frame 0.
    const Case cases[] = {
        { "whole sample in 8", {}, 8, 1000, 0.0, 1000.0 },
        { "uneven cut", {}, 7, 1000, 0.0, 1000.0 },
        { "loop window in 4", { 200, 600, true }, 4, 1000, 200.0, 600.0 },
    };
    for (const auto& c : cases)
    {
        const auto grid = SliceGrid::of (c.window, c.slices, c.total);
        EXPECT_EQ (grid.start (0), c.regionStart) << c.name;
        EXPECT_EQ (grid.end (c.slices - 1), c.regionEnd) << c.name;
        for (int slice = 0; slice < c.slices; ++slice)
        {
            if (slice + 1 < c.slices)
            {
                EXPECT_EQ (grid.end (slice), grid.start (slice + 1)) << c.name << " slice " << slice;
            }
            // The last frame lies one whole frame before the end: slice 0 of 8 ends at 125, so its
            // last is 124, and looking up 124 must give slice 0 again.
            EXPECT_EQ (grid.last (slice), grid.end (slice) - 1.0) << c.name;
            EXPECT_EQ (grid.sliceAt (grid.last (slice)), slice) << c.name << " slice " << slice;
        }
        // An index outside the grid gives 0 instead of a boundary worked out beyond the region. In
        // the window case this can't be mistaken for the region's start, which is 200.
        EXPECT_EQ (grid.start (-1), 0.0) << c.name;
        EXPECT_EQ (grid.end (c.slices), 0.0) << c.name;
    }
}

TEST (SliceSequencer, TheSliceItForetellsIsTheOneThatComes)
{
    struct Case
    {
        const char* name;
        std::function<void (SliceSequencer&, AudioBufferParams&)> start;
    };
    const Case cases[] = {
        { "random", [] (SliceSequencer& s, AudioBufferParams& p) {
             // Random mode takes no slice count, so it is set in the params first; the other two
             // modes get theirs as an argument.
             p.numSlices = 16;
             s.startContinuousRandom();
         } },
        { "arp", [] (SliceSequencer& s, AudioBufferParams&) { s.startArp (16, 5, 3); } },
        { "repeater", [] (SliceSequencer& s, AudioBufferParams&) { s.startRepeater (16, 6); } },
    };
    for (const auto& c : cases)
    {
        AudioBufferParams params;
        SliceSequencer sequencer (params);
        // Seeded before the start, because starting already draws slices; the run is then
        // repeatable.
        sequencer.setRandomSeed (11);
        c.start (sequencer, params);
        ASSERT_TRUE (sequencer.isActive()) << c.name;

        int foretold = 0, changes = 0, previous = sequencer.getCurrentSlice();
        for (int step = 0; step < 200; ++step)
        {
            // Asked before chooseNext, which moves the sequence on. A negative answer means the
            // next slice isn't known yet, and such a step is left out of the comparison.
            const int expected = sequencer.getNextSliceIndex();
            const int next = sequencer.chooseNext (true);
            ASSERT_GE (next, 0) << c.name;
            ASSERT_LT (next, params.numSlices) << c.name;
            if (expected >= 0)
            {
                EXPECT_EQ (next, expected) << c.name << " step " << step;
                ++foretold;
            }
            changes += next != previous ? 1 : 0;
            previous = next;
            sequencer.setCurrentSlice (next);
        }
        // Without this a sequencer that always answered -1 would pass. At most 49 of the 200 steps
        // may go unforetold.
        EXPECT_GT (foretold, 150) << c.name;
        EXPECT_GT (changes, 10) << c.name << ": sequences are redrawn";
    }
}

TEST (SliceSequencer, AnArpPlaysItsSequenceForItsPassesThenDrawsANewOne)
{
    AudioBufferParams params;
    SliceSequencer sequencer (params);
    sequencer.setRandomSeed (5);
    sequencer.startArp (32, 3, 2);
    // A copy, since the redraw below replaces the sequence in the params.
    const auto sequence = params.sliceSequence;
    ASSERT_EQ (sequence.size(), 3u);
    EXPECT_EQ (sequencer.getCurrentSlice(), sequence[0]);

    // Two passes of three slices are six plays. The start already gave the first, so five calls
    // remain: the rest of pass one, then all of pass two.
    for (const size_t expected : { 1u, 2u, 0u, 1u, 2u })
        EXPECT_EQ (sequencer.chooseNext (false), sequence[expected]);
    EXPECT_EQ (sequencer.getNextSliceIndex(), -1) << "the passes are done; what comes is drawn afresh";
    const int next = sequencer.chooseNext (false);
    EXPECT_EQ (next, params.sliceSequence[0]);
    // A new draw could by chance equal the old one; the fixed seed keeps this check repeatable.
    EXPECT_NE (params.sliceSequence, sequence);

    sequencer.exit();
    EXPECT_FALSE (sequencer.isActive());
    EXPECT_EQ (sequencer.chooseNext (false), -1) << "out of slice mode a slice plays again";
}

TEST (SliceSequencer, TheLookAheadPrimesNearTheEdgeAndHandsOverOnlyTheSliceItPrimed)
{
    AudioBufferParams params;
    params.numSlices = 8;
    SliceSequencer sequencer (params);
    sequencer.setRandomSeed (3);
    sequencer.startContinuousRandom();
    // Each slice is 1000 frames long, so both distances tried below lie well inside the current
    // slice.
    const auto grid = SliceGrid::of ({}, 8, 8000);
    const int slice = sequencer.getCurrentSlice();
    const int next = sequencer.getNextSliceIndex();
    ASSERT_GE (next, 0);

    // At step 1 the edge is 600 frames away, more than the 512 of the look-ahead. The next call,
    // at 100 frames, is within it.
    sequencer.primeIfNear (grid.last (slice) - 600.0, grid, 1.0, 512);
    EXPECT_FALSE (sequencer.isPrimed()) << "too far from the edge";
    sequencer.primeIfNear (grid.last (slice) - 100.0, grid, 1.0, 512);
    ASSERT_TRUE (sequencer.isPrimed());
    EXPECT_FALSE (sequencer.canPrime());
    // Asking for the wrong slice gives nothing and also drops what was primed, so priming is
    // possible again afterwards.
    EXPECT_FALSE (sequencer.takePrimed ((next + 1) % 8).has_value()) << "another slice came";
    EXPECT_FALSE (sequencer.isPrimed());

    sequencer.primeIfNear (grid.start (slice) + 100.0, grid, -1.0, 512);
    ASSERT_TRUE (sequencer.isPrimed()) << "backwards, the edge is the slice's start";
    const auto primed = sequencer.takePrimed (next);
    ASSERT_TRUE (primed.has_value());
    EXPECT_EQ (*primed, grid.last (next)) << "backwards, the next slice is entered at its last frame";
}

TEST (SliceSequencer, ThePrimedSliceComesInToHalfLevelOverTheLookAhead)
{
    AudioBufferParams params;
    params.numSlices = 8;
    SliceSequencer sequencer (params);
    sequencer.setRandomSeed (8);
    sequencer.startContinuousRandom();
    const auto grid = SliceGrid::of ({}, 8, 8000);
    const int reach = 200;
    // Primed exactly 200 frames before the slice's last frame, so the fade-in has 200 frames to
    // reach its full level.
    sequencer.primeIfNear (grid.last (sequencer.getCurrentSlice()) - reach, grid, 1.0, 512);
    ASSERT_TRUE (sequencer.isPrimed());

    // With a source of ones over silent output, each output sample is the gain itself.
    const std::vector<float> source (8000, 1.0f);
    const float* sourceChannels[] = { source.data() };
    // The 50 extra frames show that the level holds once the edge is reached.
    std::vector<float> out (static_cast<size_t> (reach + 50), 0.0f);
    // In two parts, as two spans would have it.
    float* first[] = { out.data() };
    // The second call starts at frame 120 and must carry on from the first call's progress.
    // Starting over would drop the gain from about 0.40 to 0 and break the rising check below.
    float* second[] = { out.data() + 120 };
    sequencer.blendPrimed (sourceChannels, 8000, first, 1, 120, 1.0);
    sequencer.blendPrimed (sourceChannels, 8000, second, 1, reach + 50 - 120, 1.0);

    EXPECT_EQ (out[0], 0.0f);
    for (size_t i = 1; i < out.size(); ++i)
        EXPECT_GE (out[i], out[i - 1]) << i;
    // The gain is half of a quarter sine. Midway, at frame 100 of 200, it is 0.5 * sin(45°), about
    // 0.354, and at frame 200 it is 0.5.
    EXPECT_NEAR (out[static_cast<size_t> (reach) / 2], 0.5 * std::sin (0.25 * juce::MathConstants<double>::pi), 1e-6);
    EXPECT_FLOAT_EQ (out[static_cast<size_t> (reach)], 0.5f);
    EXPECT_FLOAT_EQ (out.back(), 0.5f);
}
} // namespace slice_sequencer_test
