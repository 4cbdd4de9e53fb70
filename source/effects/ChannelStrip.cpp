/*
 * Runs one pad's audio in place through a fixed chain of effects and smooths jumps at block
 * boundaries. Preparation sizes every line and gain list; before it the chain leaves audio
 * untouched, and afterwards longer blocks are cut into pieces of the prepared size. Ducking gains
 * are taken from the incoming signal first and used later by the delay and the reverb. Each
 * stage's on state from the previous piece decides when old audio must be cleared. Damaged samples
 * are silenced on the way in, and a non-finite result silences the piece and clears the state.
 */
#include "ChannelStrip.h"

#include "realtime/TouchPages.h"

#include "StripDsp.h"
#include "playback/AudioBuffer.h"
#include "realtime/AudioThreadOutbox.h"

#include <cmath>

namespace zarnquill
{
using stripdsp::clampSafe;

namespace
{
// Both sizes the pre-delay line and caps the requested time in processReverb(), so a read can
// never reach further back than the line holds.
constexpr double reverbMaxPreDelaySeconds = 0.06;
constexpr double chorusLineSeconds = 0.03;
constexpr double duckAttackSeconds = 0.005;
// No sound reaches +36 dBFS; a sample beyond it comes from damaged data. Letting it
// in would hold the limiter and the delay's feedback pinned for seconds.
constexpr float damagedSampleMagnitude = 64.0f;

// Room for one block, the longest delay and one spare sample: 512 samples at 48 kHz with 0.03 s
// give 512 + 1440 + 1 = 1953. The lower limits keep the length positive for odd arguments.
int lineLengthFor (double sampleRate, int blockSize, double seconds)
{
    return std::max (blockSize, 1) + static_cast<int> (std::ceil (std::max (sampleRate, 1.0) * seconds)) + 1;
}

float readLine (const float* line, int length, double position) noexcept
{
    const double size = static_cast<double> (length);
    while (position < 0.0)
        position += size;
    // Also needed after the first loop: a tiny negative position plus the size can round to
    // exactly the size, one past the end.
    while (position >= size)
        position -= size;
    auto index = static_cast<int> (position);
    if (index >= length)
        index = length - 1;
    const auto fraction = static_cast<float> (position - static_cast<double> (index));
    // The last sample's neighbour is the first one, since the line is a ring.
    const int next = index + 1 < length ? index + 1 : 0;
    return line[index] + fraction * (line[next] - line[index]);
}
} // namespace

ChannelStrip::ChannelStrip (AudioBuffer* padToProcess) : pad (padToProcess)
{
}

void ChannelStrip::prepareDSP (double newSampleRate, int newBlockSize)
{
    // The negated comparison also refuses NaN, for which every ordinary comparison is false.
    if (!(newSampleRate > 0.0) || !std::isfinite (newSampleRate))
        return; // nothing to prepare for; the chain passes audio through untouched
    // A smaller block at the same rate keeps everything, tails included. A new rate or a larger
    // block goes on to rebuild and clear it all.
    if (prepared && newSampleRate == sampleRate && newBlockSize <= blockSize)
        return;

    const int size = std::max (newBlockSize, 1);
    // Always two channels, so a pad may change between mono and stereo without a new preparation.
    const juce::dsp::ProcessSpec spec { newSampleRate, static_cast<juce::uint32> (size), 2 };

    // Parameters first: preparing then starts the reverb's gain smoothing at them,
    // instead of fading from the framework's defaults (which include a dry signal).
    juce::dsp::Reverb::Parameters parameters;
    parameters.roomSize = reverbRoomSize;
    parameters.damping = reverbDamping;
    parameters.wetLevel = 1.0f;
    parameters.dryLevel = 0.0f;
    parameters.width = 1.0f;
    parameters.freezeMode = 0.0f;
    reverb.setParameters (parameters);
    reverb.prepare (spec);
    reverb.reset();

    // Settings first: prepare() then starts the output gain at its final value
    // instead of gliding down from the default threshold's much larger make-up.
    limiter.setThreshold (limiterThresholdDb);
    limiter.setRelease (limiterReleaseMs);
    limiter.prepare (spec);

    sampleRate = newSampleRate;
    blockSize = size;

    preDelayLength = lineLengthFor (sampleRate, size, reverbMaxPreDelaySeconds);
    preDelayLine.setSize (2, preDelayLength, false, true, false);
    touchEveryPage (preDelayLine);
    preDelayWriteIndex = 0;
    reverbInput.setSize (2, size, false, true, false);

    delay.prepare (sampleRate, size);

    chorusLength = lineLengthFor (sampleRate, size, chorusLineSeconds);
    chorusLine.setSize (2, chorusLength, false, true, false);
    touchEveryPage (chorusLine);
    chorusWriteIndex = 0;

    for (auto* filters : { &lowPass, &highPass, &delayHighCut, &shLowPass, &shHighPass })
        filters->reset();
    // Designs depend on the sample rate, so they are made again here even if no cutoff changed.
    // They use the current settings, so that the first block does not start from a stale filter.
    lowPass.forceDesign (sampleRate, clampSafe (lpfCut, 20.0f, 20000.0f), StripFilterPair::butterworthQ);
    highPass.forceDesign (sampleRate, clampSafe (hpfCut, 20.0f, 1000.0f), StripFilterPair::butterworthQ);
    delayHighCut.forceDesign (sampleRate, clampSafe (dlyHiCut, 1000.0f, 12000.0f), StripFilterPair::butterworthQ);
    shLowPass.forceDesign (sampleRate, clampSafe (shLpfCut, 20.0f, 20000.0f), clampSafe (shLpfQ, 0.1f, 10.0f));
    shHighPass.forceDesign (sampleRate, clampSafe (shHpfCut, 20.0f, 20000.0f), clampSafe (shHpfQ, 0.1f, 10.0f));

    // One gain per sample of the largest piece; this is why processChunk() must not be given more
    // than the prepared size.
    duckGains.allocate (static_cast<size_t> (size), true);
    tremoloGains.allocate (static_cast<size_t> (size), true);
    duckEnvelope = 0.0f;

    granular.prepare (sampleRate);

    declickLength.store (0, std::memory_order_release);
    declickPosition = 0;
    declickStep[0] = declickStep[1] = 0.0f;
    lastOutput[0] = lastOutput[1] = 0.0f;

    // With all stages marked as off, whichever is on in the next block counts as newly switched on
    // and starts from cleared state.
    delayWasOn = chorusWasOn = reverbWasOn = granularWasOn = false;
    highPassEntry = lowPassEntry = shLowPassEntry = shHighPassEntry = FilterEntry();
    // About 3 ms, 144 samples at 48 kHz. The minimum of 16 holds at very low rates and keeps the
    // later division by this length valid.
    filterEntryLength = juce::jmax (16, static_cast<int> (sampleRate * 0.003));
    nonFiniteReported = false;
    // Set last, after everything the chain relies on is in place.
    prepared = true;
}

// ---------------------------------------------------------------------------------
// Filter designs

void ChannelStrip::updateLowPassCoeffs (float frequency) noexcept
{
    lowPass.designIfChanged (sampleRate, clampSafe (frequency, 20.0f, 20000.0f), StripFilterPair::butterworthQ);
}

void ChannelStrip::updateHighPassCoeffs (float frequency) noexcept
{
    // The high-pass stops at 1000 Hz, far below the low-pass's limit: a request for 3000 Hz is
    // designed at 1000 Hz.
    highPass.designIfChanged (sampleRate, clampSafe (frequency, 20.0f, 1000.0f), StripFilterPair::butterworthQ);
}

void ChannelStrip::updateDelayHighCutCoeffs (float frequency) noexcept
{
    delayHighCut.designIfChanged (sampleRate, clampSafe (frequency, 1000.0f, 12000.0f), StripFilterPair::butterworthQ);
}

void ChannelStrip::updateSHLowPassCoeffs (float frequency, float q) noexcept
{
    shLowPass.designIfChanged (sampleRate, clampSafe (frequency, 20.0f, 20000.0f), clampSafe (q, 0.1f, 10.0f));
}

void ChannelStrip::updateSHHighPassCoeffs (float frequency, float q) noexcept
{
    shHighPass.designIfChanged (sampleRate, clampSafe (frequency, 20.0f, 20000.0f), clampSafe (q, 0.1f, 10.0f));
}

void ChannelStrip::setDelayTapTimesMs (const juce::Array<float>& taps) noexcept
{
    // An empty array arrives as a count of zero, the same request that reset() makes.
    delay.setTapTimesMs (taps.begin(), taps.size());
}

// ---------------------------------------------------------------------------------
// The chain

void ChannelStrip::processDSPChain (juce::AudioBuffer<float>& block) noexcept
{
    const int total = block.getNumSamples();
    if (!prepared || total < 1 || block.getNumChannels() < 1)
        return;

    // Decaying filters and tails run down into denormal numbers, which are very slow on many
    // processors. They are flushed to zero until this method returns.
    juce::ScopedNoDenormals noDenormals;

    // Tells the sweeps and the volume fade how far into the host's block the current piece begins.
    chunkOffset = 0;
    if (total <= blockSize)
    {
        processChunk (block);
        return;
    }

    // A block longer than prepared for runs in pieces: the lines and gain lists keep
    // their size and nothing is allocated. (A view of up to 32 channels allocates
    // nothing either.)
    for (int start = 0; start < total; start += blockSize)
    {
        // A view into the caller's memory, so the work is still done in place. Prepared for 512, a
        // block of 1200 runs as 512, 512 and 176.
        juce::AudioBuffer<float> piece (block.getArrayOfWritePointers(), std::min (block.getNumChannels(), 2), start,
            std::min (blockSize, total - start));
        // The envelopes do not move during a block, so without this offset each piece would replay
        // the first piece's stretch of the sweep.
        chunkOffset = start;
        processChunk (piece);
    }
}

// Looks ahead along the volume envelope without moving it, turning samples into the bars it counts
// in. The limit of 1 means a fade can lower the level but not raise it.
float ChannelStrip::volumeAfter (int samples) const noexcept
{
    return clampSafe (volEnv.valueAfter (barsPerSample * static_cast<float> (samples), volGain), 0.0f, 1.0f);
}

void ChannelStrip::processChunk (juce::AudioBuffer<float>& block) noexcept
{
    // Lines and filters exist for two channels; further channels pass through unchanged.
    const int numChannels = std::min (block.getNumChannels(), 2);
    const int numSamples = block.getNumSamples();

    // Must run before anything reads the block, because a single NaN in a feedback path would stay
    // there.
    if (replaceDamagedInput (block, numChannels, numSamples))
        reportNonFinite();

    // A mix too small to hear counts as off, so the grains start afresh once it rises.
    const bool granularOn = fxGran && grMix > 0.0001f;
    clearStagesSwitchedOn (fxDelay, fxChorus, fxReverb, granularOn);

    // Measured ahead of the filters, so the ducking follows the pad's own level and not what the
    // effects make of it.
    if (duckOn)
        computeDuckGains (block, numChannels, numSamples);

    // The sweeps move their cutoff every few dozen samples along their line: one
    // cutoff for a whole block would step audibly at large host blocks.
    if (fxHpf)
        for (int start = 0; start < numSamples; start += sweepStep)
        {
            updateHighPassCoeffs (hpfEnv.valueAfter (barsPerSample * static_cast<float> (chunkOffset + start), hpfCut));
            processFilterStage (highPass, highPassEntry, block, numChannels, start, std::min (sweepStep, numSamples - start));
        }
    // Recorded while the filter is off too. That makes the next switch-on reset the filter and
    // fade it in.
    highPassEntry.wasOn = fxHpf;
    if (fxLpf)
        for (int start = 0; start < numSamples; start += sweepStep)
        {
            updateLowPassCoeffs (lpfEnv.valueAfter (barsPerSample * static_cast<float> (chunkOffset + start), lpfCut));
            processFilterStage (lowPass, lowPassEntry, block, numChannels, start, std::min (sweepStep, numSamples - start));
        }
    lowPassEntry.wasOn = fxLpf;
    if (fxShLpf)
    {
        // These two filters have no sweep, so one design serves the whole piece.
        updateSHLowPassCoeffs (shLpfCut, shLpfQ);
        processFilterStage (shLowPass, shLowPassEntry, block, numChannels, 0, numSamples);
    }
    shLowPassEntry.wasOn = fxShLpf;
    if (fxShHpf)
    {
        updateSHHighPassCoeffs (shHpfCut, shHpfQ);
        processFilterStage (shHighPass, shHighPassEntry, block, numChannels, 0, numSamples);
    }
    shHighPassEntry.wasOn = fxShHpf;
    if (fxDelay)
    {
        updateDelayHighCutCoeffs (dlyHiCut);
        // Without ducking no gains are handed over, since the list would still hold those of an
        // earlier piece.
        delay.process (block, numSamples, *this, duckOn ? duckGains.get() : nullptr, delayHighCut);
    }
    if (fxTrem && tremD > 0.0f)
        processTremolo (block, numChannels, numSamples);
    if (fxChorus)
        processChorus (block, numChannels, numSamples);
    if (fxPan && numChannels == 2)
        processAutoPan (block, numSamples);
    if (granularOn)
        granular.process (block, numSamples, grDenHz, grSzMs, grPtSp, grMix, grTex);
    else
        granular.listen (block, numSamples);
    if (fxVolRamp)
    {
        // The fade's straight line runs through the block sample by sample: a gain
        // held for a whole block would step audibly at large host blocks.
        const float from = volumeAfter (chunkOffset), to = volumeAfter (chunkOffset + numSamples);
        if (from < 0.9999f || to < 0.9999f)
            for (int c = 0; c < numChannels; ++c)
                block.applyGainRamp (c, 0, numSamples, from, to);
    }

    // Runs ahead of the reverb, so that a peak is held down before it can feed the reverb's tail.
    runLimiter (block, numChannels, numSamples);

    if (fxReverb)
        processReverb (block, numChannels, numSamples);

    // Input and settings are screened, so nothing inside the chain should turn
    // non-finite; should it happen anyway, clear every state that could hold it, so
    // the next block starts clean instead of staying poisoned.
    if (!outputIsFinite (block, numChannels, numSamples))
    {
        // Clearing the state alone is not enough: the samples already written to the block are bad
        // as well, so they are silenced next.
        clearProcessingState();
        for (int c = 0; c < numChannels; ++c)
            block.clear (c, 0, numSamples);
        ++nonFiniteRecoveries;
        reportNonFinite();
    }
}

// Follows the average level of the channels with a fast rise and a slower, adjustable fall, and
// turns it into one gain per sample. The rise covers about 63 % of a jump in 5 ms; at 48 kHz its
// factor is about 0.0042 per sample.
void ChannelStrip::computeDuckGains (const juce::AudioBuffer<float>& block, int numChannels, int numSamples) noexcept
{
    const double rate = std::max (sampleRate, 1.0);
    const auto attack = static_cast<float> (1.0 - std::exp (-1.0 / (rate * duckAttackSeconds)));
    const auto release = static_cast<float> (1.0 - std::exp (-1.0 / (rate * clampSafe (static_cast<double> (duckRel), 5.0, 2000.0) / 1000.0)));
    const float amount = clampSafe (duckAmt, 0.0f, 1.0f);
    // Averaging makes a mono pad duck as much as a stereo pad with the same signal on both sides.
    const float channelScale = 1.0f / static_cast<float> (numChannels);

    const float* left = block.getReadPointer (0);
    const float* right = numChannels > 1 ? block.getReadPointer (1) : nullptr;
    float* gains = duckGains.get();

    for (int i = 0; i < numSamples; ++i)
    {
        float level = std::abs (left[i]);
        if (right != nullptr)
            level += std::abs (right[i]);
        level *= channelScale;
        duckEnvelope += (level > duckEnvelope ? attack : release) * (level - duckEnvelope);
        // Ducking is complete from an envelope of 0.25 upwards. With an amount of 0.8, an envelope
        // of 0.125 gives 1 - 0.8 * 0.5 = 0.6.
        gains[i] = 1.0f - amount * juce::jlimit (0.0f, 1.0f, 4.0f * duckEnvelope);
    }
}

void ChannelStrip::processFilterStage (StripFilterPair& filters, FilterEntry& entry, juce::AudioBuffer<float>& block, int numChannels,
    int startSample, int numSamples) noexcept
{
    if (!entry.wasOn)
    {
        // Old filter memory would sound as a click, and a filter starting from rest differs from
        // the dry signal. So the state is cleared and the filtered sound is faded in over the dry
        // one.
        filters.reset();
        entry.fadeRemaining = filterEntryLength;
        entry.wasOn = true;
    }
    // The fade may span several calls. With 144 samples to fade and calls of 64, it takes 64, 64
    // and then 16, and done carries on at 0, 64 and 128.
    const int fading = juce::jmin (entry.fadeRemaining, numSamples);
    const int done = filterEntryLength - entry.fadeRemaining;
    for (int c = 0; c < numChannels; ++c)
    {
        auto* samples = block.getWritePointer (c, startSample);
        for (int i = 0; i < fading; ++i)
        {
            const float dry = samples[i];
            const float wet = filters.processSample (c, dry);
            // The added 1 makes the last faded sample fully filtered, so the unfaded part
            // continues from it without a step.
            const float amount = static_cast<float> (done + i + 1) / static_cast<float> (filterEntryLength);
            samples[i] = dry + (wet - dry) * amount;
        }
        if (numSamples > fading)
            filters.process (samples + fading, c, numSamples - fading);
    }
    // Counted down after the loop because each channel needs the same starting point.
    entry.fadeRemaining -= fading;
}

void ChannelStrip::processTremolo (juce::AudioBuffer<float>& block, int numChannels, int numSamples) noexcept
{
    const float depth = clampSafe (tremD, 0.0f, 1.0f);
    const double step = stripdsp::phaseIncrement (tremHz, 0.01f, sampleRate);
    float* gains = tremoloGains.get();
    stripdsp::SineRotor sine (tremoloPhase, step);
    for (int i = 0; i < numSamples; ++i)
    {
        // Moves the sine from -1..1 to 0..1 and scales it by the depth: at 0.6 the gain swings
        // between 0.4 and 1, so the tremolo only ever lowers the level.
        gains[i] = depth * static_cast<float> ((sine.sine() + 1.0) * 0.5) + (1.0f - depth);
        // The stored phase is kept in step with the rotor, so that the next piece picks up the
        // wave where this one stops.
        stripdsp::advancePhase (tremoloPhase, step);
        sine.advance();
    }
    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::multiply (block.getWritePointer (c), gains, numSamples);
}

void ChannelStrip::processChorus (juce::AudioBuffer<float>& block, int numChannels, int numSamples) noexcept
{
    const double rate = std::max (sampleRate, 1.0);
    // From milliseconds to samples: 20 ms at 48 kHz is 960. A depth of 1 adds a swing of 5 ms, or
    // 240 samples, so the delay moves between 720 and 1200.
    const double base = clampSafe (static_cast<double> (chDlyMs), -1.0e4, 1.0e4) / 1000.0 * rate;
    const double depth = rate * clampSafe (static_cast<double> (chDep), -100.0, 100.0) * 5.0 / 1000.0;
    const float mix = clampSafe (chMix, 0.0f, 1.0f);
    const double step = stripdsp::phaseIncrement (chHz, 0.01f, sampleRate);
    const double longest = static_cast<double> (chorusLength - 2);

    float* data[2] = { block.getWritePointer (0), numChannels > 1 ? block.getWritePointer (1) : nullptr };
    stripdsp::SineRotor sine (chorusPhase, step);
    for (int i = 0; i < numSamples; ++i)
    {
        // The upper limit keeps the read position from running past the oldest sample into the
        // newest, and the lower one keeps it behind the write index.
        const double delaySamples = clampSafe (base + depth * sine.sine(), 0.5, longest);
        const double readPosition = static_cast<double> (chorusWriteIndex) - delaySamples;
        for (int c = 0; c < numChannels; ++c)
        {
            float* line = chorusLine.getWritePointer (c);
            const float dry = data[c][i];
            // Written before the read: at the shortest delay of half a sample, the interpolation
            // needs the current sample as its second neighbour.
            line[chorusWriteIndex] = dry;
            data[c][i] = dry + mix * readLine (line, chorusLength, readPosition);
        }
        stripdsp::advancePhase (chorusPhase, step);
        sine.advance();
        // Moves on after both channels, which share the one index.
        if (++chorusWriteIndex >= chorusLength)
            chorusWriteIndex = 0;
    }
}

void ChannelStrip::processAutoPan (juce::AudioBuffer<float>& block, int numSamples) noexcept
{
    const double depth = clampSafe (static_cast<double> (panDep), 0.0, 1.0);
    const float mix = clampSafe (panMix, 0.0f, 1.0f);
    const double step = stripdsp::phaseIncrement (panHz, 0.01f, sampleRate);
    float* left = block.getWritePointer (0);
    float* right = block.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        // The angle swings between 0 and a quarter turn at full depth and rests in the middle at
        // zero depth. Cosine and sine then give both sides about 0.71, and their squares always
        // add up to 1, so the power stays even while the sound moves.
        const double angle = (0.5 + 0.5 * depth * std::sin (panPhase)) * stripdsp::halfPi;
        // Taken before either side is overwritten, since both outputs need the original pair.
        const float mono = 0.5f * (left[i] + right[i]);
        left[i] = left[i] * (1.0f - mix) + mix * mono * static_cast<float> (std::cos (angle));
        right[i] = right[i] * (1.0f - mix) + mix * mono * static_cast<float> (std::sin (angle));
        stripdsp::advancePhase (panPhase, step);
    }
}

void ChannelStrip::runLimiter (juce::AudioBuffer<float>& block, int numChannels, int numSamples) noexcept
{
    // A view of the processed channels alone, so the limiter works in place and nothing is copied.
    juce::dsp::AudioBlock<float> view (block.getArrayOfWritePointers(), static_cast<size_t> (numChannels), 0,
        static_cast<size_t> (numSamples));
    limiter.process (juce::dsp::ProcessContextReplacing<float> (view));
}

void ChannelStrip::processReverb (juce::AudioBuffer<float>& block, int numChannels, int numSamples) noexcept
{
    const double rate = std::max (sampleRate, 1.0);
    const double preDelay = clampSafe (rate * static_cast<double> (revPdMs) / 1000.0, 0.0,
        reverbMaxPreDelaySeconds * sampleRate);
    // Whole samples are enough because the time does not sweep: 20 ms at 44.1 kHz is 882 samples.
    const auto delaySamples = static_cast<int> (preDelay);

    for (int c = 0; c < numChannels; ++c)
    {
        const float* source = block.getReadPointer (c);
        float* line = preDelayLine.getWritePointer (c);
        float* input = reverbInput.getWritePointer (c);
        // Each channel starts at the same stored index; the member moves on only after all
        // channels have written.
        int write = preDelayWriteIndex;
        for (int i = 0; i < numSamples; ++i)
        {
            // The line is filled even with no pre-delay, so that raising the time later finds
            // recent audio in it.
            line[write] = source[i];
            int read = write - delaySamples;
            // One addition is enough, as the delay is shorter than the line: in a line of 100,
            // index 5 less 20 is -15 and becomes 85.
            if (read < 0)
                read += preDelayLength;
            input[i] = delaySamples < 1 ? source[i] : line[read];
            if (++write >= preDelayLength)
                write = 0;
        }
    }
    preDelayWriteIndex = (preDelayWriteIndex + numSamples) % preDelayLength;

    juce::dsp::AudioBlock<float> wetBlock (reverbInput.getArrayOfWritePointers(), static_cast<size_t> (numChannels), 0,
        static_cast<size_t> (numSamples));
    reverb.process (juce::dsp::ProcessContextReplacing<float> (wetBlock));

    const float level = clampSafe (revWet, -1.0f, 1.0e6f);
    // The test for a negative level matters because a fractional power of a negative number is
    // NaN. A level of 0.5 gives a wet gain of about 0.55 and a dry gain of 0.85; at 1 they are 1
    // and 0.7.
    const float wetGain = level < 0.0f ? 0.0f : std::pow (std::min (level, 1.0f), 0.85f);
    const float dryGain = juce::jlimit (0.7f, 1.0f, 1.0f - 0.3f * level);
    // Ducking acts on the reverb's sound alone; the dry signal keeps its level.
    const float* gains = duckOn ? duckGains.get() : nullptr;

    for (int c = 0; c < numChannels; ++c)
    {
        float* out = block.getWritePointer (c);
        const float* wet = reverbInput.getReadPointer (c);
        for (int i = 0; i < numSamples; ++i)
            out[i] = out[i] * dryGain + wet[i] * wetGain * (gains != nullptr ? gains[i] : 1.0f);
    }

    // Dry and wet together can rise above the threshold again, although the dry part was limited
    // before.
    runLimiter (block, numChannels, numSamples);
}

// ---------------------------------------------------------------------------------
// Boundary declick

void ChannelStrip::startBoundaryDeclick (int lengthSamples) noexcept
{
    // The position is reset before the length is published. The release here pairs with the
    // acquire in applyBoundaryDeclick(), so whoever sees the new length also sees position 0. A
    // length of zero or less means no correction.
    declickPosition = 0;
    declickLength.store (std::max (lengthSamples, 0), std::memory_order_release);
}

void ChannelStrip::applyBoundaryDeclick (juce::AudioBuffer<float>& block) noexcept
{
    const int numChannels = std::min (block.getNumChannels(), 2);
    const int numSamples = block.getNumSamples();
    if (numChannels < 1 || numSamples < 1)
        return;

    const int length = declickLength.load (std::memory_order_acquire);
    if (length > 0)
    {
        // The jump is measured once, at the first sample after the request. Later blocks of the
        // same correction keep using it.
        if (declickPosition == 0)
            for (int c = 0; c < numChannels; ++c)
                declickStep[c] = block.getSample (c, 0) - lastOutput[c];

        // A falling half cosine that starts just below 1 and ends just above 0. For a length of 3
        // the weights are about 0.85, 0.5 and 0.15, so most of the jump is removed at first and
        // the signal then returns to itself.
        const double scale = juce::MathConstants<double>::pi / static_cast<double> (length + 1);
        for (int i = 0; i < numSamples && declickPosition + 1 + i <= length; ++i)
        {
            const int k = declickPosition + 1 + i;
            const auto correction = static_cast<float> ((std::cos (k * scale) + 1.0) * 0.5);
            for (int c = 0; c < numChannels; ++c)
                block.getWritePointer (c)[i] -= declickStep[c] * correction;
        }

        // A correction longer than the block continues in the next one from here.
        declickPosition = std::min (declickPosition + numSamples, length);
        if (declickPosition >= length)
        {
            declickLength.store (0, std::memory_order_release);
            declickPosition = 0;
        }
    }

    for (int c = 0; c < numChannels; ++c)
    {
        // Remembered for every block, with or without a correction running, because a later one
        // starts from it. A non-finite value would spoil that whole correction, so it is stored as
        // zero.
        const float last = block.getSample (c, numSamples - 1);
        lastOutput[c] = std::isfinite (last) ? last : 0.0f;
    }
}

// ---------------------------------------------------------------------------------
// State

void ChannelStrip::reset() noexcept
{
    // Assigning fresh base objects restores every setting and envelope to its default in one go,
    // including ones added later, and leaves the prepared lines and sizes alone.
    static_cast<Settings&> (*this) = Settings();
    static_cast<Envelopes&> (*this) = Envelopes();
    delay.setTapTimesMs (nullptr, 0);
    granular.resetGrains();
    declickLength.store (0, std::memory_order_release);
    declickPosition = 0;
    declickStep[0] = declickStep[1] = 0.0f;
    if (pad != nullptr)
        pad->resetToDefaults();
}

void ChannelStrip::setRandomSeed (juce::int64 seed) noexcept
{
    random.setSeed (seed);
    // Derived from the strip's seed so that the grains do not repeat the strip's own draws: seed 1
    // gives 7936. Neighbouring pads, one apart in seed, end up 7919 apart here.
    granular.setRandomSeed (seed * 7919 + 17);
}

void ChannelStrip::clearStagesSwitchedOn (bool delayOn, bool chorusOn, bool reverbOn, bool granularOn) noexcept
{
    // A line holds what the stage heard when it last ran, possibly minutes ago; a
    // stage switching on must not play that back.
    if (delayOn && !delayWasOn)
    {
        delay.clear();
        // The filter in the delay's path holds traces of the same old audio, so it is cleared
        // together with the line.
        delayHighCut.reset();
    }
    if (chorusOn && !chorusWasOn)
        chorusLine.clear();
    if (reverbOn && !reverbWasOn)
    {
        preDelayLine.clear();
        reverb.reset();
    }
    // The granular ring is the exception: it listens while the cloud is off, so
    // grains read the pad's recent audio from the first block.
    if (granularOn && !granularWasOn)
        granular.resetGrains();

    // Stored after the comparisons above, which need the states of the previous piece.
    delayWasOn = delayOn;
    chorusWasOn = chorusOn;
    reverbWasOn = reverbOn;
    granularWasOn = granularOn;
}

// Works sample by sample, so the rest of a block with one bad value still plays. A magnitude of
// exactly 64 passes; anything larger, infinities included, becomes zero.
bool ChannelStrip::replaceDamagedInput (juce::AudioBuffer<float>& block, int numChannels, int numSamples) noexcept
{
    bool found = false;
    for (int c = 0; c < numChannels; ++c)
    {
        const float* read = block.getReadPointer (c);
        for (int i = 0; i < numSamples; ++i)
            if (!(std::abs (read[i]) <= damagedSampleMagnitude)) // also true for NaN
            {
                block.setSample (c, i, 0.0f);
                found = true;
            }
    }
    return found;
}

bool ChannelStrip::outputIsFinite (const juce::AudioBuffer<float>& block, int numChannels, int numSamples) const noexcept
{
    // Stops at the first bad sample, since one is enough for the caller to discard the whole
    // piece.
    for (int c = 0; c < numChannels; ++c)
    {
        const float* read = block.getReadPointer (c);
        for (int i = 0; i < numSamples; ++i)
            if (!std::isfinite (read[i]))
                return false;
    }
    return true;
}

// Clears what holds past audio or levels. Settings, envelopes and the phases of the modulation
// effects stay, so the sound resumes as configured.
void ChannelStrip::clearProcessingState() noexcept
{
    for (auto* filters : { &lowPass, &highPass, &delayHighCut, &shLowPass, &shHighPass })
        filters->reset();
    delay.clear();
    preDelayLine.clear();
    chorusLine.clear();
    reverb.reset();
    limiter.reset();
    granular.reset();
    duckEnvelope = 0.0f;
    declickStep[0] = declickStep[1] = 0.0f;
    lastOutput[0] = lastOutput[1] = 0.0f;
}

void ChannelStrip::reportNonFinite() noexcept
{
    // One line per preparation: a pad with lasting damage would otherwise post one for every
    // block. The silencing itself goes on regardless.
    if (nonFiniteReported)
        return;
    nonFiniteReported = true;
    // Pads are shown counting from 1, so 0 stands for a strip without a pad.
    if (logSink != nullptr)
        logSink->postLogLine ("Channel strip: damaged audio on pad ", pad != nullptr ? pad->padIndex + 1 : 0,
            ", replaced by silence", juce::String());
}
} // namespace zarnquill
