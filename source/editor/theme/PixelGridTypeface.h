#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

namespace zarnquill
{
// A pixel typeface drawn on the screen's pixel grid. Its glyphs are made of squares
// of one design pixel (an eighth of the em, which is the font's whole height: the
// face declares no descent); they are crisp only when a design pixel is a whole
// number of screen pixels (heights that are multiples of gridHeight) and each glyph
// starts on a whole pixel. The renderer rounds a glyph's vertical position
// always, its horizontal one only for a hinted typeface: this one says it is, and
// otherwise hands everything to the typeface it wraps.
class PixelGridTypeface : public juce::Typeface
{
public:
    // Null when there is nothing to wrap.
    static juce::Typeface::Ptr wrap (juce::Typeface::Ptr pixelTypeface)
    {
        if (pixelTypeface == nullptr)
            return nullptr;
        return new PixelGridTypeface (std::move (pixelTypeface));
    }

    // The height (em) at which one design pixel is one screen pixel.
    static constexpr float gridHeight = 8.0f;
    // The largest crisp height within a wanted one, so that a text never takes more
    // room than asked; gridHeight at the least.
    static float crispHeight (float wanted) noexcept { return gridHeight * std::max (1.0f, std::floor (wanted / gridHeight + 0.001f)); }

    float getAscent() const override { return inner->getAscent(); }
    float getDescent() const override { return inner->getDescent(); }
    float getHeightToPointsFactor() const override { return inner->getHeightToPointsFactor(); }
    float getStringWidth (const juce::String& text) override { return inner->getStringWidth (text); }
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override
    {
        inner->getGlyphPositions (text, glyphs, xOffsets);
    }
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override { return inner->getOutlineForGlyph (glyphNumber, path); }
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight) override
    {
        return inner->getEdgeTableForGlyph (glyphNumber, transform, fontHeight);
    }
    bool isHinted() const override { return true; }

private:
    explicit PixelGridTypeface (juce::Typeface::Ptr pixelTypeface)
        : juce::Typeface (pixelTypeface->getName(), pixelTypeface->getStyle()), inner (std::move (pixelTypeface))
    {
    }

    juce::Typeface::Ptr inner;
};
} // namespace zarnquill
