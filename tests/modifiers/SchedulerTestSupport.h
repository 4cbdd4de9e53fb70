/*
 * Drives a modifier scheduler with made-up host ticks and records what it reports, so tests can
 * check firings, targets and due positions. The fixture sets weights in the session settings the
 * scheduler is built on, and playHost then advances the timeline. The recording callbacks read the
 * due position back from the scheduler while it is still firing, since a later tick may move it.
 */
#pragma once

#include "modifiers/ModifierScheduler.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zarnquill;

// Keeps everything the scheduler tells its listeners, with the due position at
// the moment of each firing.
struct RecordingListener : public ModifierSchedulerListener
{
    struct Firing
    {
        ModifierDescriptor descriptor;
        std::vector<int> targets;
        double duePpq = 0.0;
        double dueSec = 0.0;
        double elapsedSec = 0.0;
    };

    explicit RecordingListener (const ModifierScheduler& s) : scheduler (s) {}

    void upcomingModifierChanged (const ModifierDescriptor& d) override { announced.push_back (d); }
    void modifierTriggered (const ModifierDescriptor& d, const juce::Array<int>& targets) override
    {
        fired.push_back ({ d, std::vector<int> (targets.begin(), targets.end()), scheduler.getNextTriggerPpq(),
            scheduler.getNextTriggerSec(), scheduler.getElapsedSec() });
    }
    void musicalCueReached() override
    {
        ++cues;
        cueDuePpq.push_back (scheduler.getNextTriggerPpq());
    }

    std::vector<double> firedDuePpq() const
    {
        std::vector<double> result;
        for (const auto& f : fired)
            result.push_back (f.duePpq);
        return result;
    }

    const ModifierScheduler& scheduler;
    std::vector<ModifierDescriptor> announced;
    std::vector<Firing> fired;
    std::vector<double> cueDuePpq;
    int cues = 0;
};

// A scheduler on a fresh session with a fixed seed and a recording listener.
struct SchedulerFixture : public ::testing::Test
{
    SchedulerFixture()
    {
        scheduler.setRandomSeed (20240601);
        scheduler.addListener (&listener);
    }
    // Unregisters before any member is destroyed, because the listener is declared after the
    // scheduler and so dies first.
    ~SchedulerFixture() override { scheduler.removeListener (&listener); }

    void setAllWeights (float weight)
    {
        for (auto type : ModifierProbabilityManager::allModifierTypes())
            settings.probabilities.setWeight (type, weight);
    }

    void onlyWeight (ModifierType type, float weight = 1.0f)
    {
        // Zeroes the whole set first, so weights left by an earlier call can't take part.
        setAllWeights (0.0f);
        settings.probabilities.setWeight (type, weight);
    }

    // Host ticks from `from` (inclusive) to `to` (exclusive) every `step` quarter notes.
    void playHost (double from, double to, double step = 0.25, double bpm = 120.0)
    {
        // The small margin keeps rounding in the summed position from adding a tick at `to`:
        // playHost (0.0, 1.0) ticks at 0, 0.25, 0.5 and 0.75.
        for (double ppq = from; ppq < to - 1e-12; ppq += step)
            scheduler.updateHostTimeline (ppq, bpm);
    }

    SessionSettings settings;
    ModifierScheduler scheduler { settings };
    RecordingListener listener { scheduler };
};
