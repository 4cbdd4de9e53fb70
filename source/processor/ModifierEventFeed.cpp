/*
 * Passes firings from the audio thread to one reader through a fixed ring. A FIFO scope hands out
 * a slot and releases it on return, after the copy is complete.
 */
#include "ModifierEventFeed.h"

namespace zarnquill
{
void ModifierEventFeed::modifierTriggered (const ModifierDescriptor& fired, const juce::Array<int>& targets)
{
    // Counted before the space check, so dropped firings are included.
    firings.fetch_add (1, std::memory_order_release);
    const auto scope = fifo.write (1);
    // Both sizes are zero when the ring is full; AbstractFifo keeps one slot free, so 16 slots
    // hold 15 firings.
    if (scope.blockSize1 + scope.blockSize2 == 0)
    {
        dropped.fetch_add (1, std::memory_order_relaxed);
        return;
    }
    auto& slot = ring[static_cast<size_t> (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
    slot.descriptor = fired;
    slot.numTargets = 0;
    for (const int pad : targets)
        if (slot.numTargets < numPads)
            slot.targets[static_cast<size_t> (slot.numTargets++)] = pad;
}

bool ModifierEventFeed::popFiring (Firing& out) noexcept
{
    const auto scope = fifo.read (1);
    if (scope.blockSize1 + scope.blockSize2 == 0)
        return false;
    out = ring[static_cast<size_t> (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
    return true;
}

void ModifierEventFeed::discardFirings() noexcept
{
    Firing unused;
    while (popFiring (unused))
    {
    }
}
} // namespace zarnquill
