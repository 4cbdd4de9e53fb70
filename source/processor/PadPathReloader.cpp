#include "PadPathReloader.h"

PadPathReloader::PadPathReloader (std::atomic<bool>& reloadRequest, SessionSettings& sessionSettings,
                                  AudioBufferManager& padBank, std::function<void()> reload, bool startBackgroundThread)
    : juce::Thread ("Zarnquill pad reloader"), reloadPending (reloadRequest), settings (sessionSettings), bank (padBank),
      reloadAll (std::move (reload))
{
    if (startBackgroundThread)
        startThread();
}

PadPathReloader::~PadPathReloader()
{
    stopThread (4000);
}

void PadPathReloader::run()
{
    while (! threadShouldExit())
    {
        poll (juce::Time::getMillisecondCounter());
        wait (pollIntervalMs);
    }
}

bool PadPathReloader::storedPathLacksAudio() const noexcept
{
    for (int pad = 0; pad < numPads; ++pad)
        if (settings.padHasStoredPath[static_cast<size_t> (pad)] && ! bank.getBuffer (pad)->hasAudioLoaded())
            return true;
    return false;
}

void PadPathReloader::poll (juce::uint32 nowMs)
{
    if (reloadPending.exchange (false))
    {
        reloadAll();
        lastAuditReloadMs = nowMs;
        auditReloadedBefore = true;
        return;
    }

    if (! storedPathLacksAudio() || bank.hasPendingLoads() || bank.hasLoadsInFlight())
        return;

    if (auditReloadedBefore && nowMs - lastAuditReloadMs < static_cast<juce::uint32> (retryIntervalMs))
        return;

    reloadAll();
    lastAuditReloadMs = nowMs;
    auditReloadedBefore = true;
}
