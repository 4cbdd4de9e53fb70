#pragma once

#include "editor/theme/ThemeEngine.h"
#include "processor/EditorConnection.h"

namespace zarnquill
{
// The session's appearance settings onto the theme engine: the animation settings
// first, then the theme (a name that matches no theme leaves the theme as it is).
void applyAppearance (ThemeEngine& engine, const AppearanceSettings& appearance);
} // namespace zarnquill
