/*
 * Decides when the next modifier fires and announces which one it will be. Time comes either from
 * elapsed seconds or from a host position in quarter notes; once a host position has arrived, the
 * seconds clock stands still until the scheduler is stopped or its timeline reset. Both paths do
 * the same steps in the same order: fire the upcoming modifier, schedule the next due position,
 * then draw and announce its successor. Quantise changes and forced modifiers are left as
 * requests, which each tick picks up before it looks at the time. Ticks have no effect until the
 * scheduler has been started.
 */
#include "ModifierScheduler.h"

namespace zarnquill
{
namespace
{
// Slack for the due test, in seconds on one clock and quarter notes on the other.
constexpr double dueTolerance = 1e-6;
// Keeps rounding errors from moving a position on a grid line into the neighbouring bar or cell.
constexpr double gridTolerance = 1e-9;
// Measured in grid cells, not in quarter notes.
constexpr double relocationTolerance = 1e-3;
constexpr double quantizeLead = 1e-5;
// Smaller backward steps are treated as an ordinary tick and not as a relocation.
constexpr double maxBackwardJumpPpq = -0.5;
constexpr double maxForwardJumpPpq = 64.0;
// Bounds the catch-up loop of one tick; what is still due after that waits for the next tick.
constexpr int maxFiringsPerTick = 128;
constexpr int defaultBurstBars = 2;
constexpr double minTimedIntervalSec = 0.5;

// Compared with the stored integer setting. A value that is neither variable nor timed acts as
// fixed.
enum CadenceMode
{
    fixedCadence = 0,
    variableCadence = 1,
    timedCadence = 2
};
} // namespace

ModifierScheduler::ModifierScheduler (SessionSettings& sessionSettings)
    : settings (sessionSettings),
      prototypes (ModifierFactory::createAllPrototypes())
{
    prototypeDescriptors.reserve (prototypes.size());
    for (const auto& prototype : prototypes)
        prototypeDescriptors.push_back (prototype->getDescriptor());
    // Reserves room for every pad now, so that filling the target list while firing need not
    // allocate.
    firedTargets.ensureStorageAllocated (numPads);
}

ModifierScheduler::~ModifierScheduler()
{
    stop();
}

// ---------------------------------------------------------------------------------
// Lifecycle

void ModifierScheduler::start() noexcept
{
    if (running.load())
        return;
    // Set first, because processPendingRequests does nothing while the scheduler is stopped.
    running.store (true);
    elapsedSec = 0.0;
    hostSynced.store (false);
    lastHostPpq = nextTriggerPpq = nextBoundaryPpq = 0.0;
    burstRemaining.store (0);
    resnapRequested.store (false);
    // The due time is set before the draw, so listeners told of the new modifier find the schedule
    // in place. Requests come last, which lets a waiting forced modifier replace the random one.
    scheduleNextTrigger();
    selectNextModifier();
    processPendingRequests();
}

void ModifierScheduler::stop() noexcept
{
    if (!running.load())
        return;
    running.store (false);
    clearUpcoming();
    hostSynced.store (false);
}

// Keeps the upcoming modifier and only forgets the position. With the host flag cleared, the next
// host tick schedules afresh instead of treating the difference as a jump.
void ModifierScheduler::resetTimeline() noexcept
{
    elapsedSec = 0.0;
    nextTriggerSec = 0.0;
    lastTriggerSec = 0.0;
    lastHostPpq = nextTriggerPpq = nextBoundaryPpq = 0.0;
    hostSynced.store (false);
    burstRemaining.store (0);
    if (running.load())
        scheduleNextTrigger();
}

void ModifierScheduler::setRandomSeed (juce::int64 seed) noexcept
{
    random.setSeed (seed);
}

void ModifierScheduler::processPendingRequests() noexcept
{
    if (!running.load())
        return;
    // The exchange comes first in the condition, so the request is used up even if quantising has
    // been switched off since.
    if (resnapRequested.exchange (false) && settings.quantizeEnabled.get())
    {
        lastTriggerSec = elapsedSec.get();
        scheduleNextTrigger();
    }
    applyForcedRequest();
}

// Replaces what is upcoming but leaves its due position alone, so a forced modifier fires when the
// random one would have.
bool ModifierScheduler::applyForcedRequest() noexcept
{
    ForcedRequest request;
    if (!forcedRequests.take (request))
        return false;
    setUpcoming (request.drawVariant ? prepareVariantDescriptor (request.descriptor) : request.descriptor);
    return true;
}

// ---------------------------------------------------------------------------------
// Requests from other threads

void ModifierScheduler::setQuantizationEnabled (bool enabled) noexcept
{
    const bool changed = settings.quantizeEnabled.get() != enabled;
    settings.quantizeEnabled = enabled;
    // Only switching on asks for a new schedule; switching off leaves the due position where it
    // is.
    if (changed && enabled)
        resnapRequested.store (true);
}

void ModifierScheduler::setQuantizationSubdivision (int cellsPerBar) noexcept
{
    // The subdivision is used as a divisor, so it must be at least one.
    const int value = std::max (cellsPerBar, 1);
    const bool changed = settings.quantizeSubdivision.get() != value;
    settings.quantizeSubdivision = value;
    if (changed && settings.quantizeEnabled.get())
        resnapRequested.store (true);
}

void ModifierScheduler::maybeResnapQuantized() noexcept
{
    if (!settings.quantizeEnabled.get())
        return;
    lastTriggerSec = elapsedSec.get();
    scheduleNextTrigger();
}

// Packs a selection into one integer so it can be swapped atomically: the count in the low four
// bits, then four bits per pad in the given order. Pads 3 and 5 give 0x532. Pad numbers must
// therefore stay below 16. Duplicates and pads out of range are dropped.
ModifierScheduler::PackedSelection ModifierScheduler::packSelection (const juce::Array<int>& pads) noexcept
{
    PackedSelection packed = 0;
    int count = 0;
    unsigned seen = 0;
    for (const int pad : pads)
    {
        if (pad < 0 || pad >= numPads || (seen & (1u << pad)) != 0)
            continue;
        seen |= 1u << pad;
        packed |= static_cast<PackedSelection> (pad) << (4 + 4 * count);
        ++count;
    }
    return packed | static_cast<PackedSelection> (count);
}

void ModifierScheduler::setUserSelectedBuffers (const juce::Array<int>& pads) noexcept
{
    userSelectedBuffers.store (packSelection (pads));
}

juce::Array<int> ModifierScheduler::getUserSelectedBuffers() const
{
    // A single load, so the count and the pads belong to the same selection.
    const auto packed = userSelectedBuffers.load();
    juce::Array<int> pads;
    for (int i = 0; i < selectionSize (packed); ++i)
        pads.add (selectionPad (packed, i));
    return pads;
}

// ---------------------------------------------------------------------------------
// Musical time

double ModifierScheduler::secondsPerBar() const noexcept
{
    return settings.musicalTime().withUsableSignature().secondsPerBar();
}

double ModifierScheduler::quarterNotesPerBar() const noexcept
{
    return settings.musicalTime().withUsableSignature().quarterNotesPerBar();
}

int ModifierScheduler::barsToWait() const noexcept
{
    if (settings.cadenceMode.get() == variableCadence)
    {
        const int a = settings.barsRangeMin.get();
        const int b = settings.barsRangeMax.get();
        // The limits may be given in either order. With 8 and 2 the draw is 2 + nextInt(7), which
        // gives 2 to 8 bars. Each call uses up a random number, so an extra call changes what a
        // seed replays.
        const int lo = std::max (std::min (a, b), 1);
        const int hi = std::max (std::max (a, b), lo);
        return lo + random.nextInt (hi - lo + 1);
    }
    // Fixed, and the bar count that Timed cadence keeps for bursts. Below zero
    // means nothing sensible; zero is allowed and relies on the checks that keep
    // every due position ahead of the one it was scheduled from.
    return std::max (settings.barsBetweenModifiers.get(), 0);
}

// Draws a random number only in timed cadence, so the other modes keep their random sequence.
// Limits of 10 and 4 seconds with a draw of 0.5 give 7 seconds. A lower limit that is not finite
// or too small becomes half a second.
std::optional<double> ModifierScheduler::drawTimedIntervalSec() const noexcept
{
    if (settings.cadenceMode.get() != timedCadence)
        return std::nullopt;
    const double r = random.nextDouble();
    const double a = settings.timedIntervalMinSec.get();
    const double b = settings.timedIntervalMaxSec.get();
    const double lo = std::max (std::isfinite (std::min (a, b)) ? std::min (a, b) : minTimedIntervalSec, minTimedIntervalSec);
    const double hi = std::max (std::isfinite (std::max (a, b)) ? std::max (a, b) : lo, lo);
    return lo + r * (hi - lo);
}

void ModifierScheduler::scheduleNextTrigger() noexcept
{
    const double now = elapsedSec.get();
    const int bars = barsToWait();
    if (const auto interval = drawTimedIntervalSec())
    {
        nextTriggerSec = now + *interval;
        return;
    }

    const double barSec = secondsPerBar();
    const double position = now / barSec + gridTolerance;
    // Counts whole bars from the start of the current bar, not from now. At 5 seconds, with
    // 2-second bars and a wait of 4, the position is 2.5 bars and the due time is 2 * (2 + 4) = 12
    // seconds.
    double next = barSec * (std::floor (position) + bars);

    if (settings.quantizeEnabled.get())
    {
        const int cells = std::max (settings.quantizeSubdivision.get(), 1);
        // Rounds up to the next cell; the tolerance keeps a time already on a line from slipping
        // one cell further.
        next = barSec * std::ceil ((next / barSec) * cells - gridTolerance) / cells;
        if (next < now + quantizeLead)
            next += barSec / cells;
    }
    // With zero bars the current bar's start would be due again at once, every
    // block: take the next bar instead.
    if (next < now + quantizeLead)
        next += barSec;
    nextTriggerSec = next;
}

// Plans the next due position from the given one. The tempo must be positive, which the callers
// check. The boundary holds the regular cadence, while the trigger may come earlier during a
// burst.
void ModifierScheduler::scheduleNextTriggerHost (double ppq, double bpm) noexcept
{
    const double secPerQuarter = 60.0 / bpm;
    const int bars = barsToWait();
    if (const auto interval = drawTimedIntervalSec())
    {
        // The interval is in seconds, so it becomes quarter notes at the current tempo: 3 seconds
        // at 120 BPM are 6 quarter notes.
        const double triggerSec = ppq * secPerQuarter + *interval;
        const double triggerPpq = triggerSec / secPerQuarter;
        nextTriggerPpq = nextBoundaryPpq = triggerPpq > 0.0 ? triggerPpq : ppq + 1.0;
        nextTriggerSec = triggerSec;
        return;
    }

    const double qpb = quarterNotesPerBar();
    if (burstRemaining.load() > 0)
    {
        // During a burst the next whole quarter note is due, and the boundary stays untouched.
        nextTriggerPpq = std::floor (ppq + gridTolerance) + 1.0;
    }
    else
    {
        const double bar = std::floor (ppq / qpb + gridTolerance);
        // A boundary still ahead is kept, which is how the cadence resumes after a burst.
        // Otherwise bars are counted from the current bar: at 9 in 4/4 with a wait of 4, the
        // result is 4 * (2 + 4) = 24.
        if (ppq + gridTolerance < nextBoundaryPpq)
            nextTriggerPpq = nextBoundaryPpq;
        else
            nextTriggerPpq = nextBoundaryPpq = qpb * (bar + bars);

        // The distance to move when the result is not ahead. With zero bars at position 8 in 4/4,
        // the due position becomes 12, or 9 with four cells per bar.
        double step = qpb;
        if (settings.quantizeEnabled.get())
        {
            const double grid = qpb / std::max (settings.quantizeSubdivision.get(), 1);
            nextTriggerPpq = grid * std::ceil (nextTriggerPpq / grid - gridTolerance);
            step = grid;
        }
        // Zero bars would make the position just fired due again at once (and
        // fire it over and over within one block): move on by one step.
        if (nextTriggerPpq <= ppq + dueTolerance)
            nextTriggerPpq += step * std::ceil ((ppq + dueTolerance - nextTriggerPpq) / step + gridTolerance);
        nextBoundaryPpq = std::max (nextBoundaryPpq, nextTriggerPpq);
    }
    nextTriggerSec = nextTriggerPpq * secPerQuarter;
}

// ---------------------------------------------------------------------------------
// Ticks

void ModifierScheduler::updateTime (double deltaSec) noexcept
{
    // Requests are handled even when the host clock is in charge and this tick is otherwise
    // ignored.
    processPendingRequests();
    if (!running.load() || hostSynced.load() || !std::isfinite (deltaSec) || deltaSec < 0.0)
        return;
    elapsedSec = elapsedSec.get() + deltaSec;
    triggerIfDue();
}

std::optional<double> ModifierScheduler::getNextDuePpq() const noexcept
{
    if (!running.load() || !upcoming.has_value() || !hostSynced.load())
        return std::nullopt;
    // Reported early by the tolerance, so a caller that advances to exactly this position already
    // passes the due test.
    return nextTriggerPpq - dueTolerance;
}

std::optional<double> ModifierScheduler::getNextDueSec() const noexcept
{
    if (!running.load() || !upcoming.has_value() || hostSynced.load())
        return std::nullopt;
    return nextTriggerSec.get() - dueTolerance;
}

// Fires at most once per call, however far the clock has run past the due time; the next wait is
// counted from now.
void ModifierScheduler::triggerIfDue() noexcept
{
    if (!running.load() || !upcoming.has_value() || elapsedSec.get() + dueTolerance < nextTriggerSec.get())
        return;
    // A copy, because the upcoming modifier may be replaced while listeners are still using this
    // one.
    const auto due = *upcoming;
    fire (due);
    lastTriggerSec = elapsedSec.get();
    scheduleNextTrigger();
    selectNextModifier();
}

void ModifierScheduler::updateHostTimeline (double ppq, double bpm) noexcept
{
    processPendingRequests();
    if (!(bpm > 0.0) || !std::isfinite (bpm) || !std::isfinite (ppq) || !running.load())
        return;

    // Nothing is counted before bar 1: a count-in's bars are not played bars.
    const double position = std::max (ppq, 0.0);
    const bool wasSynced = hostSynced.exchange (true);
    const double jump = position - lastHostPpq;
    // Keeps the seconds clock in step with the host, so it continues from here if the host
    // position is dropped.
    elapsedSec = position * 60.0 / bpm;

    if (!wasSynced)
    {
        lastHostPpq = position;
        // Zero is never ahead of the clamped position, so a new boundary is worked out. The first
        // host tick only schedules and does not fire.
        nextBoundaryPpq = 0.0;
        lastTriggerSec = elapsedSec.get();
        scheduleNextTriggerHost (position, bpm);
        if (!upcoming.has_value())
            selectNextModifier();
        return;
    }
    // A driver that moves the song without saying so (relocate) is taken at its
    // word all the same: far jumps are relocations, not bars played.
    if (jump < maxBackwardJumpPpq || jump > maxForwardJumpPpq)
    {
        relocate (lastHostPpq, position, bpm);
        return;
    }
    lastHostPpq = position;
    triggerIfDueHost (position, bpm);
}

// Moves the due positions along with the song, so the distance still to play is kept: a jump from
// 30 to 6 turns a due position of 32 into 8.
void ModifierScheduler::relocate (double fromPpq, double toPpq, double bpm) noexcept
{
    processPendingRequests();
    if (!running.load() || !hostSynced.load() || !(bpm > 0.0) || !std::isfinite (bpm) || !std::isfinite (fromPpq) || !std::isfinite (toPpq))
        return;
    const double from = std::max (fromPpq, 0.0);
    const double to = std::max (toPpq, 0.0);
    shiftDuePositions (to - from, bpm);
    lastHostPpq = to;
    elapsedSec = to * 60.0 / bpm;
    // Landing on or past what is due fires it once (a loop that goes round exactly
    // where a modifier is due); nothing else that was skipped fires.
    triggerIfDueHost (to, bpm);
}

void ModifierScheduler::shiftDuePositions (double shift, double bpm) noexcept
{
    nextTriggerPpq += shift;
    nextBoundaryPpq += shift;
    lastTriggerSec = lastTriggerSec.get() + shift * 60.0 / bpm;
    // Timed cadence has no grid, so its shifted position is left as it is.
    if (settings.cadenceMode.get() != timedCadence)
    {
        // A jump that lands off the bar grid: what is due waits for the next line of
        // the grid it was on (a bar, a quantise cell, a quarter note in a burst).
        const double qpb = quarterNotesPerBar();
        double grid = qpb;
        if (burstRemaining.load() > 0)
            grid = 1.0;
        else if (settings.quantizeEnabled.get())
            grid = qpb / std::max (settings.quantizeSubdivision.get(), 1);
        // What lies within a hair of a grid line stays on it, whichever side the
        // jump left it.
        const auto snap = [grid] (double ppq) { return grid * std::ceil (ppq / grid - relocationTolerance); };
        // In 4/4, a due position of 32 after a jump from 30 to 7 shifts to 9 and snaps up to 12.
        // One that lands on 8.002 goes back to 8.
        nextTriggerPpq = snap (nextTriggerPpq);
        nextBoundaryPpq = std::max (snap (nextBoundaryPpq), nextTriggerPpq);
    }
    nextTriggerSec = nextTriggerPpq * 60.0 / bpm;
}

// Fires everything due up to this position, one firing per pass. Each pass schedules from the due
// position and not from the tick, so late ticks do not make the cadence drift.
void ModifierScheduler::triggerIfDueHost (double ppq, double bpm) noexcept
{
    if (!running.load() || !upcoming.has_value() || nextTriggerPpq > ppq + dueTolerance)
        return;

    const double qpb = quarterNotesPerBar();
    // Bursts count whole quarter notes, so a 7/8 bar of 3.5 is counted as 4.
    const int qpbWhole = std::max (static_cast<int> (std::lround (qpb)), 1);

    for (int firing = 0; firing < maxFiringsPerTick; ++firing)
    {
        // Read before the counter goes down, because the last firing of a burst brings it to zero
        // and must still leave the boundary alone.
        const bool wasBursting = burstRemaining.load() > 0;
        const auto due = *upcoming;
        fire (due);

        if (due.type == ModifierType::QuarterNoteBurst)
        {
            // The firings that follow the burst modifier itself. A two-bar burst fired at 16 in
            // 4/4 sets 8, due at 17 to 24. With a wait of 4 bars the boundary is 32, where the
            // regular cadence continues.
            burstRemaining.store (qpbWhole * (due.burstBars ? std::max (*due.burstBars, 1) : defaultBurstBars));
            // The regular cadence resumes at the boundary after the burst's bar.
            if (ppq + gridTolerance >= nextBoundaryPpq)
                nextBoundaryPpq = qpb * (std::floor (nextTriggerPpq / qpb + gridTolerance) + barsToWait());
        }
        else
        {
            if (burstRemaining.load() > 0)
                burstRemaining.fetch_sub (1);
            if (!wasBursting)
                nextBoundaryPpq = nextTriggerPpq + barsToWait() * qpb;
        }

        lastTriggerSec = nextTriggerPpq * 60.0 / bpm;
        scheduleNextTriggerHost (nextTriggerPpq, bpm);
        selectNextModifier();
        elapsedSec = ppq * 60.0 / bpm;

        if (nextTriggerPpq > ppq + dueTolerance)
            break;
    }
}

// ---------------------------------------------------------------------------------
// Firing and announcing

void ModifierScheduler::fire (const ModifierDescriptor& descriptor) noexcept
{
    // Only the cue is reported here, and a user selection stays in place for a later firing.
    if (descriptor.type == ModifierType::NoModifier || suppressed.load())
    {
        listeners.call ([] (ModifierSchedulerListener& l) { l.musicalCueReached(); });
        return;
    }

    const auto selection = userSelectedBuffers.load();
    chooseTargets (descriptor, selection, firedTargets);
    // A modifier that needs targets but got none is not reported, though it still uses up the
    // selection.
    if (!descriptor.needsTargets() || !firedTargets.isEmpty())
        listeners.call ([&] (ModifierSchedulerListener& l) { l.modifierTriggered (descriptor, firedTargets); });

    // A user selection applies to one firing. One made while this firing ran is kept.
    if (selectionSize (selection) > 0)
    {
        auto expected = selection;
        userSelectedBuffers.compare_exchange_strong (expected, 0);
    }
}

void ModifierScheduler::selectNextModifier() noexcept
{
    setUpcoming (prepareVariantDescriptor (pickRandomDescriptor()));
}

void ModifierScheduler::setUpcoming (const ModifierDescriptor& descriptor) noexcept
{
    upcoming = descriptor;
    // Published before the listeners are called, so the displayed copy is current when they react.
    displayedUpcoming.publish (upcoming);
    broadcastUpcoming();
}

// Publishes the empty state without calling the listeners.
void ModifierScheduler::clearUpcoming() noexcept
{
    upcoming.reset();
    displayedUpcoming.publish (upcoming);
}

void ModifierScheduler::broadcastUpcoming() noexcept
{
    if (!upcoming.has_value())
        return;
    const auto& announced = *upcoming;
    listeners.call ([&announced] (ModifierSchedulerListener& l) { l.upcomingModifierChanged (announced); });
}

void ModifierScheduler::triggerNow() noexcept
{
    if (!running.load() || !upcoming.has_value())
        return;
    // Moves the due time to the present, so the usual path fires, reschedules and draws the
    // successor.
    nextTriggerSec = elapsedSec.get();
    triggerIfDue();
}

// Drops the upcoming modifier without firing it and counts a full new wait. A user selection is
// kept.
void ModifierScheduler::skipUpcoming() noexcept
{
    if (!running.load() || !upcoming.has_value())
        return;
    lastTriggerSec = elapsedSec.get();
    scheduleNextTrigger();
    selectNextModifier();
}
} // namespace zarnquill
