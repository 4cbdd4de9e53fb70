// The stretch path's feed: source frames for the library, read through the cursor.
// Plain material at its own rate is copied whole; at another rate, with nothing
// ahead but the data's end, it is resampled; anything else (loop windows, slices,
// crossfades, ping-pong) is read span by span. Every feed notes in the ledger where
// its frames came from, so the path knows later which of them it is playing.
#include "StretchPath.h"

namespace zarnquill
{
int StretchPath::fillInput (int frames, const Feed& feed) noexcept
{
    const auto& source = feed.data.samples;
    const int total = source.getNumSamples();
    const int sourceChannels = source.getNumChannels();
    const int wanted = juce::jmin (frames, input.getNumSamples());
    if (wanted < 1 || total < 1 || sourceChannels < 1)
        return 0;

    // The library runs in stereo; a mono sample feeds both sides.
    const float* const read[2] = { source.getReadPointer (0), source.getReadPointer (juce::jmin (1, sourceChannels - 1)) };
    // A ping-pong turn in an earlier feed has already turned the pad round.
    const double sourceStep = (params.speed < 0.0 ? -1.0 : 1.0) * std::abs (feed.sourceStep);

    const double firstFrame = library.getFramesFed();
    const double firstProgress = cursor.getProgress();
    cursor.begin (total);
    const double position = cursor.getPosition();
    const auto start = static_cast<int> (position);
    const bool wholeFrames = std::abs (sourceStep - 1.0) < 1e-9 && std::abs (position - std::round (position)) < 1e-9;
    const bool roomToResample = sourceStep > 0.0 && start >= 0 && start < total && total - start >= static_cast<int> (std::ceil (sourceStep * wanted)) + 8;

    int fed = 0;
    if (cursor.isPlain() && wholeFrames)
        fed = copyWholeFrames (wanted, read);
    else if (cursor.isPlain() && roomToResample)
        fed = resample (wanted, read, start, sourceStep);
    else
        fed = walkSource (wanted, read, total, sourceStep, feed.settings, &feed.data.transients);
    cursor.finish();
    if (fed > 0)
        ledger.record (firstFrame, fed, firstProgress, (cursor.getProgress() - firstProgress) / fed);
    return fed;
}

int StretchPath::copyWholeFrames (int frames, const float* const* source) noexcept
{
    float* const write[2] = { input.getWritePointer (0), input.getWritePointer (1) };
    int copied = 0;
    while (copied < frames)
    {
        const auto span = cursor.nextWholeFrames (frames - copied);
        if (span.frames < 1)
            break;
        const auto first = static_cast<int> (span.start);
        for (int channel = 0; channel < 2; ++channel)
            std::copy (source[channel] + first, source[channel] + first + span.frames, write[channel] + copied);
        copied += span.frames;
    }
    resamplerValid = false;
    return copied;
}

int StretchPath::resample (int frames, const float* const* source, int start, double sourceStep) noexcept
{
    // The interpolators carry their history on from the last feed when the playhead
    // is where that feed left it.
    const double position = cursor.getPosition();
    if (!resamplerValid || std::abs (position - resamplerLastPosition) > 1e-6)
        for (auto& resampler : resamplers)
            resampler.reset();

    int consumed = 0;
    for (int channel = 0; channel < 2; ++channel)
        consumed = juce::jmax (consumed, resamplers[static_cast<size_t> (channel)].process (sourceStep, source[channel] + start, input.getWritePointer (channel), frames));

    const auto newPosition = static_cast<double> (start + consumed);
    cursor.moveTo (newPosition);
    // The progress is what the frames stand for; the interpolators keep the part of a
    // frame the playhead does not show.
    cursor.setProgress (cursor.getProgress() + frames * sourceStep);
    resamplerLastPosition = newPosition;
    resamplerValid = true;
    return frames;
}

int StretchPath::walkSource (int frames, const float* const* source, int total, double sourceStep, const Settings& settings,
    const std::vector<int>* hits) noexcept
{
    resamplerValid = false;
    // The next slice is faded in ahead only when the library changes the sound.
    const bool changesSound = std::abs (settings.stretch - 1.0) > neutralTolerance || std::abs (settings.pitch) > neutralTolerance;
    const LookAheadUse lookAhead { true, changesSound, juce::jlimit (512, 4096, library.getSetting (SETTING_INITIAL_LATENCY)) };
    const int limit = cursor.readLimit();
    const int afterLast = cursor.afterLast();

    double step = sourceStep;
    int written = 0;
    while (written < frames)
    {
        const auto span = cursor.nextFedSpan (frames - written, step, step, lookAhead);
        if (span.frames < 1)
            break;
        float* const dest[2] = { input.getWritePointer (0) + written, input.getWritePointer (1) + written };
        span.read (source, 2, limit, afterLast, dest);
        fade.apply (source, total, dest, 2, span.frames, span.step, hits);
        slices.blendPrimed (source, total, dest, 2, span.frames, span.step);
        written += span.frames;
        // A ping-pong turn: the feed goes back the way it came from the next frame.
        if (span.end == SourceSpan::End::turn)
            step = -step;
    }
    return written;
}
} // namespace zarnquill
