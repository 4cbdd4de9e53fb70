#include "TapePath.h"

#include "PathSmoothing.h"

namespace zarnquill
{
TapePath::TapePath() noexcept
{
    PathSmoothing::initialise (rateSmoother, 1.0);
}

void TapePath::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    PathSmoothing::prepare (rateSmoother, sampleRate);
}

void TapePath::setTargetRate (double rate, bool jump) noexcept
{
    if (jump)
        rateSmoother.setCurrentAndTargetValue (rate);
    else
        rateSmoother.setTargetValue (rate);
}

void TapePath::render (juce::AudioBuffer<float>& out, const LoadedAudioData& data, PadSourceCursor& cursor, SourceCrossfade& fade,
    double tempoMultiplier) noexcept
{
    const auto& source = data.samples;
    const int total = source.getNumSamples();
    out.clear();
    if (total < 1 || data.fileSampleRate <= 0.0)
        return;

    const int channels = juce::jmin (out.getNumChannels(), source.getNumChannels());
    const int numFrames = out.getNumSamples();
    const double stepScale = data.fileSampleRate / sampleRate;
    cursor.begin (total);
    const int afterLast = cursor.afterLast();
    std::array<float*, AudioFileDecoder::maxDecodableChannels> dest;

    int done = 0;
    while (done < numFrames)
    {
        const double rate = rateSmoother.getNextValue();
        if (rate == 0.0)
            break;
        if (cursor.turnDue())
        {
            // The turn is heard at once, at the pad's current tempo.
            rateSmoother.setCurrentAndTargetValue (cursor.turn() * tempoMultiplier);
            continue;
        }

        const auto span = cursor.nextTapeSpan (numFrames - done, rate, stepScale, !rateSmoother.isSmoothing());
        if (span.frames < 1)
            break;
        for (int channel = 0; channel < channels; ++channel)
            dest[static_cast<size_t> (channel)] = out.getWritePointer (channel, done);
        span.read (source.getArrayOfReadPointers(), channels, total, afterLast, dest.data());
        fade.apply (source.getArrayOfReadPointers(), total, dest.data(), channels, span.frames, span.step);
        done += span.frames;
    }
    cursor.finish();
}
} // namespace zarnquill
