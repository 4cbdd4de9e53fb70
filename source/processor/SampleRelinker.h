#pragma once

#include "SampleLocator.h"
#include "modifiers/ProjectManager.h"

#include <array>
#include <functional>
#include <optional>

namespace zarnquill
{
// Looks for the samples of pads whose stored files are gone, one pad at a time on
// its own thread (started at the first search), so that neither the audio thread
// nor the host's message thread ever walks a disk. A newer search for a pad
// replaces the one waiting or running for it.
class SampleRelinker : private juce::Thread
{
public:
    // Called on the relinker's thread once per finished search, found or not (a
    // cancelled search reports nothing).
    using OnResult = std::function<void (int pad, const SampleLocator::Query&, const SampleLocator::Found&)>;

    explicit SampleRelinker (OnResult onResult);
    ~SampleRelinker() override;

    void search (int pad, SampleLocator::Query query);
    // Drops the waiting or running search for a pad (its path was replaced).
    void forget (int pad);

    bool isSearching (int pad) const noexcept;
    bool isBusy() const noexcept;
    // Waits until no search is waiting or running; false after the timeout.
    bool waitUntilIdle (int timeoutMs) const;

private:
    void run() override;

    OnResult onResult;
    mutable juce::CriticalSection lock;
    std::array<std::optional<SampleLocator::Query>, numPads> waiting;
    std::array<std::atomic<bool>, numPads> searching {};
    std::atomic<int> runningPad { -1 };
    std::atomic<bool> cancelRunning { false };
    juce::WaitableEvent wakeUp;
};
} // namespace zarnquill
