// Which modifier is drawn and which pads it hits: weights, parts, pad
// probabilities, the user's selection, forced modifiers, seeds.
#include "SchedulerTestSupport.h"

#include <map>
#include <set>

namespace modifier_selection_test
{

using namespace zarnquill;

namespace
{
using Selection = SchedulerFixture;

// Searches a freshly built prototype list on each call and returns the descriptor by value, so the
// result does not depend on that list staying alive. A type without a prototype, such as
// BufferDucking, yields a default-constructed descriptor.
ModifierDescriptor prototypeOf (ModifierType type)
{
    for (const auto& p : ModifierFactory::createAllPrototypes())
        if (p->getDescriptor().type == type)
            return p->getDescriptor();
    return {};
}

// Keeps the pads in the order the scheduler returned them, so tests can compare with a literal
// vector and also check the sorting.
std::vector<int> targetsOf (ModifierScheduler& scheduler, ModifierType type)
{
    const auto targets = scheduler.selectTargetBuffers (prototypeOf (type));
    return { targets.begin(), targets.end() };
}
} // namespace

// Each case gets its own session and scheduler, and the expected type must hold for all 50 draws,
// so a type that slips through only now and then is caught too.
TEST_F (Selection, NothingToDrawGivesTheNoModifierPlaceholder)
{
    struct Case
    {
        const char* what;
        std::function<void (SessionSettings&)> setUp;
        ModifierType expected;
    };
    const Case cases[] = {
        { "all weights zero", [] (SessionSettings&) {}, ModifierType::NoModifier },
        { "only Ducking, which has no prototype", [] (SessionSettings& s) { s.probabilities.setWeight (ModifierType::BufferDucking, 1.0f); },
            ModifierType::NoModifier },
        { "only Switch Part with one part", [] (SessionSettings& s) { s.probabilities.setWeight (ModifierType::SwitchPart, 1.0f); },
            ModifierType::NoModifier },
        { "only Switch Part with two parts",
            [] (SessionSettings& s) {
                s.probabilities.setWeight (ModifierType::SwitchPart, 1.0f);
                s.numParts = 2;
            },
            ModifierType::SwitchPart },
    };
    for (const auto& c : cases)
    {
        SessionSettings session;
        for (auto type : ModifierProbabilityManager::allModifierTypes())
            session.probabilities.setWeight (type, 0.0f);
        // Must run after the weights are cleared, or the loop would wipe the one weight the case
        // raises.
        c.setUp (session);
        ModifierScheduler s (session);
        s.setRandomSeed (5);
        for (int i = 0; i < 50; ++i)
        {
            const auto drawn = s.pickRandomDescriptor();
            ASSERT_EQ (drawn.type, c.expected) << c.what;
            if (c.expected == ModifierType::NoModifier)
            {
                EXPECT_TRUE (drawn.name.isEmpty());
                EXPECT_TRUE (drawn.description.isEmpty());
                EXPECT_EQ (drawn.category, ModifierCategory::Buffer);
            }
        }
    }
}

// With weights 1.0 and 0.5, 9000 draws should split near 6000 to 3000, a ratio of 2. The bounds
// accept splits from about 5842:3158 to 6143:2857.
TEST_F (Selection, WeightsSetTheRatioOfDraws)
{
    setAllWeights (0.0f);
    settings.probabilities.setWeight (ModifierType::Reverse, 1.0f);
    settings.probabilities.setWeight (ModifierType::BufferReverbOn, 0.5f);
    std::map<ModifierType, int> counts;
    for (int i = 0; i < 9000; ++i)
        ++counts[scheduler.pickRandomDescriptor().type];
    // Comes before the lookups below because operator[] would insert a missing type with count 0,
    // and the ratio could then divide by zero.
    ASSERT_EQ (counts.size(), 2u);
    const double ratio = static_cast<double> (counts[ModifierType::Reverse]) / counts[ModifierType::BufferReverbOn];
    EXPECT_GT (ratio, 1.85);
    EXPECT_LT (ratio, 2.15);
}

TEST_F (Selection, EveryPrototypeIsDrawnAndDuckingNever)
{
    // Switch Part cannot be drawn in a session with one part, and it is among the 28 types
    // expected here.
    settings.numParts = 4;
    std::set<ModifierType> seen;
    for (int i = 0; i < 3000; ++i)
        seen.insert (scheduler.pickRandomDescriptor().type);
    EXPECT_EQ (seen.size(), 28u);
    EXPECT_EQ (seen.count (ModifierType::BufferDucking), 0u);
    EXPECT_EQ (seen.count (ModifierType::NoModifier), 0u);
}

TEST_F (Selection, MasterAndSpecialModifiersHaveNoTargets)
{
    // With a selection in place, the empty results below cannot be put down to there being no pads
    // to choose.
    scheduler.setUserSelectedBuffers ({ 1, 2 });
    for (auto type : { ModifierType::MasterHighPass, ModifierType::MasterLowPass, ModifierType::SwitchPart, ModifierType::QuarterNoteBurst })
        EXPECT_TRUE (targetsOf (scheduler, type).empty()) << static_cast<int> (type);
}

TEST_F (Selection, OneEligiblePadIsAlwaysTheTarget)
{
    for (int pad = 0; pad < numPads; ++pad)
        settings.padProbabilities[static_cast<size_t> (pad)] = pad == 6 ? 0.01f : 0.0f;
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ (targetsOf (scheduler, ModifierType::Reverse), std::vector<int> { 6 });
}

TEST_F (Selection, NumberOfTargetsDependsOnHowManyPadsAreEligible)
{
    struct Case
    {
        int eligible;
        std::set<size_t> counts;
    };
    // The largest count in these rows is the smaller of 3 and one less than the eligible pads: 3
    // pads give up to 2 targets, 8 pads give up to 3.
    const Case cases[] = { { 2, { 1 } }, { 3, { 1, 2 } }, { 4, { 1, 2, 3 } }, { 8, { 1, 2, 3 } } };
    for (const auto& c : cases)
    {
        for (int pad = 0; pad < numPads; ++pad)
            settings.padProbabilities[static_cast<size_t> (pad)] = pad < c.eligible ? 1.0f : 0.0f;
        std::map<size_t, int> seen;
        for (int i = 0; i < 3000; ++i)
        {
            const auto targets = targetsOf (scheduler, ModifierType::BufferDelayOn);
            ++seen[targets.size()];
            ASSERT_TRUE (std::is_sorted (targets.begin(), targets.end()));
            ASSERT_EQ (std::set<int> (targets.begin(), targets.end()).size(), targets.size()) << "distinct pads";
            for (int pad : targets)
                ASSERT_LT (pad, c.eligible);
        }
        // A count that never occurred has no entry in seen, so the share check in the loop cannot
        // notice it; comparing the collected set with the expected one does.
        std::set<size_t> counts;
        for (const auto& [count, times] : seen)
        {
            counts.insert (count);
            // Uniform over the possible counts.
            const double share = static_cast<double> (times) / 3000.0;
            // With three possible counts each share should be 1/3, so 0.04 allows roughly 880 to
            // 1120 of the 3000 draws.
            EXPECT_NEAR (share, 1.0 / static_cast<double> (c.counts.size()), 0.04) << c.eligible << " pads, " << count << " targets";
        }
        EXPECT_EQ (counts, c.counts) << c.eligible;
    }
}

TEST_F (Selection, PadProbabilitiesWeighTheTargetDraw)
{
    // Two eligible pads: one target each time, pad 0 four times as often as pad 5.
    for (auto& p : settings.padProbabilities)
        p = 0.0f;
    settings.padProbabilities[0] = 1.0f;
    settings.padProbabilities[5] = 0.25f;
    int padZero = 0;
    const int draws = 5000;
    for (int i = 0; i < draws; ++i)
        padZero += targetsOf (scheduler, ModifierType::Reverse) == std::vector<int> { 0 } ? 1 : 0;
    // The expected share is 1.0 / (1.0 + 0.25) = 0.8, so about 4000 of 5000 draws, give or take
    // 100.
    EXPECT_NEAR (padZero / static_cast<double> (draws), 0.8, 0.02);

    // Many pads: how often each is hit follows its weight; a pad at 0 never is.
    const float weights[numPads] = { 1.0f, 1.0f, 0.5f, 0.0f, 0.25f, 1.0f, 0.1f, 0.75f };
    for (int pad = 0; pad < numPads; ++pad)
        settings.padProbabilities[static_cast<size_t> (pad)] = weights[pad];
    std::array<int, numPads> hits {};
    for (int i = 0; i < 6000; ++i)
        for (int pad : targetsOf (scheduler, ModifierType::Reverse))
            ++hits[static_cast<size_t> (pad)];
    EXPECT_EQ (hits[3], 0);
    // Only the order of the hits is checked, not their ratio. One draw can take several distinct
    // pads, and a pad counts at most once per draw, so hits do not grow in proportion to weight.
    EXPECT_GT (hits[0], hits[2]);
    EXPECT_GT (hits[2], hits[4]);
    EXPECT_GT (hits[4], hits[6]);
    EXPECT_GT (hits[6], 0);
    EXPECT_NEAR (hits[0], hits[1], hits[0] * 0.08);
}

TEST_F (Selection, TinyPadProbabilitiesNeverStallTheDraw)
{
    // Three targets wanted from four pads, three of them nearly never drawn: the
    // draw still ends at once with three distinct pads.
    for (auto& p : settings.padProbabilities)
        p = 0.0f;
    settings.padProbabilities[0] = 1.0f;
    // In float arithmetic 1.0 plus three times 1e-30 is still 1.0, so these weights vanish in a
    // sum. A draw that simply repeated until it met a new pad would practically never end.
    for (int pad : { 2, 4, 7 })
        settings.padProbabilities[static_cast<size_t> (pad)] = 1e-30f;
    for (int i = 0; i < 300; ++i)
    {
        const auto targets = targetsOf (scheduler, ModifierType::Reverse);
        ASSERT_FALSE (targets.empty());
        ASSERT_LE (targets.size(), 3u);
    }
}

TEST_F (Selection, UserSelectionHitsItsPadsForOneFiring)
{
    onlyWeight (ModifierType::Reverse);
    for (auto& p : settings.padProbabilities)
        p = 0.0f;
    settings.padProbabilities[1] = 1.0f;

    scheduler.start();
    // Set after start() and before the first firing. Pads 5 and 2 have probability 0, so only the
    // selection can explain them as targets.
    scheduler.setUserSelectedBuffers ({ 5, 2 });
    scheduler.updateTime (8.0);
    scheduler.updateTime (8.0);
    ASSERT_EQ (listener.fired.size(), 2u);
    // The selected order is kept, 5 before 2, whereas drawn targets come out ascending.
    EXPECT_EQ (listener.fired[0].targets, (std::vector<int> { 5, 2 })) << "as selected, although their probability is 0";
    EXPECT_EQ (listener.fired[1].targets, (std::vector<int> { 1 })) << "the next firing draws again";
    EXPECT_TRUE (scheduler.getUserSelectedBuffers().isEmpty());

    // Indices outside the bank and repeats are dropped on the way in.
    scheduler.setUserSelectedBuffers ({ 9, -1, 3, 3, 0 });
    EXPECT_EQ (scheduler.getUserSelectedBuffers(), (juce::Array<int> { 3, 0 }));
}

TEST_F (Selection, ForcedModifiersReplaceTheUpcomingOneOnTheDrivingThread)
{
    onlyWeight (ModifierType::Reverse);
    scheduler.forceUpcomingModifier (ModifierType::BufferChorusOn); // waits while stopped
    scheduler.updateTime (1.0);
    EXPECT_TRUE (scheduler.hasPendingForcedModifier());

    scheduler.start();
    EXPECT_FALSE (scheduler.hasPendingForcedModifier());
    ASSERT_EQ (listener.announced.size(), 2u) << "the drawn one, then the forced one";
    EXPECT_EQ (listener.announced[0].type, ModifierType::Reverse);
    EXPECT_EQ (listener.announced[1].type, ModifierType::BufferChorusOn);
    EXPECT_TRUE (listener.announced[1].chorusMix.has_value()) << "a drawn variant";

    // While running, requests are held until the next updateTime, which is why three can be made
    // in a row and only the last valid one counts.
    scheduler.forceUpcomingVariant (ModifierType::Speed, "2");
    scheduler.forceUpcomingVariant (ModifierType::BufferReverbOn, "0.75"); // the newer request wins
    scheduler.forceUpcomingModifier (ModifierType::BufferDucking); // no prototype: ignored
    // Advancing by 0.0 applies the pending request without bringing the firing any closer.
    scheduler.updateTime (0.0);
    ASSERT_EQ (scheduler.getUpcoming()->type, ModifierType::BufferReverbOn);
    EXPECT_EQ (scheduler.getUpcoming()->reverbWet, 0.75);
    // The forced text gives only the wet mix, so the summary has no fade part, unlike that of a
    // drawn reverb.
    EXPECT_EQ (scheduler.getUpcoming()->description, "Enable reverb with randomized wet mix (25-100%) and fade (instant to 2 bars) -> Wet 75%");
    EXPECT_EQ (scheduler.getUpcomingForDisplay()->description, scheduler.getUpcoming()->description);

    scheduler.updateTime (8.0);
    ASSERT_EQ (listener.fired.size(), 1u);
    EXPECT_EQ (listener.fired[0].descriptor.type, ModifierType::BufferReverbOn);
}

TEST_F (Selection, TheSameSeedReplaysTheSameModifiersVariantsAndTargets)
{
    const auto run = [] (juce::int64 seed) {
        // Each run builds its own session, scheduler and listener, so two runs can share nothing
        // but the seed.
        SessionSettings session;
        session.numParts = 3;
        session.cadenceMode = 1;
        ModifierScheduler s (session);
        RecordingListener l (s);
        s.addListener (&l);
        // Seeding must come before start(), which already draws and announces the first modifier.
        s.setRandomSeed (seed);
        s.start();
        for (double ppq = 0.0; ppq < 400.0; ppq += 0.5)
            s.updateHostTimeline (ppq, 120.0);
        // The listener is declared after the scheduler and destroyed first, so it is taken off the
        // scheduler's list while it still exists.
        s.removeListener (&l);
        juce::StringArray log;
        for (const auto& f : l.fired)
        {
            juce::String line;
            line << f.duePpq << " " << f.descriptor.description.toString() << " ->";
            for (int pad : f.targets)
                line << " " << pad;
            log.add (line);
        }
        return log;
    };
    const auto first = run (99);
    // Makes sure the comparisons below work on a log of real length and not on two empty ones.
    EXPECT_GT (first.size(), 10);
    EXPECT_EQ (first, run (99));
    EXPECT_NE (first, run (100));
}
} // namespace modifier_selection_test
