#include "StretchPath.h"

#include "realtime/TouchPages.h"

#include "PathSmoothing.h"

namespace zarnquill
{
namespace
{
constexpr int maxPullTurns = 24;

// The smoothed value for a block: one step now and the rest skipped, or the target
// at once.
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

StretchPath::StretchPath (PadSourceCursor& sourceCursor, SliceSequencer& sequencer, SourceCrossfade& crossfade, AudioBufferParams& settings) noexcept
    : cursor (sourceCursor),
      slices (sequencer),
      fade (crossfade),
      params (settings)
{
    PathSmoothing::initialise (stretchSmoother, 1.0);
    PathSmoothing::initialise (speedSmoother, 1.0);
    PathSmoothing::initialise (pitchSmoother, 0.0);
}

void StretchPath::prepare (double newSampleRate, int blockSize)
{
    sampleRate = newSampleRate;
    for (auto* smoother : { &stretchSmoother, &speedSmoother, &pitchSmoother })
        PathSmoothing::prepare (*smoother, sampleRate);

    // Room for the largest feed a block can ask for (tempo 4 at rate 4, with the
    // library's own input sequence on top), so rendering never has to grow them.
    const int block = juce::jmax (1, blockSize);
    const int inputFrames = 16 * block + 1024 + maxLibrarySequenceFrames (sampleRate);
    input.setSize (2, inputFrames, false, true, false);
    interleavedIn.setSize (1, 2 * inputFrames, false, true, false);
    interleavedOut.setSize (1, 2 * juce::jmax (block, inputFrames), false, true, false);
    // The resampler reads up to four stretched frames per frame it gives.
    const int stretchedFrames = 4 * block + 64;
    libraryOut.setSize (2, stretchedFrames, false, true, false);
    pitchResampler.prepare (stretchedFrames + 64);
    recentOut.setSize (2, PitchResampler::filterLength, false, true, false);
    for (auto* buffer : { &input, &interleavedIn, &interleavedOut, &libraryOut })
        touchEveryPage (*buffer);

    // The library always runs in stereo (a mono sample is fed to both sides), so it
    // is configured here, off the audio thread, once per sample rate.
    // Should the library refuse, the pad plays at tape speed (the bank says so once).
    library.prepare (sampleRate, 2);
    warmLibrary (inputFrames);
    prepared = false;
    primed = false;
    resamplerValid = false;
}

int StretchPath::maxLibrarySequenceFrames (double rate) noexcept
{
    // Sequence plus seek window at the fastest tempo the library is given.
    return static_cast<int> (std::ceil (rate * (TimeStretchSoundTouch::sequenceMs + TimeStretchSoundTouch::seekWindowReverseMs) / 1000.0 * 16.0));
}

void StretchPath::reset() noexcept
{
    restart();
    lastDirection = 1.0;
    resetRequested.store (false);
}

void StretchPath::restart() noexcept
{
    library.clear();
    prepared = false;
    primed = false;
    primeFadeRemaining = 0;
    resamplerValid = false;
    pitchResampler.reset();
    resampling = false;
    recentCount = 0;
    lastStretchTempo = 0.0;
}

void StretchPath::resetSmoothing (bool pitchToo) noexcept
{
    stretchSmoother.setCurrentAndTargetValue (1.0);
    speedSmoother.setCurrentAndTargetValue (1.0);
    if (pitchToo)
        pitchSmoother.setCurrentAndTargetValue (0.0);
}

bool StretchPath::render (juce::AudioBuffer<float>& out, const LoadedAudioData& data, const Settings& settings, const History& history) noexcept
{
    const int total = data.samples.getNumSamples();
    const int channels = juce::jmin (out.getNumChannels(), 2);
    const int numFrames = out.getNumSamples();
    out.clear();
    if (total < 1 || data.fileSampleRate <= 0.0 || channels < 1)
        return false;

    // Slice crossfades need to be longer here: the library smears short ones.
    const int configuredFadeLength = fade.getLength();
    fade.setLength (juce::jmax (configuredFadeLength, static_cast<int> (sampleRate * 0.05)));

    const bool restarted = resetRequested.exchange (false);
    if (restarted)
    {
        restart();
        slices.resetLookAhead();
    }
    const double tempoBefore = lastStretchTempo;
    auto plan = planBlock (settings, restarted, numFrames);
    configureLibrary (plan);
    sizeFeeds (plan, numFrames);
    // The library processes the input it holds only when it is fed, at the tempo it
    // has then. After a fast tempo it holds the tens of thousands of frames that tempo
    // needed; fed next only once its output runs low, some blocks later and at a far
    // slower tempo, it turned all of them into over a second of output in one block
    // (5 ms seen five blocks after a Swap Stack). Processed at each step as the tempo
    // falls, the backlog comes out about a sequence per block.
    if (primed && tempoBefore > 0.0 && plan.stretchTempo < tempoBefore)
        library.processHeldInput (interleavedIn.getReadPointer (0));
    if (!resampling && std::abs (plan.resampleRatio - 1.0) > neutralTolerance)
        engageResampler (plan);
    if (resampling)
        pitchResampler.setRatio (plan.resampleRatio);

    const Feed feed { data, settings, plan.directionalTempo };
    if (!primed)
        primeLibrary (settings, plan, feed, numFrames);
    float* const outChannels[2] = { out.getWritePointer (0), out.getWritePointer (channels > 1 ? 1 : 0) };
    const int produced = resampling ? pullResampled (outChannels, numFrames, plan, feed) : pull (outChannels, numFrames, plan, feed);
    if (produced == numFrames)
        keepNextBlockCovered (numFrames, plan, feed);
    if (!resampling)
        rememberRecentOutput (out, produced);

    fadeInAfterPriming (out, produced, channels, history, restarted);
    for (int channel = 0; channel < channels; ++channel)
        juce::FloatVectorOperations::clip (out.getWritePointer (channel), out.getReadPointer (channel), -1.0f, 1.0f, produced);
    fade.setLength (configuredFadeLength);

    lastUnderrun = numFrames - produced;
    fadeOutUnderrun (out, produced, channels);
    return history.lastBlockWasStretch && restarted;
}

StretchPath::BlockPlan StretchPath::planBlock (const Settings& settings, bool jump, int numFrames) noexcept
{
    BlockPlan plan;
    plan.direction = settings.speed < 0.0 ? -1.0 : 1.0;
    plan.directionalTempo = plan.direction * settings.tempoMultiplier;
    const bool pitchShifted = std::abs (settings.pitch) > neutralTolerance;
    // Speed alone is the library's rate; with a pitch shift, speed is tempo on top of
    // the stretch, and the pitch is the pitch asked for.
    const bool speedOnly = !pitchShifted && std::abs (std::abs (settings.speed) - 1.0) > neutralTolerance;

    const double stretchRatio = nextSmoothed (stretchSmoother, juce::jlimit (0.25, 4.0, settings.stretch), jump, numFrames);
    const double speed = nextSmoothed (speedSmoother, settings.speed == 0.0 ? 1.0 : std::abs (settings.speed), jump, numFrames);
    plan.speedMagnitude = juce::jlimit (0.25, 4.0, speed);
    plan.pitchSemitones = nextSmoothed (pitchSmoother, settings.pitch, jump, numFrames);

    plan.libraryTempo = juce::jlimit (0.01, 16.0, pitchShifted ? stretchRatio * plan.speedMagnitude : stretchRatio);
    plan.libraryRate = juce::jlimit (0.25, 4.0, speedOnly ? plan.speedMagnitude : 1.0);
    // Pitch and rate are the resampler's: it reads the stretched frames faster or
    // slower, and the stretcher's tempo makes up for it.
    const double pitchFactor = std::pow (2.0, juce::jlimit (-24.0, 24.0, plan.pitchSemitones) / 12.0);
    plan.resampleRatio = plan.libraryRate * pitchFactor;
    plan.stretchTempo = juce::jlimit (1.0 / maxStretchTempo, maxStretchTempo, plan.libraryTempo / pitchFactor);
    // The library processes all the input it holds at the tempo it has now: after a
    // fast tempo it holds tens of thousands of frames, which a much slower one turns
    // into a hundred thousand frames of output in one call (17 ms seen after a Swap
    // Stack). Falling to no less than half of the last block's tempo keeps that
    // burst small.
    if (!jump && lastStretchTempo > 0.0)
        plan.stretchTempo = juce::jmax (plan.stretchTempo, 0.5 * lastStretchTempo);
    lastStretchTempo = plan.stretchTempo;
    plan.inputPerOutput = plan.stretchTempo * plan.resampleRatio;
    plan.feedMargin = juce::jmax (64, static_cast<int> (std::ceil (plan.inputPerOutput * 64.0)));
    return plan;
}

void StretchPath::sizeFeeds (BlockPlan& plan, int numFrames) const noexcept
{
    // Small host blocks: the library works in whole input sequences, so a feed of a
    // few dozen frames may produce nothing. Each feed brings at least one sequence, as
    // long as the library takes at the tempo it has now: asked before the tempo was
    // set, it answered for the last block's (after a switch onto the stretcher, the
    // tempo of the warm-up: four times the sequence at tempo 1/4).
    plan.sequenceFrames = juce::jmax (1, library.getSetting (SETTING_NOMINAL_INPUT_SEQUENCE));
    const int inputForBlock = static_cast<int> (std::ceil (plan.inputPerOutput * numFrames)) + plan.feedMargin + plan.sequenceFrames;
    plan.maxInputFrames = juce::jmin (input.getNumSamples(), juce::jmax (numFrames, inputForBlock));
}

void StretchPath::configureLibrary (const BlockPlan& plan) noexcept
{
    library.setTempo (plan.stretchTempo);
    if (prepared)
    {
        if (plan.direction != lastDirection)
        {
            library.setWindowsForReverse (plan.direction < 0.0);
            slices.forgetPrimed();
            lastDirection = plan.direction;
        }
        return;
    }

    // The library was set up for this rate and two channels in prepare; here it only
    // starts from empty in the right direction.
    library.clear();
    library.setWindowsForReverse (plan.direction < 0.0);
    prepared = true;
    primeFadeRemaining = 0;
    lastDirection = plan.direction;
}

void StretchPath::primeLibrary (const Settings& settings, const BlockPlan& plan, const Feed& feed, int numFrames) noexcept
{
    primed = true;
    const double slowness = juce::jmax (1.0 / juce::jmax (plan.speedMagnitude, 0.25), 1.0);
    const double fadeMs = juce::jlimit (20.0, 40.0, 20.0 * juce::jmax (settings.stretch, 1.0) * slowness);
    primeFadeLength = juce::jmax (1, static_cast<int> (fadeMs * sampleRate / 1000.0));
    primeFadeRemaining = primeFadeLength;

    // The library's latency and what the block's output needs: its first output
    // sequence comes with the latency, and anything fed beyond it is processed here
    // into output the next blocks only read. A sequence more at slow tempos was half a
    // second of output (2.3 ms of one pad's block), a multiple of the latency at fast
    // tempos tens of thousands of frames (3 ms). Should a block need more, the pull
    // feeds it; from the next block on the feed keeps a share ahead.
    const int latency = juce::jmax (0, library.getSetting (SETTING_INITIAL_LATENCY));
    const int forBlock = static_cast<int> (std::ceil (plan.inputPerOutput * numFrames)) + plan.feedMargin;
    const int primeFrames = juce::jmin (input.getNumSamples(), latency + forBlock);
    if (primeFrames < 1)
        return;
    const int got = fillInput (primeFrames, feed);
    if (got > 0)
        library.processNonInterleaved (input.getArrayOfReadPointers(), got, nullptr, 0, false, interleavedIn, interleavedOut);
}

int StretchPath::pull (float* const* out, int numFrames, const BlockPlan& plan, const Feed& feed) noexcept
{
    int produced = 0;
    for (int turn = 0; turn < maxPullTurns && produced < numFrames; ++turn)
    {
        float* destination[2] = { out[0] + produced, out[1] + produced };
        const int wanted = numFrames - produced;
        int got = 0;
        if (library.numSamples() >= 1)
            got = library.processNonInterleaved (nullptr, 0, destination, wanted, false, interleavedIn, interleavedOut);

        if (got < 1 && feedLibrary (wanted, plan, feed, destination, wanted, got) < 1)
            break;
        produced += got;
    }
    return produced;
}

int StretchPath::feedLibrary (int outputWanted, const BlockPlan& plan, const Feed& feed, float* const* out, int maxOut, int& got) noexcept
{
    const int feedFrames = plan.feedMargin + static_cast<int> (std::ceil (plan.inputPerOutput * outputWanted));
    const int fed = fillInput (juce::jlimit (1, plan.maxInputFrames, juce::jmax (plan.sequenceFrames, feedFrames)), feed);
    if (fed < 1)
        return 0;
    got = juce::jmax (0, library.processNonInterleaved (input.getArrayOfReadPointers(), fed, out, maxOut, false, interleavedIn, interleavedOut));
    return fed;
}

int StretchPath::pullResampled (float* const* out, int numFrames, const BlockPlan& plan, const Feed& feed) noexcept
{
    float* const stretched[2] = { libraryOut.getWritePointer (0), libraryOut.getWritePointer (1) };
    int produced = 0;
    for (int turn = 0; turn < 2 * maxPullTurns && produced < numFrames; ++turn)
    {
        float* destination[2] = { out[0] + produced, out[1] + produced };
        produced += pitchResampler.pull (destination, numFrames - produced);
        if (produced >= numFrames)
            break;

        // Stretched frames for the rest, fed to the library first when it has none.
        const int wanted = numFrames - produced;
        const int needed = juce::jmin (pitchResampler.framesNeededFor (wanted), pitchResampler.getFreeSpace(), libraryOut.getNumSamples());
        if (needed < 1)
            break;
        int got = 0;
        if (library.numSamples() >= 1)
            got = library.processNonInterleaved (nullptr, 0, stretched, needed, false, interleavedIn, interleavedOut);
        if (got < 1 && feedLibrary (wanted, plan, feed, stretched, needed, got) < 1)
            break;
        pitchResampler.push (stretched, got);
    }
    return produced;
}

void StretchPath::engageResampler (const BlockPlan& plan) noexcept
{
    // From here on the resampler stays in the chain until the path restarts, so its
    // small delay comes in once. Joined mid-stream, it carries on from the frames
    // that went out last.
    resampling = true;
    pitchResampler.setRatio (plan.resampleRatio);
    if (primed && recentCount > 0)
    {
        const float* const recent[2] = { recentOut.getReadPointer (0), recentOut.getReadPointer (1) };
        pitchResampler.continueFrom (recent, recentCount);
    }
    else
    {
        pitchResampler.reset();
    }
}

void StretchPath::rememberRecentOutput (const juce::AudioBuffer<float>& out, int produced) noexcept
{
    const int keep = recentOut.getNumSamples();
    const int fresh = juce::jmin (produced, keep);
    const int kept = juce::jmin (recentCount, keep - fresh);
    for (int channel = 0; channel < 2; ++channel)
    {
        auto* recent = recentOut.getWritePointer (channel);
        std::memmove (recent, recent + recentCount - kept, sizeof (float) * static_cast<size_t> (kept));
        const auto* source = out.getReadPointer (juce::jmin (channel, out.getNumChannels() - 1));
        std::copy (source + produced - fresh, source + produced, recent + kept);
    }
    recentCount = kept + fresh;
}

void StretchPath::warmLibrary (int maxFeedFrames)
{
    // The library's queues grow on first use; grown here, off the audio thread, they
    // never grow while audio runs, and emptying them keeps their memory. The longer
    // (backwards) seek window asks for the most. At the slowest tempo every frame fed
    // beyond the first window comes out many times over: priming feeds the library's
    // latency and a block's input, and later feeds bring a margin on top; twice the
    // latency covers them. At the fastest, the input queue holds a whole feed. The
    // quick seek only saves time here. The feed buffers are still silent: they were
    // cleared where they were sized.
    if (!library.isUsable())
        return;
    library.setSetting (SETTING_USE_QUICKSEEK, 1);
    library.setWindowsForReverse (true);
    const auto framesToFeed = [this, maxFeedFrames] (double tempo) {
        library.setTempo (tempo);
        const int latency = juce::jmax (0, library.getSetting (SETTING_INITIAL_LATENCY));
        return tempo < 1.0 ? juce::jmin (maxFeedFrames, 2 * latency + 1024) : maxFeedFrames;
    };

    // What the slowest pass leaves queued: all it is fed beyond the library's latency,
    // stretched, and a few sequences of slack. Reserved in one step; should the
    // estimate fall short, the pass below grows the rest.
    const int slowFrames = framesToFeed (1.0 / maxStretchTempo);
    const int slowLatency = juce::jmax (0, library.getSetting (SETTING_INITIAL_LATENCY));
    const int sequence = static_cast<int> (std::ceil (sampleRate * TimeStretchSoundTouch::sequenceMs / 1000.0));
    const int reserve = static_cast<int> ((slowFrames - slowLatency) * maxStretchTempo) + 4 * sequence;
    library.reserveOutput (reserve, interleavedIn.getReadPointer (0), interleavedIn.getNumSamples() / 2);

    for (const double tempo : { 1.0 / maxStretchTempo, maxStretchTempo })
    {
        const int frames = juce::jmin (framesToFeed (tempo), input.getNumSamples());
        library.processNonInterleaved (input.getArrayOfReadPointers(), frames, nullptr, 0, false, interleavedIn, interleavedOut);
        library.clear();
    }
    library.setSetting (SETTING_USE_QUICKSEEK, 0);
    library.setWindowsForReverse (false);
    library.setTempo (1.0);
}

void StretchPath::keepNextBlockCovered (int numFrames, const BlockPlan& plan, const Feed& feed) noexcept
{
    // When less than a block is waiting in the library, feed one more sequence now,
    // so a small host block never finds the library between two of its output bursts.
    // Before that, while less than a block and one more sequence of output is waiting,
    // it gets a share of the next sequence's input each block: at fast tempos a
    // sequence's input is tens of thousands of source frames, and reading and
    // processing them all in one block cost one pad 2.5 ms of every eighteenth block.
    if (!params.playing)
        return;
    const double ratio = resampling ? pitchResampler.getRatio() : 1.0;
    const double waiting = resampling ? (library.numSamples() + pitchResampler.getStagedFrames()) / ratio : static_cast<double> (library.numSamples());
    const double sequenceOut = juce::jmax (1, library.getSetting (SETTING_NOMINAL_OUTPUT_SEQUENCE)) / ratio;
    if (waiting >= numFrames + sequenceOut)
        return;
    const int wholeSequence = plan.sequenceFrames + plan.feedMargin;
    const int share = static_cast<int> (std::ceil (2.0 * plan.inputPerOutput * numFrames)) + plan.feedMargin;
    const int frames = waiting < numFrames ? wholeSequence : juce::jmin (wholeSequence, share);
    const int fed = fillInput (juce::jmin (plan.maxInputFrames, frames), feed);
    if (fed > 0)
        library.processNonInterleaved (input.getArrayOfReadPointers(), fed, nullptr, 0, false, interleavedIn, interleavedOut);
}

void StretchPath::fadeInAfterPriming (juce::AudioBuffer<float>& out, int produced, int channels, const History& history, bool restarted) noexcept
{
    if (history.previousBlockValid && (!history.lastBlockWasStretch || restarted))
    {
        // The transition fade covers the change; a second fade would dip.
        primeFadeRemaining = 0;
        return;
    }
    if (produced < 1 || primeFadeRemaining < 1)
        return;

    // One ramp over the whole fade, carried on from block to block: a fade that
    // spans several host blocks must not start again from silence in each.
    const int length = juce::jmax (primeFadeLength, primeFadeRemaining);
    const int done = length - primeFadeRemaining;
    const int count = juce::jmin (produced, primeFadeRemaining);
    for (int channel = 0; channel < channels; ++channel)
    {
        auto* samples = out.getWritePointer (channel);
        for (int i = 0; i < count; ++i)
            samples[i] *= static_cast<float> (done + i + 1) / static_cast<float> (length);
    }
    primeFadeRemaining -= count;
}

void StretchPath::fadeOutUnderrun (juce::AudioBuffer<float>& out, int produced, int channels) noexcept
{
    const int numFrames = out.getNumSamples();
    if (produced >= numFrames)
        return;
    const int fadeOut = juce::jmin (juce::jmax (1, static_cast<int> (sampleRate * 0.002)), numFrames - produced);
    for (int channel = 0; channel < channels; ++channel)
    {
        auto* samples = out.getWritePointer (channel);
        const float last = produced > 0 ? samples[produced - 1] : 0.0f;
        for (int i = 0; i < fadeOut; ++i)
            samples[produced + i] = last * (1.0f - static_cast<float> (i + 1) / static_cast<float> (fadeOut + 1));
        std::fill (samples + produced + fadeOut, samples + numFrames, 0.0f);
    }
}
} // namespace zarnquill
