// The tape-style path: the sample is read directly at a variable rate, in chunks
// that end exactly at the next boundary (data end, loop window, slice end or a
// ping-pong turn), so the per-sample work is plain interpolation.
#include "AudioBuffer.h"
#include "SampleReading.h"

namespace zarnquill
{
void AudioBuffer::processWithRepitching (juce::AudioBuffer<float>& out, const LoadedAudioData& data) noexcept
{
    const auto& source = data.samples;
    const int total = source.getNumSamples();
    out.clear();
    if (total < 1 || data.fileSampleRate <= 0.0)
        return;

    const int channels = juce::jmin (out.getNumChannels(), source.getNumChannels());
    const int n = out.getNumSamples();
    double pos = position.load();
    const bool sliceMode = slices.isActive();

    const auto window = getLoopWindow();
    const bool windowActive = window.active;
    const double windowStart = windowActive ? juce::jlimit (0.0, static_cast<double> (total - 1), static_cast<double> (window.start)) : 0.0;
    const double windowEnd = windowActive ? juce::jlimit (windowStart + 1.0, static_cast<double> (total), static_cast<double> (window.end)) : 0.0;

    const bool pingPong = pingPongOn.load();
    const double period = pingPong ? pingPongPeriod.load() : 0.0;
    double counter = pingPongCounter.load();
    bool forward = pingPong ? pingPongForward.load() : true;
    const bool turnsActive = pingPong && period > 0.0 && std::isfinite (period);
    const double tempo = tempoMultiplier.load();
    const double stepScale = data.fileSampleRate / sampleRate;
    // A loop over the data's end runs on into its first frame.
    const int afterLast = sliceMode || ! params.looping ? total - 1 : static_cast<int> (windowStart);

    int done = 0;
    while (done < n)
    {
        const double r = rateSmoother.getNextValue();
        if (r == 0.0)
            break;

        if (turnsActive && counter >= period)
        {
            counter = std::fmod (counter, period);
            params.speed = forward ? -std::abs (params.speed) : std::abs (params.speed);
            forward = ! forward;
            // The turn is heard at once, at the pad's current tempo.
            rateSmoother.setCurrentAndTargetValue (params.speed * tempo);
            continue;
        }

        if (sliceMode)
        {
            // The slice rules follow the way the playhead actually moves, which lags the
            // speed while a speed change ramps.
            if (! handleSlicePlayback (pos, total, r, false))
                break;
        }
        else if (! windowActive && ((r > 0.0 && pos >= total) || (r < 0.0 && pos < 0.0)))
        {
            // A pass plays the data's last frame too: the wrap comes once the
            // playhead has gone past it, not as it arrives there, and the whole
            // sample loops as a window over all of it does.
            if (! params.looping)
            {
                params.playing = false;
                break;
            }
            keepInsideLoopWindow (pos, r, 0.0, static_cast<double> (total));
        }

        if (windowActive)
            keepInsideLoopWindow (pos, r, windowStart, windowEnd);

        const double step = r * stepScale;
        // Between the last frame and the data's end the playhead is still inside the
        // pass (reading the last frame) and moves on from where it is.
        const double p = juce::jlimit (0.0, static_cast<double> (total), pos);
        const int left = n - done;
        int k = 1;
        if (! rateSmoother.isSmoothing() && left > 1)
        {
            const int slice = slices.getCurrentSlice();
            double upper = sliceMode ? getSliceEndPosition (slice, total) - 1.0 : static_cast<double> (total);
            double lower = sliceMode ? getSliceStartPosition (slice, total) : 0.0;
            if (windowActive)
            {
                upper = juce::jmin (upper, windowEnd);
                lower = juce::jmax (lower, windowStart);
            }
            const double reach = step > 0.0 ? (upper - p) / step : (p - lower) / -step;
            k = juce::jlimit (1, left, static_cast<int> (juce::jmin (reach, static_cast<double> (left))));
            if (turnsActive)
                k = juce::jmin (k, juce::jmax (1, static_cast<int> ((period - counter) / std::abs (step))));
        }

        for (int channel = 0; channel < channels; ++channel)
        {
            const auto* samples = source.getReadPointer (channel);
            auto* dest = out.getWritePointer (channel, done);
            for (int i = 0; i < k; ++i)
                dest[i] = readLinear (samples, total, p + i * step, afterLast);
        }

        float* dest[2] = { out.getWritePointer (0, done), out.getWritePointer (juce::jmin (1, out.getNumChannels() - 1), done) };
        fade.apply (source.getArrayOfReadPointers(), total, dest, channels, k, step);

        pos = p + k * step;
        if (turnsActive)
            counter += k * std::abs (step);
        done += k;
    }

    position.store (pos);
    if (pingPong)
    {
        pingPongCounter.store (counter);
        pingPongForward.store (forward);
    }
}

void AudioBuffer::keepInsideLoopWindow (double& pos, double direction, double windowStart, double windowEnd) noexcept
{
    // Running off the window's far end wraps with a crossfade, as far into the
    // window as the playhead ran past the end, so that a pass lasts the window's
    // length whatever the step; a playhead far outside (a window moved under it)
    // starts the window afresh. Arriving from the wrong side (a new window, a jump)
    // just moves the playhead in. The end is exclusive: backwards, a fresh pass
    // starts on the window's last frame.
    const double length = windowEnd - windowStart;
    if (direction >= 0.0)
    {
        if (pos >= windowEnd)
        {
            position.store (pos);
            pos = pos - length < windowEnd ? pos - length : windowStart;
            startBoundaryCrossfade (pos);
        }
        else if (pos < windowStart)
        {
            pos = windowStart;
        }
    }
    else if (pos < windowStart)
    {
        position.store (pos);
        pos = pos + length >= windowStart ? pos + length : windowEnd - 1.0;
        startBoundaryCrossfade (pos);
    }
    else if (pos >= windowEnd)
    {
        pos = windowEnd - 1.0;
    }
}
} // namespace zarnquill
