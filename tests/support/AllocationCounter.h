#pragma once

// Counts heap allocations (malloc, calloc, realloc, aligned allocations and so
// operator new) made by the current thread while a scope is alive. Sanitizer
// builds bring their own allocator; there the counter is not available.
namespace alloccount
{
bool available() noexcept;

class Scope
{
public:
    Scope() noexcept;
    ~Scope();
    long long count() const noexcept;

    Scope (const Scope&) = delete;
    Scope& operator= (const Scope&) = delete;

private:
    long long startCount = 0;
    bool wasCounting = false;
};
} // namespace alloccount
