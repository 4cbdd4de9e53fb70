/*
 * Feeds made-up job costs to an eight-slot LongestFirstOrder and checks which job ends up in which
 * slot. Costs go in through record, reorder turns them into an order, and jobAt reads that order
 * back, so the tests look at slots only after a reorder. One test compares complete orders for
 * steady costs, ties included; the other keeps a single order alive over many batches to see how
 * it reacts to change.
 */
#include "realtime/LongestFirstOrder.h"

#include <gtest/gtest.h>

#include <vector>

namespace longest_first_order_test
{

using namespace zarnquill;

namespace
{
std::vector<int> orderOf (const LongestFirstOrder<8>& order)
{
    std::vector<int> jobs;
    for (int slot = 0; slot < 8; ++slot)
        jobs.push_back (order.jobAt (slot));
    return jobs;
}
} // namespace

TEST (LongestFirstOrder, ClaimsTheCostliestJobsFirstAndKeepsIndexOrderAmongEquals)
{
    struct Case
    {
        const char* name;
        std::vector<std::int64_t> costs;
        std::vector<int> expected;
    };
    const Case cases[] = {
        { "nothing measured yet", { 0, 0, 0, 0, 0, 0, 0, 0 }, { 0, 1, 2, 3, 4, 5, 6, 7 } },
        { "all alike", { 500, 500, 500, 500, 500, 500, 500, 500 }, { 0, 1, 2, 3, 4, 5, 6, 7 } },
        { "rising", { 100, 200, 300, 400, 500, 600, 700, 800 }, { 7, 6, 5, 4, 3, 2, 1, 0 } },
        { "three pitched pads among cheaper ones", { 300, 200, 200, 300, 200, 200, 300, 200 }, { 0, 3, 6, 1, 2, 4, 5, 7 } },
        { "one expensive pad last", { 10, 10, 10, 10, 10, 10, 10, 9000 }, { 7, 0, 1, 2, 3, 4, 5, 6 } },
    };
    for (const auto& c : cases)
    {
        // A fresh order for each case, so that costs recorded for one case cannot weigh on the
        // next.
        LongestFirstOrder<8> order;
        // Recorded often enough for the average to settle on the cost.
        for (int batch = 0; batch < 64; ++batch)
            for (int job = 0; job < 8; ++job)
                order.record (job, c.costs[static_cast<size_t> (job)]);
        order.reorder();
        EXPECT_EQ (orderOf (order), c.expected) << c.name;
    }
}

TEST (LongestFirstOrder, OneSlowBatchDoesNotOverturnASettledOrderButALastingChangeDoes)
{
    LongestFirstOrder<8> order;
    // A slowJob of -1 matches no job and gives the settled pattern: 400 for job 2, 200 for the
    // others. batch (5, 500) changes only job 5, from 200 to 500.
    const auto batch = [&order] (int slowJob, std::int64_t slowCost) {
        for (int job = 0; job < 8; ++job)
            order.record (job, job == slowJob ? slowCost : (job == 2 ? 400 : 200));
        order.reorder();
    };
    for (int i = 0; i < 32; ++i)
        batch (-1, 0);
    ASSERT_EQ (order.jobAt (0), 2);

    // A burst of a quarter more than the leader's settled cost on another job...
    batch (5, 500);
    EXPECT_EQ (order.jobAt (0), 2);

    // ...but a job that stays expensive takes the lead within a few batches.
    for (int i = 0; i < 4; ++i)
        batch (5, 1000);
    EXPECT_EQ (order.jobAt (0), 5);
    EXPECT_EQ (order.jobAt (1), 2);
}
} // namespace longest_first_order_test
