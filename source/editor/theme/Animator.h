#pragma once

#include <functional>

namespace zarnquill
{
// A small tween advanced by its owner's timer. Owners tick it by a fixed step per
// timer tick, so animation time counts ticks rather than wall time and a busy
// message thread slows an animation down instead of skipping it.
class Animator
{
public:
    enum class Easing : int
    {
        Linear,
        EaseOut,
        EaseInOut,
        Bounce
    };

    using UpdateCallback = std::function<void (float)>;
    using CompleteCallback = std::function<void()>;

    // Replaces earlier callbacks; leaves looping as it was.
    void start (int durationMs, UpdateCallback onUpdate, CompleteCallback onComplete = {}, Easing easing = Easing::Linear);
    void stop() noexcept { running = false; }
    void tick (double deltaSec);

    bool isRunning() const noexcept { return running; }
    void setLooping (bool shouldLoop) noexcept { looping = shouldLoop; }

    static float ease (Easing easing, float t) noexcept;

private:
    double durationSec = 0.0;
    double elapsedSec = 0.0;
    bool running = false;
    bool looping = false;
    Easing easing = Easing::Linear;
    UpdateCallback onUpdate;
    CompleteCallback onComplete;
};
} // namespace zarnquill
