#include "realtime/RealtimeThreadPool.h"

#include <juce_core/juce_core.h>

#include <sched.h>

namespace zarnquill
{
int RealtimeThreadPool::defaultThreadCount() noexcept
{
    return juce::jlimit (0, 3, juce::SystemStats::getNumCpus() - 1);
}

RealtimeThreadPool::RealtimeThreadPool (int threadCount)
    : numThreads (juce::jlimit (0, maxThreads, threadCount))
{
    for (int i = 0; i < numThreads; ++i)
        threads[static_cast<size_t> (i)] = std::thread ([this, i] { workerLoop (i); });
}

RealtimeThreadPool::~RealtimeThreadPool()
{
    stopRequested.store (true, std::memory_order_release);
    generation.fetch_add (1, std::memory_order_release);
    for (int i = 0; i < numThreads; ++i)
        if (threads[static_cast<size_t> (i)].joinable())
            threads[static_cast<size_t> (i)].join();
}

void RealtimeThreadPool::workOn (std::uint32_t batch) noexcept
{
    auto word = claimWord.load (std::memory_order_acquire);
    for (;;)
    {
        if (batchOf (word) != batch || indexOf (word) >= countOf (word))
            return;
        if (!claimWord.compare_exchange_weak (word, word + 1, std::memory_order_acq_rel, std::memory_order_acquire))
            continue;

        // The claim succeeded while the word still named this batch, and the batch
        // cannot complete before this index does, so its description is intact.
        const auto function = jobFunction.load (std::memory_order_relaxed);
        function (indexOf (word), jobContext.load (std::memory_order_relaxed));
        completedCount.fetch_add (1, std::memory_order_release);
        word = claimWord.load (std::memory_order_acquire);
    }
}

void RealtimeThreadPool::run (int count, JobFunction function, void* context) noexcept
{
    if (count <= 0)
        return;

    if (numThreads == 0 || count > 0xffff)
    {
        for (int i = 0; i < count; ++i)
            function (i, context);
        return;
    }

    const auto batch = generation.load (std::memory_order_relaxed) + 1;
    jobFunction.store (function, std::memory_order_relaxed);
    jobContext.store (context, std::memory_order_relaxed);
    completedCount.store (0, std::memory_order_relaxed);
    claimWord.store (encode (batch, static_cast<std::uint64_t> (count), 0), std::memory_order_release);
    generation.store (batch, std::memory_order_release);

    workOn (batch);

    while (completedCount.load (std::memory_order_acquire) < count)
    {
        // Pure spin: the wait lasts at most as long as the slowest single job.
    }
}

namespace
{
thread_local bool onWorkerThread = false;
} // namespace

bool RealtimeThreadPool::isWorkerThread() noexcept
{
    return onWorkerThread;
}

void RealtimeThreadPool::workerLoop (int workerIndex)
{
    juce::ignoreUnused (workerIndex);
    juce::Thread::setCurrentThreadName ("RT Audio Worker");
    onWorkerThread = true;

    auto seen = generation.load (std::memory_order_acquire);
    if (stopRequested.load (std::memory_order_acquire))
        return;

    int idleChecks = 0;
    for (;;)
    {
        const auto current = generation.load (std::memory_order_acquire);
        if (current == seen)
        {
            if (idleChecks < yieldSpins)
                sched_yield();
            else if (idleChecks < yieldSpins + shortNapsBeforeLongNaps)
                std::this_thread::sleep_for (std::chrono::microseconds (shortNapMicroseconds));
            else
                std::this_thread::sleep_for (std::chrono::microseconds (longNapMicroseconds));

            if (idleChecks < yieldSpins + shortNapsBeforeLongNaps)
                ++idleChecks;
            if (stopRequested.load (std::memory_order_acquire))
                return;
            continue;
        }

        if (!stopRequested.load (std::memory_order_acquire))
            workOn (current);
        idleChecks = 0;
        seen = current;
        if (stopRequested.load (std::memory_order_acquire))
            return;
    }
}
} // namespace zarnquill
