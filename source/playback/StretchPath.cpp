#include "StretchPath.h"

#include "realtime/TouchPages.h"

#include "PathSmoothing.h"

namespace zarnquill
{
namespace
{
constexpr int maxPullTurns = 24;
// Output frames into the library's second sequence at which a fresh start meets
// its line: the first sequence runs at the input's own speed.
constexpr int alignmentMargin = 32;
constexpr int maxDiscardTurns = 64;
} // namespace

StretchPath::StretchPath (PadSourceCursor& sourceCursor, SliceSequencer& sequencer, SourceCrossfade& crossfade, AudioBufferParams& settings) noexcept
    : cursor (sourceCursor),
      slices (sequencer),
      fade (crossfade),
      params (settings)
{
    PathSmoothing::initialise (pitchSmoother, 0.0);
}

void StretchPath::prepare (double newSampleRate, int blockSize)
{
    sampleRate = newSampleRate;
    PathSmoothing::prepare (pitchSmoother, sampleRate);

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
    discarded.setSize (2, 2048, false, true, false);
    for (auto* buffer : { &input, &interleavedIn, &interleavedOut, &libraryOut, &discarded })
        touchEveryPage (*buffer);

    // The library always runs in stereo (a mono sample is fed to both sides), so it
    // is configured here, off the audio thread, once per sample rate.
    // Should the library refuse, the pad plays at tape speed (the bank says so once).
    library.prepare (sampleRate, 2);
    warmLibrary (inputFrames);
    if (library.isUsable())
        library.restart();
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
    if (library.isUsable())
        library.restart();
    ledger.clear();
    primed = false;
    resamplerValid = false;
    pitchResampler.reset();
    resampling = false;
    resamplerOrigin = 0.0;
    recentCount = 0;
    lastStretchTempo = 0.0;
    lastUnderrun = 0;
}

void StretchPath::resetSmoothing (bool pitchToo) noexcept
{
    if (pitchToo)
        pitchSmoother.setCurrentAndTargetValue (0.0);
}

bool StretchPath::needsRestart (const Settings& settings) const noexcept
{
    const double direction = settings.speed < 0.0 ? -1.0 : 1.0;
    return !primed || resetRequested.load() || (direction != lastDirection && !cursor.isPingPongOn());
}

// ---------------------------------------------------------------------------------
// Planning a block

StretchPath::BlockPlan StretchPath::planBlock (const Settings& settings, bool jump) noexcept
{
    BlockPlan plan;
    plan.direction = settings.speed < 0.0 ? -1.0 : 1.0;
    const double feedPerSample = settings.feedPerSample > 0.0 ? settings.feedPerSample : settings.sourcePerSample;
    plan.sourceStep = plan.direction * feedPerSample;
    // What the feed leaves for the stretcher to play faster or slower.
    const double fitTempo = feedPerSample > 0.0 && settings.sourcePerSample > 0.0 ? settings.sourcePerSample / feedPerSample : 1.0;
    const bool pitchShifted = std::abs (settings.pitch) > neutralTolerance;
    // Speed alone is the library's rate; with a pitch shift, speed is tempo on top of
    // the stretch, and the pitch is the pitch asked for.
    const bool speedOnly = !pitchShifted && std::abs (std::abs (settings.speed) - 1.0) > neutralTolerance;

    // Stretch and speed change the stretcher's tempo, which it takes between two of
    // its sequences without a click, so they are not ramped: a ramp would leave the
    // pad behind its line. Pitch glides.
    const double stretchRatio = juce::jlimit (0.25, 4.0, settings.stretch);
    plan.speedMagnitude = juce::jlimit (0.25, 4.0, settings.speed == 0.0 ? 1.0 : std::abs (settings.speed));
    pitchSmoother.setTargetValue (settings.pitch);
    if (jump)
        pitchSmoother.setCurrentAndTargetValue (settings.pitch);
    plan.pitchSemitones = pitchSmoother.getCurrentValue();

    plan.libraryTempo = juce::jlimit (0.01, 16.0, fitTempo * (pitchShifted ? stretchRatio * plan.speedMagnitude : stretchRatio));
    plan.libraryRate = juce::jlimit (0.25, 4.0, speedOnly ? plan.speedMagnitude : 1.0);
    // Pitch and rate are the resampler's: it reads the stretched frames faster or
    // slower, and the stretcher's tempo makes up for it.
    const double pitchFactor = std::pow (2.0, juce::jlimit (-24.0, 24.0, plan.pitchSemitones) / 12.0);
    plan.resampleRatio = plan.libraryRate * pitchFactor;
    plan.stretchTempo = plan.libraryTempo / pitchFactor;
    return plan;
}

void StretchPath::steer (BlockPlan& plan, const Line& line) const noexcept
{
    // The tempo that brings the material being heard at the line's own rate (after a
    // change of the song's tempo the stretcher still holds material fed at the old
    // one), bent toward the line by how far the output is off it.
    if (!line.follow || !primed || ledger.isEmpty() || !(std::abs (line.perSample) > 0.0))
        return;
    const double heardIndex = library.inputFrameForOutput (resampling ? resamplerOrigin + pitchResampler.inputIndexOfNextOutput() : library.getFramesTaken(),
        lastStretchTempo > 0.0 ? lastStretchTempo : plan.stretchTempo);
    const double density = std::abs (ledger.slopeAt (heardIndex));
    if (!(density > 0.0))
        return;
    const double aheadSamples = (ledger.progressAt (heardIndex) - line.progress) / line.perSample;
    const double bend = juce::jlimit (-maxSteer, maxSteer, -aheadSamples / (steerSeconds * sampleRate));
    plan.stretchTempo = std::abs (line.perSample) / (plan.resampleRatio * density) * (1.0 + bend);
}

void StretchPath::finishPlan (BlockPlan& plan, bool jump) noexcept
{
    plan.stretchTempo = juce::jlimit (1.0 / maxStretchTempo, maxStretchTempo, plan.stretchTempo);
    // The library processes all the input it holds at the tempo it has now: after a
    // fast tempo it holds tens of thousands of frames, which a much slower one turns
    // into a hundred thousand frames of output in one call (17 ms seen after a Swap
    // Stack). Falling to no less than half of the last block's tempo keeps that
    // burst small; the steering makes up the difference afterwards.
    if (!jump && lastStretchTempo > 0.0)
        plan.stretchTempo = juce::jmax (plan.stretchTempo, 0.5 * lastStretchTempo);
    plan.inputPerOutput = plan.stretchTempo * plan.resampleRatio;
    plan.feedMargin = juce::jmax (64, static_cast<int> (std::ceil (plan.inputPerOutput * 64.0)));
}

void StretchPath::sizeFeeds (BlockPlan& plan, int numFrames) const noexcept
{
    // Small host blocks: the library works in whole input sequences, so a feed of a
    // few dozen frames may produce nothing. Each feed brings at least one sequence, as
    // long as the library takes at the tempo it has now: asked before the tempo was
    // set, it answered for the last block's.
    plan.sequenceFrames = juce::jmax (1, library.getSetting (SETTING_NOMINAL_INPUT_SEQUENCE));
    const int inputForBlock = static_cast<int> (std::ceil (plan.inputPerOutput * numFrames)) + plan.feedMargin + plan.sequenceFrames;
    plan.maxInputFrames = juce::jmin (input.getNumSamples(), juce::jmax (numFrames, inputForBlock));
}

void StretchPath::configureLibrary (const BlockPlan& plan) noexcept
{
    library.setTempo (plan.stretchTempo);
}

// ---------------------------------------------------------------------------------
// A fresh start

void StretchPath::restartAt (const LoadedAudioData& data, const Settings& settings, double position, double progress, int blockFrames) noexcept
{
    start (data, settings, position, progress, blockFrames, false);
}

void StretchPath::restartOnHit (const LoadedAudioData& data, const Settings& settings, double position, double progress, int blockFrames) noexcept
{
    start (data, settings, position, progress, blockFrames, true);
}

double StretchPath::sourcePerOutputAfterRestart (const Settings& settings) const noexcept
{
    // What planBlock makes of the settings, without touching the pitch ramp: the
    // first sequence plays what is fed at the feed's own density, then the resampler.
    const double feed = settings.feedPerSample > 0.0 ? settings.feedPerSample : settings.sourcePerSample;
    const bool pitchShifted = std::abs (settings.pitch) > neutralTolerance;
    const double speed = juce::jlimit (0.25, 4.0, settings.speed == 0.0 ? 1.0 : std::abs (settings.speed));
    const bool speedOnly = !pitchShifted && std::abs (speed - 1.0) > neutralTolerance;
    const double rate = juce::jlimit (0.25, 4.0, speedOnly ? speed : 1.0);
    return feed * rate * std::pow (2.0, juce::jlimit (-24.0, 24.0, settings.pitch) / 12.0);
}

int StretchPath::framesPlayedAsFedAfterRestart (const Settings& settings) const noexcept
{
    const double perOutput = sourcePerOutputAfterRestart (settings);
    const double feed = settings.feedPerSample > 0.0 ? settings.feedPerSample : settings.sourcePerSample;
    if (!(perOutput > 0.0) || !(feed > 0.0))
        return 0;
    // Stretched frames per output frame, less what the resampler keeps back.
    const double ratio = perOutput / feed;
    return juce::jmax (0, static_cast<int> ((library.getGeometry().firstSequenceOutput() - PitchResampler::filterDelay) / ratio));
}

int StretchPath::sequenceFramesOut (const Settings& settings) const noexcept
{
    const double feed = settings.feedPerSample > 0.0 ? settings.feedPerSample : settings.sourcePerSample;
    const double perOutput = sourcePerOutputAfterRestart (settings);
    if (!(perOutput > 0.0) || !(feed > 0.0))
        return 0;
    return static_cast<int> (library.getGeometry().sequence / (perOutput / feed));
}

void StretchPath::start (const LoadedAudioData& data, const Settings& settings, double position, double progress, int blockFrames, bool onFirstSequence) noexcept
{
    restart();
    resetRequested.store (false);
    slices.resetLookAhead();
    const int total = data.samples.getNumSamples();
    if (!library.isUsable() || total < 1)
        return;

    auto plan = planBlock (settings, true);
    finishPlan (plan, true);
    lastDirection = plan.direction;
    // Backwards, transients arrive tail first: a longer search window joins them better.
    library.setWindowsForReverse (plan.direction < 0.0);
    configureLibrary (plan);
    sizeFeeds (plan, blockFrames);
    resampling = std::abs (plan.resampleRatio - 1.0) > neutralTolerance;
    pitchResampler.setRatio (plan.resampleRatio);

    // The output frame the start is lined up on lies in the library's second sequence
    // (the first one runs at the input's own speed); the output before it is thrown
    // away. Through the resampler, the n-th frame out reads stretched frame
    // ratio * n + 1 minus the filter's delay.
    // On a hit the start is lined up on the first sequence instead, which plays what
    // is fed as it is: from its first frame, so that the hit inside it is heard
    // exactly where it was placed.
    const auto geometry = library.getGeometry();
    const double alignedStretched = onFirstSequence ? 0.0 : geometry.firstSequenceOutput() + alignmentMargin;
    int discard = static_cast<int> (alignedStretched);
    double stretchedAtDiscardEnd = alignedStretched;
    if (resampling)
    {
        const double lag = PitchResampler::filterDelay - 1.0;
        discard = static_cast<int> (std::ceil ((alignedStretched + lag) / plan.resampleRatio));
        stretchedAtDiscardEnd = plan.resampleRatio * discard - lag;
    }
    // The input frame that plays there, on the library's line; the feed starts that
    // far before the place the pad must start at.
    const double leadFrames = onFirstSequence ? stretchedAtDiscardEnd : TimeStretchSoundTouch::lineInputFor (stretchedAtDiscardEnd, plan.stretchTempo, geometry);
    const double progressPerFrame = plan.sourceStep * cursor.orientation();
    cursor.placeAt (position, total, false);
    cursor.setProgress (progress);
    const double feedProgress = progress - progressPerFrame * leadFrames;
    cursor.placeAt (cursor.positionAtProgress (feedProgress, total), total, false);
    cursor.setProgress (feedProgress);

    primed = true;
    lastSettings = settings;
    lastPlan = plan;
    const Feed feed { data, lastSettings, plan.sourceStep };
    float* const scratch[2] = { discarded.getWritePointer (0), discarded.getWritePointer (1) };
    // In pieces of a block (of 256 frames at least): each feed then brings what a
    // block needs, and no more is left queued than a running block leaves.
    const int piece = juce::jlimit (256, discarded.getNumSamples(), blockFrames);
    for (int turn = 0; turn < maxDiscardTurns && discard > 0; ++turn)
    {
        const int got = pullOut (scratch, juce::jmin (discard, piece), plan, feed);
        if (got < 1)
            break;
        discard -= got;
    }
    lastStretchTempo = plan.stretchTempo;
}

// ---------------------------------------------------------------------------------
// Rendering

void StretchPath::render (juce::AudioBuffer<float>& out, const LoadedAudioData& data, const Settings& settings, const Line& line) noexcept
{
    const int total = data.samples.getNumSamples();
    const int channels = juce::jmin (out.getNumChannels(), 2);
    const int numFrames = out.getNumSamples();
    out.clear();
    if (total < 1 || data.fileSampleRate <= 0.0 || channels < 1)
        return;

    if (needsRestart (settings))
        restartAt (data, settings, cursor.getPositionBetweenWalks(), cursor.getProgress(), numFrames);

    // Slice crossfades need to be longer here: the library smears short ones.
    const int configuredFadeLength = fade.getLength();
    fade.setLength (juce::jmax (configuredFadeLength, static_cast<int> (sampleRate * 0.05)));

    const double tempoBefore = lastStretchTempo;
    auto plan = planBlock (settings, false);
    pitchSmoother.skip (juce::jmax (0, numFrames - 1));
    steer (plan, line);
    finishPlan (plan, false);
    configureLibrary (plan);
    sizeFeeds (plan, numFrames);
    // The library processes the input it holds only when it is fed, at the tempo it
    // has then. After a fast tempo it holds the tens of thousands of frames that tempo
    // needed; fed next only once its output runs low, some blocks later and at a far
    // slower tempo, it turned all of them into over a second of output in one block.
    // Processed at each step as the tempo falls, the backlog comes out about a
    // sequence per block.
    if (tempoBefore > 0.0 && plan.stretchTempo < 0.9 * tempoBefore)
        library.processHeldInput (interleavedIn.getReadPointer (0));
    if (!resampling && std::abs (plan.resampleRatio - 1.0) > neutralTolerance)
        engageResampler (plan);
    if (resampling)
        pitchResampler.setRatio (plan.resampleRatio);
    lastStretchTempo = plan.stretchTempo;
    lastSettings = settings;
    lastPlan = plan;

    const Feed feed { data, lastSettings, plan.sourceStep };
    float* const outChannels[2] = { out.getWritePointer (0), out.getWritePointer (channels > 1 ? 1 : 0) };
    const int produced = pullOut (outChannels, numFrames, plan, feed);
    if (produced == numFrames)
        keepNextBlockCovered (numFrames, plan, feed);
    if (!resampling)
        rememberRecentOutput (out, produced);

    for (int channel = 0; channel < channels; ++channel)
        juce::FloatVectorOperations::clip (out.getWritePointer (channel), out.getReadPointer (channel), -1.0f, 1.0f, produced);
    fade.setLength (configuredFadeLength);

    lastUnderrun = numFrames - produced;
    fadeOutUnderrun (out, produced, channels);
}

void StretchPath::renderTail (juce::AudioBuffer<float>& dest, int frames, const LoadedAudioData& data) noexcept
{
    frames = juce::jmin (frames, dest.getNumSamples());
    dest.clear();
    if (!primed || frames < 1 || data.samples.getNumSamples() < 1)
        return;
    const Feed feed { data, lastSettings, lastPlan.sourceStep };
    float* const channels[2] = { dest.getWritePointer (0), dest.getWritePointer (dest.getNumChannels() > 1 ? 1 : 0) };
    const int produced = pullOut (channels, frames, lastPlan, feed);
    for (int channel = 0; channel < juce::jmin (2, dest.getNumChannels()); ++channel)
        juce::FloatVectorOperations::clip (dest.getWritePointer (channel), dest.getReadPointer (channel), -1.0f, 1.0f, produced);
}

double StretchPath::getHeardProgress() const noexcept
{
    if (!primed || ledger.isEmpty())
        return cursor.getProgress();
    const double stretched = resampling ? resamplerOrigin + pitchResampler.inputIndexOfNextOutput() : library.getFramesTaken();
    return ledger.progressAt (library.inputFrameForOutput (stretched, lastStretchTempo > 0.0 ? lastStretchTempo : 1.0));
}

int StretchPath::pullOut (float* const* out, int numFrames, const BlockPlan& plan, const Feed& feed) noexcept
{
    return resampling ? pullResampled (out, numFrames, plan, feed) : pull (out, numFrames, plan, feed);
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
    resamplerOrigin = library.getFramesTaken();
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
    // beyond the first window comes out many times over: a start feeds the library's
    // lag and a block's input, and later feeds bring a margin on top; twice the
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
