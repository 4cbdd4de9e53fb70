#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zarnquill
{
// Something that does not move, drawn once into a transparent image at the
// display's pixel scale and from then on copied onto the screen, until its owner
// invalidates it or its area or the scale changes. Copying the image is a small
// part of drawing gradients, paths and text afresh, and a repaint of a few pixels
// copies only those.
class LayerImage
{
public:
    void invalidate() noexcept { valid = false; }
    bool isValid() const noexcept { return valid; }
    // How many times the image was drawn.
    int getRenderCount() const noexcept { return renders; }

    // Draws the layer covering `area` (in g's coordinates), first calling
    // paint (graphics) to draw it into the image when it is out of date. paint
    // draws in g's coordinates, as it would straight onto the screen.
    template <typename Painter>
    void draw (juce::Graphics& g, juce::Rectangle<int> area, Painter&& paint)
    {
        if (area.isEmpty())
            return;
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        if (!valid || area != cachedArea || scale != cachedScale)
        {
            juce::Graphics ig (prepare (area, scale));
            if (scale != 1.0f)
                ig.addTransform (juce::AffineTransform::scale (scale));
            ig.setOrigin (-area.getPosition());
            paint (ig);
        }
        blit (g);
    }

private:
    juce::Image& prepare (juce::Rectangle<int> area, float scale);
    void blit (juce::Graphics& g) const;

    juce::Image image;
    juce::Rectangle<int> cachedArea;
    float cachedScale = 0.0f;
    bool valid = false;
    int renders = 0;
};
} // namespace zarnquill
