/*
 * Turns a constant table of raw colour rows into finished palettes, once, and gives callers shared
 * read-only access to them. Looking up a role and blending two palettes work on those finished
 * objects and do not go back to the table. Role order holds it all together: the columns of a row,
 * the colour array of a palette and the index taken from a role must agree. A blend builds a new
 * palette and leaves both inputs as they were, so a transition can be computed again and again
 * from the same two ends.
 */
#include "ThemePalette.h"

namespace zarnquill
{
namespace
{
// Plain data that needs no framework object until the palettes are built. The compiler rejects a
// row with too many colours, but one with too few is filled up with zeros, which are fully
// transparent black, so a new role needs a new column in every row.
struct PaletteRow
{
    const char* name;
    std::array<juce::uint32, numColorRoles> argb; // in role order
    float glowIntensity;
    float cornerRadius;
};

// Colours as 0xAARRGGBB in role order (Background ... Active). Selection is the
// accent at 15 or 18 % alpha.
// clang-format off
const PaletteRow paletteRows[] = {
    { "Arctic Sky (Light)",
      { 0xFFEFF4FB, 0xFFE2EBF5, 0xFFFAFCFF, 0xFFEEF3FA, 0xFFC2D0E8, 0xFF2D7DD2, 0xFF1A2535, 0xFF5A7095, 0xFFFFFFFF, 0xFF2D7DD2, 0xFF1AAEAC, 0xFFE85D4A, 0xFF2E8B57, 0xFFD97C0A, 0xFFE85D4A, 0xFF2D7DD2, 0xFFC2D0E8, 0xFF1AAEAC, 0xFF2D7DD2, 0xFFE2EBF5, 0xFFEEF3FA, 0x262D7DD2, 0xFF2D7DD2 },
      0.15f, 6.0f },
    { "Daylight (Light)",
      { 0xFFF5F5F5, 0xFFEBEBEB, 0xFFFFFFFF, 0xFFF0F0F0, 0xFFD4D4D4, 0xFF0078D4, 0xFF1A1A1A, 0xFF666666, 0xFFFFFFFF, 0xFF0078D4, 0xFF00A58E, 0xFFD4380D, 0xFF388A34, 0xFFB46C00, 0xFFC52317, 0xFF0078D4, 0xFFD6D6D6, 0xFF0098FF, 0xFF0078D4, 0xFFEBEBEB, 0xFFF0F0F0, 0x2E0078D4, 0xFF0078D4 },
      0.1f, 4.0f },
    { "Game Boy (Light)",
      { 0xFFC4B580, 0xFFB8A974, 0xFFD0C18E, 0xFFC9BA84, 0xFFA89A68, 0xFF306230, 0xFF0F380F, 0xFF306230, 0xFFC4B580, 0xFF306230, 0xFF0F380F, 0xFF8BAC0F, 0xFF306230, 0xFF0F380F, 0xFF8B2020, 0xFF306230, 0xFFB8A974, 0xFF8BAC0F, 0xFF0F380F, 0xFFB8A974, 0xFFD0C18E, 0x26306230, 0xFF9BBC0F },
      0.1f, 3.0f },
    { "Gruvbox (Dark)",
      { 0xFF282828, 0xFF1D2021, 0xFF3C3836, 0xFF504945, 0xFF665C54, 0xFFFE8019, 0xFFEBDBB2, 0xFFA89984, 0xFF282828, 0xFFFE8019, 0xFF8EC07C, 0xFFD3869B, 0xFFB8BB26, 0xFFFABD2F, 0xFFFB4934, 0xFFFE8019, 0xFF504945, 0xFF83A598, 0xFFFABD2F, 0xFF1D2021, 0xFF3C3836, 0x2EFE8019, 0xFFB8BB26 },
      0.2f, 3.0f },
    { "Ivory (Light)",
      { 0xFFFAF9F6, 0xFFF3F1ED, 0xFFFFFEFC, 0xFFF5F4F0, 0xFFDDDAD4, 0xFF5C7CFA, 0xFF1C1C1A, 0xFF7A7670, 0xFFFFFFFF, 0xFF5C7CFA, 0xFF12B886, 0xFFF76707, 0xFF2F9E44, 0xFFE67700, 0xFFC92A2A, 0xFF5C7CFA, 0xFFDDDAD4, 0xFF5C7CFA, 0xFFF76707, 0xFFF3F1ED, 0xFFF5F4F0, 0x265C7CFA, 0xFF5C7CFA },
      0.0f, 5.0f },
    { "Marathon (Dark)",
      { 0xFF08060E, 0xFF120E1C, 0xFF1A1428, 0xFF221A32, 0xFF382E4E, 0xFF00DCFF, 0xFFF0F0FF, 0xFF8878A8, 0xFF08060E, 0xFF00DCFF, 0xFFFF00D4, 0xFFFFE500, 0xFFB8FF00, 0xFFFFE500, 0xFFFF0057, 0xFF00DCFF, 0xFF221A32, 0xFFFF00D4, 0xFFFFE500, 0xFF120E1C, 0xFF221A32, 0x2600DCFF, 0xFFFFE500 },
      0.9f, 5.0f },
    { "Neon Rave (Dark)",
      { 0xFF0A0E14, 0xFF111822, 0xFF161E2A, 0xFF1A2332, 0xFF2A3545, 0xFF00E5FF, 0xFFE8ECF0, 0xFF7C8CA0, 0xFF0A0E14, 0xFF00E5FF, 0xFFFF00E5, 0xFF39FF14, 0xFF39FF14, 0xFFFFB800, 0xFFFF2D55, 0xFF00E5FF, 0xFF1A2332, 0xFF00BFA6, 0xFF00E5FF, 0xFF111822, 0xFF1A2332, 0x2600E5FF, 0xFF39FF14 },
      0.85f, 6.0f },
    { "Pixel Grid (Dark)",
      { 0xFF000000, 0xFF111111, 0xFF1A1A1A, 0xFF222222, 0xFF333333, 0xFF33FF33, 0xFF33FF33, 0xFF2E9E2E, 0xFF000000, 0xFF33FF33, 0xFF33FFFF, 0xFFFF33FF, 0xFF33FF33, 0xFFFFFF33, 0xFFFF3333, 0xFF33FF33, 0xFF222222, 0xFF33FF33, 0xFF33FFFF, 0xFF111111, 0xFF1A1A1A, 0x2633FF33, 0xFF33FF33 },
      0.9f, 2.0f },
    { "Silver (Light)",
      { 0xFFE8EAED, 0xFFDDE0E4, 0xFFF2F3F5, 0xFFE2E5E9, 0xFFBEC3CB, 0xFF7B93B5, 0xFF1E2430, 0xFF5A6680, 0xFFFFFFFF, 0xFF4A72A8, 0xFF3D9970, 0xFFA0527A, 0xFF3D9970, 0xFFB8860B, 0xFFA0404A, 0xFF4A72A8, 0xFFBEC3CB, 0xFF6690BE, 0xFF4A72A8, 0xFFDDE0E4, 0xFFE8EAED, 0x2E4A72A8, 0xFF4A72A8 },
      0.05f, 4.0f },
    { "Studio Clean (Dark)",
      { 0xFF1E1E1E, 0xFF252525, 0xFF2D2D2D, 0xFF333333, 0xFF444444, 0xFFFFFFFF, 0xFFEBEBEB, 0xFF9C9C9C, 0xFF1E1E1E, 0xFF5B9BD5, 0xFF4EC9B0, 0xFFD4845E, 0xFF6CC644, 0xFFE5C07B, 0xFFE06C75, 0xFF5B9BD5, 0xFF333333, 0xFF5B9BD5, 0xFFEBEBEB, 0xFF252525, 0xFF333333, 0x265B9BD5, 0xFF5B9BD5 },
      0.0f, 4.0f },
    { "Ultraviolet (Dark)",
      { 0xFF0C0618, 0xFF120B22, 0xFF1A1030, 0xFF221640, 0xFF3D2A60, 0xFFBF40FF, 0xFFE8DEFF, 0xFF947ABA, 0xFF0C0618, 0xFFBF40FF, 0xFF4D7CFF, 0xFFFF40A0, 0xFF40FFA0, 0xFFFFD040, 0xFFFF4080, 0xFFBF40FF, 0xFF221640, 0xFF7C5CFF, 0xFFBF40FF, 0xFF120B22, 0xFF221640, 0x26BF40FF, 0xFFBF40FF },
      0.8f, 6.0f },
    { "Vintage Ember (Dark)",
      { 0xFF1A0F0A, 0xFF241610, 0xFF2D1C14, 0xFF352218, 0xFF4A3528, 0xFFFF8C00, 0xFFF5E6D0, 0xFFA78777, 0xFF1A0F0A, 0xFFFF6B2B, 0xFFFFAA00, 0xFFE03030, 0xFF7ACC3D, 0xFFFFAA00, 0xFFE03030, 0xFFFF6B2B, 0xFF352218, 0xFFFF8C42, 0xFFFFAA00, 0xFF241610, 0xFF352218, 0x26FF6B2B, 0xFFFFAA00 },
      0.6f, 5.0f },
    { "Warm Paper (Light)",
      { 0xFFF7F3EE, 0xFFEDE8E0, 0xFFFFFDF8, 0xFFF5F0E8, 0xFFD6C8B8, 0xFFB07040, 0xFF2C1E14, 0xFF8A7060, 0xFFFFFDF8, 0xFFC06030, 0xFF3A7A55, 0xFF6050A0, 0xFF3A7A55, 0xFFB07020, 0xFFA03030, 0xFFC06030, 0xFFD6C8B8, 0xFFC07040, 0xFFC06030, 0xFFEDE8E0, 0xFFF5F0E8, 0x26C06030, 0xFFC06030 },
      0.0f, 5.0f },
};
// clang-format on

// Straight (not premultiplied) interpolation of each channel, so a translucent
// colour blends like an opaque one.
juce::Colour lerpChannels (juce::Colour from, juce::Colour to, float amount) noexcept
{
    // Rounds to the nearest step instead of cutting off, so falling and rising channels behave
    // alike: 16 towards 32 at 0.25 gives 20, and 200 towards 100 at one third gives 167. The
    // narrowing to a byte relies on an amount within 0..1, which keeps the result between the two
    // ends.
    const auto channel = [amount] (juce::uint8 a, juce::uint8 b) {
        return static_cast<juce::uint8> (juce::roundToInt (static_cast<float> (a) + (static_cast<float> (b) - static_cast<float> (a)) * amount));
    };
    return juce::Colour::fromRGBA (channel (from.getRed(), to.getRed()), channel (from.getGreen(), to.getGreen()),
        channel (from.getBlue(), to.getBlue()), channel (from.getAlpha(), to.getAlpha()));
}
} // namespace

juce::Colour ThemePalette::getColor (ColorRole role) const noexcept
{
    // The signed index lets one test catch negative values as well as those past the last role,
    // before the conversion to an unsigned array index would turn a negative into a huge number.
    const auto index = static_cast<int> (role);
    if (index < 0 || index >= numColorRoles)
        return juce::Colour (unknownRoleColour);
    return colours[static_cast<size_t> (index)];
}

ThemePalette ThemePalette::blend (const ThemePalette& from, const ThemePalette& to, float amount)
{
    ThemePalette result;
    // The destination's name applies from the first step, even at amount 0, so a name alone does
    // not tell whether a transition has finished.
    result.name = to.name;
    // The amount is limited for the colours because an overshoot would leave the byte range: 250
    // towards 255 at amount 2 would be 260, which wraps round to 4, a nearly empty channel.
    for (size_t role = 0; role < result.colours.size(); ++role)
        result.colours[role] = lerpChannels (from.colours[role], to.colours[role], juce::jlimit (0.0f, 1.0f, amount));
    // Plain linear steps: a glow of 0.9 going to 0.1 is 0.5 halfway, and a radius of 6 going to 4
    // is 5.5 after a quarter.
    result.glowIntensity = from.glowIntensity + (to.glowIntensity - from.glowIntensity) * amount;
    result.cornerRadius = from.cornerRadius + (to.cornerRadius - from.cornerRadius) * amount;
    return result;
}

const std::vector<ThemePalette>& builtInPalettes()
{
    // A function-local static is built on the first call, and the language makes concurrent first
    // calls wait for it. The list is const afterwards, so references to its palettes stay valid
    // until the program ends.
    static const std::vector<ThemePalette> palettes = [] {
        std::vector<ThemePalette> list;
        // The table's order becomes the list's order, so moving a row also moves its theme for
        // whoever goes by position.
        for (const auto& row : paletteRows)
        {
            ThemePalette palette;
            palette.name = row.name;
            // Both arrays have one entry per role, so the same index is in range for each of them.
            for (size_t role = 0; role < row.argb.size(); ++role)
                palette.colours[role] = juce::Colour (row.argb[role]);
            palette.glowIntensity = row.glowIntensity;
            palette.cornerRadius = row.cornerRadius;
            list.push_back (palette);
        }
        return list;
    }();
    return palettes;
}
} // namespace zarnquill
