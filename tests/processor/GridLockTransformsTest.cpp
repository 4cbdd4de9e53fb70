// Loops stay on the song's grid through what modifiers do to them: a pad whose
// transform has ended plays its clicks where an untouched copy of the same loop does.
#include "GridLockRig.h"

#include <gtest/gtest.h>

namespace grid_lock_transforms_test
{
using namespace gridlock;

namespace
{
constexpr double beat = 24000.0; // 120 BPM

struct Row
{
    const char* name;
    std::vector<std::pair<ModifierType, juce::String>> firings; // at bars 2, 3, ... on pad 2
    bool recallAtBarThree = false; // a preset of plain pads, queued for the second firing
};

// The worst offset, in samples, between pad 2's clicks and pad 1's from `fromBeat` on;
// a click of another height (another beat of the loop) counts as a whole beat off.
double worstOffset (const Rig& rig, int fromBeat, int toBeat)
{
    double worst = 0.0;
    for (int b = fromBeat; b < toBeat; ++b)
    {
        const auto untouched = beatAt (rig.padAudio (0), b * beat, beat);
        const auto transformed = beatAt (rig.padAudio (1), b * beat, beat);
        const bool sameBeat = std::abs (transformed.peak - untouched.peak) <= 0.02f * untouched.peak;
        worst = std::max (worst, sameBeat ? std::abs (transformed.offset - untouched.offset) : beat);
    }
    return worst;
}
} // namespace

TEST (GridLock, APadIsBackOnTheGridWhenItsTransformEnds)
{
    const auto ofType = [] (ModifierType type, const char* text = "") { return std::make_pair (type, juce::String (text)); };
    const Row rows[] = {
        { "speed 0.5 for a bar", { ofType (ModifierType::Speed, "0.5"), ofType (ModifierType::Speed, "1") } },
        { "speed 1.5 for a bar", { ofType (ModifierType::Speed, "1.5"), ofType (ModifierType::Speed, "1") } },
        { "stretch 0.5 for a bar", { ofType (ModifierType::Stretch, "0.5"), ofType (ModifierType::Stretch, "1") } },
        { "stretch 1.5 for a bar", { ofType (ModifierType::Stretch, "1.5"), ofType (ModifierType::Stretch, "1") } },
        { "an octave up, then down", { ofType (ModifierType::PitchUpOctave), ofType (ModifierType::PitchDownOctave) } },
        { "an octave down, then up", { ofType (ModifierType::PitchDownOctave), ofType (ModifierType::PitchUpOctave) } },
        { "reversed for a bar", { ofType (ModifierType::Reverse), ofType (ModifierType::Reverse) } },
        { "ping-pong, then a reset", { ofType (ModifierType::PingPong), ofType (ModifierType::Reset) } },
        { "beat slices, then a reset", { ofType (ModifierType::BeatSliceRandom, "16"), ofType (ModifierType::Reset) } },
        { "arp slices, then a reset", { ofType (ModifierType::ArpSlice, "3|16|2"), ofType (ModifierType::Reset) } },
        { "a slice repeater, then a reset", { ofType (ModifierType::SliceRepeater, "8|16"), ofType (ModifierType::Reset) } },
        { "speed 0.5, then a preset of plain pads", { ofType (ModifierType::Speed, "0.5"), ofType (ModifierType::BufferReverbOn, "0") }, true },
    };
    for (const int block : { 64, 512, 4096 })
        for (const auto& row : rows)
        {
            SCOPED_TRACE (testing::Message() << row.name << ", blocks of " << block);
            Rig rig ("ppq given", block);
            const auto loop = clickLoop (8);
            rig.load (0, loop);
            rig.load (1, loop);
            rig.installLoads();
            rig.targetOnly ({ 1 });
            rig.force (row.firings);
            if (row.recallAtBarThree)
                rig.engine->processor().appState.capturePreset (0);
            rig.play (14.0, [&] (juce::int64) {
                if (row.recallAtBarThree && rig.due->count == 1)
                    rig.engine->processor().appState.pendingPresetRecall.store (0);
            });
            ASSERT_GE (rig.due->firings.size(), 2u);
            EXPECT_EQ (rig.due->firings[1].sample, static_cast<juce::int64> (8 * beat)) << "the transform ends at bar 3";
            // From the second beat after the end: the first one may still be crossfading.
            EXPECT_LE (worstOffset (rig, 10, 27), 1.0);
        }
}
} // namespace grid_lock_transforms_test
