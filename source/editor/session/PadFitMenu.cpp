#include "PadFitMenu.h"

#include "playback/PadFitText.h"

#include <cmath>

namespace zarnquill
{
namespace
{
bool sameBars (double a, double b)
{
    return std::abs (a - b) < 1.0e-9;
}
} // namespace

void PadFitMenu::addTo (juce::PopupMenu& menu, const PadFit& fit, const LoopLength& found)
{
    // The heading says what the length is and where it came from, fitted or not, so
    // that a pad at its own speed still tells what it would be fitted to.
    menu.addItem (-1, PadFitText::lengthLine (fit, found), false);

    const bool fitted = fit.isFitted();
    juce::PopupMenu lengthChoices;
    bool fittedToAChoice = false;
    for (int i = 0; i < numLengths; ++i)
    {
        const bool ticked = fitted && sameBars (fit.bars, lengths[i]);
        fittedToAChoice = fittedToAChoice || ticked;
        lengthChoices.addItem (firstLengthItem + i, PadFitText::bars (lengths[i]), true, ticked);
    }
    menu.addSubMenu (lengthsMenuName, lengthChoices, true, nullptr, fittedToAChoice);
    menu.addItem (ownSpeedItem, "Own speed (no fit)", true, !fitted);
    menu.addItem (byStretchItem, "Fit by: Stretch", true, fit.by == PadFit::By::stretch);
    menu.addItem (byTapeItem, "Fit by: Tape", true, fit.by == PadFit::By::tape);
}

std::optional<PadFit> PadFitMenu::fitFor (int item, const PadFit& fit, const LoopLength& found)
{
    auto chosen = fit;
    if (item >= firstLengthItem && item < firstLengthItem + numLengths)
    {
        chosen.mode = PadFit::Mode::fitted;
        chosen.bars = lengths[item - firstLengthItem];
        chosen.source = LoopLength::Source::user;
        chosen.bpm = 0.0; // a chosen length owes nothing to the file's tempo
        return chosen;
    }
    if (item == ownSpeedItem)
    {
        // The length stays, so that the menu still says it and a later fit can use it.
        chosen.mode = PadFit::Mode::own;
        return chosen;
    }
    if (item != byStretchItem && item != byTapeItem)
        return std::nullopt;

    chosen.by = item == byTapeItem ? PadFit::By::tape : PadFit::By::stretch;
    if (fit.isFitted())
        return chosen;
    // Asking how a pad at its own speed should fit means fitting it: to the length
    // its file gave, else to the length it kept from an earlier fit. With neither,
    // only the way a later length is fitted changes.
    if (found.bars > 0.0)
    {
        chosen.bars = found.bars;
        chosen.source = found.source;
        chosen.bpm = found.bpm;
    }
    if (chosen.bars > 0.0)
        chosen.mode = PadFit::Mode::fitted;
    return chosen;
}
} // namespace zarnquill
