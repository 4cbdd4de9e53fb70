#include "AppState.h"

AppState::AppState()
    : scheduler (projectManager.getSettings())
{
    scheduler.addListener (this);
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
    if (! scheduler.isRunning())
        scheduler.start();
    scheduler.setSuppressed (! getSettings().modifiersEnabled.get());
}

void AppState::advanceScheduler (bool hostTimeline, double ppq, double bpm, double blockSeconds) noexcept
{
    if (! scheduler.isRunning())
        return;
    if (hostTimeline)
        scheduler.updateHostTimeline (ppq, bpm);
    else
        scheduler.updateTime (blockSeconds);
}

void AppState::modifierTriggered (const ModifierDescriptor& fired, const juce::Array<int>& targets)
{
    juce::ignoreUnused (fired, targets);
    bufferManager.startBuffersAwaitingMusicalCue();
}

void AppState::musicalCueReached()
{
    bufferManager.startBuffersAwaitingMusicalCue();
}
