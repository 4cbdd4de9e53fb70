#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zarnquill
{
// A control's pop-up menu as every menu of the plug-in window opens: at the
// pointer, inside the window (a desktop window of its own can open behind a
// floating plug-in window), drawn in the control's look and feel (the theme's).
namespace WindowMenus
{
// The plug-in window that holds a component: its editor, else its top level.
juce::Component* windowOf (juce::Component& c);
juce::PopupMenu::Options optionsFor (juce::Component& owner);
void show (juce::PopupMenu menu, juce::Component& owner, std::function<void (int chosen)> chosen);

// Tests see each menu the window would show, with its options and its look,
// instead of its being shown (showing one needs a display); null shows them again.
using Interceptor = std::function<void (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options, juce::LookAndFeel& look)>;
void interceptForTests (Interceptor interceptor);
} // namespace WindowMenus
} // namespace zarnquill
