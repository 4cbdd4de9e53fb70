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
            // Three bars: where the song is at bar 3 is not the loop's start.
            const auto loop = clickLoop (12);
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

namespace grid_lock_transforms_test
{
namespace
{
float largestStep (const std::vector<float>& audio, size_t from, size_t to)
{
    float largest = 0.0f;
    for (size_t i = std::max<size_t> (from, 1); i < std::min (to, audio.size()); ++i)
        largest = std::max (largest, std::abs (audio[i] - audio[i - 1]));
    return largest;
}
} // namespace

TEST (GridLock, JumpsNeverStepFurtherThanTheMaterialItself)
{
    struct Case
    {
        const char* name;
        const char* script;
        std::vector<std::pair<ModifierType, juce::String>> firings; // at bars 2, 3, ...
        bool movesWindowFromOutside = false;
    };
    const Case cases[] = {
        { "a reset after half speed", "ppq given", { { ModifierType::Speed, "0.5" }, { ModifierType::Reset, "" } } },
        { "a transform ending off the grid", "ppq given", { { ModifierType::Speed, "1.5" }, { ModifierType::Speed, "1" } } },
        { "switching parts", "ppq given", { { ModifierType::SwitchPart, "" }, { ModifierType::SwitchPart, "" } } },
        { "a locate back while playing", "ppq given\nat 3.3 locate 1.6", {} },
        { "a cycle going round mid-note", "ppq given\ncycle 2 3.7 split", {} },
        { "the window moved from the editor", "ppq given", {}, true },
    };
    // A one-bar tone that loops seamlessly; as two parts, each half of it.
    const auto tone = testaudio::sine (2, 96000, rate, 220.0, 0.5f);
    for (const bool pitched : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << (pitched ? ", an octave up" : ", plain"));
            Rig rig (c.script, 512);
            rig.load (0, tone);
            rig.installLoads();
            rig.engine->processor().getSettings().numParts = 2;
            if (pitched)
                rig.pad (0).setPitchSemiTones (12.0);
            rig.targetOnly ({ 0 });
            rig.force (c.firings);
            rig.play (10.0, [&] (juce::int64 done) {
                if (c.movesWindowFromOutside && done >= static_cast<juce::int64> (2.5 * 96000) && done < static_cast<juce::int64> (2.5 * 96000) + 512)
                    rig.engine->processor().appState.setActivePart (1);
            });
            const auto& audio = rig.padAudio (0);
            // The material's own steps, once it plays steadily in bar 1.
            const float own = largestStep (audio, 24000, 96000);
            ASSERT_GT (own, 0.0f);
            EXPECT_LE (largestStep (audio, 96000, audio.size()), 2.0f * own);
        }
}

TEST (GridLock, AWrapNeverReadsThePartBeyondTheWindow)
{
    // Two parts of a bar each: the first a tone that falls silent in its last beat,
    // the second a loud click on its first sample (or, on the other pads, silence).
    const auto twoParts = [] (bool click) {
        return testaudio::makeBuffer (2, 192000, [click] (int i, int) {
            if (i < 72000)
                return 0.4f * std::sin (6.2831853f * 220.0f * static_cast<float> (i) / 48000.0f);
            return click && i == 96000 ? 0.9f : 0.0f;
        });
    };
    Rig rig ("ppq given", 512);
    rig.load (0, twoParts (true));
    rig.load (1, twoParts (false));
    rig.load (2, twoParts (true));
    rig.load (3, twoParts (false));
    rig.engine->processor().getSettings().numParts = 2;
    rig.installLoads();
    rig.pad (2).setPitchSemiTones (12.0);
    rig.pad (3).setPitchSemiTones (12.0);
    rig.play (10.0);
    for (const int pad : { 0, 2 })
    {
        const auto& heard = rig.padAudio (pad);
        const auto& clean = rig.padAudio (pad + 1);
        float largest = 0.0f;
        for (size_t i = 0; i < heard.size(); ++i)
            largest = std::max (largest, std::abs (heard[i] - clean[i]));
        EXPECT_EQ (largest, 0.0f) << "pad " << pad + 1 << ": the second part was heard while the first played";
    }
}
} // namespace grid_lock_transforms_test

namespace grid_lock_transforms_test
{
TEST (GridLock, TheStretcherPlaysOnTheBeatFromTheBlockAfterTheSwitch)
{
    struct Case
    {
        const char* name;
        double loopBpm; // the loop on pad 2 is cut at this tempo...
        std::vector<std::pair<ModifierType, juce::String>> firings; // ...and sent onto the stretcher at bar 2
    };
    const Case cases[] = {
        { "an octave up", 120.0, { { ModifierType::PitchUpOctave, "" } } },
        { "two octaves up", 120.0, { { ModifierType::PitchUpOctave, "" }, { ModifierType::PitchUpOctave, "" } } },
        { "an octave down", 120.0, { { ModifierType::PitchDownOctave, "" } } },
        { "stretch 0.5 of a loop at 240 BPM", 240.0, { { ModifierType::Stretch, "0.5" } } },
        { "stretch 2 of a loop at 60 BPM", 60.0, { { ModifierType::Stretch, "2" } } },
    };
    for (const int block : { 64, 512, 4096 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << ", blocks of " << block);
            Rig rig ("ppq given", block);
            rig.load (0, clickLoop (8));
            rig.load (1, clickLoop (8, c.loopBpm));
            rig.installLoads();
            rig.targetOnly ({ 1 });
            rig.force (c.firings);
            rig.play (14.0);
            ASSERT_GE (rig.due->firings.size(), c.firings.size());
            const auto switchSample = static_cast<double> (rig.due->firings.front().sample);
            ASSERT_EQ (switchSample, 4 * beat);

            // The click on the switch sample itself, at full level: the one pad 2's
            // loop has there (pad 1 plays its beat 4).
            const int clickThere = static_cast<int> (std::lround (switchSample / (rate * 60.0 / c.loopBpm))) % 8;
            const auto plain = beatAt (rig.padAudio (0), switchSample, beat, switchSample, switchSample + 48);
            const auto switched = beatAt (rig.padAudio (1), switchSample, beat, switchSample, switchSample + 48);
            EXPECT_GE (switched.peak, 0.9f * plain.peak / clickHeight (4) * clickHeight (clickThere)) << "the click on the switch sample";

            // Every click after it, against the plain pad's, within a millisecond: the
            // stretcher starts afresh on each, and drops none, speeding up or slowing
            // down (played through its sequences alone they came out up to half a
            // sequence's stretch early or late, and some went missing).
            for (int b = 5 + static_cast<int> (c.firings.size()) - 1; b < 27; ++b)
            {
                const auto reference = beatAt (rig.padAudio (0), b * beat, beat);
                const auto stretched = beatAt (rig.padAudio (1), b * beat, beat);
                EXPECT_GE (stretched.peak, 0.3f * reference.peak) << "beat " << b << " is heard";
                EXPECT_LE (std::abs (stretched.offset - reference.offset), rate * 0.001) << "beat " << b;
            }
        }
}
} // namespace grid_lock_transforms_test
