#pragma once

#include "ChannelStrip.h"
#include "ModifierApplication.h"
#include "ModifierPreset.h"
#include "modifiers/ModifierScheduler.h"
#include "modifiers/ProjectManager.h"
#include "playback/AudioBufferManager.h"
#include "realtime/MessageToAudioHandOff.h"

#include <array>
#include <atomic>
#include <memory>

namespace zarnquill
{
// The application state of one plug-in instance: the session settings, the pad
// bank, the modifier scheduler and one channel strip per pad, with the pieces that
// turn fired modifiers into changes on the pads.
class AppState : private ModifierSchedulerListener
{
public:
    AppState();
    ~AppState() override;

    SessionSettings& getSettings() noexcept { return projectManager.getSettings(); }
    const SessionSettings& getSettings() const noexcept { return projectManager.getSettings(); }

    // Message thread, while the audio thread is not rendering: prepares the pad bank
    // and sizes every strip for the rate and the largest block.
    void prepare (double sampleRate, int maximumBlockSize);

    // The audio callback's view of the scheduler. Transport stopped: the scheduler
    // stops. Transport running: it starts if needed and follows the session's
    // modifiers switch. After rendering: it advances by the host position when the
    // host gives one, else by the block's duration.
    void onTransportStopped() noexcept;
    void onTransportRunning() noexcept;
    void advanceScheduler (bool hostTimeline, double ppq, double bpm, double blockSeconds) noexcept;
    // The song moved from one position to another (a locate, the host's loop going
    // round) while the scheduler runs on the host's timeline.
    void relocateScheduler (double fromPpq, double toPpq, double bpm) noexcept;

    // Audio thread, between renders.
    void advanceFxEnvelopes (double seconds) noexcept;
    void resyncTempoLFOs() noexcept;

    int getNumStrips() const noexcept { return static_cast<int> (strips.size()); }
    ChannelStrip* getStrip (int padIndex) const noexcept
    {
        return padIndex >= 0 && padIndex < getNumStrips() ? strips[static_cast<size_t> (padIndex)].get() : nullptr;
    }

    // Seeds every strip's random draws (strip i with seed + i) so renders replay.
    void seedStripRandomness (juce::int64 seed) noexcept;
    // Seeds the draws the fired modifiers make (ping-pong divisions, parts, swaps...).
    void setRandomSeed (juce::int64 seed) noexcept { application.setRandomSeed (seed); }

    // Selects one part of every loaded pad (the editor's parts control). It moves
    // the players' windows and playheads, so it runs where it cannot overlap a
    // render, as a preset recall does; the caller waits until done.
    void setActivePart (int part);
    // Every loaded pad's window follows the session's parts again, on the same path.
    void fitWindowsToParts();
    // Starts the scheduler from another thread than the audio thread, on the same
    // safe path (its draws and listeners belong to the thread that renders).
    void startScheduler();
    ModifierApplication& getModifierApplication() noexcept { return application; }

    // Modifier presets. Capture and recall change the pads' players and strips, so
    // they run where they cannot overlap a render: handed to the audio thread at the
    // start of its next block, or directly when no block is running. The caller
    // waits until done. Slots outside 0..7, and recalling an empty slot, do nothing.
    // The editor's and the host's threads call these, never the audio thread.
    void capturePreset (int slot);
    void restorePreset (int slot);
    void clearPresetSlot (int slot);
    bool isPresetSlotOccupied (int slot) const;
    // A copy of the whole bank, and its wholesale replacement (state restore).
    ModifierPresetBank getPresetBank() const;
    void setPresetBank (const ModifierPresetBank& bank);

    // The building blocks, for the thread that renders: a pure read of every pad
    // and strip into a filled slot, and the recall of a slot's snapshots onto the
    // pads (whether or not the slot is marked as filled). Neither allocates.
    ModifierPresetSlot captureSlotFromPads() const noexcept;
    void applySlotToPads (const ModifierPresetSlot& slot) noexcept;

    // The audio callback brackets every block with this, so that work from other
    // threads (preset capture and recall) runs between renders.
    MessageToAudioHandOff& getEngineHandOff() noexcept { return engineHandOff; }

    ProjectManager projectManager;
    AudioBufferManager bufferManager;
    ModifierScheduler scheduler;
    // A slot whose recall replaces the next fired modifier; -1 = none. The editor
    // stores it, the audio thread takes it when a modifier fires.
    std::atomic<int> pendingPresetRecall { -1 };
    // A parts count (1..4) that waits for the next fired modifier or musical cue, so
    // that the pads' loop windows change on the grid; -1 = none.
    std::atomic<int> pendingPartsCount { -1 };
    std::array<std::unique_ptr<ChannelStrip>, numPads> strips;

    // Audio thread, inside the scheduler's call. Pads loaded while the transport runs
    // wait for the next firing or cue so that they come in on the musical grid; then
    // a queued preset recall, when there is one for a filled slot, takes the place of
    // the fired modifier; otherwise the modifier changes the target pads and strips.
    void modifierTriggered (const ModifierDescriptor& fired, const juce::Array<int>& targets) override;
    void musicalCueReached() override;

private:
    bool takeQueuedPresetRecall() noexcept;
    void takeQueuedPartsCount() noexcept;

    // The bank is copied in and out under a short lock; the audio thread only ever
    // tries it (for a queued recall) and never waits.
    mutable juce::SpinLock presetBankLock;
    ModifierPresetBank presetBank;
    MessageToAudioHandOff engineHandOff;

    ModifierApplication application { projectManager.getSettings(), bufferManager, strips };
};
} // namespace zarnquill
