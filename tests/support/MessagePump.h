#pragma once

#include <juce_events/juce_events.h>

// JUCE's Linux message loop dispatches one pending message at a time through this
// function; the build has no modal loops, so tests that need timers and posted
// messages to run pump the queue themselves.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace testsupport
{
// Runs the message loop on the calling (message) thread for about `milliseconds`.
inline void pumpMessagesFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        juce::Thread::sleep (2);
    }
}
} // namespace testsupport
