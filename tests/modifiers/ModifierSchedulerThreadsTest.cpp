// The scheduler between threads: listeners coming and going while the driving
// thread fires, and requests and reads from other threads.
#include "SchedulerTestSupport.h"

#include <thread>

namespace modifier_scheduler_threads_test
{

using namespace zarnquill;

namespace
{
// Checks on every call that it is still registered; counts calls.
struct GuardedListener : public ModifierSchedulerListener
{
    void upcomingModifierChanged (const ModifierDescriptor&) override { touch(); }
    void modifierTriggered (const ModifierDescriptor&, const juce::Array<int>&) override { touch(); }
    void musicalCueReached() override { touch(); }

    void touch()
    {
        if (!registered.load())
            callsWhileRemoved.fetch_add (1);
        calls.fetch_add (1);
    }

    std::atomic<bool> registered { false };
    std::atomic<int> calls { 0 };
    std::atomic<int> callsWhileRemoved { 0 };
};

} // namespace

TEST (ModifierSchedulerThreads, ListenersComeAndGoWhileTheDrivingThreadFires)
{
    SessionSettings settings;
    ModifierScheduler scheduler (settings);
    scheduler.setRandomSeed (3);
    scheduler.start();

    std::atomic<bool> done { false };
    std::atomic<int> firings { 0 };
    std::thread audio ([&] {
        while (!done.load())
        {
            scheduler.triggerNow();
            firings.fetch_add (1);
        }
    });

    // The "editor": a listener added and removed again and again; after remove
    // returns it is marked unregistered, and any later call counts as a fault.
    // A fresh listener each round, destroyed right after removal, would crash
    // (or trip a sanitizer) if a call were still running.
    int rounds = 0;
    GuardedListener stable;
    stable.registered = true;
    scheduler.addListener (&stable);
    int callsWhileRemoved = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + 1500;
    while (juce::Time::getMillisecondCounter() < deadline || firings.load() < 1000)
    {
        auto listener = std::make_unique<GuardedListener>();
        listener->registered = true;
        scheduler.addListener (listener.get());
        while (listener->calls.load() == 0)
            std::this_thread::yield();
        scheduler.removeListener (listener.get());
        listener->registered = false;
        std::this_thread::yield();
        callsWhileRemoved += listener->callsWhileRemoved.load();
        ++rounds;
        if (rounds >= 2000)
            break;
    }
    done = true;
    audio.join();
    scheduler.removeListener (&stable);

    EXPECT_GT (rounds, 10);
    EXPECT_EQ (callsWhileRemoved, 0);
    EXPECT_EQ (stable.callsWhileRemoved.load(), 0);
    EXPECT_GE (stable.calls.load(), rounds) << "the listener that stayed kept hearing the firings";
}

TEST (ModifierSchedulerThreads, RequestsFromAnotherThreadArriveWholeAndThePublishedUpcomingIsNeverTorn)
{
    SessionSettings settings;
    ModifierScheduler scheduler (settings);
    scheduler.setRandomSeed (11);
    settings.numParts = 4;
    scheduler.start();

    std::atomic<bool> done { false };
    std::atomic<int> mismatches { 0 };
    std::atomic<int> reads { 0 };
    std::thread editor ([&] {
        const auto prototypes = ModifierFactory::createAllPrototypes();
        int round = 0;
        while (!done.load())
        {
            if (++round % 3 == 0)
                scheduler.forceUpcomingVariant (ModifierType::BufferReverbOn, "0.75");
            else
                scheduler.forceUpcomingModifier (ModifierType::BufferGranularOn);
            scheduler.setUserSelectedBuffers ({ round % 8, (round + 3) % 8 });

            // A torn copy would mix the fields of two descriptors.
            if (const auto shown = scheduler.getUpcomingForDisplay())
            {
                reads.fetch_add (1);
                const auto& p = **std::find_if (prototypes.begin(), prototypes.end(),
                    [&] (const auto& x) { return x->getDescriptor().type == shown->type; });
                if (p.getDescriptor().name != shown->name || !shown->description.toString().startsWith (p.getDescriptor().description.toString()))
                    mismatches.fetch_add (1);
            }
        }
    });

    RecordingListener counts (scheduler);
    scheduler.addListener (&counts);
    int reverbs = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    for (int tick = 0; juce::Time::getMillisecondCounter() < deadline && (reads.load() < 2000 || reverbs < 20 || counts.fired.size() < 100);
         ++tick)
    {
        scheduler.updateTime (0.01);
        if (tick % 50 == 0)
            scheduler.triggerNow();
        // The forced reverb has no fade; a drawn one always has.
        if (const auto& upcoming = scheduler.getUpcoming();
            upcoming && upcoming->type == ModifierType::BufferReverbOn && !upcoming->fadeBars.has_value())
        {
            ++reverbs;
            EXPECT_EQ (upcoming->reverbWet, 0.75);
            EXPECT_TRUE (upcoming->description.toString().endsWith (" -> Wet 75%"));
        }
    }
    done = true;
    editor.join();
    scheduler.removeListener (&counts);

    EXPECT_GT (reverbs, 0);
    EXPECT_GT (reads.load(), 0);
    EXPECT_EQ (mismatches.load(), 0);
    EXPECT_GE (counts.fired.size(), 100u);
}
} // namespace modifier_scheduler_threads_test
