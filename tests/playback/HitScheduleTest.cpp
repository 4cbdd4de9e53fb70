// When the stretcher starts afresh before a sample's hits: every start of a chain is
// made once, whatever the block sizes, on the frame that plays the hit on its place.
#include "playback/HitSchedule.h"

#include <gtest/gtest.h>

#include <map>

namespace hit_schedule_test
{
using namespace zarnquill;

namespace
{
// A pad moving 1.25 source frames per output frame through a 4000-frame loop that
// starts at 1000, with hits at 1000 (its first frame) and 3000; a stretcher that
// plays what it was fed at 1 frame per frame, started 30 frames before each hit,
// twice, 40 frames apart.
struct Scene
{
    std::vector<int> hits { 1000, 3000 };
    HitSchedule::Stretcher stretcher { 1.0, 30.0, 40.0, 2 };
    double perFrame = 1.25;

    // The starts made over `frames` output frames in blocks of the given sizes, in
    // turn, from progress 0 at position 1000 + 100.
    std::vector<HitSchedule::Start> play (int frames, std::vector<int> sizes) const
    {
        std::vector<HitSchedule::Start> made;
        HitSchedule::Done doneSoFar;
        for (int done = 0, turn = 0; done < frames; ++turn)
        {
            const int n = sizes[static_cast<size_t> (turn) % sizes.size()];
            const double progress = perFrame * done;
            const double position = 1000.0 + std::fmod (100.0 + progress, 4000.0);
            const auto starts = HitSchedule::startsIn (hits, { position, progress, perFrame, 1000.0, 5000.0 }, stretcher, n, doneSoFar);
            for (int i = 0; i < starts.count; ++i)
                made.push_back ({ done + starts.starts[static_cast<size_t> (i)].frame, starts.starts[static_cast<size_t> (i)].progress });
            done += n;
        }
        return made;
    }
};
} // namespace

TEST (HitSchedule, EveryStartIsMadeOnceOnItsFrameWhateverTheBlocks)
{
    const Scene run;
    // The hits' places: 3000 is 1900 frames of progress in, 1000 (after the wrap)
    // 3900; then every 4000.
    std::vector<double> hitFrames;
    for (double progress : { 1900.0, 3900.0, 5900.0, 7900.0 })
        hitFrames.push_back (progress / run.perFrame);
    const auto reference = run.play (6400, { 6400 });
    ASSERT_EQ (reference.size(), 2 * hitFrames.size());
    for (size_t hit = 0; hit < hitFrames.size(); ++hit)
    {
        const auto& first = reference[2 * hit];
        const auto& last = reference[2 * hit + 1];
        EXPECT_EQ (last.frame, static_cast<int> (std::floor (hitFrames[hit] - 30.0))) << hit;
        EXPECT_EQ (first.frame, last.frame - 40) << hit;
        // Played as fed from there, the hit comes on its own frame.
        EXPECT_NEAR (last.progress + (hitFrames[hit] - last.frame) * 1.0, hitFrames[hit] * run.perFrame, 1.0e-9) << hit;
    }

    struct Blocks
    {
        const char* name;
        std::vector<int> sizes;
    };
    const Blocks blocks[] = { { "1", { 1 } }, { "64", { 64 } }, { "1 to 31 in turn", { 1, 2, 3, 5, 8, 13, 21, 31 } }, { "a block edge on every start", { 1488, 40 } } };
    for (const auto& b : blocks)
    {
        SCOPED_TRACE (b.name);
        const auto made = run.play (6400, b.sizes);
        ASSERT_EQ (made.size(), reference.size());
        for (size_t i = 0; i < made.size(); ++i)
        {
            EXPECT_EQ (made[i].frame, reference[i].frame) << i;
            EXPECT_NEAR (made[i].progress, reference[i].progress, 1.0e-6) << i;
        }
    }
}

TEST (HitSchedule, AHitsStartsNeverFallBeforeTheHitBeforeHasSounded)
{
    // Hits 50 frames apart: the second one's chain would begin before the first is
    // heard, so only its start after the first hit is made.
    Scene run;
    run.hits = { 3000, 3050 };
    run.perFrame = 1.0;
    const auto made = run.play (2000, { 2000 });
    ASSERT_EQ (made.size(), 3u);
    EXPECT_EQ (made[0].frame, 1900 - 70);
    EXPECT_EQ (made[1].frame, 1900 - 30);
    EXPECT_EQ (made[2].frame, 1950 - 30) << "after the first hit";
}
} // namespace hit_schedule_test
