#pragma once

#include "modifiers/ModifierSchedulerListener.h"
#include "playback/Pads.h"

#include <array>
#include <atomic>

namespace zarnquill
{
// One fired modifier as a reader off the audio thread receives it.
struct FiredModifier
{
    ModifierDescriptor descriptor;
    std::array<int, numPads> targets {};
    int numTargets = 0;
};

// What the scheduler announces and fires, kept for a reader on the message thread
// (the editor's timer) without the audio thread ever posting messages: a firing
// is copied into a fixed ring and counted, an announcement is counted (the
// scheduler publishes the announced modifier itself). Nothing here allocates,
// locks or waits; when the reader falls behind by more than the ring holds, the
// newest firings are dropped and counted.
class ModifierEventFeed : public ModifierSchedulerListener
{
public:
    using Firing = FiredModifier;

    static constexpr int capacity = 16;

    // Audio thread (through the scheduler).
    void upcomingModifierChanged (const ModifierDescriptor&) override { announcements.fetch_add (1, std::memory_order_release); }
    void modifierTriggered (const ModifierDescriptor& fired, const juce::Array<int>& targets) override;

    // One reader thread.
    bool popFiring (Firing& out) noexcept;
    void discardFirings() noexcept;

    // Any thread.
    juce::uint32 getAnnouncementCount() const noexcept { return announcements.load (std::memory_order_acquire); }
    juce::uint32 getFiringCount() const noexcept { return firings.load (std::memory_order_acquire); }
    juce::uint32 getDroppedFiringCount() const noexcept { return dropped.load (std::memory_order_relaxed); }

private:
    std::array<Firing, capacity> ring {};
    juce::AbstractFifo fifo { capacity };
    std::atomic<juce::uint32> announcements { 0 };
    std::atomic<juce::uint32> firings { 0 };
    std::atomic<juce::uint32> dropped { 0 };
};
} // namespace zarnquill
