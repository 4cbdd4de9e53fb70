/*
 * Keeps the bitmap behind draw(): prepare() sizes and clears it when the layer is out of date, and
 * blit() copies it to the screen.
 */
#include "LayerImage.h"

namespace zarnquill
{
juce::Image& LayerImage::prepare (juce::Rectangle<int> area, float scale)
{
    // At least one pixel, since a width of 1 at scale 0.4 would round to 0.
    const auto width = juce::jmax (1, juce::roundToInt (static_cast<float> (area.getWidth()) * scale));
    const auto height = juce::jmax (1, juce::roundToInt (static_cast<float> (area.getHeight()) * scale));
    if (image.isValid() && image.getWidth() == width && image.getHeight() == height)
        image.clear (image.getBounds());
    else
        image = juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    cachedArea = area;
    cachedScale = scale;
    valid = true;
    ++renders;
    return image;
}

void LayerImage::blit (juce::Graphics& g) const
{
    // An image is drawn at the opacity of the colour last set.
    g.setOpacity (1.0f);
    // The image holds physical pixels, so other scales are undone: 200 pixels at scale 2 cover 100
    // units.
    if (cachedScale == 1.0f)
        g.drawImageAt (image, cachedArea.getX(), cachedArea.getY());
    else
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / cachedScale).translated (cachedArea.getPosition()));
}
} // namespace zarnquill
