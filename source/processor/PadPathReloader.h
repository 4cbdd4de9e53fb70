#pragma once

#include "modifiers/ProjectManager.h"
#include "playback/AudioBufferManager.h"

#include <functional>

// Keeps the pads in step with their stored paths without the audio thread doing any
// of the work: it carries out reload requests (raised after a state restore or a
// release) and notices pads whose stored file has not arrived, retrying those at
// most every few seconds so that a missing file is not hammered.
class PadPathReloader : private juce::Thread
{
public:
    PadPathReloader (std::atomic<bool>& reloadRequest, SessionSettings& settings, AudioBufferManager& bank,
                     std::function<void()> reload, bool startBackgroundThread = true);
    ~PadPathReloader() override;

    static constexpr int pollIntervalMs = 50;
    static constexpr int retryIntervalMs = 3000;

    // One pass of what the thread does; tests call it directly with their own clock.
    void poll (juce::uint32 nowMs);

private:
    void run() override;
    bool storedPathLacksAudio() const noexcept;

    std::atomic<bool>& reloadPending;
    SessionSettings& settings;
    AudioBufferManager& bank;
    std::function<void()> reloadAll;
    juce::uint32 lastAuditReloadMs = 0;
    bool auditReloadedBefore = false;
};
