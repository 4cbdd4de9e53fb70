/*
 * Copies the session's cadence, quantisation and parts settings to and from one value for the
 * window. Numbers are clamped on the way in, so what is read back can differ from what was set.
 * The parts count alone may not apply at once: while the transport rolls it waits in
 * pendingPartsCount, where -1 means that nothing waits.
 */
#include "EditorConnection.h"

#include "PluginProcessor.h"

namespace zarnquill
{
SessionControls EditorConnection::getSessionControls() const noexcept
{
    const auto& s = processor.getSettings();
    SessionControls c;
    const int pendingParts = processor.appState.pendingPartsCount.load();
    // A waiting count is shown before it applies, so the window doesn't jump back to the old one.
    c.numParts = pendingParts >= 1 ? pendingParts : s.numParts.get();
    c.cadenceMode = s.cadenceMode.get();
    c.barsBetweenModifiers = s.barsBetweenModifiers.get();
    c.barsRangeMin = s.barsRangeMin.get();
    c.barsRangeMax = s.barsRangeMax.get();
    c.timedIntervalMinSec = s.timedIntervalMinSec.get();
    c.timedIntervalMaxSec = s.timedIntervalMaxSec.get();
    c.quantizeEnabled = s.quantizeEnabled.get();
    c.quantizeSubdivision = s.quantizeSubdivision.get();
    c.fitNewLoops = s.fitNewLoops.get();
    return c;
}

void EditorConnection::setSessionControls (const SessionControls& c)
{
    notifySessionChanged();
    auto& s = processor.getSettings();
    s.cadenceMode = juce::jlimit (0, 2, c.cadenceMode);
    s.barsBetweenModifiers = juce::jlimit (1, 1024, c.barsBetweenModifiers);
    s.barsRangeMin = juce::jlimit (1, 1024, c.barsRangeMin);
    s.barsRangeMax = juce::jlimit (1, 1024, c.barsRangeMax);
    s.timedIntervalMinSec = juce::jlimit (0.01, 86400.0, c.timedIntervalMinSec);
    s.timedIntervalMaxSec = juce::jlimit (0.01, 86400.0, c.timedIntervalMaxSec);
    s.quantizeEnabled = c.quantizeEnabled;
    s.quantizeSubdivision = juce::jlimit (1, 64, c.quantizeSubdivision);
    s.fitNewLoops = c.fitNewLoops;

    // While the host rolls, a new parts count waits for the next modifier or musical
    // cue (the loop windows change on the grid); otherwise it applies at once, between
    // blocks.
    const int parts = juce::jlimit (1, 4, c.numParts);
    // Choosing the current count again withdraws a waiting change: with 2 in force and 4 waiting,
    // setting 2 drops the 4.
    if (parts == s.numParts.get())
    {
        processor.appState.pendingPartsCount.store (-1);
        return;
    }
    if (processor.transportState.load() == 1)
    {
        processor.appState.pendingPartsCount.store (parts);
        return;
    }
    processor.appState.pendingPartsCount.store (-1);
    s.numParts = parts;
    // Parts count from 0, so going from 4 parts to 2 with part 3 active moves the active part to
    // 1.
    processor.appState.setActivePart (juce::jmin (s.activePart.get(), parts - 1));
}
} // namespace zarnquill
