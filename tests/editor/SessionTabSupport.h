#pragma once

// Mouse events, click modifiers and menu items for the Session tab's tests.
#include "SessionRig.h"

#include <vector>

namespace zarnquill::editortest
{
using SessionTab = ThemeFixture;

inline juce::MouseEvent clickAt (juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    return juce::MouseEvent (source, p.toFloat(), mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), p.toFloat(),
        juce::Time::getCurrentTime(), 1, false);
}

inline const juce::ModifierKeys plain {};
inline const juce::ModifierKeys shift { juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys alt { juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys command { juce::ModifierKeys::commandModifier | juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys shiftCommand { juce::ModifierKeys::shiftModifier | juce::ModifierKeys::commandModifier | juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };

// Every item of a menu (not its separators and headings): its text, id and whether
// it is enabled.
struct Item
{
    juce::String text;
    int id;
    bool enabled;
};
inline std::vector<Item> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (!it.getItem().isSeparator && !it.getItem().isSectionHeader)
            items.push_back ({ it.getItem().text, it.getItem().itemID, it.getItem().isEnabled });
    return items;
}

// The headings of a menu's sections, in order.
inline juce::StringArray headingsOf (const juce::PopupMenu& menu)
{
    juce::StringArray headings;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().isSectionHeader)
            headings.add (it.getItem().text);
    return headings;
}
} // namespace zarnquill::editortest
