#pragma once

#include "modifiers/ModifierScheduler.h"
#include "modifiers/ProjectManager.h"
#include "playback/AudioBufferManager.h"

// The application state of one plug-in instance: the session settings, the pad
// bank and the modifier scheduler, with the pieces that turn fired modifiers into
// changes on the pads.
class AppState : private ModifierSchedulerListener
{
public:
    AppState();
    ~AppState() override;

    SessionSettings& getSettings() noexcept { return projectManager.getSettings(); }
    const SessionSettings& getSettings() const noexcept { return projectManager.getSettings(); }

    // The audio callback's view of the scheduler. Transport stopped: the scheduler
    // stops. Transport running: it starts if needed and follows the session's
    // modifiers switch. After rendering: it advances by the host position when the
    // host gives one, else by the block's duration.
    void onTransportStopped() noexcept;
    void onTransportRunning() noexcept;
    void advanceScheduler (bool hostTimeline, double ppq, double bpm, double blockSeconds) noexcept;

    ProjectManager projectManager;
    AudioBufferManager bufferManager;
    ModifierScheduler scheduler;

private:
    // Audio thread. Pads loaded while the transport runs wait for the next firing
    // or cue so that they come in on the musical grid. Applying the fired modifier
    // to the pads comes later; for now a firing changes nothing else.
    void modifierTriggered (const ModifierDescriptor& fired, const juce::Array<int>& targets) override;
    void musicalCueReached() override;
};
