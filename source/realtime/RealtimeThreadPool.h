#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

namespace zarnquill
{
// Renders a batch of independent jobs (one per pad) on a few long-lived workers and
// the calling audio thread, without locks, allocation or waiting on the operating
// system: the caller publishes the batch, takes part itself and spins until every
// index is done. Idle workers yield, then nap briefly, then nap longer.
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

    // Idle polling policy, exposed for tests and measurements.
    static constexpr int yieldSpins = 2000;
    static constexpr int shortNapMicroseconds = 100;
    static constexpr int shortNapsBeforeLongNaps = 2000; // about 0.2 s of short naps
    static constexpr int longNapMicroseconds = 5000;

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

    std::array<std::thread, maxThreads> threads;
    const int numThreads;
    std::atomic<JobFunction> jobFunction { nullptr };
    std::atomic<void*> jobContext { nullptr };
    std::atomic<std::uint64_t> claimWord { 0 };
    std::atomic<int> completedCount { 0 };
    std::atomic<std::uint32_t> generation { 0 };
    std::atomic<bool> stopRequested { false };
};
} // namespace zarnquill
