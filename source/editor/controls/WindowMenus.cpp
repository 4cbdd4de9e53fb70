/*
 * Opens a control's pop-up menu over the window that holds the control, or hands the menu, its
 * options and its look to an interceptor when one is set.
 */
#include "WindowMenus.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace zarnquill::WindowMenus
{
namespace
{
Interceptor& interceptor()
{
    static Interceptor shownInstead;
    return shownInstead;
}
} // namespace

void interceptForTests (Interceptor newInterceptor)
{
    interceptor() = std::move (newInterceptor);
}

juce::Component* windowOf (juce::Component& c)
{
    // The search below starts at the parent, so a component that is itself the editor has to be
    // tested first.
    if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (&c))
        return editor;
    if (auto* editor = c.findParentComponentOfClass<juce::AudioProcessorEditor>())
        return editor;
    return c.getTopLevelComponent();
}

juce::PopupMenu::Options optionsFor (juce::Component& owner)
{
    return juce::PopupMenu::Options().withTargetComponent (&owner).withMousePosition().withParentComponent (windowOf (owner));
}

void show (juce::PopupMenu menu, juce::Component& owner, std::function<void (int chosen)> chosen)
{
    menu.setLookAndFeel (&owner.getLookAndFeel());
    if (interceptor())
        return interceptor() (menu, optionsFor (owner), owner.getLookAndFeel());
    // The choice arrives after this call has returned, so it is dropped if the owner has been
    // deleted; a dismissed menu gives 0.
    menu.showMenuAsync (optionsFor (owner), [safe = juce::Component::SafePointer<juce::Component> (&owner), chosen = std::move (chosen)] (int result) {
        if (safe != nullptr && chosen)
            chosen (result);
    });
}
} // namespace zarnquill::WindowMenus
