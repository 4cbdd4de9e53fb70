#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace zarnquill
{
// The part of a sample that loops.
struct LoopWindow
{
    juce::int64 start = 0;
    juce::int64 end = 0;
    bool active = false;
};

// A loop window published as one value, so that a reader on any thread never sees a
// start from one window and an end from another.
class SharedLoopWindow
{
public:
    void set (juce::int64 start, juce::int64 end) noexcept
    {
        if (start < end)
            word.store (encode ({ std::max<juce::int64> (0, start), std::max<juce::int64> (0, end), true }));
        else
            clear();
    }
    void clear() noexcept { word.store (encode ({})); }
    LoopWindow get() const noexcept { return decode (word.load()); }

private:
    // Active flag in the top bit, start in the next 31, end in the low 32; decoded
    // samples are far shorter than 2^31 frames.
    static constexpr std::uint64_t fieldMask = 0x7fffffffu;
    static std::uint64_t encode (const LoopWindow& window) noexcept
    {
        const auto field = [] (juce::int64 value) { return static_cast<std::uint64_t> (juce::jlimit<juce::int64> (0, fieldMask, value)); };
        return (window.active ? std::uint64_t (1) << 63 : 0) | (field (window.start) << 32) | field (window.end);
    }
    static LoopWindow decode (std::uint64_t value) noexcept
    {
        return { static_cast<juce::int64> ((value >> 32) & fieldMask), static_cast<juce::int64> (value & fieldMask), (value >> 63) != 0 };
    }

    std::atomic<std::uint64_t> word { 0 };
};
} // namespace zarnquill
