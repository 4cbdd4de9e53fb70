/*
 * Turns a pad's fit and its file's found length into display text, keeping no state between calls.
 * Bar counts and origins are worded once and shared, and the summary reuses the menu line, so the
 * two agree on the length.
 */
#include "PadFitText.h"

namespace zarnquill
{
juce::String PadFitText::bars (double bars)
{
    // The tolerance absorbs floating-point error from computed lengths.
    if (std::abs (bars - 0.5) < 1.0e-9)
        return juce::String (juce::CharPointer_UTF8 ("\xc2\xbd bar"));
    const bool whole = std::abs (bars - std::round (bars)) < 1.0e-9;
    // Two decimals, then trailing zeros go: 1.5 becomes "1.50", then "1.5".
    const auto number = whole ? juce::String (static_cast<int> (std::round (bars))) : juce::String (bars, 2).trimCharactersAtEnd ("0");
    return number + (whole && std::round (bars) == 1.0 ? " bar" : " bars");
}

juce::String PadFitText::origin (LoopLength::Source source, double bpm)
{
    // A fractional tempo keeps both decimals: 92.5 reads "92.50 BPM", 95 reads "95 BPM".
    const auto tempo = juce::String (bpm, bpm == std::round (bpm) ? 0 : 2) + " BPM";
    switch (source)
    {
        case LoopLength::Source::fileTempo: return "from file tempo " + tempo;
        case LoopLength::Source::fileName: return "from file name " + tempo;
        case LoopLength::Source::duration: return "from its duration";
        case LoopLength::Source::user: return "chosen";
        case LoopLength::Source::none: break;
    }
    // Empty makes withOrigin leave out the brackets.
    return {};
}

namespace
{
juce::String withOrigin (double length, LoopLength::Source source, double bpm)
{
    const auto from = PadFitText::origin (source, bpm);
    return PadFitText::bars (length) + (from.isEmpty() ? juce::String() : " (" + from + ")");
}
} // namespace

juce::String PadFitText::lengthLine (const PadFit& fit, const LoopLength& found)
{
    if (fit.bars > 0.0)
        return "Length: " + withOrigin (fit.bars, fit.source, fit.bpm);
    if (found.bars > 0.0)
        return "Length: " + withOrigin (found.bars, found.source, found.bpm);
    return "Length: not found (plays at its own speed)";
}

juce::String PadFitText::badge (const PadFit& fit, bool loaded)
{
    if (!loaded)
        return {};
    // A fit still waiting for its file's length has 0 bars, so it also reads "own".
    if (!fit.isFitted())
        return "own";
    return bars (fit.bars);
}

juce::String PadFitText::summary (const PadFit& fit, const LoopLength& found)
{
    // This prefix must match lengthLine's exactly, or the length comes back empty.
    const auto length = lengthLine (fit, found).fromFirstOccurrenceOf ("Length: ", false, false);
    if (!fit.isFitted())
        return length + ", own speed";
    return length + ", fitted by " + (fit.by == PadFit::By::tape ? "tape" : "stretch");
}
} // namespace zarnquill
