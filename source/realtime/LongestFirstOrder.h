#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

namespace zarnquill
{
// The order in which a batch of independent jobs is handed to the worker pool:
// the jobs that took longest lately go first. With two threads and eight pads of
// unequal cost, a batch claimed in index order can end with one thread starting a
// long pad just as the other runs out of work; claimed longest first, it ends on
// the short ones and the threads finish close together. Only which thread runs a
// job and when changes, never what the job computes.
//
// Each job records its own cost from whichever thread ran it (one slot per job);
// the caller rebuilds the order between batches, when no job runs. No allocation,
// no locks: the audio thread may use it.
template <int NumJobs>
class LongestFirstOrder
{
public:
    static_assert (NumJobs > 0 && NumJobs <= 255, "job indices are kept in a byte");

    LongestFirstOrder() noexcept
    {
        for (int slot = 0; slot < NumJobs; ++slot)
            order[static_cast<size_t> (slot)].store (static_cast<std::uint8_t> (slot), std::memory_order_relaxed);
    }

    // The job to run for the slot-th claim of a batch.
    int jobAt (int slot) const noexcept { return order[static_cast<size_t> (slot)].load (std::memory_order_relaxed); }

    // A cheap, monotonic time stamp for measuring a job (nanoseconds).
    static std::int64_t now() noexcept
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    // From the thread that ran the job. Averaged over a few batches: a stretched
    // pad's cost comes in bursts (the stretcher works a whole sequence at a time),
    // and one burst alone should not turn the order over.
    void record (int job, std::int64_t cost) noexcept
    {
        auto& slot = costs[static_cast<size_t> (job)].nanoseconds;
        const auto previous = slot.load (std::memory_order_relaxed);
        slot.store (previous + (cost - previous) / 2, std::memory_order_relaxed);
    }

    std::int64_t costOf (int job) const noexcept { return costs[static_cast<size_t> (job)].nanoseconds.load (std::memory_order_relaxed); }

    // Between batches: sorts by cost, longest first; equal costs keep the lower
    // job first, so a batch whose costs are all alike runs in index order.
    void reorder() noexcept
    {
        std::array<std::uint8_t, NumJobs> sorted {};
        for (int i = 0; i < NumJobs; ++i)
        {
            auto job = static_cast<std::uint8_t> (i);
            int at = i;
            while (at > 0 && goesBefore (job, sorted[static_cast<size_t> (at - 1)]))
            {
                sorted[static_cast<size_t> (at)] = sorted[static_cast<size_t> (at - 1)];
                --at;
            }
            sorted[static_cast<size_t> (at)] = job;
        }
        for (int slot = 0; slot < NumJobs; ++slot)
            order[static_cast<size_t> (slot)].store (sorted[static_cast<size_t> (slot)], std::memory_order_relaxed);
    }

private:
    bool goesBefore (int a, int b) const noexcept
    {
        const auto costA = costOf (a), costB = costOf (b);
        return costA != costB ? costA > costB : a < b;
    }

    // Each on its own cache line: the threads write them concurrently.
    struct alignas (64) Cost
    {
        std::atomic<std::int64_t> nanoseconds { 0 };
    };
    std::array<Cost, NumJobs> costs {};
    std::array<std::atomic<std::uint8_t>, NumJobs> order {};
};
} // namespace zarnquill
