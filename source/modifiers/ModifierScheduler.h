#pragma once

#include "ModifierSchedulerListener.h"
#include "ModifierVariants.h"
#include "ProjectManager.h"
#include "realtime/LockFreeExchange.h"
#include "realtime/RealtimeListenerList.h"

#include <optional>

namespace zarnquill
{
// Decides when the next modifier fires, which one, with which settings and on
// which pads, and tells its listeners.
//
// Threads. One thread drives the scheduler: the audio thread in the plug-in (a test
// or a tool elsewhere). Only that thread starts, stops and advances it, draws
// random numbers and calls listeners; those operations never allocate, lock or
// wait. Other threads talk to it without locks: forced modifiers and quantisation
// changes are handed over and carried out by the driving thread at its next start
// or tick; the pad selection, the suppressed flag and the times are atomics; the
// upcoming modifier is published for one display reader.
//
// Randomness. Every draw (type, variant, target pads, Variable and Timed cadence)
// comes from one generator, seeded at random unless setRandomSeed is called, so a
// seed with the same settings and host timeline replays the same modifiers.
class ModifierScheduler
{
public:
    explicit ModifierScheduler (SessionSettings& sessionSettings);
    ~ModifierScheduler();

    ModifierScheduler (const ModifierScheduler&) = delete;
    ModifierScheduler& operator= (const ModifierScheduler&) = delete;

    // --- Driving thread -----------------------------------------------------------
    void start() noexcept;
    void stop() noexcept;
    void resetTimeline() noexcept;
    // Free-running tick: the block's duration in seconds. Idle once the host gave a
    // musical position, until the next start.
    void updateTime (double deltaSec) noexcept;
    // Host tick: the host position in quarter notes and its tempo. Positions before
    // bar 1 (a count-in) count as bar 1's start.
    void updateHostTimeline (double ppq, double bpm) noexcept;
    // The song jumped from one position to another (a locate, or the host's loop
    // going round). The cadence counts the bars played: what was due moves with the
    // song, to the next bar line (or quantise cell) where the jump lands off the
    // grid, and nothing skipped over fires.
    void relocate (double fromPpq, double toPpq, double bpm) noexcept;
    void triggerNow() noexcept;
    void skipUpcoming() noexcept;
    void broadcastUpcoming() noexcept;
    void maybeResnapQuantized() noexcept;
    // Before the scheduler is driven, or from the driving thread.
    void setRandomSeed (juce::int64 seed) noexcept;
    // Carries out forced modifiers and quantisation changes handed over by other
    // threads (start and both ticks do this first). Forced modifiers wait while the
    // scheduler is stopped and replace the first upcoming modifier drawn by start.
    void processPendingRequests() noexcept;

    const std::optional<ModifierDescriptor>& getUpcoming() const noexcept { return upcoming; }
    double getNextTriggerPpq() const noexcept { return nextTriggerPpq; }
    double getNextBoundaryPpq() const noexcept { return nextBoundaryPpq; }
    double getLastHostPpq() const noexcept { return lastHostPpq; }
    // Where the next firing (or cue) happens: the host position, or the scheduler's
    // own clock in seconds, from which it counts as due. Nothing while stopped or
    // with nothing announced. Driving thread.
    std::optional<double> getNextDuePpq() const noexcept;
    std::optional<double> getNextDueSec() const noexcept;

    // Selection. Draws take the scheduler's generator.
    ModifierDescriptor pickRandomDescriptor() const noexcept;
    ModifierDescriptor prepareVariantDescriptor (const ModifierDescriptor& descriptor) const noexcept;
    // Allocates the returned array: not for the audio thread, which fires through
    // selectTargetBuffersInto into storage reserved up front.
    juce::Array<int> selectTargetBuffers (const ModifierDescriptor& descriptor) const;
    void selectTargetBuffersInto (const ModifierDescriptor& descriptor, juce::Array<int>& targets) const noexcept;

    // --- Any thread ------------------------------------------------------------------
    // Replace the upcoming modifier: with a fresh variant of the type, or with the
    // settings written in text (see ModifierVariants::applyForcedText; unusable
    // parts are logged). Types without a prototype are ignored. Carried out by the
    // driving thread, which announces the new upcoming modifier.
    void forceUpcomingModifier (ModifierType type);
    void forceUpcomingVariant (ModifierType type, const juce::String& text);
    bool hasPendingForcedModifier() const noexcept { return forcedRequests.hasValue(); }

    // Pads (0..7) that the next firing hits instead of a random choice; out-of-range
    // and repeated indices are dropped. Used for one firing only.
    void setUserSelectedBuffers (const juce::Array<int>& pads) noexcept;
    juce::Array<int> getUserSelectedBuffers() const;

    void setQuantizationEnabled (bool enabled) noexcept;
    void setQuantizationSubdivision (int cellsPerBar) noexcept;
    bool isQuantizationEnabled() const noexcept { return settings.quantizeEnabled.get(); }
    int getQuantizationSubdivision() const noexcept { return settings.quantizeSubdivision.get(); }

    void setSuppressed (bool shouldSuppress) noexcept { suppressed.store (shouldSuppress); }
    bool isSuppressed() const noexcept { return suppressed.load(); }

    bool isRunning() const noexcept { return running.load(); }
    bool isHostSynced() const noexcept { return hostSynced.load(); }
    int getBurstRemaining() const noexcept { return burstRemaining.load(); }
    double getElapsedSec() const noexcept { return elapsedSec; }
    double getNextTriggerSec() const noexcept { return nextTriggerSec; }
    double getLastTriggerSec() const noexcept { return lastTriggerSec; }

    // The latest announced upcoming modifier, for one display thread.
    std::optional<ModifierDescriptor> getUpcomingForDisplay() noexcept { return displayedUpcoming.read(); }

    // Not from inside a listener call; see RealtimeListenerList.
    void addListener (ModifierSchedulerListener* listener) { listeners.add (listener); }
    void removeListener (ModifierSchedulerListener* listener) { listeners.remove (listener); }
    int getNumListeners() const noexcept { return listeners.size(); }

private:
    struct ForcedRequest
    {
        bool drawVariant = false; // descriptor is the bare prototype
        ModifierDescriptor descriptor;
    };

    // Pad selection packed into one word: count in the low 4 bits, then 4 bits per
    // pad in selection order.
    using PackedSelection = juce::uint64;
    static PackedSelection packSelection (const juce::Array<int>& pads) noexcept;
    static int selectionSize (PackedSelection packed) noexcept { return static_cast<int> (packed & 0xF); }
    static int selectionPad (PackedSelection packed, int i) noexcept { return static_cast<int> ((packed >> (4 + 4 * i)) & 0xF); }

    // Timeline.
    int barsToWait() const noexcept;
    std::optional<double> drawTimedIntervalSec() const noexcept;
    double secondsPerBar() const noexcept;
    double quarterNotesPerBar() const noexcept;
    void scheduleNextTrigger() noexcept;
    void scheduleNextTriggerHost (double ppq, double bpm) noexcept;
    void triggerIfDue() noexcept;
    void triggerIfDueHost (double ppq, double bpm) noexcept;
    void shiftDuePositions (double shift, double bpm) noexcept;
    void fire (const ModifierDescriptor& descriptor) noexcept;
    void selectNextModifier() noexcept;
    void setUpcoming (const ModifierDescriptor& descriptor) noexcept;
    void clearUpcoming() noexcept;
    bool applyForcedRequest() noexcept;

    // Selection.
    const ModifierDescriptor* findPrototype (ModifierType type) const noexcept;
    void chooseTargets (const ModifierDescriptor& descriptor, PackedSelection selection, juce::Array<int>& targets) const noexcept;

    SessionSettings& settings; // the quantisation setters write its quantise fields
    std::atomic<bool> running { false };
    RelaxedAtomic<double> elapsedSec { 0.0 };
    RelaxedAtomic<double> nextTriggerSec { 0.0 };
    RelaxedAtomic<double> lastTriggerSec { 0.0 };
    std::atomic<bool> hostSynced { false };
    double lastHostPpq = 0.0;
    double nextTriggerPpq = 0.0;
    double nextBoundaryPpq = 0.0;
    std::atomic<int> burstRemaining { 0 };
    ModifierFactory::PrototypeList prototypes;
    std::vector<ModifierDescriptor> prototypeDescriptors; // read-only after construction
    std::optional<ModifierDescriptor> upcoming;
    std::atomic<PackedSelection> userSelectedBuffers { 0 };
    mutable juce::Random random;
    std::atomic<bool> resnapRequested { false };
    std::atomic<bool> suppressed { false };
    RealtimeListenerList<ModifierSchedulerListener> listeners;

    LatestValueMailbox<ForcedRequest> forcedRequests;
    TripleBuffer<std::optional<ModifierDescriptor>> displayedUpcoming;
    juce::Array<int> firedTargets; // storage reserved for every pad at construction
};
} // namespace zarnquill
