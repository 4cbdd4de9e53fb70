#include "AllocationCounter.h"

#include <cstdlib>

// Counting works by interposing the C allocator (operator new, juce::HeapBlock and
// the rest all end up there) on glibc. Sanitizers bring their own allocator; there
// the counter is unavailable and tests that need it skip.
#if defined(__GLIBC__) && ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
    #define ZARNQUILL_COUNT_ALLOCATIONS 1
#else
    #define ZARNQUILL_COUNT_ALLOCATIONS 0
#endif

namespace
{
thread_local bool counting = false;
thread_local size_t allocations = 0;

inline void noteAllocation() noexcept
{
    if (counting)
        ++allocations;
}
} // namespace

#if ZARNQUILL_COUNT_ALLOCATIONS
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);

    void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, size_t size)
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** out, size_t alignment, size_t size)
    {
        noteAllocation();
        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return 22; // EINVAL
        *out = __libc_memalign (alignment, size);
        return *out != nullptr || size == 0 ? 0 : 12; // ENOMEM
    }
}
#endif

bool ScopedAllocationCounter::isAvailable() noexcept
{
    return ZARNQUILL_COUNT_ALLOCATIONS != 0;
}

ScopedAllocationCounter::ScopedAllocationCounter() noexcept
    : startCount (allocations), wasCounting (counting)
{
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    counting = wasCounting;
}

size_t ScopedAllocationCounter::count() const noexcept
{
    return allocations - startCount;
}
