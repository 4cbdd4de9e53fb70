#include "TimeStretchSoundTouch.h"

namespace zarnquill
{
bool TimeStretchSoundTouch::prepare (double sampleRate, int channelCount)
{
    numChannels = juce::jlimit (1, 2, channelCount);
    const double hostRate = juce::jmax (sampleRate, 1.0);
    windowScale = juce::jmax (1, static_cast<int> (std::ceil (hostRate / highestLibraryRate)));
    usable = false;
    problem = {};
    try
    {
        clear();
        libraryRate = static_cast<unsigned int> (std::round (hostRate / windowScale));
        setSampleRate (libraryRate);
        setChannels (static_cast<unsigned int> (numChannels));
        setTempo (1.0);
        setPitch (1.0);
        setRate (1.0);
        setSetting (SETTING_SEQUENCE_MS, sequenceMs * windowScale);
        setSetting (SETTING_SEEKWINDOW_MS, seekWindowMs * windowScale);
        setSetting (SETTING_OVERLAP_MS, overlapMs * windowScale);
        setSetting (SETTING_USE_QUICKSEEK, 0);
        // Its rate stays 1 (the pad's own resampler changes pitch): the library's
        // anti-alias filter would filter for nothing.
        setSetting (SETTING_USE_AA_FILTER, 0);
        usable = true;
    }
    catch (const std::exception& error)
    {
        problem = error.what();
    }
    return usable;
}

void TimeStretchSoundTouch::setWindowsForReverse (bool reverse)
{
    // Only the seek window changes: a longer overlap would make the library
    // reallocate its overlap buffer on the audio thread at every change of direction.
    currentSeekWindowMs = reverse ? seekWindowReverseMs : seekWindowMs;
    setSetting (SETTING_SEEKWINDOW_MS, currentSeekWindowMs * windowScale);
}

void TimeStretchSoundTouch::restart()
{
    clear();
    framesFed = 0.0;
    framesTaken = 0.0;
}

TimeStretchSoundTouch::Geometry TimeStretchSoundTouch::getGeometry() const noexcept
{
    Geometry geometry;
    // The library's own arithmetic: the overlap a multiple of 8 and at least 16.
    int overlap = framesForMs (overlapMs);
    overlap = juce::jmax (16, overlap - overlap % 8);
    geometry.overlap = overlap;
    geometry.seek = framesForMs (currentSeekWindowMs);
    geometry.sequence = juce::jmax (framesForMs (sequenceMs), 2 * overlap);
    return geometry;
}

double TimeStretchSoundTouch::centreOffset (const Geometry& geometry, double tempo) noexcept
{
    // Inside a sequence the output runs at the input's own speed: against the line
    // through the sequences' starts, material comes out late by up to a sequence's
    // worth when the tempo is above 1 (measured on clicks: its middle is half a
    // sequence in). Below 1 every frame comes out in more than one sequence, and the
    // first time it is heard (at a third of its level or more, partly in a join) is
    // early: its middle, measured on clicks from tempo 1/4 to 1, lies three quarters
    // of a sequence in and a further 0.156 x^1.6 sequences on, x = 1 / tempo - 1.
    const double sequence = geometry.firstSequenceOutput();
    if (tempo >= 1.0)
        return (1.0 - tempo) * 0.5 * sequence;
    const double slowness = 1.0 / tempo - 1.0;
    return (1.0 - tempo) * 0.75 * sequence + tempo * 0.156 * std::pow (slowness, 1.6) * sequence;
}

double TimeStretchSoundTouch::lineInputFor (double outputIndex, double tempo, const Geometry& geometry) noexcept
{
    // After a restart the first sequence runs at the input's own speed; from the
    // second on, the n-th sequence's own material starts at output n S (S a sequence
    // less one overlap) and input n tempo S less the library's first skip, which
    // leaves each output frame o at input tempo (o - overlap) + overlap.
    return tempo * (outputIndex - geometry.overlap) + geometry.overlap + centreOffset (geometry, tempo);
}

double TimeStretchSoundTouch::inputFrameForOutput (double outputIndex, double madeAtTempo) const noexcept
{
    // The next sequence's own material starts one overlap into its output, at the
    // input where the library's input queue begins plus the middle of the search
    // window and an overlap; the output waiting before it was made at `tempo`.
    // The first sequence after a restart plays its input as it was fed.
    const auto geometry = getGeometry();
    if (outputIndex < geometry.firstSequenceOutput())
        return outputIndex;
    const double queueStart = framesFed - static_cast<double> (numUnprocessedSamples());
    const double nextSequenceOutput = framesTaken + static_cast<double> (numSamples()) + geometry.overlap;
    const double nextSequenceInput = queueStart + geometry.seek / 2 + geometry.overlap;
    return nextSequenceInput - madeAtTempo * (nextSequenceOutput - outputIndex) + centreOffset (geometry, madeAtTempo);
}

void TimeStretchSoundTouch::reserveOutput (int frames, const float* silence, int silenceFrames)
{
    // The library grows its output queue by one sequence at a time and copies all it
    // holds at every step: two seconds of output cost some eighty reallocations and
    // tens of megabytes copied per pad. One sequence as long as the whole reserve
    // grows the queue in a single step; the queues keep their memory when emptied.
    if (!usable || frames < 1 || silence == nullptr || silenceFrames < 1)
        return;
    const auto toFrames = [this] (int ms) { return static_cast<int> (std::ceil (libraryRate * static_cast<double> (ms) / 1000.0)); };
    const int overlap = toFrames (overlapMs * windowScale);
    const int seek = toFrames (seekWindowReverseMs * windowScale);
    const int sequenceMsForReserve = static_cast<int> (std::ceil ((frames + 2.0 * overlap) * 1000.0 / libraryRate));

    setTempo (1.0);
    setSetting (SETTING_SEQUENCE_MS, sequenceMsForReserve);
    // At tempo 1 the library runs one sequence once it holds the sequence and its
    // seek window (the first sequence gives all but two overlaps); the next would
    // need nearly a whole sequence more.
    const int needed = toFrames (sequenceMsForReserve) + seek + overlap + 16;
    for (int fed = 0; fed < needed;)
    {
        const int count = juce::jmin (silenceFrames, needed - fed);
        putSamples (silence, static_cast<unsigned int> (count));
        fed += count;
    }
    clear();
    setSetting (SETTING_SEQUENCE_MS, sequenceMs * windowScale);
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
        framesFed += numIn;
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
    const int frames = juce::jmin (received, maxOut);
    framesTaken += frames;
    for (int i = 0; i < frames; ++i)
        for (int channel = 0; channel < numChannels; ++channel)
            out[channel][i] = interleaved[i * numChannels + channel];
    return frames;
}
} // namespace zarnquill
