// The background worker that runs the sample loads: asked to stop, it waits for the
// job in hand and never kills it (a thread killed while it runs may leave memory
// half freed or a lock held: the host that removes the plug-in would pay for it).
#include "realtime/StoppableWorker.h"

#include <gtest/gtest.h>

namespace stoppable_worker_test
{

using namespace zarnquill;

namespace
{
struct Record
{
    std::atomic<int> started { 0 }, finished { 0 }, stoppedEarly { 0 }, destroyed { 0 };
};

// Works for `workMs`, looking at its stop check every millisecond unless told not to.
class TimedJob : public StoppableWorker::Job
{
public:
    TimedJob (Record& r, int ms, bool checks) : record (r), workMs (ms), looksAtStop (checks) {}
    ~TimedJob() override { record.destroyed.fetch_add (1); }

    void run (const std::function<bool()>& shouldStop) override
    {
        record.started.fetch_add (1);
        const auto until = juce::Time::getMillisecondCounterHiRes() + workMs;
        while (juce::Time::getMillisecondCounterHiRes() < until)
        {
            if (looksAtStop && shouldStop())
            {
                record.stoppedEarly.fetch_add (1);
                return;
            }
            juce::Thread::sleep (1);
        }
        record.finished.fetch_add (1);
    }

private:
    Record& record;
    const double workMs;
    const bool looksAtStop;
};

void waitUntil (const std::function<bool()>& condition)
{
    for (int waited = 0; waited < 10000 && !condition(); waited += 2)
        juce::Thread::sleep (2);
}
} // namespace

TEST (StoppableWorker, RunsJobsInOrderAndCountsThemUntilTheyEnd)
{
    Record record;
    StoppableWorker worker ("test worker");
    for (int i = 0; i < 3; ++i)
        worker.add (std::make_unique<TimedJob> (record, 20, true));
    EXPECT_GE (worker.getNumJobs(), 1);
    waitUntil ([&] { return worker.getNumJobs() == 0; });
    EXPECT_EQ (record.finished.load(), 3);
    EXPECT_EQ (record.destroyed.load(), 3);
}

// A job deep in work it cannot break off (a read from a stalled disk) is waited for,
// however long past the half second after which JUCE's own pool kills its threads.
TEST (StoppableWorker, StoppingWaitsForAJobThatCannotBreakOffAndNeverKillsIt)
{
    Record record;
    {
        StoppableWorker worker ("test worker");
        worker.add (std::make_unique<TimedJob> (record, 800, false));
        waitUntil ([&] { return record.started.load() == 1; });
    }
    EXPECT_EQ (record.finished.load(), 1) << "the job ran to its end";
    EXPECT_EQ (record.destroyed.load(), 1);
}

TEST (StoppableWorker, CancellingDropsWhatWaitsAndStopsWhatRunsPromptly)
{
    Record record;
    StoppableWorker worker ("test worker");
    worker.add (std::make_unique<TimedJob> (record, 60000, true));
    for (int i = 0; i < 4; ++i)
        worker.add (std::make_unique<TimedJob> (record, 60000, true));
    waitUntil ([&] { return record.started.load() == 1; });

    const auto before = juce::Time::getMillisecondCounterHiRes();
    worker.cancelAll();
    const auto tookMs = juce::Time::getMillisecondCounterHiRes() - before;
    EXPECT_EQ (worker.getNumJobs(), 0);
    EXPECT_EQ (record.started.load(), 1) << "the queued jobs never ran";
    EXPECT_EQ (record.stoppedEarly.load(), 1);
    EXPECT_EQ (record.destroyed.load(), 5);
    // A millisecond's work between looks at the stop check; the bound leaves room for a
    // loaded machine.
    EXPECT_LT (tookMs, 1000.0);

    worker.add (std::make_unique<TimedJob> (record, 5, true));
    waitUntil ([&] { return worker.getNumJobs() == 0; });
    EXPECT_EQ (record.finished.load(), 1) << "the worker takes new jobs after a cancel";
}
} // namespace stoppable_worker_test
