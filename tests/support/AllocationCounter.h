#pragma once

#include <cstddef>

// Allocation counting for the tests. The test programs interpose the C allocator
// (operator new, juce::HeapBlock and the rest all end up there); code under test is
// unaffected apart from the counts. Under sanitizers, which bring their own
// allocator, nothing is counted and isAvailable() says so.

// Counts the current thread's allocations while the scope is open.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter();

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    size_t count() const noexcept;
    static bool isAvailable() noexcept;

private:
    size_t startCount;
    bool wasCounting;
};

// Marks the current thread as the host's audio thread while the scope is open.
class ScopedAudioThread
{
public:
    ScopedAudioThread() noexcept;
    ~ScopedAudioThread();

    ScopedAudioThread (const ScopedAudioThread&) = delete;
    ScopedAudioThread& operator= (const ScopedAudioThread&) = delete;
};

// Counts, while open, the allocations of every render thread: a thread marked as the
// audio thread and the worker pool's threads. With attribution on, the audio
// thread's allocations are also split by whether SoundTouch is on the stack.
class RenderThreadAllocationCounter
{
public:
    explicit RenderThreadAllocationCounter (bool attributeToSoundTouch = false) noexcept;
    ~RenderThreadAllocationCounter();

    RenderThreadAllocationCounter (const RenderThreadAllocationCounter&) = delete;
    RenderThreadAllocationCounter& operator= (const RenderThreadAllocationCounter&) = delete;

    size_t count() const noexcept;
    size_t fromSoundTouch() const noexcept;
    size_t fromElsewhere() const noexcept;
};
