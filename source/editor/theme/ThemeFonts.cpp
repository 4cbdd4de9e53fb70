#include "ThemeFonts.h"

#include "PixelGridTypeface.h"
#include "ThemeEngine.h"

#include <ZarnquillFonts.h>

namespace zarnquill
{
namespace
{
juce::Typeface::Ptr load (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
}

// Heights in the pixel theme, as a share of the asked size; the font takes the
// largest crisp height within that share. The shares bring the editor's usual sizes
// onto the grid: the title (30), the headings (15 to 18) and the modifier's name
// (26) two cells high, every other text one.
constexpr float pixelDisplayScale = 0.55f;
constexpr float pixelHeadingScale = 1.1f;
constexpr float pixelNameScale = 0.62f;
constexpr float pixelTextScale = 0.6f;
constexpr float pixelTabScale = 0.55f;
// The pixel face's glyphs fill their whole em and the face declares no descent, so
// lines set at its height touch: they need room between them.
constexpr float pixelLineGap = 0.5f;
} // namespace

ThemeFonts& ThemeFonts::getInstance()
{
    static ThemeFonts fonts;
    return fonts;
}

ThemeFonts::ThemeFonts()
    : rajdhaniBold (load (ZarnquillFonts::RajdhaniBold_ttf, ZarnquillFonts::RajdhaniBold_ttfSize)),
      rajdhaniRegular (load (ZarnquillFonts::RajdhaniRegular_ttf, ZarnquillFonts::RajdhaniRegular_ttfSize)),
      jetBrainsMono (load (ZarnquillFonts::JetBrainsMonoRegular_ttf, ZarnquillFonts::JetBrainsMonoRegular_ttfSize)),
      jetBrainsMonoBold (load (ZarnquillFonts::JetBrainsMonoBold_ttf, ZarnquillFonts::JetBrainsMonoBold_ttfSize)),
      dejaVuSans (load (ZarnquillFonts::DejaVuSans_ttf, ZarnquillFonts::DejaVuSans_ttfSize)),
      pressStart2P (PixelGridTypeface::wrap (load (ZarnquillFonts::PressStart2PRegular_ttf, ZarnquillFonts::PressStart2PRegular_ttfSize)))
{
}

bool ThemeFonts::allTypefacesLoaded() const noexcept
{
    return rajdhaniBold != nullptr && rajdhaniRegular != nullptr && jetBrainsMono != nullptr && jetBrainsMonoBold != nullptr && dejaVuSans != nullptr
        && pressStart2P != nullptr;
}

std::vector<juce::Typeface::Ptr> ThemeFonts::getEmbeddedTypefaces() const
{
    return { rajdhaniBold, rajdhaniRegular, jetBrainsMono, jetBrainsMonoBold, dejaVuSans, pressStart2P };
}

juce::Font ThemeFonts::makeFont (const juce::Typeface::Ptr& typeface, float size)
{
    if (typeface == nullptr)
        return juce::Font (size);
    return juce::Font (typeface).withHeight (size);
}

std::optional<juce::Font> ThemeFonts::pixel (float size) const
{
    if (!ThemeEngine::getInstance().isPixelThemeDisplayed())
        return std::nullopt;
    return makeFont (pressStart2P, PixelGridTypeface::crispHeight (size));
}

float ThemeFonts::lineGap (const juce::Font& font) const
{
    return pressStart2P != nullptr && font.getTypefacePtr() == pressStart2P ? pixelLineGap * font.getHeight() : 0.0f;
}

juce::Font ThemeFonts::displayFont (float s) const { return pixel (pixelDisplayScale * s).value_or (makeFont (rajdhaniBold, s)); }
juce::Font ThemeFonts::headingFont (float s) const { return pixel (pixelHeadingScale * s).value_or (makeFont (rajdhaniBold, s)); }
juce::Font ThemeFonts::modifierNameFont (float s) const { return pixel (pixelNameScale * s).value_or (makeFont (rajdhaniBold, s)); }
juce::Font ThemeFonts::tabFont (float s) const { return pixel (pixelTabScale * s).value_or (makeFont (rajdhaniBold, s)); }
juce::Font ThemeFonts::monoFont (float s) const { return pixel (pixelTextScale * s).value_or (makeFont (jetBrainsMono, s)); }
juce::Font ThemeFonts::controlLabelFont (float s) const { return pixel (pixelTextScale * s).value_or (makeFont (dejaVuSans, s)); }
juce::Font ThemeFonts::bodyFont (float s) const { return pixel (pixelTextScale * s).value_or (makeFont (dejaVuSans, s)); }
// The bold face itself: boldening the regular one would look it up by name among
// the installed fonts.
juce::Font ThemeFonts::monoBoldFont (float s) const { return pixel (pixelTextScale * s).value_or (makeFont (jetBrainsMonoBold, s)); }
} // namespace zarnquill
