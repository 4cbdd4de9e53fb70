#include "TimeStretchSoundTouch.h"

void TimeStretchSoundTouch::prepare (double sampleRate, int channelCount)
{
    numChannels = juce::jlimit (1, 2, channelCount);
    clear();
    setSampleRate (static_cast<unsigned int> (juce::jmax (sampleRate, 1.0)));
    setChannels (static_cast<unsigned int> (numChannels));
    setTempo (1.0);
    setPitch (1.0);
    setRate (1.0);
    setSetting (SETTING_SEQUENCE_MS, sequenceMs);
    setSetting (SETTING_SEEKWINDOW_MS, seekWindowMs);
    setSetting (SETTING_OVERLAP_MS, overlapMs);
    setSetting (SETTING_USE_QUICKSEEK, 0);
}

void TimeStretchSoundTouch::setWindowsForReverse (bool reverse)
{
    setSetting (SETTING_SEEKWINDOW_MS, reverse ? seekWindowReverseMs : seekWindowMs);
    setSetting (SETTING_OVERLAP_MS, reverse ? overlapReverseMs : overlapMs);
}

int TimeStretchSoundTouch::processNonInterleaved (const float* const* in, int numIn, float* const* out, int maxOut,
                                                  bool flushInput, juce::AudioBuffer<float>& interleaveScratchIn,
                                                  juce::AudioBuffer<float>& interleaveScratchOut)
{
    if (in != nullptr && numIn >= 1)
    {
        const int needed = numChannels * numIn;
        if (interleaveScratchIn.getNumSamples() < needed)
            interleaveScratchIn.setSize (1, needed, false, false, true);
        auto* interleaved = interleaveScratchIn.getWritePointer (0);
        for (int i = 0; i < numIn; ++i)
            for (int channel = 0; channel < numChannels; ++channel)
                interleaved[i * numChannels + channel] = in[channel][i];
        putSamples (interleaved, static_cast<unsigned int> (numIn));
    }

    if (flushInput)
        flush();

    if (out == nullptr || maxOut < 1)
        return 0;

    const int needed = numChannels * maxOut;
    if (interleaveScratchOut.getNumSamples() < needed)
        interleaveScratchOut.setSize (1, needed, false, false, true);
    auto* interleaved = interleaveScratchOut.getWritePointer (0);
    const int received = juce::jmax (0, static_cast<int> (receiveSamples (interleaved, static_cast<unsigned int> (maxOut))));
    const int n = juce::jmin (received, maxOut);
    for (int i = 0; i < n; ++i)
        for (int channel = 0; channel < numChannels; ++channel)
            out[channel][i] = interleaved[i * numChannels + channel];
    return n;
}
