#pragma once

#include "AudioBufferParams.h"
#include "LoopWindow.h"

#include <atomic>
#include <optional>

namespace zarnquill
{
// The play region (the loop window, or the whole sample) cut into equal slices.
struct SliceGrid
{
    juce::int64 regionStart = 0;
    double regionLength = 1.0;
    int slices = 1;
    int total = 0;

    static SliceGrid of (const LoopWindow& window, int slices, int total) noexcept;

    // Where a slice starts, and the frame after its end; 0 for a slice not in the grid.
    double start (int slice) const noexcept;
    double end (int slice) const noexcept;
    double last (int slice) const noexcept { return end (slice) - 1.0; }
    // The slice a position lies in.
    int sliceAt (double position) const noexcept;
    // How far a playhead moving in `direction` has to go to the slice's edge.
    double distanceToEdge (double position, int slice, double direction) const noexcept;
};

// Which slice plays: a slice triggered by hand, random slices, arp sequences and the
// repeater (a sequence of one slice), and the look-ahead that the stretch path uses
// to fade the next slice in under the current one before the jump. The slice
// settings live in the pad's AudioBufferParams; this class keeps the rules.
class SliceSequencer
{
public:
    explicit SliceSequencer (AudioBufferParams& settings) noexcept : params (settings) {}

    // Slice choices draw from this generator; a seed makes them repeatable.
    void setRandomSeed (juce::int64 seed) noexcept { random.setSeed (seed); }

    // Commands.
    void trigger (int slice) noexcept;
    void triggerRandom() noexcept;
    void startContinuousRandom() noexcept;
    void startArp (int numSlices, int sequenceLength, int repeats);
    void startRepeater (int numSlices, int repeats);
    void stopArp() noexcept;
    // Leaves slice mode and forgets any sequence.
    void exit() noexcept;
    // Back to the first slice, out of slice mode (new data, a restart).
    void rewind() noexcept;

    bool isActive() const noexcept { return active.load(); }
    int getCurrentSlice() const noexcept { return currentSlice.load(); }
    // The slice that follows the current one, when it is known ahead; -1 otherwise.
    int getNextSliceIndex() const noexcept;

    // At the playhead. A slice triggered since the last call, if any.
    std::optional<int> takeJump (bool withLookAhead) noexcept;
    // The slice after the one that just finished, or -1 when it plays again. With
    // the look-ahead, a random choice is drawn one slice ahead.
    int chooseNext (bool withLookAhead) noexcept;
    void setCurrentSlice (int slice) noexcept { currentSlice.store (slice); }

    // The look-ahead.
    void resetLookAhead() noexcept;
    // The playback direction changed: what was faded in no longer comes next.
    void forgetPrimed() noexcept;
    bool isPrimed() const noexcept { return lookAhead.primed; }
    // Whether the look-ahead would start once the playhead nears the slice's edge.
    bool canPrime() const noexcept { return !lookAhead.primed && getNextSliceIndex() >= 0; }
    // Starts fading the next slice in when the playhead is within `reach` frames of
    // the current slice's edge.
    void primeIfNear (double position, const SliceGrid& grid, double direction, int reach) noexcept;
    // Where the playhead goes on in `slice` when the look-ahead has already been
    // playing it; ends the look-ahead either way.
    std::optional<double> takePrimed (int slice) noexcept;
    // Mixes the slice faded in ahead into `frames` frames of `dest`, and moves it on.
    void blendPrimed (const float* const* source, int total, float* const* dest, int channels, int frames, double step) noexcept;

private:
    void redrawSequence() noexcept;
    void advanceSequence() noexcept;

    struct LookAhead
    {
        int nextSlice = -1; // a random choice drawn ahead
        bool primed = false;
        int primedSlice = -1;
        double primedPosition = 0.0;
        int primeProgress = 0, primeLength = 0;
    };

    AudioBufferParams& params;
    juce::Random random;
    std::atomic<bool> active { false };
    std::atomic<int> requestedSlice { 0 };
    std::atomic<int> currentSlice { 0 };
    std::atomic<bool> jumpPending { false };
    LookAhead lookAhead;
};
} // namespace zarnquill
