/*
 * Joins the pads, their effect strips and the modifier scheduler, and settles on which thread each
 * change to them runs. Rendering reaches a strip through the pad callback set in the constructor;
 * the scheduler calls back on firings and cues, where queued parts and preset changes are taken
 * first. Requests from other threads that touch pads or the scheduler pass through the hand-off,
 * so they do not overlap a block. The preset bank has its own spin lock, which is not held while
 * waiting for the hand-off.
 */
#include "AppState.h"

#include <cmath>

namespace zarnquill
{
// The scheduler is built on the project manager's settings, so the project manager must stay
// declared before it in the class: members are constructed in order of declaration.
AppState::AppState()
    : scheduler (projectManager.getSettings())
{
    scheduler.addListener (this);

    for (int pad = 0; pad < numPads; ++pad)
    {
        // Every pad gets its strip here, and later loops use the strips without a null check, so
        // none may be removed while the object lives.
        auto strip = std::make_unique<ChannelStrip> (bufferManager.getBuffer (pad));
        strip->setLogSink (&bufferManager.getOutbox());
        strips[static_cast<size_t> (pad)] = std::move (strip);
    }

    bufferManager.padProcessCallback = [this] (int padIndex, juce::AudioBuffer<float>& block, double sampleRate) {
        // Prepared in prepare() only: a longer block than prepared for runs through
        // the chain in pieces rather than wiping its lines and tails.
        if (auto* strip = getStrip (padIndex))
        {
            // Set again for each block so that a tempo change reaches the sweeps and fades at
            // once. With a bar of 2 seconds at 48 kHz, one sample is 1/96000 of a bar. A rate of
            // zero would divide by zero, hence the fallback.
            strip->setBarsPerSample (sampleRate > 0.0 ? static_cast<float> (getSettings().musicalTime().barsIn (1.0 / sampleRate)) : 0.0f);
            strip->processDSPChain (block);
            // Must come after the chain: it compares the finished output with the last finished
            // sample of the previous block.
            strip->applyBoundaryDeclick (block);
        }
    };
}

AppState::~AppState()
{
    scheduler.removeListener (this);
}

void AppState::onTransportStopped() noexcept
{
    if (scheduler.isRunning())
        scheduler.stop();
}

void AppState::onTransportRunning() noexcept
{
    if (!scheduler.isRunning())
        scheduler.start();
    // Repeated on every call, not just at the start, so flipping the switch during playback takes
    // effect. The scheduler keeps running while suppressed.
    scheduler.setSuppressed (!getSettings().modifiersEnabled.get());
}

void AppState::advanceScheduler (bool hostTimeline, double ppq, double bpm, double blockSeconds) noexcept
{
    if (!scheduler.isRunning())
        return;
    if (hostTimeline)
        scheduler.updateHostTimeline (ppq, bpm);
    else
        scheduler.updateTime (blockSeconds);
}

void AppState::relocateScheduler (double fromPpq, double toPpq, double bpm) noexcept
{
    if (scheduler.isRunning())
        scheduler.relocate (fromPpq, toPpq, bpm);
}

void AppState::setActivePart (int part)
{
    engineHandOff.run ([this, part] { application.setActivePart (part); });
}

void AppState::fitWindowsToParts()
{
    engineHandOff.run ([this] { application.fitWindowsToParts(); });
}

void AppState::startScheduler()
{
    // The running test sits inside the handed-over work, so the scheduler cannot be started by a
    // block between the test and the start.
    engineHandOff.run ([this] {
        if (!scheduler.isRunning())
            scheduler.start();
    });
}

void AppState::modifierTriggered (const ModifierDescriptor& fired, const juce::Array<int>& targets)
{
    bufferManager.startBuffersAwaitingMusicalCue();
    takeQueuedPartsCount();

    if (takeQueuedPresetRecall())
        return;
    application.apply (fired, targets);
}

void AppState::takeQueuedPartsCount() noexcept
{
    // Taking and clearing in one atomic step means a request is used at most once, and one stored
    // just afterwards waits for the next firing or cue.
    const int parts = pendingPartsCount.exchange (-1);
    if (parts < 1 || parts > 4)
        return;
    auto& settings = getSettings();
    settings.numParts = parts;
    // Parts count from zero here: with part 3 active and a change to two parts, the selection
    // moves to part 1, the last that still exists.
    application.setActivePart (juce::jmin (settings.activePart.get(), parts - 1));
}

bool AppState::takeQueuedPresetRecall() noexcept
{
    const int queued = pendingPresetRecall.exchange (-1);
    if (!ModifierPresetBank::isValidSlot (queued))
        return false;

    const juce::SpinLock::ScopedTryLockType lock (presetBankLock);
    if (!lock.isLocked())
    {
        // The bank is being copied this instant: this modifier plays, the recall
        // waits for the next one (unless a newer request replaced it meanwhile).
        int none = -1;
        pendingPresetRecall.compare_exchange_strong (none, queued);
        return false;
    }
    // The request is already used up at this point, so asking for an empty slot has no later
    // effect and the fired modifier plays as usual.
    if (!presetBank.isOccupied (queued))
        return false;
    // The slot is read in place, without a copy, so the lock stays held until every pad is
    // restored.
    applySlotToPads (presetBank.slots[static_cast<size_t> (queued)]);
    return true;
}

void AppState::capturePreset (int slot)
{
    if (!ModifierPresetBank::isValidSlot (slot))
        return;
    ModifierPresetSlot captured;
    // The pads are read before the lock is taken. Waiting for the audio thread with the lock held
    // would make its attempt at a queued recall fail and leave other callers spinning.
    engineHandOff.run ([this, &captured] { captured = captureSlotFromPads(); });
    const juce::SpinLock::ScopedLockType lock (presetBankLock);
    presetBank.slots[static_cast<size_t> (slot)] = captured;
}

void AppState::restorePreset (int slot)
{
    ModifierPresetSlot stored;
    {
        const juce::SpinLock::ScopedLockType lock (presetBankLock);
        if (!presetBank.isOccupied (slot))
            return;
        // Copied out so that the lock is released before the hand-off waits.
        stored = presetBank.slots[static_cast<size_t> (slot)];
    }
    engineHandOff.run ([this, &stored] { applySlotToPads (stored); });
}

void AppState::clearPresetSlot (int slot)
{
    const juce::SpinLock::ScopedLockType lock (presetBankLock);
    presetBank.clearSlot (slot);
}

bool AppState::isPresetSlotOccupied (int slot) const
{
    const juce::SpinLock::ScopedLockType lock (presetBankLock);
    return presetBank.isOccupied (slot);
}

ModifierPresetBank AppState::getPresetBank() const
{
    const juce::SpinLock::ScopedLockType lock (presetBankLock);
    return presetBank;
}

void AppState::setPresetBank (const ModifierPresetBank& bank)
{
    const juce::SpinLock::ScopedLockType lock (presetBankLock);
    presetBank = bank;
}

ModifierPresetSlot AppState::captureSlotFromPads() const noexcept
{
    ModifierPresetSlot slot;
    slot.occupied = true;
    for (int pad = 0; pad < numPads; ++pad)
    {
        const auto* player = bufferManager.getBuffer (pad);
        const auto* strip = getStrip (pad);
        if (player != nullptr && strip != nullptr)
            slot.buffers[static_cast<size_t> (pad)] = BufferModifierSnapshot::capture (*player, *strip);
    }
    return slot;
}

void AppState::applySlotToPads (const ModifierPresetSlot& slot) noexcept
{
    // Read once, so every pad is restored against the same tempo even if it changes meanwhile.
    const double bpm = getSettings().bpm.get();
    for (int pad = 0; pad < numPads; ++pad)
    {
        auto* player = bufferManager.getBuffer (pad);
        auto* strip = getStrip (pad);
        if (player != nullptr && strip != nullptr)
            slot.buffers[static_cast<size_t> (pad)].restoreTo (*player, *strip, bpm);
    }
}

void AppState::musicalCueReached()
{
    bufferManager.startBuffersAwaitingMusicalCue();
    // With modifiers off nothing fires; queued changes must not wait for ever.
    takeQueuedPartsCount();
    // The result is ignored because a cue brings no modifier that the recall could replace.
    takeQueuedPresetRecall();
}

void AppState::prepare (double sampleRate, int maximumBlockSize)
{
    bufferManager.prepare (sampleRate, maximumBlockSize);
    for (auto& strip : strips)
        strip->prepareDSP (sampleRate, maximumBlockSize);
}

void AppState::advanceFxEnvelopes (double seconds) noexcept
{
    const double bars = getSettings().musicalTime().barsIn (seconds);
    for (auto& strip : strips)
        strip->advanceEnvelopes (static_cast<float> (bars));
}

void AppState::resyncTempoLFOs() noexcept
{
    const auto time = getSettings().musicalTime();
    const double beat = time.secondsPerBeat();
    const double bar = time.secondsPerBar();
    const bool barUsable = time.hasUsableBar();

    for (auto& strip : strips)
    {
        // Two cycles per beat: at 120 BPM a beat lasts 0.5 s, which gives 4 Hz.
        if (strip->fxTrem)
            strip->tremHz = static_cast<float> (2.0 / beat); // eighth notes

        if (strip->wfOn)
        {
            // Lengths that are not set fall back to 4 bars and 1 bar. With a bar of 2 seconds that
            // is 0.125 Hz and 0.5 Hz; without a usable bar, fixed rates avoid a division by a
            // meaningless length.
            const double wowBars = strip->wowBars > 0.0f ? static_cast<double> (strip->wowBars) : 4.0;
            const double flutterBars = strip->fluBars > 0.0f ? static_cast<double> (strip->fluBars) : 1.0;
            strip->wowHz = barUsable ? static_cast<float> (1.0 / (bar * wowBars)) : 0.25f;
            strip->fluHz = barUsable ? static_cast<float> (1.0 / (bar * flutterBars)) : 0.5f;
        }

        // Unlike the pair above there is no default length: with none set, the pan keeps the rate
        // it has.
        if (strip->fxPan && strip->panBars > 0.0f)
            strip->panHz = barUsable ? static_cast<float> (1.0 / (bar * static_cast<double> (strip->panBars))) : 2.0f;
    }
}

void AppState::seedStripRandomness (juce::int64 seed) noexcept
{
    for (int pad = 0; pad < numPads; ++pad)
        strips[static_cast<size_t> (pad)]->setRandomSeed (seed + pad);
}
} // namespace zarnquill
