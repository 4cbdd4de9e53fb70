/*
 * Replaces the C allocator's allocating functions with versions that note the call and then pass
 * it on to glibc. Two independent tallies hang on that note. One is thread-local and belongs to
 * ScopedAllocationCounter, which reports its growth since the scope opened. The other is shared by
 * the whole process and fed by render threads while a RenderThreadAllocationCounter is open;
 * opening one clears the shared totals and closing it stops the counting, so only one should be
 * open at a time.
 */
#include "AllocationCounter.h"

#include "realtime/RealtimeThreadPool.h"

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <execinfo.h>
#include <string_view>

// Counting works by interposing the C allocator on glibc. Sanitizers bring their
// own allocator; there the counter is unavailable and tests that need it skip.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define ZARNQUILL_COUNT_ALLOCATIONS 1
#else
#define ZARNQUILL_COUNT_ALLOCATIONS 0
#endif

namespace
{
thread_local bool counting = false;
// Not reset by any scope; only the difference between two readings means something.
thread_local size_t allocations = 0;

thread_local bool isAudioThread = false;
std::atomic<bool> countingRenderThreads { false };
std::atomic<bool> attributing { false };
std::atomic<size_t> renderThreadAllocations { 0 };
std::atomic<size_t> soundTouchAllocations { 0 };
std::atomic<size_t> otherAllocations { 0 };
thread_local bool insideAttribution = false;

// Whether SoundTouch's library is on the allocating stack. The unwinder and dladdr
// may allocate themselves; those allocations are not attributed again.
void attributeAllocation() noexcept
{
    if (insideAttribution)
        return;
    insideAttribution = true;
    // Only the innermost 48 frames are examined. A SoundTouch frame further out leaves the
    // allocation counted as coming from elsewhere.
    void* frames[48];
    const int depth = backtrace (frames, 48);
    bool fromSoundTouch = false;
    for (int i = 0; i < depth && !fromSoundTouch; ++i)
    {
        Dl_info info {};
        fromSoundTouch = dladdr (frames[i], &info) != 0 && info.dli_fname != nullptr && std::string_view (info.dli_fname).find ("libSoundTouch") != std::string_view::npos;
    }
    (fromSoundTouch ? soundTouchAllocations : otherAllocations).fetch_add (1);
    insideAttribution = false;
}

// One allocation can enter both tallies. Worker threads add to the render total but are not
// attributed, so fromSoundTouch() and fromElsewhere() together can be less than count().
inline void noteAllocation() noexcept
{
    if (counting)
        ++allocations;
    if (countingRenderThreads.load (std::memory_order_relaxed) && !insideAttribution && (isAudioThread || zarnquill::RealtimeThreadPool::isWorkerThread()))
    {
        renderThreadAllocations.fetch_add (1);
        if (isAudioThread && attributing.load (std::memory_order_relaxed))
            attributeAllocation();
    }
}
} // namespace

#if ZARNQUILL_COUNT_ALLOCATIONS
extern "C"
{
    // The replacements call glibc's allocator by these names, as calling malloc from malloc would
    // recurse without end.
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

    // Each call counts as one allocation, even if the block shrinks or stays where it is.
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
        // The second test refuses alignments that are not powers of two: 24 is a multiple of 8,
        // but 24 & 23 is 16; 32 & 31 is 0 and passes.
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

// Scopes can nest: an inner one starts from the outer one's running tally and later restores
// wasCounting, so the outer one goes on counting and includes what the inner one saw.
ScopedAllocationCounter::ScopedAllocationCounter() noexcept
    : startCount (allocations),
      wasCounting (counting)
{
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    counting = wasCounting;
}

// Must be called on the thread that opened the scope, because the tally it subtracts from is
// thread-local.
size_t ScopedAllocationCounter::count() const noexcept
{
    return allocations - startCount;
}

ScopedAudioThread::ScopedAudioThread() noexcept
{
    isAudioThread = true;
}

ScopedAudioThread::~ScopedAudioThread()
{
    isAudioThread = false;
}

RenderThreadAllocationCounter::RenderThreadAllocationCounter (bool attributeToSoundTouch) noexcept
{
    if (attributeToSoundTouch)
    {
        // Loads the unwinder before counting, so that its first use allocates nothing counted.
        void* warmUp[4];
        backtrace (warmUp, 4);
    }
    // Cleared before counting is switched on below, so that the reset does not wipe out
    // allocations belonging to this scope.
    renderThreadAllocations = 0;
    soundTouchAllocations = 0;
    otherAllocations = 0;
    attributing = attributeToSoundTouch;
    countingRenderThreads = true;
}

RenderThreadAllocationCounter::~RenderThreadAllocationCounter()
{
    countingRenderThreads = false;
    attributing = false;
}

size_t RenderThreadAllocationCounter::count() const noexcept
{
    return renderThreadAllocations.load();
}

size_t RenderThreadAllocationCounter::fromSoundTouch() const noexcept
{
    return soundTouchAllocations.load();
}

size_t RenderThreadAllocationCounter::fromElsewhere() const noexcept
{
    return otherAllocations.load();
}
