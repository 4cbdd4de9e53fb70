#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

namespace zarnquill
{
// The editor's fonts by purpose, built per call from typefaces loaded once per
// process from the embedded font data. Every font carries its typeface, so none is
// looked up among the fonts the machine has installed (a bold or the default sans
// face might not be there). While the pixel theme is on screen every purpose uses
// the pixel typeface at a smaller height (its glyphs are wide), and only at the
// heights where it is drawn crisp.
class ThemeFonts
{
public:
    static ThemeFonts& getInstance();

    juce::Font displayFont (float size) const;
    juce::Font headingFont (float size) const;
    juce::Font modifierNameFont (float size) const;
    juce::Font tabFont (float size) const;
    juce::Font monoFont (float size) const;
    juce::Font monoBoldFont (float size) const;
    juce::Font controlLabelFont (float size) const;
    juce::Font bodyFont (float size) const;

    // The space to leave between two lines of text in that font, beyond its height.
    float lineGap (const juce::Font& font) const;

    // The font of that typeface and height; the framework's default sans-serif for
    // an empty reference.
    static juce::Font makeFont (const juce::Typeface::Ptr& typeface, float size);

    // All loaded (false only if embedded data failed to load).
    bool allTypefacesLoaded() const noexcept;
    const juce::Typeface::Ptr& getPixelTypeface() const noexcept { return pressStart2P; }
    const juce::Typeface::Ptr& getDisplayTypeface() const noexcept { return rajdhaniBold; }
    const juce::Typeface::Ptr& getMonoTypeface() const noexcept { return jetBrainsMono; }
    // Every typeface loaded from the embedded font data.
    std::vector<juce::Typeface::Ptr> getEmbeddedTypefaces() const;

private:
    ThemeFonts();

    // The pixel typeface at the largest crisp height within size, or none when
    // another theme is on screen.
    std::optional<juce::Font> pixel (float size) const;

    juce::Typeface::Ptr rajdhaniBold;
    juce::Typeface::Ptr rajdhaniRegular; // embedded for completeness; no purpose uses it
    juce::Typeface::Ptr jetBrainsMono;
    juce::Typeface::Ptr jetBrainsMonoBold;
    juce::Typeface::Ptr dejaVuSans;
    juce::Typeface::Ptr pressStart2P;
};
} // namespace zarnquill
