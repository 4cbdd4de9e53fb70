#pragma once

#include <atomic>

namespace zarnquill
{
// A single-word setting shared between the audio thread and the message thread.
// Each side writes whole values and nothing needs two fields to change together,
// so relaxed ordering is enough; the wrapper keeps plain-assignment syntax at the
// call sites while making every access an atomic one.
template <typename T>
class RelaxedAtomic
{
public:
    static_assert (std::atomic<T>::is_always_lock_free, "settings shared with the audio thread must be lock-free");

    RelaxedAtomic() noexcept = default;
    RelaxedAtomic (T initial) noexcept : value (initial) {}
    RelaxedAtomic (const RelaxedAtomic& other) noexcept : value (other.get()) {}

    RelaxedAtomic& operator= (const RelaxedAtomic& other) noexcept
    {
        set (other.get());
        return *this;
    }

    RelaxedAtomic& operator= (T newValue) noexcept
    {
        set (newValue);
        return *this;
    }

    operator T() const noexcept { return get(); }

    T get() const noexcept { return value.load (std::memory_order_relaxed); }
    void set (T newValue) noexcept { value.store (newValue, std::memory_order_relaxed); }

private:
    std::atomic<T> value {};
};
} // namespace zarnquill
