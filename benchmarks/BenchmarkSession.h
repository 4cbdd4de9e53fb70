#pragma once

#include "processor/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

using namespace zarnquill;

// A processor with eight looping pads and a running host transport, for timing the
// audio callback the way a host drives it.
class BenchmarkSession
{
public:
    BenchmarkSession (int workerThreads, double sampleRate, int blockSize);
    ~BenchmarkSession();

    void setPlaying (bool shouldPlay) noexcept { playing = shouldPlay; }
    // As LV2 hosts through JUCE 7: a position only in blocks where the transport
    // changed, nothing in the others.
    void setReportsOnlyChanges (bool onlyChanges) noexcept { playHead.reportsOnlyChanges = onlyChanges; }
    void processBlock();
    // The worst case: every pad through the time-stretcher, with pitch shifts.
    void stretchAndPitchEveryPad();
    TavriloAudioProcessor& getProcessor() noexcept { return processor; }

private:
    struct PlayHead : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override;
        double sampleRate = 48000.0;
        juce::int64 samples = 0;
        bool isPlaying = true;
        bool reportsOnlyChanges = false;
        mutable bool reportedPlaying = false, reportedOnce = false;
    };

    juce::File folder;
    TavriloAudioProcessor processor;
    PlayHead playHead;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    double sampleRate;
    int blockSize;
    bool playing = true;
};
