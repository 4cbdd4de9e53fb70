#pragma once

#include <cstddef>

// Counts heap allocations made by the current thread while a scope is open. The
// test binary interposes the C allocator to do this; code under test is unaffected
// apart from the count.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter();

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    size_t count() const noexcept;
    // False under sanitizers, which replace the allocator themselves.
    static bool isAvailable() noexcept;

private:
    size_t startCount;
    bool wasCounting;
};
