// The time-stretch path: source frames are read at the tempo multiplier's rate in
// the playback direction and passed through SoundTouch, which changes duration and
// pitch independently. The library is primed after every (re)configuration, faded
// in after priming, hard-limited, and faded out when it runs dry.
#include "AudioBuffer.h"
#include "SampleReading.h"

namespace zarnquill
{
namespace
{
constexpr double neutralTolerance = 1e-6;
constexpr int maxPullTurns = 24;

double nextSmoothed (juce::LinearSmoothedValue<double>& smoother, double target, bool jump, int blockLength) noexcept
{
    smoother.setTargetValue (target);
    if (jump)
    {
        smoother.setCurrentAndTargetValue (target);
        return target;
    }
    const double value = smoother.getNextValue();
    if (blockLength > 1)
        smoother.skip (blockLength - 1);
    return value;
}
} // namespace

void AudioBuffer::processWithTimeStretch (juce::AudioBuffer<float>& out, const LoadedAudioData& data,
                                          const StretchSnapshot& snapshot) noexcept
{
    const int total = data.samples.getNumSamples();
    const int channels = juce::jmin (out.getNumChannels(), 2);
    const int n = out.getNumSamples();
    out.clear();
    if (total < 1 || data.fileSampleRate <= 0.0 || channels < 1)
        return;

    // Slice crossfades need to be longer here: the library smears short ones.
    const int configuredFadeLength = fade.getLength();
    fade.setLength (juce::jmax (configuredFadeLength, static_cast<int> (sampleRate * 0.05)));

    const double direction = snapshot.speed < 0.0 ? -1.0 : 1.0;
    const double directionalTempo = direction * snapshot.tempoMultiplier;
    const bool speedOnly = std::abs (snapshot.pitch) <= neutralTolerance && std::abs (std::abs (snapshot.speed) - 1.0) > neutralTolerance;

    const bool reset = stretchResetRequested.exchange (false);
    if (reset)
    {
        stretch.library.clear();
        stretch.prepared = false;
        stretch.primed = false;
        stretch.primeFadeRemaining = 0;
        resetLookaheadState();
        stretch.resamplerValid = false;
    }

    const double S = nextSmoothed (stretch.stretchSmoother, juce::jlimit (0.25, 4.0, snapshot.stretch), reset, n);
    const double V = nextSmoothed (stretch.speedSmoother, snapshot.speed == 0.0 ? 1.0 : std::abs (snapshot.speed), reset, n);
    const double Y = juce::jlimit (0.25, 4.0, V);
    const double W = nextSmoothed (stretch.pitchSmoother, snapshot.pitch, reset, n);

    const double T = std::abs (snapshot.pitch) > neutralTolerance ? S * Y : S;
    const double R = speedOnly ? Y : 1.0;
    const double Z = T * R;
    const int feedMargin = juce::jmax (64, static_cast<int> (std::ceil (Z * 64.0)));
    auto& library = stretch.library;

    // Small host blocks: the library works in whole input sequences, so a feed of a
    // few dozen frames may produce nothing. Each feed brings at least one sequence.
    const int capacity = stretch.input.getNumSamples();
    const int sequenceFrames = juce::jmax (1, library.getSetting (SETTING_NOMINAL_INPUT_SEQUENCE));
    const int maxInputFrames = juce::jmin (capacity, juce::jmax (n, static_cast<int> (std::ceil (Z * n)) + feedMargin + sequenceFrames));

    library.setTempo (juce::jlimit (0.01, 16.0, T));
    library.setRate (juce::jlimit (0.25, 4.0, R));
    library.setPitchSemiTones (juce::jlimit (-24.0, 24.0, W));
    if (stretch.prepared)
    {
        if (direction != stretch.lastDirection)
        {
            library.setWindowsForReverse (direction < 0.0);
            slices.forgetPrimed();
            stretch.lastDirection = direction;
        }
    }
    else
    {
        // The library was set up for this rate and two channels in prepare; here it
        // only starts from empty in the right direction.
        library.clear();
        library.setWindowsForReverse (direction < 0.0);
        stretch.prepared = true;
        stretch.primeFadeRemaining = 0;
        stretch.lastDirection = direction;
    }

    float* outChannels[2] = { out.getWritePointer (0), out.getWritePointer (channels > 1 ? 1 : 0) };
    const auto inputPointers = stretch.input.getArrayOfReadPointers();

    if (! stretch.primed)
    {
        stretch.primed = true;
        const double fadeMs = juce::jlimit (20.0, 40.0, 20.0 * juce::jmax (snapshot.stretch, 1.0) * juce::jmax (1.0 / juce::jmax (Y, 0.25), 1.0));
        stretch.primeFadeLength = juce::jmax (1, static_cast<int> (fadeMs * sampleRate / 1000.0));
        stretch.primeFadeRemaining = stretch.primeFadeLength;
        const int latency = juce::jmax (0, library.getSetting (SETTING_INITIAL_LATENCY));
        const int primeFrames = juce::jmin (capacity, juce::jmax (latency, static_cast<int> (std::ceil (latency * juce::jmax (2.0, 2.0 * Z)))));
        if (primeFrames > 0)
        {
            const int got = fillStretchInput (primeFrames, data, directionalTempo, snapshot);
            if (got > 0)
                library.processNonInterleaved (inputPointers, got, nullptr, 0, false, stretch.interleavedIn, stretch.interleavedOut);
        }
    }

    int produced = 0;
    for (int turn = 0; turn < maxPullTurns && produced < n; ++turn)
    {
        float* destination[2] = { outChannels[0] + produced, outChannels[1] + produced };
        int got = 0;
        if (library.numSamples() >= 1)
            got = library.processNonInterleaved (nullptr, 0, destination, n - produced, false, stretch.interleavedIn, stretch.interleavedOut);

        if (got < 1)
        {
            const int want = juce::jlimit (1, maxInputFrames,
                                           juce::jmax (sequenceFrames, feedMargin + static_cast<int> (std::ceil (Z * (n - produced)))));
            const int fed = fillStretchInput (want, data, directionalTempo, snapshot);
            if (fed < 1)
                break;
            got = juce::jmax (0, library.processNonInterleaved (inputPointers, fed, destination, n - produced, false,
                                                                stretch.interleavedIn, stretch.interleavedOut));
        }
        produced += got;
    }

    // Keep the next block covered: when less than a block is waiting in the
    // library, feed one more sequence now, so a small host block never finds the
    // library between two of its output bursts.
    if (produced == n && static_cast<int> (library.numSamples()) < n && params.playing)
    {
        const int fed = fillStretchInput (juce::jmin (maxInputFrames, sequenceFrames + feedMargin), data, directionalTempo, snapshot);
        if (fed > 0)
            library.processNonInterleaved (inputPointers, fed, nullptr, 0, false, stretch.interleavedIn, stretch.interleavedOut);
    }

    if (previousBlockValid && (! lastBlockWasStretch || reset))
    {
        // The transition fade covers the change; a second fade would dip.
        stretch.primeFadeRemaining = 0;
    }
    else if (produced > 0 && stretch.primeFadeRemaining >= 1)
    {
        // One ramp over the whole fade, carried on from block to block: a fade that
        // spans several host blocks must not start again from silence in each.
        const int length = juce::jmax (stretch.primeFadeLength, stretch.primeFadeRemaining);
        const int done = length - stretch.primeFadeRemaining;
        const int m = juce::jmin (produced, stretch.primeFadeRemaining);
        for (int channel = 0; channel < channels; ++channel)
        {
            auto* samples = out.getWritePointer (channel);
            for (int i = 0; i < m; ++i)
                samples[i] *= static_cast<float> (done + i + 1) / static_cast<float> (length);
        }
        stretch.primeFadeRemaining -= m;
    }

    if (lastBlockWasStretch && reset)
        forceTransitionFade = true;

    for (int channel = 0; channel < channels; ++channel)
        juce::FloatVectorOperations::clip (out.getWritePointer (channel), out.getReadPointer (channel), -1.0f, 1.0f, produced);

    fade.setLength (configuredFadeLength);

    stretch.lastUnderrun = n - produced;
    if (produced < n)
    {
        const int fadeOut = juce::jmin (juce::jmax (1, static_cast<int> (sampleRate * 0.002)), n - produced);
        for (int channel = 0; channel < channels; ++channel)
        {
            auto* samples = out.getWritePointer (channel);
            const float last = produced > 0 ? samples[produced - 1] : 0.0f;
            for (int i = 0; i < fadeOut; ++i)
                samples[produced + i] = last * (1.0f - static_cast<float> (i + 1) / static_cast<float> (fadeOut + 1));
            std::fill (samples + produced + fadeOut, samples + n, 0.0f);
        }
    }
}

int AudioBuffer::fillStretchInput (int frames, const LoadedAudioData& data, double directionalTempo,
                                   const StretchSnapshot& snapshot) noexcept
{
    const auto& source = data.samples;
    const int total = source.getNumSamples();
    const int sourceChannels = source.getNumChannels();
    const int k = juce::jmin (frames, stretch.input.getNumSamples());
    if (k < 1 || total < 1 || sourceChannels < 1)
        return 0;

    // The library runs in stereo; a mono sample feeds both sides.
    const float* read[2] = { source.getReadPointer (0), source.getReadPointer (juce::jmin (1, sourceChannels - 1)) };
    float* write[2] = { stretch.input.getWritePointer (0), stretch.input.getWritePointer (1) };

    double pos = position.load();
    const auto window = getLoopWindow();
    const bool windowActive = window.active;
    const bool sliceMode = slices.isActive();
    const bool pingPong = pingPongOn.load();
    const bool plain = ! windowActive && ! sliceMode && ! fade.isActive() && ! pingPong;
    const bool sameRate = std::abs (data.fileSampleRate - sampleRate) < 1e-9;

    // Whole frames copied straight from the sample.
    if (plain && directionalTempo > 0.0 && std::abs (directionalTempo - 1.0) < 1e-9 && sameRate
        && std::abs (pos - std::round (pos)) < 1e-9)
    {
        int index = static_cast<int> (std::round (pos));
        int copied = 0;
        while (copied < k)
        {
            if (index >= total || index < 0)
            {
                if (! params.looping)
                {
                    params.playing = false;
                    break;
                }
                index = 0;
            }
            const int chunk = juce::jmin (k - copied, total - index);
            for (int channel = 0; channel < 2; ++channel)
                std::copy (read[channel] + index, read[channel] + index + chunk, write[channel] + copied);
            copied += chunk;
            index += chunk;
        }
        position.store (static_cast<double> (index >= total && params.looping ? 0 : index));
        stretch.resamplerValid = false;
        return copied;
    }

    // Lagrange resampling when the tempo multiplier or the file's rate asks for it.
    const double E = directionalTempo * data.fileSampleRate / sampleRate;
    const int start = static_cast<int> (pos);
    if (plain && E > 0.0 && start >= 0 && start < total && total - start >= static_cast<int> (std::ceil (E * k)) + 8)
    {
        if (! stretch.resamplerValid || std::abs (pos - stretch.resamplerLastPosition) > 1e-6)
            for (auto& resampler : stretch.resamplers)
                resampler.reset();

        int consumed = 0;
        for (int channel = 0; channel < 2; ++channel)
            consumed = juce::jmax (consumed, stretch.resamplers[static_cast<size_t> (channel)].process (E, read[channel] + start, write[channel], k));

        const double newPosition = static_cast<double> (start + consumed);
        position.store (newPosition);
        stretch.resamplerLastPosition = newPosition;
        stretch.resamplerValid = true;
        return k;
    }

    // Frame by frame, for loop windows, slices, crossfades and ping-pong.
    stretch.resamplerValid = false;
    const double windowStart = windowActive ? juce::jlimit (0.0, static_cast<double> (total - 1), static_cast<double> (window.start)) : 0.0;
    const double windowEnd = windowActive ? juce::jlimit (windowStart + 1.0, static_cast<double> (total), static_cast<double> (window.end)) : 0.0;
    const double period = pingPong ? pingPongPeriod.load() : 0.0;
    double counter = pingPongCounter.load();
    bool forward = pingPong ? pingPongForward.load() : true;
    const bool lookAheadEnabled = sliceMode && (std::abs (snapshot.stretch - 1.0) > neutralTolerance || std::abs (snapshot.pitch) > neutralTolerance);
    const int lookAheadDistance = juce::jlimit (512, 4096, stretch.library.getSetting (SETTING_INITIAL_LATENCY));
    const double m = directionalTempo * data.fileSampleRate / sampleRate;
    // A loop over the data's end runs on into its first frame.
    const int afterLast = sliceMode || ! params.looping ? total - 1 : static_cast<int> (windowStart);

    int i = 0;
    for (; i < k; ++i)
    {
        if (sliceMode)
        {
            const double sliceDirection = params.speed * tempoMultiplier.load();
            if (! handleSlicePlayback (pos, total, sliceDirection, true))
                break;

            if (lookAheadEnabled)
                slices.primeIfNear (pos, sliceGrid (total), sliceDirection, lookAheadDistance);
        }
        else if (! windowActive && ((m > 0.0 && pos >= total) || (m < 0.0 && pos < 0.0)))
        {
            // As the straight copy does, a pass plays the data's last frame too.
            if (! params.looping)
            {
                params.playing = false;
                break;
            }
            keepInsideLoopWindow (pos, m, 0.0, static_cast<double> (total));
        }

        if (windowActive)
            keepInsideLoopWindow (pos, m, windowStart, windowEnd);

        if (pingPong && period > 0.0 && std::isfinite (period))
        {
            counter += std::abs (m);
            if (counter >= period)
            {
                counter = std::fmod (counter, period);
                params.speed = forward ? -std::abs (params.speed) : std::abs (params.speed);
                forward = ! forward;
            }
        }

        // A playhead between the last frame and the data's end reads the last frame
        // and moves on from where it is: pulled back to the last frame, a step
        // shorter than a frame would never get past the end.
        const double at = juce::jlimit (0.0, static_cast<double> (total), pos);
        for (int channel = 0; channel < 2; ++channel)
            write[channel][i] = readLinear (read[channel], total, at, afterLast);
        float* frameOut[2] = { write[0] + i, write[1] + i };
        fade.apply (read, total, frameOut, 2, 1, m);
        slices.blendPrimed (read, total, frameOut, 2, 1, m);
        pos = at + m;
    }

    position.store (pos);
    if (pingPong)
    {
        pingPongCounter.store (counter);
        pingPongForward.store (forward);
    }
    return i;
}
} // namespace zarnquill
