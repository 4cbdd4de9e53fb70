#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <thread>
#include <type_traits>

namespace zarnquill
{
// A one-value mailbox from any number of non-realtime writers to one realtime
// reader. A newer post replaces one that was not taken yet. The reader never
// waits: while a writer is filling the slot, take() reports nothing and the value
// is picked up on the next try. A writer that meets the reader copying the slot
// waits for that short copy (writers are never the audio thread).
template <typename T>
class LatestValueMailbox
{
public:
    static_assert (std::is_trivially_copyable_v<T>, "the slot is copied while other threads watch its state");

    void post (const T& value)
    {
        const juce::ScopedLock writer (writerLock);
        for (;;)
        {
            int expected = state.load();
            if (expected == reading)
            {
                std::this_thread::yield();
                continue;
            }
            if (state.compare_exchange_weak (expected, writing))
                break;
        }
        slot = value;
        state.store (ready);
    }

    // Reader only. True and the value when one was posted since the last take.
    bool take (T& out) noexcept
    {
        int expected = ready;
        if (!state.compare_exchange_strong (expected, reading))
            return false;
        out = slot;
        state.store (empty);
        return true;
    }

    bool hasValue() const noexcept { return state.load() == ready; }

private:
    enum : int
    {
        empty,
        writing,
        ready,
        reading
    };

    std::atomic<int> state { empty };
    T slot {};
    juce::CriticalSection writerLock;
};

// The latest value published by one writer (the audio thread), read by one other
// thread. Three slots: the writer fills its own and swaps it in; the reader swaps
// out the freshest. Neither side waits or allocates.
template <typename T>
class TripleBuffer
{
public:
    static_assert (std::is_trivially_copyable_v<T>, "slots are handed between threads by index");

    // Writer only.
    void publish (const T& value) noexcept
    {
        slots[static_cast<size_t> (writeIndex)] = value;
        const auto previous = middle.exchange (writeIndex | freshBit);
        writeIndex = previous & indexMask;
    }

    // Reader only: the latest published value (a default value before the first).
    T read() noexcept
    {
        if ((middle.load() & freshBit) != 0)
            readIndex = middle.exchange (readIndex) & indexMask;
        return slots[static_cast<size_t> (readIndex)];
    }

private:
    static constexpr int freshBit = 4;
    static constexpr int indexMask = 3;

    std::array<T, 3> slots {};
    int writeIndex = 0;
    std::atomic<int> middle { 1 };
    int readIndex = 2;
};
} // namespace zarnquill
