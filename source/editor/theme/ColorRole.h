#pragma once

namespace zarnquill
{
// What a colour is for. Components ask the theme for a role's colour at paint time
// instead of keeping colours, so a theme change reaches everything at once.
enum class ColorRole : int
{
    Background, // window and tab-bar backgrounds
    BackgroundAlt, //
    Surface, // panels and menus
    Control, // controls, buttons, text boxes
    Border, // outlines
    Highlight, // scrollbar thumbs, secondary control marks
    TextPrimary, //
    TextSecondary, //
    TextOnAccent, // text on accent fills
    Accent, //
    AccentSecondary, //
    AccentTertiary, //
    Success, //
    Warning, //
    Error, //
    SliderFill, // slider value
    SliderTrack, // slider track
    Waveform, // pad waveform
    Playhead, // pad playhead
    PadEmpty, // pad bodies
    PadLoaded, //
    Selection, // selection fill (translucent)
    Active // the playing pad's outline
};

constexpr int numColorRoles = 23;
} // namespace zarnquill
