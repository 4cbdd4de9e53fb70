#pragma once

#include "ChannelStrip.h"
#include "modifiers/Modifier.h"
#include "modifiers/ProjectManager.h"
#include "playback/AudioBufferManager.h"

#include <array>
#include <memory>

namespace zarnquill
{
// Turns a fired modifier into changes on the pad players and their channel strips.
// Everything here runs on the audio thread between two renders, so it only writes
// settings and envelopes: no allocation, no locks, no logging. Its own random
// draws come from one generator that tests and renders can seed.
class ModifierApplication
{
public:
    using Strips = std::array<std::unique_ptr<ChannelStrip>, numPads>;

    ModifierApplication (SessionSettings& settings, AudioBufferManager& bank, Strips& strips) noexcept;

    void setRandomSeed (juce::int64 seed) noexcept { random.setSeed (seed); }

    void apply (const ModifierDescriptor& d, const juce::Array<int>& targets) noexcept;

    // Selects one part of every loaded pad as its loop window. Also used by the
    // editor on the message thread.
    void setActivePart (int part) noexcept;
    // Gives every loaded pad the window of the session's active part among its parts,
    // and nothing else (a restored session whose pads keep their files).
    void fitWindowsToParts() noexcept;

    void applyReset (const juce::Array<int>& targets) noexcept;
    void applyReverse (const juce::Array<int>& targets) noexcept;
    void applySpeed (const ModifierDescriptor& d, const juce::Array<int>& targets) noexcept;
    void applyStretch (const ModifierDescriptor& d, const juce::Array<int>& targets) noexcept;
    void applyPitchShift (double semitones, const juce::Array<int>& targets) noexcept;
    void applyBeatSliceRandom (const ModifierDescriptor& d, const juce::Array<int>& targets) noexcept;
    void applyArpSlice (const ModifierDescriptor& d, const juce::Array<int>& targets) noexcept;
    void applySliceRepeater (const ModifierDescriptor& d, const juce::Array<int>& targets) noexcept;
    void applyPingPong (const ModifierDescriptor& d, const juce::Array<int>& targets) noexcept;
    void applySwitchPart() noexcept;
    void applySwapModifierStack (const juce::Array<int>& targets) noexcept;

    void applyBufferReverbOn (const ModifierDescriptor& d, const juce::Array<int>& targets) noexcept;
    void applyBufferDelayOn (const ModifierDescriptor& d, const juce::Array<int>& targets) noexcept;
    void applyBufferDelayDubBurst (const ModifierDescriptor& d, const juce::Array<int>& targets) noexcept;
    void applyBufferVolumeRampDown (const ModifierDescriptor& d, const juce::Array<int>& targets) noexcept;
    void applyBufferChorusOn (const ModifierDescriptor& d, const juce::Array<int>& targets) noexcept;
    void applyBufferAutoPan (const ModifierDescriptor& d, const juce::Array<int>& targets) noexcept;
    void applyBufferGranularOn (const ModifierDescriptor& d, const juce::Array<int>& targets) noexcept;
    void applyBufferGranularMomentary (const ModifierDescriptor& d, const juce::Array<int>& targets) noexcept;
    void applyFilterSweep (bool lowPass, const juce::Array<int>& targets) noexcept;
    void applyTremolo (const juce::Array<int>& targets) noexcept;
    void applySampleHold (bool lowPass, const ModifierDescriptor& d, const juce::Array<int>& targets) noexcept;
    void applyMasterFilter (bool lowPass, const ModifierDescriptor& d) noexcept;

    double secondsPerBar() const noexcept;
    double secondsPerBeat() const noexcept;

private:
    // A pad that exists and has audio, else null.
    AudioBuffer* loadedPad (int index) const noexcept;
    ChannelStrip* strip (int index) const noexcept;
    static void startPad (AudioBuffer& pad) noexcept;

    SessionSettings& settings;
    AudioBufferManager& bank;
    Strips& strips;
    juce::Random random;
};
} // namespace zarnquill
