#include "ThemeEngine.h"

#include <algorithm>

namespace zarnquill
{
namespace
{
float easeInOut (float t) noexcept
{
    return t < 0.5f ? 2.0f * t * t : 1.0f - (2.0f - 2.0f * t) * (2.0f - 2.0f * t) / 2.0f;
}
} // namespace

ThemeEngine& ThemeEngine::getInstance()
{
    static ThemeEngine engine;
    return engine;
}

ThemeEngine::ThemeEngine()
    : palettes (builtInPalettes())
{
    for (const auto& palette : palettes)
        if (palette.name == palettes::defaultTheme)
            current = palette;
    from = blended = current;
}

ThemeEngine::~ThemeEngine()
{
    stopTimer();
}

juce::StringArray ThemeEngine::getAvailableThemeNames() const
{
    juce::StringArray names;
    for (const auto& palette : palettes)
        names.add (palette.name);
    return names;
}

void ThemeEngine::setTheme (const juce::String& name)
{
    const auto found = std::find_if (palettes.begin(), palettes.end(), [&name] (const ThemePalette& p) { return p.name.equalsIgnoreCase (name); });
    if (found == palettes.end())
        return;

    if (animation.enabled && found->name != current.name)
    {
        // A change in mid-transition starts from the in-between colours on screen.
        from = getDisplayedPalette();
        current = *found;
        transitionProgress = 0.0f;
        updateBlend (0.0f);
        notifyListeners();
        startTimerHz (transitionTimerHz);
        return;
    }

    stopTimer();
    current = blended = *found;
    transitionProgress = 1.0f;
    notifyListeners();
}

void ThemeEngine::advanceTransition()
{
    if (!isTransitioning())
    {
        stopTimer();
        return;
    }
    const auto t = std::min (transitionProgress + 1.0f / static_cast<float> (transitionSteps), 1.0f);
    updateBlend (easeInOut (t));
    transitionProgress = t;
    if (t >= 1.0f)
    {
        blended = current;
        stopTimer();
    }
    notifyListeners();
}

void ThemeEngine::updateBlend (float amount)
{
    blended = ThemePalette::blend (from, current, amount);
}

void ThemeEngine::notifyListeners()
{
    // A listener may remove itself (or others) while being told; walk a copy.
    const auto toCall = listeners;
    for (auto* listener : toCall)
        if (std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
            listener->themeChanged();
}

void ThemeEngine::addListener (ThemeListener* listener)
{
    if (listener != nullptr)
        listeners.push_back (listener);
}

void ThemeEngine::removeListener (ThemeListener* listener)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
    // With no editor left to show it, a running transition ends at once: its timer
    // must not outlive the windows (nor run into the end of the process).
    if (listeners.empty() && isTransitioning())
    {
        stopTimer();
        blended = current;
        transitionProgress = 1.0f;
    }
}
} // namespace zarnquill
