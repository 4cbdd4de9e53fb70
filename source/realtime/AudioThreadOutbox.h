#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

namespace zarnquill
{
// Work that the audio thread must not do itself, handed to a background thread:
// writing log lines and dropping the last reference to decoded sample data (which
// would free memory). Posting is lock-free and allocation-free from any thread;
// the background thread drains the slots a few dozen times a second.
class AudioThreadOutbox
{
public:
    using Retired = juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject>;

    AudioThreadOutbox();
    ~AudioThreadOutbox();

    // The line written is prefix + padNumber + separator + path, verbatim. The
    // strings must be literals (they are kept as pointers). The path is moved in.
    bool postLogLine (const char* prefix, int padNumber, const char* separator, juce::String&& path) noexcept;

    // Takes over a reference; the object is released on the background thread.
    // When every slot is taken the reference is released right here instead, which
    // is better than leaking it.
    void postRelease (Retired&& object) noexcept;
    void postRelease (juce::String&& text) noexcept;

    // Writes pending lines (in the order they were posted) and drops pending
    // references. Runs on the background thread; tests call it directly.
    void drain();

    int getDroppedLineCount() const noexcept { return droppedLines.load(); }

private:
    struct Slot
    {
        std::atomic<int> state { 0 }; // 0 empty, 1 being written, 2 ready, 3 being read
        juce::uint64 sequence = 0;
        const char* prefix = nullptr;
        const char* separator = nullptr;
        int padNumber = 0;
        juce::String path;
        Retired retired;
    };

    Slot* claimSlot() noexcept;

    class DrainThread;

    static constexpr int numSlots = 128;
    std::array<Slot, numSlots> slots;
    std::atomic<juce::uint64> nextSequence { 0 };
    std::atomic<int> droppedLines { 0 };
    std::unique_ptr<DrainThread> drainThread;
};
} // namespace zarnquill
