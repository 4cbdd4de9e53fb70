#include "realtime/RealtimeThreadPool.h"

#include <juce_core/juce_core.h>

#include <pthread.h>
#include <sched.h>

#include <chrono>

namespace zarnquill
{
int RealtimeThreadPool::defaultThreadCount() noexcept
{
    return juce::jlimit (0, 3, juce::SystemStats::getNumCpus() - 1);
}

RealtimeThreadPool::RealtimeThreadPool (int threadCount)
    : numThreads (juce::jlimit (0, maxThreads, threadCount))
{
    sem_init (&wakeUp, 0, 0);
    for (int i = 0; i < numThreads; ++i)
        threads[static_cast<size_t> (i)] = std::thread ([this, i] { workerLoop (i); });
}

RealtimeThreadPool::~RealtimeThreadPool()
{
    stopRequested.store (true);
    generation.fetch_add (1);
    for (int i = 0; i < numThreads; ++i)
        sem_post (&wakeUp);
    for (int i = 0; i < numThreads; ++i)
        if (threads[static_cast<size_t> (i)].joinable())
            threads[static_cast<size_t> (i)].join();
    sem_destroy (&wakeUp);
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

    if (!priorityKnown.load (std::memory_order_relaxed))
        noteAudioThreadPriority();

    const auto batch = generation.load (std::memory_order_relaxed) + 1;
    jobFunction.store (function, std::memory_order_relaxed);
    jobContext.store (context, std::memory_order_relaxed);
    completedCount.store (0, std::memory_order_relaxed);
    claimWord.store (encode (batch, static_cast<std::uint64_t> (count), 0), std::memory_order_release);
    generation.store (batch); // sequentially consistent: see waitForBatch
    wakeSleepers (count - 1);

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

void RealtimeThreadPool::wakeSleepers (int atMost) noexcept
{
    // Only as many as the batch has work for; posting never blocks.
    int asleep = sleepers.load();
    while (asleep > 0 && atMost > 0)
    {
        if (!sleepers.compare_exchange_weak (asleep, asleep - 1))
            continue;
        sem_post (&wakeUp);
        --atMost;
        asleep = sleepers.load();
    }
}

void RealtimeThreadPool::waitForBatchEnd (std::uint32_t batch) noexcept
{
    // Out of work while another thread still runs the batch's last job: the next
    // batch follows soon after that job ends, so the spin before sleeping counts
    // from there. Counted from here, a worker that ran out of work early would be
    // asleep when the next batch came and start it late by a whole wake-up.
    for (;;)
    {
        if (generation.load (std::memory_order_acquire) != batch || stopRequested.load (std::memory_order_relaxed))
            return;
        const auto word = claimWord.load (std::memory_order_acquire);
        if (batchOf (word) != batch || completedCount.load (std::memory_order_acquire) >= countOf (word))
            return;
    }
}

std::uint32_t RealtimeThreadPool::waitForBatch (std::uint32_t seen) noexcept
{
    using Clock = std::chrono::steady_clock;
    const auto spinEnd = Clock::now() + std::chrono::microseconds (spinMicroseconds);
    for (;;)
    {
        for (int check = 0; check < 64; ++check)
        {
            const auto current = generation.load (std::memory_order_acquire);
            if (current != seen || stopRequested.load (std::memory_order_acquire))
                return current;
        }
        if (Clock::now() >= spinEnd)
            break;
    }

    // Sleep until a batch posts. Counted as a sleeper first and the batch looked at
    // again after: a batch published in between either sees the count or is seen.
    sleepers.fetch_add (1);
    auto current = generation.load();
    if (current == seen && !stopRequested.load())
    {
        while (sem_wait (&wakeUp) != 0)
        {
        }
        return generation.load (std::memory_order_acquire);
    }
    // Not needed after all: take a count back, or, when a batch has taken it
    // already, the post it made.
    int asleep = sleepers.load();
    while (asleep > 0 && !sleepers.compare_exchange_weak (asleep, asleep - 1))
    {
    }
    if (asleep == 0)
        while (sem_wait (&wakeUp) != 0)
        {
        }
    return current;
}

void RealtimeThreadPool::noteAudioThreadPriority() noexcept
{
    int policy = SCHED_OTHER;
    sched_param param {};
    if (pthread_getschedparam (pthread_self(), &policy, &param) == 0)
    {
        audioPolicy.store (policy, std::memory_order_relaxed);
        audioPriority.store (param.sched_priority, std::memory_order_relaxed);
    }
    priorityKnown.store (true, std::memory_order_relaxed);
}

void RealtimeThreadPool::followPriority (int& appliedPolicy, int& appliedPriority) noexcept
{
    const int policy = audioPolicy.load (std::memory_order_relaxed);
    const int priority = audioPriority.load (std::memory_order_relaxed);
    if (policy == appliedPolicy && priority == appliedPriority)
        return;
    appliedPolicy = policy;
    appliedPriority = priority;
    const bool realtime = policy == SCHED_FIFO || policy == SCHED_RR;
    sched_param param {};
    param.sched_priority = realtime ? priority : 0;
    const int result = pthread_setschedparam (pthread_self(), realtime ? policy : SCHED_OTHER, &param);
    // Refused (no permission here): the workers carry on as ordinary threads.
    workerRealtime.store (!realtime ? 0 : (result == 0 ? 1 : -1), std::memory_order_relaxed);
}

void RealtimeThreadPool::workerLoop (int workerIndex)
{
    juce::ignoreUnused (workerIndex);
    juce::Thread::setCurrentThreadName ("RT Audio Worker");
    onWorkerThread = true;

    int appliedPolicy = SCHED_OTHER, appliedPriority = 0;
    auto seen = generation.load (std::memory_order_acquire);
    while (!stopRequested.load (std::memory_order_acquire))
    {
        const auto current = waitForBatch (seen);
        if (stopRequested.load (std::memory_order_acquire))
            return;
        if (current == seen)
            continue; // woken by a post meant for a batch already done
        workOn (current);
        seen = current;
        followPriority (appliedPolicy, appliedPriority);
        waitForBatchEnd (current);
    }
}
} // namespace zarnquill
