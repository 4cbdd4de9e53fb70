/*
 * Turns the next modifier's descriptor into three strings (name, detail and subtitle) and paints
 * them beside a "NEXT" badge. setUpcoming and showPaused each overwrite all three, so the latest
 * call decides what is shown. paint measures the texts afresh each time: the detail stands beside
 * the name if the name can shrink enough, else it moves to the second line and shares it with the
 * subtitle.
 */
#include "UpcomingModifierDisplay.h"

#include "editor/theme/ThemeEngine.h"
#include "editor/theme/ThemeFonts.h"

#include <cmath>

namespace zarnquill
{
namespace
{
// Rounds rather than truncates: 0.29 * 100 is slightly under 29 in floating point and would
// otherwise show as 28%.
juce::String percent (double v)
{
    return juce::String (static_cast<int> (std::lround (v * 100.0))) + "%";
}

juce::String fixed (double v, int decimals)
{
    return juce::String (v, decimals);
}

juce::String plain (double v)
{
    return juce::String (v);
}

// Fractions are dropped, so 2.5 reads "2 bars"; only exactly 1.0 gets the singular.
juce::String bars (double v)
{
    if (v <= 0.0)
        return "Instant";
    if (v == 1.0)
        return "1 bar";
    return juce::String (static_cast<int> (v)) + " bars";
}

// Joins parts with " | ", skipping a separator before the first.
struct Joined
{
    juce::String text;
    Joined& add (const juce::String& part)
    {
        // The separator depends on the text so far, not on a count of calls, so delayDetail can
        // fill text directly and then go on with add. If what it filled in is empty, the first
        // added part still starts without a separator.
        text << (text.isEmpty() ? "" : " | ") << part;
        return *this;
    }
};

// A list of possible divisions takes precedence over the single one. Two choices with a wet of
// 0.35 and a fade of 2 read like "1/4,1/8 | Wet 35% | Fade: 2 bars". The ping-pong and wow/flutter
// flags add a part only when set to true; absent and false look the same.
juce::String delayDetail (const ModifierDescriptor& d)
{
    Joined j;
    if (!d.delayDivisionChoices.isEmpty())
    {
        juce::StringArray names;
        for (const auto& name : d.delayDivisionChoices)
            names.add (name.toString());
        j.text = names.joinIntoString (",");
    }
    else
    {
        j.text = d.delayDivision.toString();
    }
    if (d.delayWet)
        j.add ("Wet " + percent (*d.delayWet));
    if (d.delayFeedback)
        j.add ("Feedback " + percent (*d.delayFeedback));
    if (d.fadeBars)
        j.add ("Fade: " + bars (*d.fadeBars));
    if (d.delayPingPong.value_or (false))
        j.add ("Ping-Pong");
    if (d.delayWowFlutter.value_or (false))
        j.add ("Wow/Flutter");
    return j.text;
}

// Requires grainMix to be set, since it is dereferenced unchecked; describeDetail tests it before
// calling.
juce::String grainDetail (const ModifierDescriptor& d)
{
    Joined j;
    j.add ("Mix " + percent (*d.grainMix));
    if (d.grainDensity)
        j.add (plain (*d.grainDensity) + " g/s");
    if (d.grainSizeMs)
        j.add (plain (*d.grainSizeMs) + "ms");
    // The spread is divided by 12 and truncated to whole octaves: 24 shows 2 oct and 18 shows 1
    // oct. CharPointer_UTF8 is needed because juce::String expects a plain char literal to be
    // ASCII.
    if (d.grainPitchSpread)
        j.add (*d.grainPitchSpread <= 0.0 ? juce::String ("unison")
                                          : juce::String (juce::CharPointer_UTF8 ("\xc2\xb1")) + juce::String (static_cast<int> (*d.grainPitchSpread / 12.0)) + " oct");
    if (d.fadeBars)
        j.add (*d.fadeBars <= 0.0 ? juce::String ("instant") : juce::String (static_cast<int> (*d.fadeBars)) + " bars");
    return j.text;
}

// Each threshold is a lower bound, tested from the largest down, so a value in between takes the
// next shorter name: 0.75 is "Half note". Everything under 0.125 ends as "1/16 note".
juce::String pingPongDivisionName (double division)
{
    if (division >= 1.0)
        return "Whole note";
    if (division >= 0.5)
        return "Half note";
    if (division >= 0.25)
        return "Quarter note";
    if (division >= 0.125)
        return "1/8 note";
    return "1/16 note";
}
} // namespace

// Mouse events pass through the display to whatever lies behind it.
UpcomingModifierDisplay::UpcomingModifierDisplay()
{
    setInterceptsMouseClicks (false, false);
}

// The first field found decides the format, so the order of the tests matters for a descriptor
// that sets fields of several kinds. fadeBars is shared by several kinds and therefore never picks
// a case by itself. A descriptor that matches none gives an empty string, which paint treats as
// having no detail.
juce::String UpcomingModifierDisplay::describeDetail (const ModifierDescriptor& d)
{
    if (d.speedFactor)
        return fixed (*d.speedFactor, 2) + "x";
    if (d.stretchRatio)
        return fixed (*d.stretchRatio, 2) + "x";
    if (!d.sliceCountText.isEmpty())
        return d.sliceCountText.toString() + " slices";
    if (d.reverbWet)
    {
        auto text = "Wet " + percent (*d.reverbWet);
        if (d.fadeBars)
            text << " | Fade: " << bars (*d.fadeBars);
        return text;
    }
    // Either field is enough to count as a delay, so one with only a wet level still gets its
    // summary, without a division in front.
    if (!d.delayDivision.isEmpty() || d.delayWet)
        return delayDetail (d);
    if (d.chorusMix)
    {
        auto text = "Mix " + percent (*d.chorusMix);
        if (d.chorusDepth)
            text << " | Depth " << fixed (*d.chorusDepth, 2);
        if (d.chorusRateHz)
            text << " | Rate " << fixed (*d.chorusRateHz, 1) << " Hz";
        return text;
    }
    if (d.panMix)
    {
        auto text = "Mix " + percent (*d.panMix);
        if (d.panDepth)
            text << " | Depth " << fixed (*d.panDepth, 2);
        return text;
    }
    if (d.pingPongDivision)
        return pingPongDivisionName (*d.pingPongDivision);
    if (d.burstBars)
        return juce::String (*d.burstBars) + (*d.burstBars == 1 ? " bar" : " bars");
    // Tests whether the optional is present, not its value: a stored false also enters here and
    // selects the ramp text below.
    if (d.masterFilterJump)
    {
        juce::String text;
        if (d.fadeBars)
            text << static_cast<int> (*d.fadeBars) << " bars | ";
        return text + (*d.masterFilterJump ? "Jump to target then decay" : "Ramp up then ramp down");
    }
    if (d.grainMix)
        return grainDetail (d);
    return {};
}

// Cuts at the last arrow only: "A -> B -> C" becomes "A -> B". Without an arrow the description is
// returned unchanged.
juce::String UpcomingModifierDisplay::subtitleOf (const juce::String& description)
{
    const auto arrow = description.lastIndexOf ("->");
    return arrow < 0 ? description : description.substring (0, arrow).trim();
}

// Repaints on every call, even when the texts come out the same, so a caller that polls should
// call it only on a change.
void UpcomingModifierDisplay::setUpcoming (const std::optional<ModifierDescriptor>& upcoming)
{
    if (upcoming)
    {
        nameText = upcoming->name.toString();
        detailText = describeDetail (*upcoming);
        subtitleText = subtitleOf (upcoming->description.toString());
    }
    else
    {
        nameText = "--";
        detailText = {};
        subtitleText = {};
    }
    repaint();
}

// The modifier shown before is not remembered; after the pause, setUpcoming has to be called again
// to bring it back.
void UpcomingModifierDisplay::showPaused (const juce::String& reason)
{
    nameText = "--";
    detailText = {};
    subtitleText = reason;
    repaint();
}

float UpcomingModifierDisplay::nameFontHeightFor (float available, float nameWidth, float detailWidth, float gap)
{
    // The name shrinks (down to a floor) before it would be cut: a long delay summary
    // takes much of the width at the default window size.
    const auto nameRoom = available - detailWidth - gap;
    // nameWidth must be measured at defaultNameHeight, because the result scales that height in
    // proportion. With 400 available, a detail of 190 and a gap of 10, a name 300 wide has room
    // for 200 and gets two thirds of the default height, or the floor if that is larger. A width
    // of zero returns early and so is not divided by.
    if (nameWidth <= 0.0f || nameWidth <= nameRoom)
        return defaultNameHeight;
    return juce::jmax (smallestNameHeight, defaultNameHeight * juce::jmax (0.0f, nameRoom) / nameWidth);
}

// Asks whether the name, scaled down to the smallest height, would still leave room for the gap
// and the detail. It relies on the same proportional scaling as nameFontHeightFor, so the two must
// change together. An empty detail counts as fitting.
bool UpcomingModifierDisplay::detailFitsBesideName (float available, float nameWidth, float detailWidth, float gap)
{
    return detailWidth <= 0.0f || nameWidth * smallestNameHeight / defaultNameHeight + gap + detailWidth <= available;
}

void UpcomingModifierDisplay::paint (juce::Graphics& g)
{
    const auto& palette = ThemeEngine::getInstance().getDisplayedPalette();
    auto& fonts = ThemeFonts::getInstance();
    const auto b = getLocalBounds().toFloat();
    const auto r = palette.cornerRadius;

    g.setColour (palette.getColor (ColorRole::Surface));
    g.fillRoundedRectangle (b, r);
    g.setColour (palette.getColor (ColorRole::Accent).withAlpha (0.35f));
    g.fillRect (b.getX() + 4.0f, b.getY(), b.getWidth() - 8.0f, 1.0f);
    g.setColour (palette.getColor (ColorRole::Border));
    g.drawRoundedRectangle (b.reduced (0.5f), r, 1.0f);

    // 12 pixels are kept free above and below, and the rest is split into two lines: a height of
    // 84 gives 30 each.
    const auto lineHeight = juce::jmax (b.getHeight() - 24.0f, 0.0f) / 2.0f;
    const auto innerWidth = juce::jmax (b.getWidth() - 16.0f, 0.0f);

    const juce::Rectangle<float> badge (b.getX() + 8.0f, b.getY() + 14.0f, 52.0f, 22.0f);
    g.setColour (palette.getColor (ColorRole::Accent).withAlpha (0.18f));
    g.fillRoundedRectangle (badge, 3.0f);
    g.setColour (palette.getColor (ColorRole::Accent));
    g.setFont (fonts.monoBoldFont (13.0f));
    g.drawText ("NEXT", badge, juce::Justification::centred, false);

    // The group sits right of the badge so that a long name never runs under it.
    const auto badgeRoom = 60.0f;
    // The badge's room is taken off both sides so that the group stays centred. At a width of 416,
    // innerWidth is 400 and available is 280, so the group starts at x = 68 at the earliest, 8
    // pixels past the badge's right edge.
    const auto available = juce::jmax (0.0f, innerWidth - 2.0f * badgeRoom);
    const auto detailFont = fonts.monoFont (16.0f);
    const auto detailWidth = detailText.isEmpty() ? 0.0f : detailFont.getStringWidthFloat (detailText);
    const auto defaultNameWidth = fonts.modifierNameFont (defaultNameHeight).getStringWidthFloat (nameText);
    const auto oneLine = detailFitsBesideName (available, defaultNameWidth, detailWidth, 10.0f);
    // In the two-line layout the gap and the width beside the name are both zero, so the name is
    // sized and centred as if there were no detail.
    const auto gap = oneLine && detailText.isNotEmpty() ? 10.0f : 0.0f;
    const auto besideWidth = oneLine ? detailWidth : 0.0f;
    const auto nameFont = fonts.modifierNameFont (nameFontHeightFor (available, defaultNameWidth, besideWidth, gap));
    // The cap matters when the name is too wide even at the floor height: it is then cut with an
    // ellipsis instead of running into the detail.
    const auto nameWidth = juce::jmin (nameFont.getStringWidthFloat (nameText), juce::jmax (0.0f, available - besideWidth - gap));
    const auto nameX = b.getX() + 8.0f + innerWidth / 2.0f - (nameWidth + gap + besideWidth) / 2.0f;

    g.setFont (nameFont);
    g.setColour (palette.getColor (ColorRole::Accent));
    g.drawText (nameText, juce::Rectangle<float> (nameX, b.getY() + 12.0f, nameWidth + 1.0f, lineHeight), juce::Justification::centredLeft, true);

    const auto line = static_cast<int> (lineHeight);
    // The height is what remains after the truncated first line, so an odd pixel goes to this
    // line: a height of 85 leaves 61, split into 30 and 31.
    juce::Rectangle<int> secondLine (8, 12 + line, static_cast<int> (innerWidth), juce::jmax (0, getHeight() - 24) - line);
    g.setColour (palette.getColor (ColorRole::TextSecondary));
    if (oneLine)
    {
        if (detailText.isNotEmpty())
        {
            g.setFont (detailFont);
            g.drawText (detailText, juce::Rectangle<float> (nameX + nameWidth + gap, b.getY() + 12.0f, detailWidth + 1.0f, lineHeight), juce::Justification::centredLeft, false);
        }
    }
    else
    {
        // A long summary (a delay with several divisions) takes the upper half of the
        // second line, the subtitle the lower.
        auto detailLine = secondLine.removeFromTop (subtitleText.isEmpty() ? secondLine.getHeight() : secondLine.getHeight() / 2);
        g.setFont (fonts.monoFont (14.0f));
        // The text may be squeezed to 80% of its width before it is shortened.
        g.drawFittedText (detailText, detailLine, juce::Justification::centred, 1, 0.8f);
    }
    // In the two-line layout secondLine has already lost its upper part to the detail, so the
    // subtitle is centred in the remainder, in a smaller font.
    if (subtitleText.isNotEmpty())
    {
        g.setFont (fonts.bodyFont (oneLine ? 16.0f : 14.0f));
        g.drawFittedText (subtitleText, secondLine, juce::Justification::centred, 1);
    }
}
} // namespace zarnquill
