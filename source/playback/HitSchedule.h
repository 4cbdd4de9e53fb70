#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace zarnquill
{
// When the stretcher starts afresh to play a sample's hits on the beat. A pad playing
// forward through a loop region reaches the hits (frames of the sample, in order) on
// the line musical time draws for it; the stretcher plays what it is fed as it is
// for a while after each fresh start, so a start `lead` output frames before a hit
// sounds the hit exactly on its frame. When the stretcher slows material down it
// plays a hit more than once, the first time early: it is then started afresh
// `chain` times before the hit, `reach` frames apart, so that from well before the
// hit on it plays the material as it is and no early copy is heard.
struct HitSchedule
{
    struct Hit
    {
        bool found = false;
        double frame = 0.0; // the output frame, counted from the block's first, where it should sound
        double progress = 0.0; // the pad's progress there
    };

    // The first hit whose place lies `fromFrame` to `toFrame` output frames on from a
    // pad at `position` (with progress `progress`) moving `perFrame` source frames
    // forward per output frame inside [regionStart, regionEnd), which it goes round.
    static Hit next (const std::vector<int>& hits, double position, double progress, double perFrame, double regionStart, double regionEnd,
        double fromFrame, double toFrame) noexcept
    {
        Hit hit;
        const double length = regionEnd - regionStart;
        if (hits.empty() || !(perFrame > 0.0) || !(length > 0.0) || !(toFrame > fromFrame) || position < regionStart || position >= regionEnd)
            return hit;
        // From the first place the window opens, once round the region at most.
        double from = position + fromFrame * perFrame;
        double laps = std::floor ((from - regionStart) / length);
        from -= laps * length;
        for (int turn = 0; turn < 2; ++turn)
        {
            const auto at = std::lower_bound (hits.begin(), hits.end(), static_cast<int> (std::ceil (from)));
            if (at != hits.end() && *at < regionEnd && *at >= regionStart)
            {
                const double distance = *at + laps * length - position;
                const double frame = distance / perFrame;
                if (frame >= toFrame)
                    return hit;
                hit.found = true;
                hit.frame = frame;
                hit.progress = progress + distance;
                return hit;
            }
            laps += 1.0;
            from = regionStart;
        }
        return hit;
    }

    // One fresh start: at output frame `frame` of the block, the stretcher plays the
    // material at progress `progress`.
    struct Start
    {
        int frame = 0;
        double progress = 0.0;
    };
    static constexpr int maxStarts = 8;
    struct Starts
    {
        std::array<Start, maxStarts> starts {};
        int count = 0;
    };

    struct Pad
    {
        double position = 0.0, progress = 0.0; // at the block's first frame, on the line
        double perFrame = 0.0; // the line's progress per output frame
        double regionStart = 0.0, regionEnd = 0.0;
    };
    struct Stretcher
    {
        double asFed = 1.0; // progress per output frame while it plays what it was fed
        double lead = 0.0; // output frames from the last fresh start to the hit
        double reach = 0.0; // output frames between two chained starts
        int chain = 1; // fresh starts per hit
    };

    // The fresh starts that fall in a block of `numFrames` frames, in order: for
    // every hit whose chain is not done, the starts of it that lie in this block and
    // come after `done` (so that a start due on a block's edge is made once, in
    // whichever block rounding puts it), each after the hit before has sounded.
    // The last start made, which the caller keeps from block to block: the hit it was
    // for (by its progress) and its link in the hit's chain (0 the last).
    struct Done
    {
        double hitProgress = -std::numeric_limits<double>::infinity();
        int link = 0;

        bool covers (double progress, int otherLink) const noexcept
        {
            return progress < hitProgress - 0.5 || (std::abs (progress - hitProgress) <= 0.5 && otherLink >= link);
        }
    };

    static Starts startsIn (const std::vector<int>& hits, const Pad& pad, const Stretcher& stretcher, int numFrames, Done& done) noexcept
    {
        Starts result;
        const double chainLength = stretcher.lead + (stretcher.chain - 1) * stretcher.reach;
        double from = stretcher.lead - 1.0;
        int notBefore = 0;
        while (result.count < maxStarts)
        {
            const auto hit = next (hits, pad.position, pad.progress, pad.perFrame, pad.regionStart, pad.regionEnd, from, numFrames + chainLength);
            if (!hit.found)
                break;
            for (int link = stretcher.chain - 1; link >= 0 && result.count < maxStarts; --link)
            {
                const double due = hit.frame - stretcher.lead - link * stretcher.reach;
                if (due >= numFrames || due < -1.0)
                    continue;
                const int frame = frameOf (due, numFrames);
                if (frame < notBefore || done.covers (hit.progress, link))
                    continue;
                result.starts[static_cast<size_t> (result.count++)] = { frame, hit.progress - (hit.frame - frame) * stretcher.asFed };
                done = { hit.progress, link };
                notBefore = frame + 1;
            }
            // A later hit's starts come after this hit has sounded: one before it would
            // move it. Then past this hit (a frame on, so that it is not found again).
            notBefore = std::max (notBefore, static_cast<int> (std::ceil (hit.frame)));
            from = hit.frame + 1.0;
        }
        return result;
    }

private:
    static int frameOf (double due, int numFrames) noexcept
    {
        return std::clamp (static_cast<int> (std::floor (due)), 0, numFrames - 1);
    }
};
} // namespace zarnquill
