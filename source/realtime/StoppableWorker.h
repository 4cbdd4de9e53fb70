#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>

namespace zarnquill
{
// One background thread that runs jobs in the order they were added, and is never
// killed: stopping asks the running job to stop (jobs look at their stop check at
// short intervals), drops the queued ones, and waits for the running one to return.
// A thread killed while it runs may hold a lock or be half way through freeing
// memory; a host that removes the plug-in on a busy machine must not pay for that.
class StoppableWorker : private juce::Thread
{
public:
    class Job
    {
    public:
        virtual ~Job() = default;
        // Runs on the worker; returns early once shouldStop() says so.
        virtual void run (const std::function<bool()>& shouldStop) = 0;
    };

    explicit StoppableWorker (const juce::String& name);
    // Stops the running job and waits for it, however long that takes.
    ~StoppableWorker() override;

    void add (std::unique_ptr<Job> job);
    // Drops the queued jobs (their destructors run here), asks the running one to stop
    // and waits until it has returned. Not from the worker itself.
    void cancelAll();
    // Jobs queued or running.
    int getNumJobs() const noexcept { return numJobs.load(); }

private:
    void run() override;
    std::unique_ptr<Job> takeNext();

    mutable juce::CriticalSection queueLock;
    std::deque<std::unique_ptr<Job>> queue;
    std::atomic<int> numJobs { 0 };
    std::atomic<bool> cancelRunning { false };
    juce::WaitableEvent jobDone;
};

// Asks a thread to exit and waits for it without a time limit: never kills it.
void stopAndWait (juce::Thread& thread);
} // namespace zarnquill
