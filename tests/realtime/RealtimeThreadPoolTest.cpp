#include "realtime/RealtimeThreadPool.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace realtime_thread_pool_test
{

using namespace zarnquill;

TEST (RealtimeThreadPool, WithoutWorkersRunsJobsInOrderOnTheCaller)
{
    RealtimeThreadPool pool (0);
    std::vector<int> order;
    const auto caller = std::this_thread::get_id();
    pool.processAll (8, [&] (int index) {
        order.push_back (index);
        EXPECT_EQ (std::this_thread::get_id(), caller);
    });
    EXPECT_EQ (order, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7 }));
}

TEST (RealtimeThreadPool, EveryIndexRunsExactlyOnceUnderContention)
{
    // Many short batches back to back give late claims from the previous batch
    // every chance to steal an index of the next one.
    for (const int threads : { 1, 3, 7 })
    {
        RealtimeThreadPool pool (threads);
        std::array<std::atomic<int>, 64> hits {};
        for (int batch = 0; batch < 20000; ++batch)
        {
            const int count = 1 + batch % 16;
            const int tag = batch; // a job that belonged to another batch would write another tag
            std::array<std::atomic<int>, 16> seenTag {};
            pool.processAll (count, [&, tag] (int index) {
                hits[static_cast<size_t> (index)].fetch_add (1);
                seenTag[static_cast<size_t> (index)].store (tag + 1);
            });
            for (int i = 0; i < count; ++i)
                ASSERT_EQ (seenTag[static_cast<size_t> (i)].load(), tag + 1) << "threads " << threads << " batch " << batch;
            for (int i = count; i < 16; ++i)
                ASSERT_EQ (seenTag[static_cast<size_t> (i)].load(), 0) << "index past the batch ran";
        }
        int expectedPerIndex[16] = {};
        for (int batch = 0; batch < 20000; ++batch)
            for (int i = 0; i < 1 + batch % 16; ++i)
                ++expectedPerIndex[i];
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ (hits[static_cast<size_t> (i)].load(), expectedPerIndex[i]) << "threads " << threads << " index " << i;
    }
}

TEST (RealtimeThreadPool, WorkersShareTheWorkAndSleepingWorkersDoNotStallABatch)
{
    RealtimeThreadPool pool (3);
    // Let the workers go from yielding to napping.
    juce::Thread::sleep (400);

    std::array<std::atomic<int>, 8> done {};
    pool.processAll (8, [&] (int index) { done[static_cast<size_t> (index)].store (1); });
    for (auto& flag : done)
        EXPECT_EQ (flag.load(), 1);

    // With jobs long enough for the workers to wake, more than one thread takes part.
    std::mutex idsLock;
    std::set<std::thread::id> ids;
    for (int attempt = 0; attempt < 50 && ids.size() < 2; ++attempt)
        pool.processAll (8, [&] (int) {
            juce::Thread::sleep (2);
            const std::lock_guard<std::mutex> lock (idsLock);
            ids.insert (std::this_thread::get_id());
        });
    EXPECT_GE (ids.size(), 2u);
}

TEST (RealtimeThreadPool, DestroyingNappingWorkersIsQuick)
{
    auto pool = std::make_unique<RealtimeThreadPool> (3);
    juce::Thread::sleep (500);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    pool.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 100.0);
}
} // namespace realtime_thread_pool_test
