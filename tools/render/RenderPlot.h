#pragma once

#include "PlotData.h"

#include <juce_graphics/juce_graphics.h>

namespace zarnquill
{
// Where everything sits in the picture of a render. The time axis runs from
// timeLeft (the first sample) to timeRight (the end of the render); each pixel
// column between them is one slice of the level trace.
struct PlotLayout
{
    static constexpr int width = 1600;

    int height = 0;
    int timeLeft = 0, timeRight = 0; // [timeLeft, timeRight)
    juce::Rectangle<int> header;
    juce::Rectangle<int> firedRow; // a mark and the name of every fired modifier (and cue)
    juce::Rectangle<int> announcedRow; // a mark and the name of every announcement
    juce::Rectangle<int> ruler; // the bar numbers
    std::array<juce::Rectangle<int>, 1 + numPads> lanes {}; // 0 the mix, 1 + pad each pad

    PlotLayout();

    int numColumns() const noexcept { return timeRight - timeLeft; }
    // The pixel column a sample of a render of totalSamples falls in.
    int columnOf (juce::int64 sample, juce::int64 totalSamples) const noexcept;
    // The y at which marks of each kind sit (their centre line).
    int firedMarkY() const noexcept { return firedRow.getY() + markSize / 2 + 2; }
    int announcedMarkY() const noexcept { return announcedRow.getY() + markSize / 2 + 2; }

    static constexpr int markSize = 10;
};

// The colours of the picture; the tests look for them.
namespace PlotColours
{
const juce::Colour background { 0xff14161b };
const juce::Colour laneBackground { 0xff1c1f26 };
const juce::Colour stoppedBackground { 0xff262226 };
const juce::Colour barLine { 0xff343945 };
const juce::Colour beatLine { 0xff23262e };
const juce::Colour text { 0xffd8dbe2 };
const juce::Colour dimText { 0xff7d8390 };
const juce::Colour fired { 0xffff6a3d };
const juce::Colour announced { 0xff4fc3f7 };
const juce::Colour cue { 0xffa0a4ad };

// The RMS of a lane; its peak is drawn in the same hue, fainter.
juce::Colour laneLevel (int lane) noexcept;
juce::Colour lanePeak (int lane) noexcept;
} // namespace PlotColours

// Draws the picture of a render: a lane per pad and one for the mix with their level
// over time (the RMS solid, the peak around it fainter, on a decibel scale), the bar
// lines with their numbers, and a mark and a name at every fired and announced
// modifier. Fired marks are solid and run down through the lanes (stronger in the
// lanes of the pads they changed); announcements are hollow, with a dashed line on
// to where the modifier falls due.
namespace RenderPlot
{
juce::Image draw (const PlotData& data);
// False when the stream cannot take the PNG.
bool writePng (const juce::Image& image, juce::OutputStream& stream);

// The lowest level drawn; a lane is empty below it.
constexpr float floorDecibels = -42.0f;
} // namespace RenderPlot
} // namespace zarnquill
