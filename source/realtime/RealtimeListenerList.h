#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace zarnquill
{
// Listeners that the audio thread calls while other threads add and remove them.
//
// The list is copy-on-write: add and remove (never on the audio thread) build a new
// array under a writer lock, publish it with one atomic swap and then wait until no
// call that might still hold the old array is running before they free it. Calls
// (on any thread, typically the audio thread) only count themselves in and out
// and walk the current array: no lock, no wait, no allocation. When remove returns,
// the removed listener will not be called again and no call to it is in progress,
// so its owner may destroy it.
//
// Listeners are called in registration order. add and remove must not be called
// from inside a listener call (remove would wait for itself).
template <typename ListenerType>
class RealtimeListenerList
{
public:
    RealtimeListenerList() = default;

    ~RealtimeListenerList()
    {
        waitForCallsToFinish();
        delete current.load();
    }

    RealtimeListenerList (const RealtimeListenerList&) = delete;
    RealtimeListenerList& operator= (const RealtimeListenerList&) = delete;

    // Adds the listener when it is not in the list yet.
    void add (ListenerType* listener)
    {
        if (listener == nullptr)
            return;
        const juce::ScopedLock writer (writerLock);
        auto* old = current.load();
        if (old != nullptr && std::find (old->begin(), old->end(), listener) != old->end())
            return;
        auto next = old != nullptr ? std::make_unique<Array> (*old) : std::make_unique<Array>();
        next->push_back (listener);
        publish (next.release());
    }

    void remove (ListenerType* listener)
    {
        const juce::ScopedLock writer (writerLock);
        auto* old = current.load();
        if (old == nullptr || std::find (old->begin(), old->end(), listener) == old->end())
            return;
        auto next = std::make_unique<Array> (*old);
        next->erase (std::remove (next->begin(), next->end(), listener), next->end());
        publish (next.release());
    }

    bool contains (ListenerType* listener) const noexcept
    {
        const CallScope scope (*this);
        const auto* list = current.load();
        return list != nullptr && std::find (list->begin(), list->end(), listener) != list->end();
    }

    int size() const noexcept
    {
        const CallScope scope (*this);
        const auto* list = current.load();
        return list != nullptr ? static_cast<int> (list->size()) : 0;
    }

    // Calls function (listener) for every listener, in registration order.
    template <typename Function>
    void call (Function&& function) const noexcept
    {
        const CallScope scope (*this);
        if (const auto* list = current.load())
            for (auto* listener : *list)
                function (*listener);
    }

private:
    using Array = std::vector<ListenerType*>;

    struct CallScope
    {
        explicit CallScope (const RealtimeListenerList& l) noexcept : owner (l) { owner.activeCalls.fetch_add (1); }
        ~CallScope() { owner.activeCalls.fetch_sub (1); }
        const RealtimeListenerList& owner;
    };

    void publish (Array* next)
    {
        auto* old = current.exchange (next);
        // A call that started before the exchange may still walk the old array.
        // Once the count has been seen at zero after the exchange, every call in
        // progress started after it and sees the new array.
        waitForCallsToFinish();
        delete old;
    }

    void waitForCallsToFinish() const noexcept
    {
        while (activeCalls.load() != 0)
            std::this_thread::yield();
    }

    std::atomic<Array*> current { nullptr };
    mutable std::atomic<int> activeCalls { 0 };
    juce::CriticalSection writerLock;
};
} // namespace zarnquill
