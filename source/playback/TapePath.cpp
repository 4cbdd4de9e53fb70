/*
 * Plays a sample at a signed speed, filling each block with spans taken from the cursor. Each pass
 * of the loop settles a due turn or takes a speed, reads one span and lets the crossfade work over
 * it. Speed state carries over between blocks, and current equals target whenever no glide runs.
 */
#include "TapePath.h"

#include "SampleReading.h"

namespace zarnquill
{
void TapePath::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    current = target;
    glideRemaining = 0;
}

void TapePath::setTargetSpeed (double speed, bool glide) noexcept
{
    if (!std::isfinite (speed))
        speed = 1.0;
    if (!glide)
    {
        current = target = speed;
        glideRemaining = 0;
        return;
    }
    // Asking again for the speed already aimed at leaves a running glide alone; restarting it on
    // every repeated call would keep it from ending.
    if (std::abs (speed - target) <= 1.0e-12)
        return;
    // A glide begun during another starts from the bent speed of that moment, so the speed doesn't
    // jump. The minimum of one step keeps the division in nextSpeed valid; 44100 Hz gives 2205
    // steps.
    glideFrom = current;
    target = speed;
    glideLength = glideRemaining = juce::jmax (1, static_cast<int> (sampleRate * glideSeconds));
}

double TapePath::nextSpeed() noexcept
{
    if (glideRemaining <= 0)
        return current = target;
    // The speed bends from where it was past the target and back to it, in a shape
    // whose area equals that of an instant change: (1 - u)(1 - 3u) from 1 to 0 has
    // no area, read at the middle of each sample.
    const double u = (glideLength - glideRemaining + 0.5) / glideLength;
    --glideRemaining;
    // From 1 to 2, u = 2/3 gives 2 + (-1)(1/3)(-1) = 2.33, the furthest overshoot.
    current = target + (glideFrom - target) * (1.0 - u) * (1.0 - 3.0 * u);
    if (glideRemaining == 0)
    {
        const double value = current;
        current = target;
        return value;
    }
    return current;
}

void TapePath::render (juce::AudioBuffer<float>& out, const LoadedAudioData& data, PadSourceCursor& cursor, SourceCrossfade& fade,
    double sourcePerSample) noexcept
{
    const auto& source = data.samples;
    const int total = source.getNumSamples();
    out.clear();
    if (total < 1 || !(sourcePerSample > 0.0))
        return;

    const int channels = juce::jmin (out.getNumChannels(), source.getNumChannels());
    const int numFrames = out.getNumSamples();
    cursor.begin (total);
    const int limit = cursor.readLimit();
    const int afterLast = cursor.afterLast();
    std::array<float*, AudioFileDecoder::maxDecodableChannels> dest;

    int done = 0;
    while (done < numFrames)
    {
        if (cursor.turnDue())
        {
            // The turn is heard at once.
            setTargetSpeed (cursor.turn(), false);
            continue;
        }
        // Read before nextSpeed, whose last glide step brings glideRemaining to 0: that step's
        // speed is still bent and must not pass as steady.
        const bool steady = !isGliding();
        const double speed = steady ? target : nextSpeed();
        if (speed == 0.0)
            break;

        const auto span = cursor.nextTapeSpan (numFrames - done, speed, sourcePerSample, steady);
        // A span without frames would leave done unchanged and the loop would never end.
        if (span.frames < 1)
            break;
        for (int channel = 0; channel < channels; ++channel)
            dest[static_cast<size_t> (channel)] = out.getWritePointer (channel, done);
        span.read (source.getArrayOfReadPointers(), channels, limit, afterLast, dest.data());
        fade.apply (source.getArrayOfReadPointers(), total, dest.data(), channels, span.frames, span.step, &data.transients);
        done += span.frames;
    }
    cursor.finish();
}

void TapePath::renderContinuation (juce::AudioBuffer<float>& dest, int frames, const LoadedAudioData& data, const PadSourceCursor& cursor,
    double sourcePerSample) const noexcept
{
    const auto& source = data.samples;
    const int total = source.getNumSamples();
    frames = juce::jmin (frames, dest.getNumSamples());
    if (total < 1 || frames < 1)
        return;
    const auto region = cursor.playRegion (total);
    const int limit = static_cast<int> (region.end);
    const int first = static_cast<int> (region.start);
    // Takes target, not current, so a running glide is ignored. With target -1 and sourcePerSample
    // 0.5, output frame 4 reads 2 frames before start, wrapped into the region.
    const double step = target * sourcePerSample;
    const double start = cursor.getPositionBetweenWalks();
    const int channels = juce::jmin (dest.getNumChannels(), source.getNumChannels());
    for (int channel = 0; channel < channels; ++channel)
    {
        const auto* samples = source.getReadPointer (channel);
        auto* out = dest.getWritePointer (channel);
        for (int i = 0; i < frames; ++i)
            out[i] = readLinear (samples, limit, PadSourceCursor::wrapInto (start + i * step, region), first);
    }
    for (int channel = channels; channel < dest.getNumChannels(); ++channel)
        dest.copyFrom (channel, 0, dest, 0, 0, frames);
}
} // namespace zarnquill
