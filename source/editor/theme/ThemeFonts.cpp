#include "ThemeFonts.h"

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

// Heights in the pixel theme, as a share of the asked size, with the smallest
// height where small text would become unreadable.
constexpr float pixelDisplayScale = 0.5f;
constexpr float pixelTextScale = 0.6f;
constexpr float pixelTabScale = 0.55f;
constexpr float pixelMinimumHeight = 7.0f;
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
      pressStart2P (load (ZarnquillFonts::PressStart2PRegular_ttf, ZarnquillFonts::PressStart2PRegular_ttfSize))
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
    return makeFont (pressStart2P, size);
}

juce::Font ThemeFonts::displayFont (float s) const { return pixel (pixelDisplayScale * s).value_or (makeFont (rajdhaniBold, s)); }
juce::Font ThemeFonts::headingFont (float s) const { return pixel (pixelTextScale * s).value_or (makeFont (rajdhaniBold, s)); }
juce::Font ThemeFonts::modifierNameFont (float s) const { return pixel (pixelTextScale * s).value_or (makeFont (rajdhaniBold, s)); }
juce::Font ThemeFonts::tabFont (float s) const { return pixel (std::max (pixelTabScale * s, pixelMinimumHeight)).value_or (makeFont (rajdhaniBold, s)); }
juce::Font ThemeFonts::monoFont (float s) const { return pixel (pixelTextScale * s).value_or (makeFont (jetBrainsMono, s)); }
juce::Font ThemeFonts::controlLabelFont (float s) const { return pixel (std::max (pixelTextScale * s, pixelMinimumHeight)).value_or (makeFont (dejaVuSans, s)); }
juce::Font ThemeFonts::bodyFont (float s) const { return pixel (pixelTextScale * s).value_or (makeFont (dejaVuSans, s)); }
// The bold face itself: boldening the regular one would look it up by name among
// the installed fonts.
juce::Font ThemeFonts::monoBoldFont (float s) const { return pixel (pixelTextScale * s).value_or (makeFont (jetBrainsMonoBold, s)); }
} // namespace zarnquill
