#include "AllocationCounter.h"

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || ! defined(__GLIBC__)
#define ZARNQUILL_COUNT_ALLOCATIONS 0
#else
#define ZARNQUILL_COUNT_ALLOCATIONS 1
#endif

namespace
{
thread_local bool counting = false;
thread_local long long counted = 0;
} // namespace

#if ZARNQUILL_COUNT_ALLOCATIONS
// glibc's own entry points; the definitions below take the place of the public
// names for the whole test binary and forward to them.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);

void* malloc (std::size_t size)
{
    if (counting)
        ++counted;
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    if (counting)
        ++counted;
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, std::size_t size)
{
    if (counting)
        ++counted;
    return __libc_realloc (pointer, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    if (counting)
        ++counted;
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    if (counting)
        ++counted;
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    if (counting)
        ++counted;
    *result = __libc_memalign (alignment, size);
    return *result != nullptr || size == 0 ? 0 : 12; // ENOMEM
}

void free (void* pointer)
{
    __libc_free (pointer);
}
}
#endif

namespace alloccount
{
bool available() noexcept
{
    return ZARNQUILL_COUNT_ALLOCATIONS != 0;
}

Scope::Scope() noexcept : startCount (counted), wasCounting (counting)
{
    counting = true;
}

Scope::~Scope()
{
    counting = wasCounting;
}

long long Scope::count() const noexcept
{
    return counted - startCount;
}
} // namespace alloccount
