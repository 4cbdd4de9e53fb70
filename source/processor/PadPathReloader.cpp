/*
 * A background thread polls for work, waiting 50 ms between passes, and hands sets of pads to the
 * reload callback. A pending request reloads all pads at once; otherwise only pads with a stored
 * path, no audio and no load in flight are retried, each on its own timer. Nothing happens until
 * the processor is prepared.
 */
#include "PadPathReloader.h"
#include "realtime/StoppableWorker.h"

namespace zarnquill
{
PadPathReloader::PadPathReloader (std::atomic<bool>& reloadRequest, const std::atomic<bool>& prepared,
    SessionSettings& sessionSettings, AudioBufferManager& padBank,
    std::function<void (PadSet, bool)> reload, bool startBackgroundThread)
    : juce::Thread ("Zarnquill pad reloader"),
      reloadPending (reloadRequest),
      processorPrepared (prepared),
      settings (sessionSettings),
      bank (padBank),
      reloadPads (std::move (reload))
{
    if (startBackgroundThread)
        startThread();
}

PadPathReloader::~PadPathReloader()
{
    // The thread uses the members and references held here, so it must end before they are
    // destroyed.
    stopAndWait (*this);
}

void PadPathReloader::run()
{
    while (!threadShouldExit())
    {
        poll (juce::Time::getMillisecondCounter());
        wait (pollIntervalMs);
    }
}

PadPathReloader::PadSet PadPathReloader::padsLackingTheirAudio() const noexcept
{
    PadSet pads;
    for (int pad = 0; pad < numPads; ++pad)
        pads[static_cast<size_t> (pad)] = settings.padHasStoredPath[static_cast<size_t> (pad)] && !bank.getBuffer (pad)->hasAudioLoaded() && !bank.hasLoadInFlight (pad);
    return pads;
}

void PadPathReloader::poll (juce::uint32 nowMs)
{
    // Before the host has prepared the processor there is no sample rate to decode
    // for; the request waits (prepareToPlay carries it out itself).
    if (!processorPrepared.load())
        return;

    // The flag is cleared before the reload, so a request raised while it runs is kept for the
    // next pass.
    if (reloadPending.exchange (false))
    {
        reloadPads (PadSet().set(), false);
        lastAttemptMs.fill (nowMs);
        attemptedBefore.set();
        return;
    }

    PadSet due;
    const auto lacking = padsLackingTheirAudio();
    // Unsigned subtraction survives the counter's wrap: from 4294967000 to 2704 is 3000 ms, so the
    // pad is due.
    for (size_t pad = 0; pad < static_cast<size_t> (numPads); ++pad)
        due[pad] = lacking[pad] && (!attemptedBefore[pad] || nowMs - lastAttemptMs[pad] >= static_cast<juce::uint32> (retryIntervalMs));
    if (due.none())
        return;

    reloadPads (due, true);
    for (size_t pad = 0; pad < static_cast<size_t> (numPads); ++pad)
        if (due[pad])
        {
            lastAttemptMs[pad] = nowMs;
            attemptedBefore[pad] = true;
        }
}
} // namespace zarnquill
