#pragma once

#include "ColorRole.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace zarnquill
{
// One colour theme: a colour per role and the two numbers the drawing code takes
// from the theme.
struct ThemePalette
{
    juce::String name;
    std::array<juce::Colour, numColorRoles> colours {};
    float glowIntensity = 0.0f; // alpha of glow outlines, 0..1
    float cornerRadius = 4.0f; // pixels, for pads, panels and buttons

    // The role's colour; opaque magenta for a value outside the roles, so a wrong
    // role shows up on screen instead of passing unnoticed.
    juce::Colour getColor (ColorRole role) const noexcept;

    // from interpolated towards to by amount (0..1): each channel of each colour
    // linearly, and both numbers; the name is to's.
    static ThemePalette blend (const ThemePalette& from, const ThemePalette& to, float amount);

    static constexpr juce::uint32 unknownRoleColour = 0xFFFF00FF;
};

// The thirteen built-in palettes, in the order the theme list shows them.
const std::vector<ThemePalette>& builtInPalettes();

namespace palettes
{
constexpr const char* defaultTheme = "Neon Rave (Dark)";
// The one theme that switches every font to the pixel typeface and draws scanlines.
constexpr const char* pixelTheme = "Pixel Grid (Dark)";
} // namespace palettes
} // namespace zarnquill
