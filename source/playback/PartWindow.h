#pragma once

#include <juce_core/juce_core.h>

namespace zarnquill
{
// The stretch of a sample that one of its equal parts covers: the loop window a pad
// plays while that part is active.
struct PartWindow
{
    juce::int64 start = 0;
    juce::int64 end = 0;

    static constexpr int maxParts = 4;

    // Part `part` of `parts` (clamped to 1..4) of a sample `length` frames long. The
    // part is clamped into the parts there are, so a stale part number never gives
    // an empty or one-sample window; only a sample shorter than its parts does.
    static PartWindow of (juce::int64 length, int part, int parts) noexcept
    {
        const auto count = static_cast<juce::int64> (juce::jlimit (1, maxParts, parts));
        const auto index = juce::jlimit<juce::int64> (0, count - 1, part);
        PartWindow window;
        if (length < 1)
            return window;
        window.start = juce::jlimit<juce::int64> (0, length - 1, length * index / count);
        window.end = juce::jmin (length, (length + length * index) / count);
        if (window.end <= window.start)
            window.end = window.start + 1;
        return window;
    }
};
} // namespace zarnquill
