#pragma once

#include "modifiers/ProjectManager.h"
#include "playback/AudioBufferManager.h"

// The application state of one plug-in instance: the session settings and the pad
// bank, with the pieces that turn fired modifiers into changes on the pads.
class AppState
{
public:
    AppState() = default;

    SessionSettings& getSettings() noexcept { return projectManager.getSettings(); }
    const SessionSettings& getSettings() const noexcept { return projectManager.getSettings(); }

    ProjectManager projectManager;
    AudioBufferManager bufferManager;
};
