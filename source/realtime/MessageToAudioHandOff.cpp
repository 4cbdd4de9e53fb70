#include "realtime/MessageToAudioHandOff.h"

namespace zarnquill
{
bool MessageToAudioHandOff::beginBlock() noexcept
{
    int expected = unowned;
    if (!owner.compare_exchange_strong (expected, heldByAudio))
        return false;
    lastAudioThread.store (juce::Thread::getCurrentThreadId());
    lastBlockStartMs.store (juce::Time::getMillisecondCounter());
    return true;
}

void MessageToAudioHandOff::endBlock() noexcept
{
    owner.store (unowned);
}

void MessageToAudioHandOff::runPending() noexcept
{
    int expected = posted;
    if (!slot.compare_exchange_strong (expected, taken))
        return;
    if (const auto* work = postedWork.load())
        (*work)();
    slot.store (done);
}

bool MessageToAudioHandOff::audioThreadLooksIdle() const noexcept
{
    // No block yet, or the thread that renders, which cannot be inside a block
    // while it is here.
    const auto audioThread = lastAudioThread.load();
    if (audioThread == nullptr || audioThread == juce::Thread::getCurrentThreadId())
        return true;
    return juce::Time::getMillisecondCounter() - lastBlockStartMs.load() > silenceMs;
}

void MessageToAudioHandOff::runDirectly (const std::function<void()>& work)
{
    // Called from inside a block on the audio thread itself: it already holds the
    // engine, and waiting for itself would never end.
    if (owner.load() == heldByAudio && lastAudioThread.load() == juce::Thread::getCurrentThreadId())
    {
        work();
        return;
    }

    // A block in progress finishes first; a block starting meanwhile is skipped.
    for (int expected = unowned; !owner.compare_exchange_weak (expected, heldByCaller); expected = unowned)
        juce::Thread::yield();
    work();
    owner.store (unowned);
}

void MessageToAudioHandOff::run (const std::function<void()>& work)
{
    const juce::ScopedLock turn (callerLock);

    if (audioThreadLooksIdle())
    {
        runDirectly (work);
        return;
    }

    postedWork.store (&work);
    slot.store (posted);

    const auto startMs = juce::Time::getMillisecondCounter();
    for (;;)
    {
        if (slot.load() == done)
            break;

        if (juce::Time::getMillisecondCounter() - startMs > silenceMs)
        {
            // No block took it: withdraw it, unless the audio thread has just taken
            // it, in which case it finishes shortly.
            int expected = posted;
            if (slot.compare_exchange_strong (expected, empty))
            {
                postedWork.store (nullptr);
                runDirectly (work);
                return;
            }
        }
        juce::Thread::sleep (1);
    }

    slot.store (empty);
    postedWork.store (nullptr);
}
} // namespace zarnquill
