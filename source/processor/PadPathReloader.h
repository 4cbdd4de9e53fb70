#pragma once

#include "modifiers/ProjectManager.h"
#include "playback/AudioBufferManager.h"

#include <bitset>
#include <functional>

namespace zarnquill
{
// Keeps the pads in step with their stored paths without the audio thread doing any
// of the work: it carries out reload requests (raised after a state restore, a
// release or a change of sample rate) once the processor is prepared, and notices
// pads whose stored file has not arrived, retrying just those pads at most every
// few seconds so that a missing file is not hammered and the other pads are never
// disturbed.
class PadPathReloader : private juce::Thread
{
public:
    using PadSet = std::bitset<numPads>;

    // reload (pads, isRetry): brings those pads in line with their stored paths.
    PadPathReloader (std::atomic<bool>& reloadRequest, const std::atomic<bool>& prepared, SessionSettings& settings,
        AudioBufferManager& bank, std::function<void (PadSet, bool)> reload, bool startBackgroundThread = true);
    ~PadPathReloader() override;

    static constexpr int pollIntervalMs = 50;
    static constexpr int retryIntervalMs = 3000;

    // One pass of what the thread does; tests call it directly with their own clock.
    void poll (juce::uint32 nowMs);

private:
    void run() override;
    PadSet padsLackingTheirAudio() const noexcept;

    std::atomic<bool>& reloadPending;
    const std::atomic<bool>& processorPrepared;
    SessionSettings& settings;
    AudioBufferManager& bank;
    std::function<void (PadSet, bool)> reloadPads;
    std::array<juce::uint32, numPads> lastAttemptMs {};
    PadSet attemptedBefore;
};
} // namespace zarnquill
