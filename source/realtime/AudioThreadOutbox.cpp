/*
 * Posted work passes through a fixed array of slots, each handed over by its atomic state: a
 * poster claims an empty slot, fills it and marks it ready, then drain() takes it, acts on it and
 * empties it. A slot with a null prefix carries only something to release. When no slot is free, a
 * log line is dropped and counted, while a release happens on the posting thread.
 */
#include "realtime/AudioThreadOutbox.h"
#include "realtime/StoppableWorker.h"

#include <algorithm>
#include <vector>

namespace zarnquill
{
class AudioThreadOutbox::DrainThread final : public juce::Thread
{
public:
    explicit DrainThread (AudioThreadOutbox& ownerToDrain)
        : juce::Thread ("Zarnquill outbox"),
          owner (ownerToDrain)
    {
    }

    void run() override
    {
        while (!threadShouldExit())
        {
            owner.drain();
            wait (drainIntervalMs);
        }
    }

private:
    static constexpr int drainIntervalMs = 25;
    AudioThreadOutbox& owner;
};

AudioThreadOutbox::AudioThreadOutbox()
    : drainThread (std::make_unique<DrainThread> (*this))
{
    drainThread->startThread();
}

AudioThreadOutbox::~AudioThreadOutbox()
{
    // The thread stops first, so the last drain() handles what was posted after its final pass.
    stopAndWait (*drainThread);
    drain();
}

AudioThreadOutbox::Slot* AudioThreadOutbox::claimSlot() noexcept
{
    for (auto& slot : slots)
    {
        int expected = 0;
        // Moving 0 to 1 in one atomic step gives the slot to a single poster; acquire makes the
        // emptying done by drain() visible first.
        if (slot.state.compare_exchange_strong (expected, 1, std::memory_order_acquire))
            return &slot;
    }
    return nullptr;
}

bool AudioThreadOutbox::postLogLine (const char* prefix, int padNumber, const char* separator, juce::String&& path) noexcept
{
    auto* slot = claimSlot();
    if (slot == nullptr)
    {
        droppedLines.fetch_add (1);
        return false;
    }

    slot->sequence = nextSequence.fetch_add (1);
    slot->prefix = prefix;
    slot->separator = separator;
    slot->padNumber = padNumber;
    slot->path = std::move (path);
    // Must come last: the release store publishes the fields above to the drain() that sees 2.
    slot->state.store (2, std::memory_order_release);
    return true;
}

void AudioThreadOutbox::postRelease (Retired&& object) noexcept
{
    if (object == nullptr)
        return;

    auto* slot = claimSlot();
    if (slot == nullptr)
    {
        object = nullptr;
        return;
    }

    slot->sequence = nextSequence.fetch_add (1);
    slot->prefix = nullptr;
    slot->retired = std::move (object);
    slot->state.store (2, std::memory_order_release);
}

void AudioThreadOutbox::postRelease (juce::String&& text) noexcept
{
    if (text.isEmpty())
        return;

    auto* slot = claimSlot();
    if (slot == nullptr)
    {
        text = juce::String();
        return;
    }

    slot->sequence = nextSequence.fetch_add (1);
    slot->prefix = nullptr;
    slot->path = std::move (text);
    slot->state.store (2, std::memory_order_release);
}

void AudioThreadOutbox::drain()
{
    struct Line
    {
        juce::uint64 sequence;
        juce::String text;
    };
    std::vector<Line> lines;

    for (auto& slot : slots)
    {
        int expected = 2;
        if (!slot.state.compare_exchange_strong (expected, 3, std::memory_order_acquire))
            continue;

        if (slot.prefix != nullptr)
            lines.push_back ({ slot.sequence, juce::String (slot.prefix) + juce::String (slot.padNumber) + juce::String (slot.separator) + slot.path });

        // Cleared before the state returns to 0, so the next poster's move assignment finds
        // nothing old to free.
        slot.retired = nullptr;
        slot.path = juce::String();
        slot.prefix = nullptr;
        slot.separator = nullptr;
        slot.state.store (0, std::memory_order_release);
    }

    // Posters take the lowest free slot, so slot order is not posting order: slot 0 may hold
    // sequence 9 while slot 1 holds 4.
    std::sort (lines.begin(), lines.end(), [] (const Line& a, const Line& b) { return a.sequence < b.sequence; });
    for (auto& line : lines)
        juce::Logger::writeToLog (line.text);
}
} // namespace zarnquill
