#pragma once

#include "Modifier.h"

namespace zarnquill
{
// Told what the scheduler announces and fires. Calls arrive synchronously on the
// thread that drives the scheduler (the audio thread in the plug-in), in
// registration order: an implementation must not allocate, lock or block, and must
// copy what it wants to keep.
class ModifierSchedulerListener
{
public:
    virtual ~ModifierSchedulerListener() = default;
    virtual void upcomingModifierChanged (const ModifierDescriptor& upcoming) { juce::ignoreUnused (upcoming); }
    // targets: pad indices 0..7; empty for master effects and special modifiers.
    virtual void modifierTriggered (const ModifierDescriptor& fired, const juce::Array<int>& targets) { juce::ignoreUnused (fired, targets); }
    // A due time passed without a modifier: nothing could be drawn, or modifiers
    // are switched off.
    virtual void musicalCueReached() {}
};
} // namespace zarnquill
