/*
 * Runs queued jobs one at a time on a thread that starts with the object and ends in its
 * destructor. Callers add jobs under a lock and wake the thread, which takes them from the front.
 * Cancelling empties the queue, raises a stop flag for the running job and waits until the atomic
 * job count reaches zero.
 */
#include "realtime/StoppableWorker.h"

namespace zarnquill
{
StoppableWorker::StoppableWorker (const juce::String& name)
    : juce::Thread (name)
{
    startThread();
}

StoppableWorker::~StoppableWorker()
{
    cancelAll();
    stopAndWait (*this);
}

void StoppableWorker::add (std::unique_ptr<Job> job)
{
    if (job == nullptr)
        return;
    {
        const juce::ScopedLock lock (queueLock);
        queue.push_back (std::move (job));
        numJobs.fetch_add (1);
    }
    notify();
}

void StoppableWorker::cancelAll()
{
    jassert (getCurrentThreadId() != getThreadId());
    std::deque<std::unique_ptr<Job>> dropped;
    {
        const juce::ScopedLock lock (queueLock);
        dropped.swap (queue);
        // Set while the queue lock is held, so a job is either in the dropped queue or already
        // taken, and a taken one sees the flag at its next stop check.
        cancelRunning.store (true);
    }
    numJobs.fetch_sub (static_cast<int> (dropped.size()));
    dropped.clear();
    while (numJobs.load() > 0)
        jobDone.wait (5);
    cancelRunning.store (false);
}

std::unique_ptr<StoppableWorker::Job> StoppableWorker::takeNext()
{
    const juce::ScopedLock lock (queueLock);
    if (queue.empty())
        return nullptr;
    auto job = std::move (queue.front());
    queue.pop_front();
    return job;
}

void StoppableWorker::run()
{
    const std::function<bool()> shouldStop = [this] { return threadShouldExit() || cancelRunning.load(); };
    while (!threadShouldExit())
    {
        if (auto job = takeNext())
        {
            job->run (shouldStop);
            job.reset();
            // Counted down after the job is destroyed, so cancelAll() cannot return while its
            // destructor still runs.
            numJobs.fetch_sub (1);
            jobDone.signal();
            continue;
        }
        wait (100);
    }
}

void stopAndWait (juce::Thread& thread)
{
    thread.signalThreadShouldExit();
    thread.notify();
    thread.waitForThreadToExit (-1);
}
} // namespace zarnquill
