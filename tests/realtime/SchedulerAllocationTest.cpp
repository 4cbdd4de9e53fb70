// The modifier scheduler as the audio callback drives it (through the application
// state, which also listens) allocates nothing: not when drawing, firing, bursting,
// taking over forced modifiers or calling listeners.
#include "effects/AppState.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace scheduler_allocation_test
{

using namespace zarnquill;

namespace
{
// Does nothing that allocates.
struct CountingListener : public ModifierSchedulerListener
{
    void upcomingModifierChanged (const ModifierDescriptor&) override { ++announced; }
    void modifierTriggered (const ModifierDescriptor&, const juce::Array<int>& targets) override
    {
        ++fired;
        targetSum += targets.size();
    }
    void musicalCueReached() override { ++cues; }
    // targetSum adds up the sizes of the target lists, to be compared with the number of firings.
    int announced = 0, fired = 0, cues = 0, targetSum = 0;
};
} // namespace

TEST (SchedulerAllocations, DrivingTheSchedulerNeverAllocates)
{
    // Without the interposed allocator the count would stay at 0 and the main check would pass
    // without proving anything.
    if (!ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is unavailable in this build";

    AppState app;
    auto& settings = app.getSettings();
    settings.numParts = 4;
    settings.cadenceMode = 1;
    settings.barsRangeMin = 1;
    settings.barsRangeMax = 2;
    auto& scheduler = app.scheduler;
    scheduler.setRandomSeed (8);
    CountingListener counts;
    scheduler.addListener (&counts);
    scheduler.forceUpcomingVariant (ModifierType::BufferDelayDubBurst, "1/8,1/16|0.5");
    scheduler.setUserSelectedBuffers ({ 1, 4 });
    scheduler.setQuantizationEnabled (true);

    size_t allocations = 0;
    {
        // Opened only after the setup, whose own allocations are allowed. The total is copied out
        // before the scope closes, so the test macros below add nothing to it.
        const ScopedAllocationCounter counter;
        for (double ppq = 0.0; ppq < 2000.0; ppq += 0.1)
        {
            // True about once every 50 units of ppq, starting at 0, so some 40 flips take the run
            // through both settings.
            if (std::fmod (ppq, 50.0) < 0.1)
                settings.modifiersEnabled = !settings.modifiersEnabled.get();
            app.onTransportRunning();
            app.advanceScheduler (true, ppq, 128.0, 0.01);
        }
        app.onTransportStopped();
        for (int i = 0; i < 2000; ++i)
        {
            app.onTransportRunning();
            app.advanceScheduler (false, 0.0, 0.0, 0.05);
        }
        allocations = counter.count();
    }
    // counts is declared after app and so is destroyed first; it is taken off the scheduler while
    // both still exist.
    scheduler.removeListener (&counts);

    EXPECT_EQ (allocations, 0u);
    // These bounds rule out a zero that came from an idle scheduler. The last one divides
    // integers: 101 firings need a targetSum of at least 51.
    EXPECT_GT (counts.fired, 100) << "every kind of firing was exercised";
    EXPECT_GT (counts.cues, 5);
    EXPECT_GT (counts.targetSum, counts.fired / 2);

    // The counter sees allocations through operator new and through malloc.
    const ScopedAllocationCounter counter;
    const auto text = juce::String::repeatedString ("ab", 100);
    juce::Array<int> numbers;
    numbers.add (text.length());
    // The 200-character string and the array's storage each need a block of their own, hence at
    // least two.
    EXPECT_GE (counter.count(), 2u);
}
} // namespace scheduler_allocation_test
