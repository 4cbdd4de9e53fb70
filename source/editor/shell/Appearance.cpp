/*
 * Copies the session's animation settings into the theme engine's config and sets the theme last,
 * when the new animation values are already in place.
 */
#include "Appearance.h"

namespace zarnquill
{
void applyAppearance (ThemeEngine& engine, const AppearanceSettings& a)
{
    auto& config = engine.animation;
    config.enabled = a.animationsEnabled;
    config.padPulseEnabled = a.padPulseEnabled;
    config.knobGlowEnabled = a.knobGlowEnabled;
    config.speed = a.animationSpeed;
    config.backgroundMode = a.backgroundMode;
    engine.setTheme (a.themeName.toString());
}
} // namespace zarnquill
