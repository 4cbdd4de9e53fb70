/*
 * Draws the data of a render as one picture and encodes it as PNG. RenderPlot::draw sizes an image
 * from PlotLayout, and a short-lived Painter fills it from back to front: lane backgrounds, bar
 * grid, levels, lane labels, events and header. Samples become pixels through Painter::xOf and
 * PlotLayout::columnOf, so marks, grid and level slices share one time axis. The events must come
 * in time order, since both the hiding of crowded announcements and the placing of names rely on
 * it.
 */
#include "RenderPlot.h"

namespace zarnquill
{
namespace
{
constexpr int headerHeight = 34;
// Holds two lines of names: paintName starts the second 19 pixels down and it is 16 high, so it
// ends at 35 of the 38.
constexpr int firedRowHeight = 38;
constexpr int announcedRowHeight = 44; // two lines of names and the dashed waits below them
// Also the x at which the time axis begins, so widening it takes columns away from the levels.
constexpr int labelColumnWidth = 160;
constexpr int rightMargin = 20;
constexpr int mixLaneHeight = 90;
constexpr int padLaneHeight = 58;
constexpr int laneGap = 4;
constexpr int rulerHeight = 22;
constexpr int bottomMargin = 8;
constexpr int textLineHeight = 16;

juce::Font plotFont (float height, bool bold = false)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, bold ? juce::Font::bold : juce::Font::plain);
}

// The share of a lane's half height a level fills, on a decibel scale.
float heightFraction (float level)
{
    // Written as a negation so that NaN counts as silence along with zero and negative levels.
    if (!(level > 0.0f))
        return 0.0f;
    const auto decibels = juce::Decibels::gainToDecibels (level, RenderPlot::floorDecibels);
    // With the floor at -42 dB, a level of 0.5 is about -6 dB and fills (-6 + 42) / 42, or 0.86;
    // levels above 1.0 are held at the full height.
    return juce::jlimit (0.0f, 1.0f, (decibels - RenderPlot::floorDecibels) / -RenderPlot::floorDecibels);
}

// Names go on the first of two lines of a row where they do not run into the one
// before; where neither line is free the mark stands alone.
class LabelRows
{
public:
    // Returns the line taken, 0 or 1, or -1 when both are occupied. Only the right end of the last
    // name on each line is kept, so names have to be offered from left to right.
    int place (int x, int textWidth)
    {
        // The first line is preferred. After a name at 100 that is 80 wide, one at 150 goes to the
        // second line, and one at 187 fits the first again because it starts more than 6 pixels
        // past 180.
        for (int line = 0; line < static_cast<int> (ends.size()); ++line)
            if (x > ends[static_cast<size_t> (line)] + 6)
            {
                ends[static_cast<size_t> (line)] = x + textWidth;
                return line;
            }
        return -1;
    }

private:
    // Both ends start far to the left of the picture, so the first name on a line finds it free.
    std::array<int, 2> ends { std::numeric_limits<int>::min() / 2, std::numeric_limits<int>::min() / 2 };
};

// Holds the state of a single painting: the data by reference, the graphics context of the image
// and a layout of its own. Both the data and the image have to outlive it.
class Painter
{
public:
    Painter (const PlotData& d, juce::Image& image)
        : data (d),
          g (image)
    {
    }

    // The order matters because later steps paint over earlier ones: levels cover the grid lines,
    // and event lines have to stay visible across the levels.
    void paint()
    {
        g.fillAll (PlotColours::background);
        paintLaneBackgrounds();
        paintBarGrid();
        paintLevels();
        paintLaneLabels();
        paintEvents();
        paintHeader();
    }

private:
    juce::int64 total() const { return data.levels.getTotalSamples(); }
    // A sample at or past the end lands in the last column, never in the right margin.
    int xOf (juce::int64 sample) const { return layout.timeLeft + layout.columnOf (sample, total()); }
    int lanesTop() const { return layout.lanes[0].getY(); }
    // Index numPads is the last pad's lane, since lane 0 is the mix.
    int lanesBottom() const { return layout.lanes[numPads].getBottom(); }

    // The stopped spans are tinted in each lane, but their caption is written once, at the top of
    // the mix lane, after the loop so that no lane fill covers it.
    void paintLaneBackgrounds()
    {
        for (const auto& lane : layout.lanes)
        {
            g.setColour (PlotColours::laneBackground);
            g.fillRect (lane.withLeft (layout.timeLeft).withRight (layout.timeRight));
            g.setColour (PlotColours::stoppedBackground);
            for (const auto& [from, to] : data.stoppedSpans)
                g.fillRect (juce::Rectangle<int>::leftTopRightBottom (xOf (from), lane.getY(), xOf (to), lane.getBottom()));
        }
        g.setColour (PlotColours::dimText);
        g.setFont (plotFont (11.0f));
        for (const auto& [from, to] : data.stoppedSpans)
            g.drawText ("stopped", juce::Rectangle<int>::leftTopRightBottom (xOf (from), layout.lanes[0].getY() + 2, xOf (to), layout.lanes[0].getY() + 16),
                juce::Justification::centred, true);
    }

    // Bar lines at a spacing that keeps them apart, beat lines when there is room,
    // and the number of the bar that starts at each line.
    void paintBarGrid()
    {
        const double bars = static_cast<double> (total()) / data.samplesPerBar;
        // The lower bound keeps an empty render, which has zero bars, from dividing by zero.
        const double pixelsPerBar = layout.numColumns() / juce::jmax (bars, 1.0e-9);
        // Doubles the step until lines are far enough apart. For 200 bars on 1420 columns a bar is
        // 7.1 pixels, so lines come every 2 bars (14.2 pixels) and numbers every 8 (56.8 pixels).
        // The cap on the step bounds the loop.
        const auto stepFor = [pixelsPerBar] (double minimumPixels) {
            int step = 1;
            while (step * pixelsPerBar < minimumPixels && step < (1 << 20))
                step *= 2;
            return step;
        };
        const int lineStep = stepFor (10.0);
        // Both steps are powers of two and this one is at least as large as lineStep, so the loop
        // below visits every bar that is due a number.
        const int numberStep = stepFor (30.0);
        const int top = layout.firedRow.getY();

        // Beats need 12 pixels each, which is 48 per bar, so on 1420 columns they appear for
        // renders of up to about 29 bars.
        if (pixelsPerBar / 4.0 >= 12.0)
        {
            g.setColour (PlotColours::beatLine);
            // Every fourth beat is left to the bar lines. Each position is worked out from the
            // start of the render, so rounding errors do not add up.
            for (int beat = 1; beat < static_cast<int> (std::ceil (bars * 4.0)); ++beat)
                if (beat % 4 != 0)
                    g.fillRect (xOf (static_cast<juce::int64> (std::llround (beat * data.samplesPerBar / 4.0))), lanesTop(), 1, lanesBottom() - lanesTop());
        }

        g.setFont (plotFont (12.0f));
        // Rounding up lets the loop reach the end of the render, where a line can close the grid.
        for (int bar = 0; bar <= static_cast<int> (std::ceil (bars)); bar += lineStep)
        {
            const auto sample = static_cast<juce::int64> (std::llround (bar * data.samplesPerBar));
            // A bar line at or past the end is drawn in the last column. It gets no number, since
            // no bar starts there within the render.
            const int x = sample >= total() ? layout.timeRight - 1 : xOf (sample);
            g.setColour (PlotColours::barLine);
            g.fillRect (x, top, 1, lanesBottom() - top);
            if (bar % numberStep == 0 && sample < total())
            {
                g.setColour (PlotColours::dimText);
                g.drawText (juce::String (bar + 1), x + 3, layout.ruler.getY(), 60, layout.ruler.getHeight(), juce::Justification::centredLeft, false);
                g.fillRect (x, layout.ruler.getY(), 1, 5);
            }
        }
    }

    // Each column is drawn as bars mirrored about the lane's centre, one slice per pixel, so the
    // level trace needs as many slices as the layout has columns.
    void paintLevels()
    {
        for (int lane = 0; lane <= numPads; ++lane)
        {
            const auto& area = layout.lanes[static_cast<size_t> (lane)];
            const int centre = area.getCentreY();
            // Leaves 3 pixels clear above and below. The mix lane gives 90 / 2 - 3 = 42, one pixel
            // per decibel of the 42 dB range, and a pad lane gives 26.
            const int half = area.getHeight() / 2 - 3;
            const auto peakColour = PlotColours::lanePeak (lane);
            const auto levelColour = PlotColours::laneLevel (lane);
            for (int column = 0; column < layout.numColumns(); ++column)
            {
                const auto slice = data.levels.slice (lane, column);
                const int peak = juce::roundToInt (heightFraction (slice.peak) * static_cast<float> (half));
                const int rms = juce::roundToInt (heightFraction (slice.rms) * static_cast<float> (half));
                const int x = layout.timeLeft + column;
                // The peak goes first because the RMS bar is painted over its middle; the other
                // way round the peak would hide it.
                if (peak > 0)
                {
                    g.setColour (peakColour);
                    g.fillRect (x, centre - peak, 1, 2 * peak);
                }
                if (rms > 0)
                {
                    g.setColour (levelColour);
                    g.fillRect (x, centre - rms, 1, 2 * rms);
                }
            }
        }
    }

    void paintLaneLabels()
    {
        for (int lane = 0; lane <= numPads; ++lane)
        {
            // The text area runs from x = 10 to 154 and so stops 6 pixels short of the time axis.
            const auto area = layout.lanes[static_cast<size_t> (lane)].withWidth (labelColumnWidth - 16).translated (10, 0);
            const bool isMix = lane == 0;
            // The mix has no entry in padNames, so the index is formed only for pads. The
            // reference keeps the resulting temporary alive to the end of the loop body.
            const auto& name = isMix ? juce::String() : data.padNames[static_cast<size_t> (lane - 1)];
            const bool empty = !isMix && name.isEmpty();

            g.setColour (empty ? PlotColours::dimText : PlotColours::laneLevel (lane));
            g.setFont (plotFont (isMix ? 16.0f : 14.0f, true));
            g.drawText (isMix ? juce::String ("Mix") : "Pad " + juce::String (lane), area.getX(), area.getY() + 4, area.getWidth(), textLineHeight,
                juce::Justification::centredLeft, true);

            // The loudest slice of the lane gives the peak over the whole render.
            float peak = 0.0f;
            for (int column = 0; column < layout.numColumns(); ++column)
                peak = std::max (peak, data.levels.slice (lane, column).peak);
            juce::String detail = empty ? juce::String ("(empty)") : name;
            g.setColour (PlotColours::dimText);
            g.setFont (plotFont (12.0f));
            g.drawText (detail, area.getX(), area.getY() + 4 + textLineHeight, area.getWidth(), textLineHeight, juce::Justification::centredLeft, true);
            // A pad without a name gets no peak line. The figure is not bound to the drawing
            // floor, so a lane that looks blank can still read, say, -50.0 dB; zero is written as
            // a word.
            if (!empty)
                g.drawText ("peak " + (peak > 0.0f ? juce::String (juce::Decibels::gainToDecibels (peak), 1) + " dB" : juce::String ("silent")),
                    area.getX(), area.getY() + 4 + 2 * textLineHeight, area.getWidth(), textLineHeight, juce::Justification::centredLeft, true);
        }
    }

    void paintEvents()
    {
        g.setColour (PlotColours::dimText);
        g.setFont (plotFont (12.0f));
        g.drawText ("fired", 10, layout.firedRow.getY(), labelColumnWidth - 20, textLineHeight, juce::Justification::centredLeft, false);
        g.drawText ("announced", 10, layout.announcedRow.getY(), labelColumnWidth - 20, textLineHeight, juce::Justification::centredLeft, false);
        g.drawText ("bar", 10, layout.ruler.getY(), labelColumnWidth - 20, layout.ruler.getHeight(), juce::Justification::centredLeft, false);

        // The lines through the lanes first, then the marks, then the names on top.
        for (const auto& event : data.events)
            if (event.kind != PlotEvent::Kind::announced)
                paintFiredLine (event);
        for (size_t i = 0; i < data.events.size(); ++i)
            if (isShown (i))
                paintMark (data.events[i]);
        // Fired and announced names are in separate rows, so each kind keeps its own record of
        // occupied space.
        LabelRows firedNames, announcedNames;
        for (size_t i = 0; i < data.events.size(); ++i)
        {
            const auto& event = data.events[i];
            // Marks are centred at x + 1, and the names start 8 or 9 pixels on to clear them.
            const int x = xOf (event.sample);
            if (event.kind == PlotEvent::Kind::announced)
            {
                if (isShown (i))
                    paintName (event.name, x + 9, layout.announcedRow, announcedNames, PlotColours::announced.interpolatedWith (PlotColours::text, 0.5f));
            }
            else
                paintName (event.kind == PlotEvent::Kind::fired ? event.name : "cue: " + event.name, x + 8, layout.firedRow, firedNames, PlotColours::text);
        }
    }

    // Of several announcements in one pixel column (the scheduler's own draw and the
    // one that replaced it a block later, say) only the last is drawn.
    bool isShown (size_t index) const
    {
        const auto& event = data.events[index];
        if (event.kind != PlotEvent::Kind::announced)
            return true;
        // Looks ahead only while events share this column, which is why they must be in time
        // order. With 100 samples per column, announcements at 30000 and 30050 both fall in column
        // 300 and the first is hidden; one at 30100 ends the search. A fired event in between is
        // passed over.
        for (size_t later = index + 1; later < data.events.size() && xOf (data.events[later].sample) == xOf (event.sample); ++later)
            if (data.events[later].kind == PlotEvent::Kind::announced)
                return false;
        return true;
    }

    void paintFiredLine (const PlotEvent& event)
    {
        const int x = xOf (event.sample);
        const auto colour = event.kind == PlotEvent::Kind::fired ? PlotColours::fired : PlotColours::cue;
        g.setColour (colour);
        // Solid and two pixels wide from the mark down to the announced row, then thin and
        // translucent from there on, so that it does not drown the announcements and levels it
        // crosses.
        g.fillRect (x, layout.firedMarkY(), 2, layout.announcedRow.getY() - layout.firedMarkY());
        g.setColour (colour.withAlpha (0.45f));
        g.fillRect (x, layout.announcedRow.getY(), 1, lanesBottom() - layout.announcedRow.getY());
        // The pads the modifier changed: the line runs solid through their lanes.
        g.setColour (colour);
        // Targets count pads from 0 while lane 0 is the mix, hence the shift by one. Numbers
        // outside the pads are skipped, as they have no lane.
        for (const int pad : event.targets)
            if (pad >= 0 && pad < numPads)
            {
                const auto& lane = layout.lanes[static_cast<size_t> (pad + 1)];
                g.fillRect (x, lane.getY(), 2, lane.getHeight());
                g.fillPath (downwardTriangle (static_cast<float> (x) + 1.0f, static_cast<float> (lane.getY()) + 2.5f, 5.0f));
            }
    }

    // Since y grows downwards, the flat edge lies at centreY - half and the tip at centreY + half.
    static juce::Path downwardTriangle (float centreX, float centreY, float half)
    {
        juce::Path triangle;
        triangle.addTriangle (centreX - half, centreY - half, centreX + half, centreY - half, centreX, centreY + half);
        return triangle;
    }

    // Fired and cue marks are solid; an announcement is hollow, with a dashed wait
    // on to where it falls due.
    void paintMark (const PlotEvent& event)
    {
        const int x = xOf (event.sample);
        const float half = static_cast<float> (PlotLayout::markSize) / 2.0f;
        // The middle of the two-pixel line that starts at x, so a fired mark sits centred on its
        // line.
        const auto cx = static_cast<float> (x) + 1.0f;
        if (event.kind != PlotEvent::Kind::announced)
        {
            g.setColour (event.kind == PlotEvent::Kind::fired ? PlotColours::fired : PlotColours::cue);
            g.fillPath (downwardTriangle (cx, static_cast<float> (layout.firedMarkY()), half));
            return;
        }
        g.setColour (PlotColours::announced);
        // An announcement with no due point, or one that is not later than itself, gets the mark
        // alone.
        if (event.dueSample && *event.dueSample > event.sample)
        {
            // Along the bottom of the row, with an arrowhead short of the due point so
            // that one wait ends visibly before the next begins.
            const int dueX = xOf (juce::jmin (*event.dueSample, total() - 1));
            const int y = layout.announcedRow.getBottom() - 6;
            const int end = dueX - 3;
            // Dashes are 4 pixels long with gaps of 4. From x = 300 to a due column of 340, end is
            // 337 and dashes start at 306, 314, 322 and 330, the last cut to 2 pixels where the
            // arrowhead begins. When the two points are close, only the arrowhead is drawn.
            for (int dash = x + 6; dash < end - 5; dash += 8)
                g.fillRect (dash, y, juce::jmin (4, end - 5 - dash), 1);
            juce::Path head;
            head.addTriangle (static_cast<float> (end - 6), static_cast<float> (y) - 3.5f, static_cast<float> (end),
                static_cast<float> (y) + 0.5f, static_cast<float> (end - 6), static_cast<float> (y) + 4.5f);
            g.fillPath (head);
        }
        g.strokePath (downwardTriangle (cx, static_cast<float> (layout.announcedMarkY()), half), juce::PathStrokeType (2.0f));
    }

    void paintName (const juce::String& name, int x, const juce::Rectangle<int>& row, LabelRows& labels, juce::Colour colour)
    {
        const auto font = plotFont (12.0f);
        // The two spare pixels absorb rounding, so the text fits the box it is drawn in.
        const int textWidth = juce::roundToInt (font.getStringWidthFloat (name)) + 2;
        // A name near the end stays inside the picture.
        x = juce::jmin (x, PlotLayout::width - 2 - textWidth);
        const int line = labels.place (x, textWidth);
        if (line < 0)
            return;
        g.setFont (font);
        g.setColour (colour);
        g.drawText (name, x, row.getY() + 1 + line * (textLineHeight + 2), textWidth, textLineHeight, juce::Justification::centredLeft, false);
    }

    void paintHeader()
    {
        const auto area = layout.header.reduced (10, 6);
        g.setColour (PlotColours::text);
        g.setFont (plotFont (15.0f, true));
        g.drawText (data.caption, area, juce::Justification::centredLeft, true);

        // The legend, right to left.
        g.setFont (plotFont (12.0f));
        int right = area.getRight();
        // Places one legend item and moves right to the left past it, so the first call ends up
        // rightmost and the finished legend starts with the fired mark. The swatch function
        // receives the centre of its symbol, 10 pixels left of the text.
        const auto entry = [&] (const juce::String& text, const std::function<void (float, float)>& swatch) {
            const int textWidth = juce::roundToInt (plotFont (12.0f).getStringWidthFloat (text)) + 2;
            right -= textWidth;
            g.setColour (PlotColours::dimText);
            g.drawText (text, right, area.getY(), textWidth, area.getHeight(), juce::Justification::centredLeft, false);
            right -= 16;
            swatch (static_cast<float> (right) + 6.0f, static_cast<float> (area.getCentreY()));
            right -= 18;
        };
        // The same size as the marks in the rows, so the legend shows them as they appear.
        const float half = static_cast<float> (PlotLayout::markSize) / 2.0f;
        entry ("level: RMS, peak (dB, " + juce::String (static_cast<int> (RenderPlot::floorDecibels)) + " to 0)", [&] (float x, float y) {
            g.setColour (PlotColours::lanePeak (0));
            g.fillRect (x - 5.0f, y - 7.0f, 10.0f, 14.0f);
            g.setColour (PlotColours::laneLevel (0));
            g.fillRect (x - 5.0f, y - 3.0f, 10.0f, 6.0f);
        });
        entry ("announced", [&] (float x, float y) {
            g.setColour (PlotColours::announced);
            g.strokePath (downwardTriangle (x, y, half), juce::PathStrokeType (2.0f));
        });
        entry ("cue", [&] (float x, float y) {
            g.setColour (PlotColours::cue);
            g.fillPath (downwardTriangle (x, y, half));
        });
        entry ("fired", [&] (float x, float y) {
            g.setColour (PlotColours::fired);
            g.fillPath (downwardTriangle (x, y, half));
        });
    }

    const PlotData& data;
    juce::Graphics g;
    // Built from constants alone, so it agrees with the layout that draw used to size the image.
    PlotLayout layout;
};
} // namespace

// Stacks the rows from the top down, each placed from the bottom of the one before: the fired row
// covers 38 to 76, the announced row 76 to 120, the mix lane 126 to 216, and the first pad starts
// at 220. The height comes last, as it depends on the number of pads.
PlotLayout::PlotLayout()
{
    timeLeft = labelColumnWidth;
    timeRight = width - rightMargin;
    header = { 0, 0, width, headerHeight };
    firedRow = { 0, header.getBottom() + 4, width, firedRowHeight };
    announcedRow = { 0, firedRow.getBottom(), width, announcedRowHeight };
    int y = announcedRow.getBottom() + 6;
    for (int lane = 0; lane <= numPads; ++lane)
    {
        const int laneHeight = lane == 0 ? mixLaneHeight : padLaneHeight;
        lanes[static_cast<size_t> (lane)] = { 0, y, width, laneHeight };
        y += laneHeight + laneGap;
    }
    ruler = { 0, y, width, rulerHeight };
    height = ruler.getBottom() + bottomMargin;
}

int PlotLayout::columnOf (juce::int64 sample, juce::int64 totalSamples) const noexcept
{
    if (totalSamples <= 0)
        return 0;
    // Multiplies before dividing to keep the precision of whole numbers. Sample 71000 of 142000
    // falls in column 710, and sample 142000 would give 1420, so it is held at 1419.
    return static_cast<int> (juce::jlimit<juce::int64> (0, numColumns() - 1, sample * numColumns() / totalSamples));
}

juce::Colour PlotColours::laneLevel (int lane) noexcept
{
    // The order is that of the lanes. A lane left without an entry would get a default colour,
    // which is fully transparent and would not show.
    static const std::array<juce::Colour, 1 + numPads> colours {
        juce::Colour (0xffe8e8ee), // mix
        juce::Colour (0xffff7a6b), juce::Colour (0xffffb454), juce::Colour (0xffe6d95c), juce::Colour (0xff8fdc6a),
        juce::Colour (0xff4fd1b5), juce::Colour (0xff5aa9ff), juce::Colour (0xffa98bff), juce::Colour (0xffff7ad1)
    };
    return colours[static_cast<size_t> (juce::jlimit (0, numPads, lane))];
}

juce::Colour PlotColours::lanePeak (int lane) noexcept
{
    // Mixed towards the lane background instead of made translucent, so the result is opaque and
    // grid lines do not shine through the peaks.
    return laneBackground.interpolatedWith (laneLevel (lane), 0.4f);
}

juce::Image RenderPlot::draw (const PlotData& data)
{
    const PlotLayout layout;
    juce::Image image (juce::Image::RGB, PlotLayout::width, layout.height, true, juce::SoftwareImageType());
    // The painter is a temporary, so its graphics context is gone before the image is returned.
    Painter (data, image).paint();
    return image;
}

bool RenderPlot::writePng (const juce::Image& image, juce::OutputStream& stream)
{
    return juce::PNGImageFormat().writeImageToStream (image, stream);
}
} // namespace zarnquill
