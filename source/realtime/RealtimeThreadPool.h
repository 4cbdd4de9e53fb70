#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

#include <semaphore.h>

namespace zarnquill
{
// Renders a batch of independent jobs (one per pad) on a few long-lived workers and
// the calling audio thread, without locks or allocation: the caller publishes the
// batch, takes part itself and spins until every index is done. Claiming an index
// is starting it, so no job ever waits on a worker that has claimed it and not
// begun. A worker spins briefly after each batch has ended (not merely run out of
// indices to claim), then sleeps on a semaphore that the next batch posts (a
// non-blocking call), so an idle or lightly loaded pool costs next to nothing. Workers take the audio thread's realtime scheduling when
// it has one (where the system allows), so that the system does not preempt a job
// the audio thread is waiting for in favour of ordinary threads.
class RealtimeThreadPool
{
public:
    static constexpr int maxThreads = 7;

    // Three workers on machines with four or more cores; fewer on small machines,
    // where busy-polling workers would compete with the host's own threads.
    static int defaultThreadCount() noexcept;
    // Whether the calling thread is one of a pool's workers (for checks of what the
    // render threads do; thread names are inherited by threads they start).
    static bool isWorkerThread() noexcept;

    explicit RealtimeThreadPool (int numThreads = defaultThreadCount());
    ~RealtimeThreadPool();

    RealtimeThreadPool (const RealtimeThreadPool&) = delete;
    RealtimeThreadPool& operator= (const RealtimeThreadPool&) = delete;

    int getNumThreads() const noexcept { return numThreads; }

    // Runs job (index) once for every index in 0 .. count - 1 and returns when all
    // have finished. Jobs for different indices may run concurrently.
    template <typename Job>
    void processAll (int count, Job&& job)
    {
        using JobType = std::remove_reference_t<Job>;
        struct Trampoline
        {
            static void call (int index, void* context) { (*static_cast<JobType*> (context)) (index); }
        };
        run (count, &Trampoline::call, const_cast<void*> (static_cast<const void*> (&job)));
    }

    // How long a worker keeps checking for the next batch before it sleeps.
    static constexpr int spinMicroseconds = 30;

    // From any thread: the next batch looks again at how the audio thread is
    // scheduled (after a prepare, the host may call from another thread).
    void followAudioThreadPriorityAgain() noexcept { priorityKnown.store (false, std::memory_order_relaxed); }
    // Whether the workers run with the audio thread's realtime scheduling: 1 yes,
    // 0 the audio thread has none, -1 the system refused it.
    int getWorkerRealtimeState() const noexcept { return workerRealtime.load (std::memory_order_relaxed); }

private:
    using JobFunction = void (*) (int, void*);

    // One word holds the batch number, the batch size and the next index to claim,
    // so a claim can only ever succeed for the batch it was made in: a worker that
    // wakes late cannot take an index of the next batch with the previous job.
    static constexpr std::uint64_t encode (std::uint64_t batch, std::uint64_t count, std::uint64_t index) noexcept
    {
        return (batch << 32) | (count << 16) | index;
    }
    static constexpr std::uint32_t batchOf (std::uint64_t word) noexcept { return static_cast<std::uint32_t> (word >> 32); }
    static constexpr int countOf (std::uint64_t word) noexcept { return static_cast<int> ((word >> 16) & 0xffff); }
    static constexpr int indexOf (std::uint64_t word) noexcept { return static_cast<int> (word & 0xffff); }

    void run (int count, JobFunction function, void* context) noexcept;
    void workOn (std::uint32_t batch) noexcept;
    void workerLoop (int workerIndex);
    void wakeSleepers (int atMost) noexcept;
    // Spins while other threads finish the jobs of `batch` that they claimed.
    void waitForBatchEnd (std::uint32_t batch) noexcept;
    // Waits for a batch newer than `seen` (or for the stop); returns the newest.
    std::uint32_t waitForBatch (std::uint32_t seen) noexcept;
    void noteAudioThreadPriority() noexcept;
    void followPriority (int& appliedPolicy, int& appliedPriority) noexcept;

    std::array<std::thread, maxThreads> threads;
    const int numThreads;
    std::atomic<JobFunction> jobFunction { nullptr };
    std::atomic<void*> jobContext { nullptr };
    std::atomic<std::uint64_t> claimWord { 0 };
    std::atomic<int> completedCount { 0 };
    std::atomic<std::uint32_t> generation { 0 };
    std::atomic<bool> stopRequested { false };

    sem_t wakeUp {};
    std::atomic<int> sleepers { 0 };

    std::atomic<bool> priorityKnown { false };
    std::atomic<int> audioPolicy { 0 }; // SCHED_OTHER
    std::atomic<int> audioPriority { 0 };
    std::atomic<int> workerRealtime { 0 };
};
} // namespace zarnquill
