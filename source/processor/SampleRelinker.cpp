/*
 * Runs sample searches one at a time on a worker thread, with one waiting slot per pad. Callers
 * fill or empty a slot under the lock; run() moves a query out, searches without the lock and
 * hands the result to the callback. A pad's searching flag covers waiting, search and callback,
 * and the idle checks read just these flags.
 */
#include "SampleRelinker.h"
#include "realtime/StoppableWorker.h"

namespace zarnquill
{
SampleRelinker::SampleRelinker (OnResult callback)
    : juce::Thread ("Zarnquill sample search"),
      onResult (std::move (callback))
{
}

SampleRelinker::~SampleRelinker()
{
    cancelRunning.store (true);
    signalThreadShouldExit();
    // A worker parked in wakeUp.wait (-1) sees the exit flag only once it is woken.
    wakeUp.signal();
    stopAndWait (*this);
}

void SampleRelinker::search (int pad, SampleLocator::Query query)
{
    if (pad < 0 || pad >= numPads)
        return;
    {
        const juce::ScopedLock scoped (lock);
        waiting[static_cast<size_t> (pad)] = std::move (query);
        searching[static_cast<size_t> (pad)].store (true);
        if (runningPad.load() == pad)
            cancelRunning.store (true);
        if (!isThreadRunning())
            startThread();
    }
    wakeUp.signal();
}

void SampleRelinker::forget (int pad)
{
    if (pad < 0 || pad >= numPads)
        return;
    const juce::ScopedLock scoped (lock);
    waiting[static_cast<size_t> (pad)].reset();
    // For a running pad, run() clears the flag after the search has given up; otherwise no pass
    // will do it, so it is cleared here.
    if (runningPad.load() == pad)
        cancelRunning.store (true);
    else
        searching[static_cast<size_t> (pad)].store (false);
}

bool SampleRelinker::isSearching (int pad) const noexcept
{
    return pad >= 0 && pad < numPads && searching[static_cast<size_t> (pad)].load();
}

bool SampleRelinker::isBusy() const noexcept
{
    for (const auto& flag : searching)
        if (flag.load())
            return true;
    return false;
}

// Called from inside onResult this would time out, as the reporting pad's flag clears after the
// callback returns.
bool SampleRelinker::waitUntilIdle (int timeoutMs) const
{
    const auto endMs = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (juce::jmax (0, timeoutMs));
    while (isBusy())
    {
        if (juce::Time::getMillisecondCounter() >= endMs)
            return false;
        juce::Thread::sleep (2);
    }
    return true;
}

void SampleRelinker::run()
{
    while (!threadShouldExit())
    {
        int pad = -1;
        SampleLocator::Query query;
        {
            const juce::ScopedLock scoped (lock);
            // Lowest pad first: with 2 and 5 waiting, 2 runs before 5.
            for (int p = 0; p < numPads && pad < 0; ++p)
                if (auto& entry = waiting[static_cast<size_t> (p)])
                {
                    pad = p;
                    query = std::move (*entry);
                    entry.reset();
                }
            runningPad.store (pad);
            // Reset under the lock that publishes runningPad, so a cancel meant for this search
            // cannot be wiped.
            cancelRunning.store (false);
        }
        if (pad < 0)
        {
            // A signal sent since the scan stays pending, so that search is not missed.
            wakeUp.wait (-1);
            continue;
        }

        const auto found = SampleLocator::locate (query, &cancelRunning);
        bool report = false;
        {
            const juce::ScopedLock scoped (lock);
            runningPad.store (-1);
            // Cancelled: a newer search for the pad is waiting, or the pad moved on.
            report = !cancelRunning.load();
        }
        // Outside the lock: the receiver takes its own locks, which are held while
        // searches are asked for. It checks that the pad still has the path.
        if (report)
            onResult (pad, query, found);
        const juce::ScopedLock scoped (lock);
        // A query that arrived meanwhile, even from the callback, keeps the pad marked as
        // searching.
        if (!waiting[static_cast<size_t> (pad)].has_value())
            searching[static_cast<size_t> (pad)].store (false);
    }
}
} // namespace zarnquill
