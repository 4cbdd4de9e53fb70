/*
 * Turns elapsed time into an eased progress value handed to a callback. start() rewinds to zero,
 * and the owner then feeds time in through tick(). A run that does not loop ends itself with an
 * update of exactly 1, then the completion callback; a looping one goes on until stop() and never
 * completes.
 */
#include "Animator.h"

#include <algorithm>

namespace zarnquill
{
void Animator::start (int durationMs, UpdateCallback update, CompleteCallback complete, Easing newEasing)
{
    durationSec = durationMs / 1000.0;
    elapsedSec = 0.0;
    onUpdate = std::move (update);
    onComplete = std::move (complete);
    easing = newEasing;
    running = true;
}

void Animator::tick (double deltaSec)
{
    if (!running)
        return;
    elapsedSec += deltaSec;

    if (looping)
    {
        // A loop of no length holds at progress 0, which avoids a division by zero.
        if (durationSec <= 0.0)
            elapsedSec = 0.0;
        // Subtracting keeps the overshoot, so the loop does not drift: with 0.25 s, reaching 0.30
        // s continues at 0.05 s, progress 0.2.
        while (durationSec > 0.0 && elapsedSec >= durationSec)
            elapsedSec -= durationSec;
        if (onUpdate)
            onUpdate (ease (easing, durationSec > 0.0 ? static_cast<float> (elapsedSec / durationSec) : 0.0f));
        return;
    }

    if (elapsedSec >= durationSec)
    {
        // Cleared before the callbacks, so isRunning() is already false inside them.
        running = false;
        if (onUpdate)
            onUpdate (1.0f);
        if (onComplete)
            onComplete();
        return;
    }
    if (onUpdate)
        onUpdate (ease (easing, static_cast<float> (elapsedSec / durationSec)));
}

float Animator::ease (Easing easing, float t) noexcept
{
    t = std::clamp (t, 0.0f, 1.0f);
    switch (easing)
    {
        case Easing::Linear: return t;
        case Easing::EaseOut: return 1.0f - (1.0f - t) * (1.0f - t);
        case Easing::EaseInOut: return t < 0.5f ? 2.0f * t * t : 1.0f - (2.0f - 2.0f * t) * (2.0f - 2.0f * t) / 2.0f;
        case Easing::Bounce:
        {
            // Since n equals d squared, the arcs join at 1: t = 1/d gives n/d² = 1, and the next
            // arc starts at n(0.5/d)² + 0.75 = 1.
            constexpr float n = 7.5625f, d = 2.75f;
            if (t < 1.0f / d)
                return n * t * t;
            if (t < 2.0f / d)
            {
                t -= 1.5f / d;
                return n * t * t + 0.75f;
            }
            if (t < 2.5f / d)
            {
                t -= 2.25f / d;
                return n * t * t + 0.9375f;
            }
            t -= 2.625f / d;
            return n * t * t + 0.984375f;
        }
    }
    return t;
}
} // namespace zarnquill
