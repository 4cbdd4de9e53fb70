#pragma once

#include "playback/PadFit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iterator>
#include <optional>

namespace zarnquill
{
// The part of a pad's menu that says how long its sample is and how it plays
// against the song: the length it was found to have (or was given), the usual loop
// lengths to fit it to, its own speed, and whether a fitted pad is stretched or
// played tape-style. It builds the items and works out the fit an item asks for;
// the pad grid shows the menu and the Session tab hands the fit to the engine.
struct PadFitMenu
{
    enum Item
    {
        ownSpeedItem = 100,
        byStretchItem,
        byTapeItem,
        firstLengthItem = 110 // one per entry of lengths, in order
    };
    static constexpr double lengths[] = { 0.5, 1.0, 2.0, 4.0, 8.0, 16.0, 32.0 };
    static constexpr int numLengths = static_cast<int> (std::size (lengths));

    static constexpr const char* lengthsMenuName = "Fit to";

    // Appends the heading line and the choices for a pad with a sample loaded.
    static void addTo (juce::PopupMenu& menu, const PadFit& fit, const LoopLength& found);
    // The fit an item asks for, given the pad's fit and the length found in its
    // file; nothing for an id that is none of these items.
    static std::optional<PadFit> fitFor (int item, const PadFit& fit, const LoopLength& found);
};
} // namespace zarnquill
