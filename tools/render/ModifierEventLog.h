#pragma once

#include "modifiers/ModifierScheduler.h"

#include <array>
#include <functional>
#include <vector>

namespace zarnquill
{
// Records what the scheduler announces and fires, as seen from the audio thread,
// into a ring reserved up front (nothing is allocated while recording). The tool
// drains the ring between blocks and writes one JSON object per line.
class ModifierEventLog : public ModifierSchedulerListener
{
public:
    enum class Kind
    {
        upcoming,
        fired,
        cue
    };

    struct Event
    {
        Kind kind = Kind::upcoming;
        juce::int64 block = 0;
        bool hasPpq = false;
        double ppq = 0.0; // host position given to the scheduler in that block
        bool hasDuePpq = false;
        double duePpq = 0.0; // host position at which the modifier is or was due
        double seconds = 0.0; // the scheduler's clock
        juce::int64 sample = 0; // the render's sample at which it happened
        ModifierDescriptor descriptor;
        std::array<int, numPads> targets {};
        int targetCount = 0;
    };

    static constexpr int capacity = 2048;

    explicit ModifierEventLog (const ModifierScheduler& scheduler);

    // Set before each block: the events of that block carry its index, and their
    // sample is the block's first sample plus where in the block the scheduler
    // stood (as sampleInBlock tells, called on the audio thread while recording).
    void setBlock (juce::int64 blockIndex, juce::int64 firstSample) noexcept;
    std::function<int()> sampleInBlock;

    // Reader side: moves recorded events out, oldest first.
    std::vector<Event> drain();
    int getLostCount() const noexcept { return lost.load(); }

    // One line of JSON, without the line end.
    static juce::String toJsonLine (const Event& event);

    void upcomingModifierChanged (const ModifierDescriptor& upcoming) override;
    void modifierTriggered (const ModifierDescriptor& fired, const juce::Array<int>& targets) override;
    void musicalCueReached() override;

private:
    void record (Kind kind, const ModifierDescriptor& descriptor, const juce::Array<int>* targets) noexcept;

    const ModifierScheduler& scheduler;
    juce::int64 block = 0;
    juce::int64 blockStartSample = 0;
    juce::AbstractFifo fifo { capacity };
    std::vector<Event> ring;
    std::atomic<int> lost { 0 };
};
} // namespace zarnquill
