#pragma once

#include <array>
#include <cmath>

namespace zarnquill
{
// What the stretcher was fed: for each input frame (counted from its last restart),
// the pad's progress there. Within one feed the progress moves on by the same amount
// per frame, so the ledger keeps one entry per run of feeds that continue one line,
// and answers for any input frame still inside the stretcher. Fixed size; the oldest
// entries go first.
class FeedLedger
{
public:
    void clear() noexcept { count = 0; }

    void record (double firstFrame, int frames, double firstProgress, double progressPerFrame) noexcept
    {
        if (frames < 1)
            return;
        if (count > 0)
        {
            const auto& last = entries[static_cast<size_t> ((head + count - 1) % capacity)];
            const double continued = last.progress + (firstFrame - last.frame) * last.slope;
            if (std::abs (last.slope - progressPerFrame) <= 1.0e-12 * (1.0 + std::abs (progressPerFrame))
                && std::abs (continued - firstProgress) <= 1.0e-6)
                return;
        }
        if (count == capacity)
        {
            head = (head + 1) % capacity;
            --count;
        }
        entries[static_cast<size_t> ((head + count) % capacity)] = { firstFrame, firstProgress, progressPerFrame };
        ++count;
    }

    bool isEmpty() const noexcept { return count == 0; }

    // The progress at input frame `frame` (fractional), and how fast it moved there.
    double progressAt (double frame) const noexcept
    {
        const auto& entry = entryFor (frame);
        return entry.progress + (frame - entry.frame) * entry.slope;
    }
    double slopeAt (double frame) const noexcept { return entryFor (frame).slope; }

private:
    struct Entry
    {
        double frame = 0.0, progress = 0.0, slope = 0.0;
    };
    static constexpr int capacity = 64;

    const Entry& entryFor (double frame) const noexcept
    {
        // The last entry that starts at or before the frame (the first one when the
        // frame lies before them all).
        int index = 0;
        for (int i = count - 1; i >= 0; --i)
            if (entries[static_cast<size_t> ((head + i) % capacity)].frame <= frame)
            {
                index = i;
                break;
            }
        return count > 0 ? entries[static_cast<size_t> ((head + index) % capacity)] : empty;
    }

    std::array<Entry, capacity> entries {};
    Entry empty;
    int head = 0, count = 0;
};
} // namespace zarnquill
