/*
 * Turns one modifier descriptor and a list of target pads into changes to playback, slicing, parts
 * and effects. apply() picks the handler by type. The speed, pitch and slice handlers skip pads
 * without loaded audio and start the ones they change, whereas a reset restarts only what was
 * playing. Switching parts goes through setActivePart(), which covers the loaded pads instead of a
 * target list. Tempo, bar length and part count are read from settings when a handler runs.
 */
#include "ModifierApplication.h"

#include "ModifierPreset.h"
#include "playback/PartWindow.h"

#include <cmath>

namespace zarnquill
{
namespace
{
// A pad and its strip share one index, so the arrays below are sized by the pad count.
constexpr int numStrips = numPads;

bool isAllDigits (const ModifierShortText& text) noexcept
{
    const char* c = text.c_str();
    // Empty text is no number; like text such as 1/8, it leaves the slice count to be worked out
    // from the pad's length.
    if (*c == 0)
        return false;
    for (; *c != 0; ++c)
        if (*c < '0' || *c > '9')
            return false;
    return true;
}

int parseDigits (const ModifierShortText& text) noexcept
{
    long long value = 0;
    for (const char* c = text.c_str(); *c != 0; ++c)
    {
        value = value * 10 + (*c - '0');
        // Stopping at a million keeps a long run of digits from overflowing, and the slice count
        // is clamped to 64 afterwards anyway. The text must have passed isAllDigits(), as no
        // character is checked here.
        if (value > 1000000)
            return 1000000;
    }
    return static_cast<int> (value);
}

} // namespace

ModifierApplication::ModifierApplication (SessionSettings& s, AudioBufferManager& b, Strips& st) noexcept
    : settings (s),
      bank (b),
      strips (st)
{
}

double ModifierApplication::secondsPerBeat() const noexcept
{
    return settings.musicalTime().secondsPerBeat();
}

double ModifierApplication::secondsPerBar() const noexcept
{
    return settings.musicalTime().secondsPerBar();
}

AudioBuffer* ModifierApplication::loadedPad (int index) const noexcept
{
    // Null stands for a missing pad as well as for one without audio, so the handlers need a
    // single test.
    auto* pad = bank.getBuffer (index);
    return pad != nullptr && pad->hasAudioLoaded() ? pad : nullptr;
}

ChannelStrip* ModifierApplication::strip (int index) const noexcept
{
    return index >= 0 && index < numStrips ? strips[static_cast<size_t> (index)].get() : nullptr;
}

void ModifierApplication::startPad (AudioBuffer& pad) noexcept
{
    // A pad that is already playing gets no second play() call.
    if (!pad.isPlaying())
        pad.play();
}

void ModifierApplication::apply (const ModifierDescriptor& d, const juce::Array<int>& targets) noexcept
{
    switch (d.type)
    {
        case ModifierType::Reverse: applyReverse (targets); break;
        case ModifierType::Speed: applySpeed (d, targets); break;
        case ModifierType::Stretch: applyStretch (d, targets); break;
        case ModifierType::PitchUpOctave: applyPitchShift (12.0, targets); break;
        case ModifierType::PitchDownOctave: applyPitchShift (-12.0, targets); break;
        case ModifierType::BeatSliceRandom: applyBeatSliceRandom (d, targets); break;
        case ModifierType::ArpSlice: applyArpSlice (d, targets); break;
        case ModifierType::SliceRepeater: applySliceRepeater (d, targets); break;
        case ModifierType::PingPong: applyPingPong (d, targets); break;
        case ModifierType::BufferDelayOn: applyBufferDelayOn (d, targets); break;
        case ModifierType::BufferReverbOn: applyBufferReverbOn (d, targets); break;
        case ModifierType::BufferLowPassOn: applyFilterSweep (true, targets); break;
        case ModifierType::BufferHighPassOn: applyFilterSweep (false, targets); break;
        case ModifierType::BufferVolumeRampDown: applyBufferVolumeRampDown (d, targets); break;
        case ModifierType::BufferTremoloOn: applyTremolo (targets); break;
        case ModifierType::BufferDelayDubBurst: applyBufferDelayDubBurst (d, targets); break;
        case ModifierType::BufferChorusOn: applyBufferChorusOn (d, targets); break;
        case ModifierType::BufferAutoPan: applyBufferAutoPan (d, targets); break;
        case ModifierType::BufferSampleHoldLowPass: applySampleHold (true, d, targets); break;
        case ModifierType::BufferSampleHoldHighPass: applySampleHold (false, d, targets); break;
        case ModifierType::BufferGranularOn: applyBufferGranularOn (d, targets); break;
        case ModifierType::BufferGranularMomentary: applyBufferGranularMomentary (d, targets); break;
        case ModifierType::MasterHighPass: applyMasterFilter (false, d); break;
        case ModifierType::MasterLowPass: applyMasterFilter (true, d); break;
        case ModifierType::SwitchPart: applySwitchPart(); break;
        case ModifierType::SwapModifierStack: applySwapModifierStack (targets); break;
        case ModifierType::Reset: applyReset (targets); break;
        // Ducking changes nothing here; the burst belongs to the scheduler.
        case ModifierType::BufferDucking:
        case ModifierType::QuarterNoteBurst:
        case ModifierType::NoModifier:
        default:
            break;
    }
}

void ModifierApplication::applyReverse (const juce::Array<int>& targets) noexcept
{
    for (int index : targets)
        if (auto* pad = loadedPad (index))
        {
            const double s = pad->getSpeed();
            // Negating zero would leave the pad at rest, so a speed of 0 becomes -1. Applied
            // twice, 1.5 goes to -1.5 and back, but 0 ends at 1.
            pad->setSpeed (s == 0.0 ? -1.0 : -s);
            startPad (*pad);
        }
}

void ModifierApplication::applySpeed (const ModifierDescriptor& d, const juce::Array<int>& targets) noexcept
{
    double amount = std::abs (d.speedFactor.value_or (1.0));
    // Zero, infinite and NaN factors fall back to 1. The factor's sign was dropped above because
    // the direction is taken from the pad.
    if (amount == 0.0 || !std::isfinite (amount))
        amount = 1.0;
    for (int index : targets)
        if (auto* pad = loadedPad (index))
        {
            // The factor replaces the speed instead of multiplying it: a factor of 2 turns -0.5
            // into -2, still in reverse.
            pad->setSpeed (pad->getSpeed() < 0.0 ? -amount : amount);
            startPad (*pad);
        }
}

void ModifierApplication::applyStretch (const ModifierDescriptor& d, const juce::Array<int>& targets) noexcept
{
    const double ratio = d.stretchRatio.value_or (1.0);
    for (int index : targets)
        if (auto* pad = loadedPad (index))
        {
            pad->setStretchRatio (ratio);
            startPad (*pad);
        }
}

void ModifierApplication::applyPitchShift (double semitones, const juce::Array<int>& targets) noexcept
{
    for (int index : targets)
        if (auto* pad = loadedPad (index))
        {
            // Shifts add to the pad's current pitch, unlike speed and stretch, which overwrite: an
            // octave up followed by an octave down cancels out.
            pad->setPitchSemiTones (pad->getPitchSemiTones() + semitones);
            startPad (*pad);
        }
}

void ModifierApplication::applyBeatSliceRandom (const ModifierDescriptor& d, const juce::Array<int>& targets) noexcept
{
    // 0 means no usable request: empty text, text with other characters, or a literal 0.
    const int requested = isAllDigits (d.sliceCountText) ? parseDigits (d.sliceCountText) : 0;
    const double barSeconds = secondsPerBar();

    for (int index : targets)
    {
        auto* pad = loadedPad (index);
        if (pad == nullptr)
            continue;

        int slices = 0;
        if (requested > 0)
        {
            // A request for 2 becomes 4, one for 100 becomes 64.
            slices = juce::jlimit (4, 64, requested);
        }
        else
        {
            const double duration = pad->getDurationInSeconds();
            if (duration <= 0.0)
                continue;
            const double bars = std::max (duration / barSeconds, 1.0);
            // Two slices for each of the tsNum counts in a bar: with tsNum 4 and 2-second bars, a
            // 4-second pad is 2 bars and gets 16 slices, while a 1-second pad counts as a whole
            // bar and gets 8. The result is then held between 4 and 64.
            slices = static_cast<int> (std::lround (settings.tsNum.get() * 2.0 * bars));
            if (slices < 5)
                slices = 4;
            slices = std::min (slices, 64);
        }
        pad->setNumSlices (slices);
        pad->startContinuousRandomSlicing();
        startPad (*pad);
    }
}

void ModifierApplication::applyArpSlice (const ModifierDescriptor& d, const juce::Array<int>& targets) noexcept
{
    // Missing values become a sequence of 4 on a grid of 16, repeated twice. Length and grid are
    // clamped on both sides, the repeats only from below.
    const int length = juce::jlimit (1, 8, d.arpSequenceLength.value_or (4));
    const int grid = juce::jlimit (16, 64, d.arpGridSlices.value_or (16));
    const int repeats = std::max (1, d.arpRepeatCycles.value_or (2));
    for (int index : targets)
        if (auto* pad = loadedPad (index))
        {
            pad->startArpSlicing (grid, length, repeats);
            startPad (*pad);
        }
}

void ModifierApplication::applySliceRepeater (const ModifierDescriptor& d, const juce::Array<int>& targets) noexcept
{
    int repetitions = juce::jlimit (4, 32, d.repeaterRepetitions.value_or (8));
    const int grid = juce::jlimit (16, 64, d.repeaterGridSlices.value_or (16));
    const double barSeconds = secondsPerBar();

    for (int index : targets)
    {
        auto* pad = loadedPad (index);
        if (pad == nullptr)
            continue;

        // One repeat cycle never runs longer than a bar; the shortened count stays
        // for the pads that follow.
        const double duration = pad->getDurationInSeconds();
        if (barSeconds > 0.0 && duration > 0.0)
        {
            // Counts the slices that fit in a bar: an 8-second pad on a grid of 16 has 0.5-second
            // slices, so a 2-second bar holds 4 and a request for 8 becomes 4. A slice longer than
            // the bar still counts as one, so the result can fall below the minimum of 4 set
            // above.
            const int fit = std::max (static_cast<int> (std::floor (barSeconds / (duration / grid))), 1);
            repetitions = std::min (repetitions, fit);
        }
        pad->startSliceRepeater (grid, repetitions);
        startPad (*pad);
    }
}

void ModifierApplication::applyPingPong (const ModifierDescriptor& d, const juce::Array<int>& targets) noexcept
{
    static constexpr double divisions[] = { 1.0, 0.5, 0.25, 0.125, 0.0625 };
    // Drawn once before the loop, so that all targets share the same division. A division given in
    // the descriptor is passed on as it is.
    const double division = d.pingPongDivision.has_value() ? *d.pingPongDivision
                                                           : divisions[random.nextInt (static_cast<int> (std::size (divisions)))];
    for (int index : targets)
        if (auto* pad = loadedPad (index))
        {
            pad->setPingPongMode (true, division, settings.bpm.get(), pad->getFileSampleRate());
            startPad (*pad);
        }
}

void ModifierApplication::applyReset (const juce::Array<int>& targets) noexcept
{
    // Recorded for all pads before the first reset, so the restart below does not depend on what
    // the resets did to playback, even when a pad is listed twice.
    bool wasPlaying[numStrips] {};
    for (int i = 0; i < numStrips; ++i)
        if (auto* pad = bank.getBuffer (i))
            wasPlaying[i] = pad->isPlaying();

    for (int index : targets)
    {
        auto* pad = bank.getBuffer (index);
        // The pad's own resetToDefaults() is called from here only when it has no strip.
        if (auto* s = strip (index))
            s->reset();
        else if (pad != nullptr)
            pad->resetToDefaults();

        if (pad == nullptr)
            continue;
        pad->resetToBeginning();
        // A pad that was stopped before the reset is not started here.
        if (wasPlaying[index] && pad->hasAudioLoaded())
            startPad (*pad);
    }
}

void ModifierApplication::applySwitchPart() noexcept
{
    int n = settings.numParts.get();
    int part = 0;
    if (n > 1)
    {
        n = juce::jlimit (1, 4, n);
        const int current = settings.activePart.get();
        // The next part is the fallback: if eight draws in a row hit the current part, the switch
        // still lands on another one and the loop stays bounded. With two parts that happens about
        // once in 256 switches.
        part = (current + 1) % n;
        for (int attempt = 0; attempt < 8; ++attempt)
        {
            const int drawn = random.nextInt (n);
            if (drawn != current)
            {
                part = drawn;
                break;
            }
        }
    }
    setActivePart (part);
}

// Refits the windows without switching parts: the active part is clamped for use here but not
// written back to settings, and no pad is started.
void ModifierApplication::fitWindowsToParts() noexcept
{
    const int n = juce::jlimit (1, 4, settings.numParts.get());
    const int active = juce::jlimit (0, n - 1, settings.activePart.get());
    for (int i = 0; i < numStrips; ++i)
        if (auto* pad = loadedPad (i))
            if (const juce::int64 length = pad->getDurationInSamples(); length > 0)
            {
                // A pad already on that window (a whole sample counts as the window of
                // one part) is left alone, so it plays on undisturbed.
                const auto window = PartWindow::of (length, active, n);
                const auto current = pad->getLoopWindow();
                const auto start = current.active ? current.start : 0;
                const auto end = current.active ? current.end : length;
                if (start != window.start || end != window.end)
                    pad->setLoopWindow (window.start, window.end);
            }
}

// Stores the part and sets the window of each loaded pad that has a length. Unlike
// fitWindowsToParts(), it sets the window even where it is unchanged. A part out of range is
// clamped: with 4 parts, 7 becomes 3.
void ModifierApplication::setActivePart (int part) noexcept
{
    const int n = juce::jlimit (1, 4, settings.numParts.get());
    const int active = juce::jlimit (0, n - 1, part);
    settings.activePart = active;

    for (int i = 0; i < numStrips; ++i)
    {
        auto* pad = loadedPad (i);
        if (pad == nullptr)
            continue;
        const juce::int64 length = pad->getDurationInSamples();
        if (length <= 0)
            continue;

        const auto window = PartWindow::of (length, active, n);
        // The pad moves to where the song says it is inside its new window.
        pad->setLoopWindow (window.start, window.end);
        if (pad->getParams().randomSlicing || pad->isSliceModeActive())
        {
            // Comes after setLoopWindow(), so the slice is triggered with the new window in place.
            // Only slicing pads are started here.
            pad->triggerRandomSlice();
            startPad (*pad);
        }
    }
}

// Rotates whole modifier stacks among pads: gather the targets, add random pads if there are fewer
// than two, snapshot them all, then write each snapshot to the next pad in the list. If fewer than
// two pads can be found, nothing changes.
void ModifierApplication::applySwapModifierStack (const juce::Array<int>& targets) noexcept
{
    // Only pads with both a player and a strip take part.
    const auto swappable = [this] (int index) { return bank.getBuffer (index) != nullptr && strip (index) != nullptr; };

    int list[numStrips] {};
    int count = 0;
    // The bound on count keeps the list inside its array even if targets repeats an index.
    for (int index : targets)
        if (swappable (index) && count < numStrips)
            list[count++] = index;

    if (count < 2)
    {
        int candidates[numStrips] {};
        int numCandidates = 0;
        for (int i = 0; i < numStrips; ++i)
        {
            bool listed = false;
            for (int k = 0; k < count; ++k)
                listed = listed || list[k] == i;
            // Randomly added pads must have audio loaded; pads named in targets need not.
            if (!listed && loadedPad (i) != nullptr && swappable (i))
                candidates[numCandidates++] = i;
        }

        int toAdd = 0;
        if (count == 0 && numCandidates >= 2)
        {
            // Two to four pads are drawn, as far as the candidates allow: with 2 candidates b is 0
            // and both are taken, with 5 it is 0 to 2 and gives 2 to 4 pads.
            const int b = random.nextInt (std::min (numCandidates - 1, 3));
            toAdd = std::min (b + 2, std::min (numCandidates, 4));
        }
        else if (count == 1)
        {
            toAdd = std::min (1, numCandidates);
        }

        for (int added = 0; added < toAdd; ++added)
        {
            const int pick = random.nextInt (numCandidates);
            list[count++] = candidates[pick];
            // Closing the gap removes the picked pad from the candidates, so it cannot be drawn
            // twice.
            for (int k = pick; k < numCandidates - 1; ++k)
                candidates[k] = candidates[k + 1];
            --numCandidates;
        }
    }

    if (count < 2)
        return;

    // All snapshots are taken before the first write; otherwise the second pad would receive the
    // stack just written to the first, not the one the first had before.
    BufferModifierSnapshot snapshots[numStrips];
    for (int k = 0; k < count; ++k)
    {
        const auto* pad = bank.getBuffer (list[k]);
        const auto* padStrip = strip (list[k]);
        if (pad != nullptr && padStrip != nullptr)
            snapshots[k] = BufferModifierSnapshot::capture (*pad, *padStrip);
    }

    // Pad k takes over the stack of pad k - 1; the first takes the last one's.
    const double bpm = settings.bpm.get();
    for (int k = 0; k < count; ++k)
    {
        auto* pad = bank.getBuffer (list[k]);
        auto* padStrip = strip (list[k]);
        if (pad == nullptr || padStrip == nullptr)
            continue;
        // Adding count keeps the index from going negative: of three pads, the first reads
        // snapshot (0 + 3 - 1) % 3 = 2.
        const auto& snapshot = snapshots[(k + count - 1) % count];
        snapshot.applyTransformsTo (*pad, bpm);
        snapshot.applyEffectsTo (*padStrip);
        // A pad without audio still takes over the stack but is not started.
        if (pad->hasAudioLoaded())
            startPad (*pad);
    }
}
} // namespace zarnquill
