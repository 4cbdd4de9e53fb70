#pragma once

#include "processor/EditorConnection.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zarnquill
{
// Where the editor window's size comes from: the session's own (the window as the
// musician left it in this project), else the size last used in any project, else
// the design size; always within the window's limits and no larger than the
// screen's work area less room for the host's title bar.
namespace EditorSizing
{
constexpr int designWidth = 1200, designHeight = 800;
constexpr int minWidth = 920, minHeight = 600;
constexpr int maxWidth = 2400, maxHeight = 1600;
// Room a host's window frame and toolbar take around the plug-in's view.
constexpr int hostFrameWidth = 40, hostFrameHeight = 80;
// The screen assumed when the real one is not known: a common small laptop's.
constexpr int smallLaptopWidth = 1366, smallLaptopHeight = 768;

EditorSize withinLimits (EditorSize size) noexcept;
// screenWorkArea: the display's area less task bars; empty when unknown.
EditorSize initialSize (EditorSize session, EditorSize lastUsed, juce::Rectangle<int> screenWorkArea) noexcept;
// The primary display's work area; empty without a display.
juce::Rectangle<int> primaryScreenWorkArea();
} // namespace EditorSizing

// The size last used, kept in a small settings file in the user's folder, beside the
// presets ("$XDG_CONFIG_HOME/Zarnquill", else "~/.config/Zarnquill"; on macOS
// "~/Library/Application Support/Zarnquill"). Message thread only.
class LastEditorSize
{
public:
    static EditorSize load();
    static void save (EditorSize size);
    // Where it is kept; tests and tools point it elsewhere (an empty file: back to the
    // user's folder).
    static juce::File getStorageFile();
    static void setStorageFile (const juce::File& file);
};
} // namespace zarnquill
