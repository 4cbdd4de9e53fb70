#pragma once

#include "ChannelStrip.h"
#include "modifiers/ProjectManager.h"
#include "playback/AudioBufferManager.h"

#include <array>
#include <memory>

// The application state of one plug-in instance: the session settings, the pad
// bank and one channel strip per pad, with the pieces that turn fired modifiers
// into changes on the pads.
class AppState
{
public:
    AppState();

    SessionSettings& getSettings() noexcept { return projectManager.getSettings(); }
    const SessionSettings& getSettings() const noexcept { return projectManager.getSettings(); }

    // Message thread, while the audio thread is not rendering: sizes every strip for
    // the rate and the largest block, after the bank has been prepared.
    void prepare (double sampleRate, int maximumBlockSize);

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

    ProjectManager projectManager;
    AudioBufferManager bufferManager;
    std::array<std::unique_ptr<ChannelStrip>, numPads> strips;
};
