#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace zarnquill
{
// Wraps a callback that an asynchronous dialog, menu or file chooser runs later so
// that it reaches its component only while the component still exists: the host
// may close the editor while a dialog is open, and a button pressed afterwards
// must not run on freed memory. The callback gets the component as a reference.
template <typename ComponentType, typename Function>
auto whileAlive (ComponentType& component, Function&& function)
{
    return [safe = juce::Component::SafePointer<ComponentType> (&component), f = std::forward<Function> (function)] (auto&&... args) mutable {
        if (auto* alive = safe.getComponent())
            f (*alive, std::forward<decltype (args)> (args)...);
    };
}
} // namespace zarnquill
