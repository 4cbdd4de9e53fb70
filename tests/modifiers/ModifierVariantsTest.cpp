// The drawn settings of each modifier type: table contents, draw order, the exact
// summary texts, and settings forced as text.
#include "SchedulerTestSupport.h"

#include <functional>
#include <map>
#include <set>

namespace modifier_variants_test
{

using namespace zarnquill;

namespace
{
namespace T = ModifierVariantTables;

// Hands out scripted table indices (and booleans: nonzero is true) and records the
// size of every table drawn from, -1 for a boolean.
class ScriptedDraws : public VariantDraws
{
public:
    // The script lists the answers in the order the code under test asks for them, with indices
    // and booleans mixed in one sequence.
    explicit ScriptedDraws (std::vector<int> script) : values (std::move (script)) {}

    // The scripted value is returned as it stands, without a check against size, so a script must
    // keep each index below the size of the table it is meant for.
    int nextIndex (int size) noexcept override
    {
        sizes.push_back (size);
        return next();
    }
    // Takes its value from the same script as nextIndex. With the script { 0, 1 }, an index draw
    // followed by a boolean draw gives index 0 and then true.
    bool nextBool() noexcept override
    {
        sizes.push_back (-1);
        return next() != 0;
    }

    // Filled in draw order, so comparing it with a list of expected sizes checks both how many
    // draws were made and in which sequence.
    std::vector<int> sizes;
    // Set once more values are asked for than the script holds. A script that is too long does not
    // show here; the recorded sizes have to reveal that.
    bool exhausted = false;

private:
    int next() noexcept
    {
        if (position >= values.size())
        {
            // Returning 0 after the end lets the code under test finish with the first table entry
            // or false, and the test then reports the flag instead of reading past the vector.
            exhausted = true;
            return 0;
        }
        return values[position++];
    }

    std::vector<int> values;
    size_t position = 0;
};

// Returns a copy of the matching prototype's descriptor, or a default-constructed one if the
// factory has none for the type. Callers that could hit the second case need to check the type
// they get back.
ModifierDescriptor prototypeOf (ModifierType type)
{
    for (const auto& p : ModifierFactory::createAllPrototypes())
        if (p->getDescriptor().type == type)
            return p->getDescriptor();
    return {};
}

// Equals the value ScriptedDraws::nextBool records, so expected and recorded lists compare
// directly.
constexpr int B = -1; // a boolean draw in a list of table sizes
} // namespace

// Runs ModifierVariants::prepare on each prototype with scripted draws, then compares the full
// summary text, the sizes of the tables drawn from and, where a row supplies a check, the
// descriptor fields. Changing the order of draws inside prepare breaks this test even if the same
// values remain possible, because a given seed would then produce different variants.
TEST (ModifierVariants, EveryDescriptionAndItsDrawOrder)
{
    using MT = ModifierType;
    struct Case
    {
        ModifierType type;
        // Listed in draw order, which can differ from the order in the text: chorus draws depth,
        // rate, mix and fade, yet its summary starts with the mix.
        std::vector<int> script;
        // Tables of equal size look the same here. Rows therefore tend to use different indices
        // for them, so that a swap shows in the values: chorus depth and mix both have 4 entries
        // and get indices 2 and 1, giving 0.75 and 0.5.
        std::vector<int> expectedSizes;
        const char* description;
        // Looks at fields directly, which matters for values the text rounds or leaves out. Rows
        // whose text says enough pass none.
        std::function<void (const ModifierDescriptor&)> check;
    };
    const auto none = [] (const ModifierDescriptor&) {};
    const Case cases[] = {
        { MT::Reverse, {}, {}, "Reverse playback direction", none },
        { MT::Speed, { 3 }, { 4 }, "Randomize playback speed (0.25x, 0.5x, 1x, or 2x) -> 2.00x",
            [] (const ModifierDescriptor& d) { EXPECT_EQ (d.speedFactor, 2.0); } },
        { MT::Speed, { 2 }, { 4 }, "Randomize playback speed (0.25x, 0.5x, 1x, or 2x) -> 1.00x", none },
        { MT::Stretch, { 0 }, { 3 }, "Randomize time-stretch ratio (0.25x, 0.5x, or 2x) -> 0.25x",
            [] (const ModifierDescriptor& d) { EXPECT_EQ (d.stretchRatio, 0.25); } },
        { MT::PitchUpOctave, {}, {}, "Pitch up one octave (+12 semitones)", none },
        { MT::PitchDownOctave, {}, {}, "Pitch down one octave (-12 semitones)", none },
        { MT::BeatSliceRandom, { 4 }, { 5 }, "Subdivide buffer into random slice count (4, 8, 16, 32, or 64 slices) -> 64 slices",
            [] (const ModifierDescriptor& d) { EXPECT_EQ (d.sliceCountText, "64"); } },
        { MT::ArpSlice, { 0, 2, 0 }, { 6, 3, 4 },
            "Arpeggio-style slicing with randomized sequence length, grid size, and repeat cycles -> 1 slice sequence / 64 slice grid / 1 cycle",
            [] (const ModifierDescriptor& d) {
                // Index 0 of 6 lengths gives 1, index 2 of 3 grids gives 64 and index 0 of 4
                // repeat options gives 1. The text must then use the singular "cycle"; the next
                // row covers the plural.
                EXPECT_EQ (d.arpSequenceLength, 1);
                EXPECT_EQ (d.arpGridSlices, 64);
                EXPECT_EQ (d.arpRepeatCycles, 1);
            } },
        { MT::ArpSlice, { 5, 0, 3 }, { 6, 3, 4 },
            "Arpeggio-style slicing with randomized sequence length, grid size, and repeat cycles -> 8 slice sequence / 16 slice grid / 8 cycles",
            none },
        { MT::SliceRepeater, { 1, 2 }, { 4, 3 }, "Repeat a random slice (4-32 repetitions) from a grid of 16-64 slices -> Repeat x8 / 64 slice grid",
            [] (const ModifierDescriptor& d) {
                // Index 1 of the four repetition counts gives 8 and index 2 of the three grids
                // gives 64.
                EXPECT_EQ (d.repeaterRepetitions, 8);
                EXPECT_EQ (d.repeaterGridSlices, 64);
            } },
        { MT::PingPong, { 0 }, { 5 }, "Alternate forward/reverse playback at a randomized note division -> Whole note",
            [] (const ModifierDescriptor& d) { EXPECT_EQ (d.pingPongDivision, 1.0); } },
        { MT::PingPong, { 4 }, { 5 }, "Alternate forward/reverse playback at a randomized note division -> 1/16 note",
            [] (const ModifierDescriptor& d) { EXPECT_EQ (d.pingPongDivision, 0.0625); } },
        { MT::BufferDelayOn, { 2, 1, 0, 0, 1, 0 }, { 5, 4, 2, 3, B, B },
            "Enable delay with randomized division, wet mix, feedback, and fade -> 1/8D | Wet 50% | Feedback 25% | Fade: instant | Ping-Pong",
            [] (const ModifierDescriptor& d) {
                // The script { 2, 1, 0, 0, 1, 0 } is read as division, wet, feedback, fade,
                // ping-pong and wow/flutter. A flag that is false still gets set in the descriptor
                // but adds nothing to the text.
                EXPECT_EQ (d.delayDivision, "1/8D");
                EXPECT_EQ (d.delayWet, 0.5);
                EXPECT_EQ (d.delayFeedback, 0.25);
                EXPECT_EQ (d.fadeBars, 0.0);
                EXPECT_EQ (d.delayPingPong, true);
                EXPECT_EQ (d.delayWowFlutter, false);
                // A drawn delay sets one division and leaves the list of choices empty. Forced
                // text fills that list, as SettingsForcedAsText shows.
                EXPECT_TRUE (d.delayDivisionChoices.isEmpty());
            } },
        { MT::BufferDelayOn, { 4, 3, 1, 2, 0, 1 }, { 5, 4, 2, 3, B, B },
            "Enable delay with randomized division, wet mix, feedback, and fade -> 1/16 | Wet 100% | Feedback 50% | Fade: 2 bars | Wow/Flutter",
            none },
        { MT::BufferReverbOn, { 0, 1 }, { 4, 3 },
            "Enable reverb with randomized wet mix (25-100%) and fade (instant to 2 bars) -> Wet 25% | Fade: 1 bar",
            [] (const ModifierDescriptor& d) {
                // Index 0 of the four wet mixes is 0.25 and index 1 of the three fades is 1 bar.
                EXPECT_EQ (d.reverbWet, 0.25);
                EXPECT_EQ (d.fadeBars, 1.0);
            } },
        { MT::BufferLowPassOn, {}, {}, "Enable low-pass filter (sweep cutoff to 4000 Hz over 1 bar)", none },
        { MT::BufferHighPassOn, {}, {}, "Enable high-pass filter (sweep cutoff to 120 Hz over 1 bar)", none },
        { MT::BufferVolumeRampDown, {}, {}, "Fade volume to silence over 1-4 bars, hold, then ramp back up", none },
        { MT::BufferTremoloOn, {}, {}, "Apply tremolo at 1/8-note rate, depth ramping to 50% over 2 bars", none },
        { MT::BufferDelayDubBurst, {}, {}, "Dub-style temporary delay burst (rise then fall)", none },
        { MT::BufferChorusOn, { 2, 2, 1, 0 }, { 4, 5, 4, 3 },
            "Enable chorus with randomized depth, rate, mix, and fade -> Mix 50% | Depth 0.75 | Rate 1.5 Hz | Fade: instant",
            [] (const ModifierDescriptor& d) {
                // Index 2 of the depths is 0.75, index 2 of the rates is 1.5 Hz and index 1 of the
                // mixes is 0.5.
                EXPECT_EQ (d.chorusDepth, 0.75);
                EXPECT_EQ (d.chorusRateHz, 1.5);
                EXPECT_EQ (d.chorusMix, 0.5);
            } },
        { MT::BufferAutoPan, { 2, 0, 2, 1 }, { 4, 3, 3, 3 },
            "Stereo auto-pan with randomized rate, depth, mix, and fade -> Mix 100% | Depth 0.50 | Period: 1 bar | Fade: 1 bar",
            [] (const ModifierDescriptor& d) {
                EXPECT_EQ (d.panRateHz, 0.5); // one bar of 2 s at 120 BPM in 4/4
                // Depth and mix come from tables of the same size, so the row gives them indices 0
                // and 2 to tell them apart.
                EXPECT_EQ (d.panDepth, 0.5);
                EXPECT_EQ (d.panMix, 1.0);
            } },
        { MT::BufferAutoPan, { 0, 1, 0, 2 }, { 4, 3, 3, 3 },
            "Stereo auto-pan with randomized rate, depth, mix, and fade -> Mix 50% | Depth 0.75 | Period: 1/4 note | Fade: 2 bars",
            [] (const ModifierDescriptor& d) { EXPECT_EQ (d.panRateHz, 2.0); } },
        { MT::BufferSampleHoldLowPass, { 0 }, { 3 },
            "Persistent low-pass filter with sample-and-hold modulated cutoff and Q -> S&H rate: 1/16 note",
            [] (const ModifierDescriptor& d) { EXPECT_EQ (d.sampleHoldDivision, 0.0625); } },
        { MT::BufferSampleHoldHighPass, { 2 }, { 3 },
            "Persistent high-pass filter with sample-and-hold modulated cutoff and Q -> S&H rate: 1/4 note", none },
        { MT::BufferGranularOn, { 0, 0, 0, 0, 0, 1 }, { 7, 6, 3, 3, 4, 3 },
            "Granular texture of short grains from the pad's own sound, with randomized density, grain size, pitch spread, and mix -> 4 g/s | 60ms | unison | Mix 50% | Fade: 1 bar",
            [] (const ModifierDescriptor& d) {
                EXPECT_EQ (d.grainDensity, 4.0);
                EXPECT_EQ (d.grainSizeMs, 60.0);
                EXPECT_EQ (d.grainPitchSpread, 0.0);
                EXPECT_EQ (d.grainMix, 0.5);
                // The texture does not appear in the summary, so only this field check shows what
                // its draw, the fifth one, produced.
                EXPECT_EQ (d.grainTexture, 0.1);
                EXPECT_EQ (d.fadeBars, 1.0);
            } },
        { MT::BufferGranularOn, { 6, 5, 2, 2, 3, 2 }, { 7, 6, 3, 3, 4, 3 },
            "Granular texture of short grains from the pad's own sound, with randomized density, grain size, pitch spread, and mix -> 48 g/s | 500ms | \xc2\xb1"
            "2 oct | Mix 100% | Fade: 2 bars",
            none },
        { MT::BufferGranularMomentary, { 1, 1, 1, 1, 1, 3 }, { 7, 6, 3, 3, 4, 4 },
            "Temporary granular cloud that fades in and out over bars -> 8 g/s | 100ms | \xc2\xb1"
            "1 oct | Mix 75% | 16 bars",
            [] (const ModifierDescriptor& d) { EXPECT_EQ (d.fadeBars, 16.0); } },
        { MT::MasterHighPass, { 0, 1 }, { 4, B }, "Temporary master high-pass filter (2-16 bars, ramp or jump mode) -> 2 bars | Jump to target then decay",
            [] (const ModifierDescriptor& d) { EXPECT_EQ (d.masterFilterJump, true); } },
        { MT::MasterLowPass, { 3, 0 }, { 4, B }, "Temporary master low-pass filter (2-16 bars, ramp or jump mode) -> 16 bars | Ramp up then ramp down",
            none },
        { MT::Reset, {}, {}, "Reset all modifiers and effects on targeted buffers", none },
        { MT::SwitchPart, {}, {}, "Switch to a different part -> Switch Part", none },
        { MT::QuarterNoteBurst, { 0 }, { 3 }, "Trigger modifiers every quarter note for 1-4 bars -> 1 bar",
            [] (const ModifierDescriptor& d) { EXPECT_EQ (d.burstBars, 1); } },
        { MT::QuarterNoteBurst, { 2 }, { 3 }, "Trigger modifiers every quarter note for 1-4 bars -> 4 bars", none },
        { MT::SwapModifierStack, {}, {}, "Swap the entire modifier stack between two or more buffers -> Rotate stacks", none },
        { MT::NoModifier, {}, {}, "", none },
    };

    // Collects the types the rows have exercised, so that a newly added prototype without a row
    // makes the count at the end fail.
    std::set<ModifierType> covered;
    for (const auto& c : cases)
    {
        ScriptedDraws draws (c.script);
        // The placeholder comes from its own function because the factory's list does not contain
        // it.
        const auto base = c.type == MT::NoModifier ? makeNoModifierDescriptor() : prototypeOf (c.type);
        // Stops here if the lookup returned a default descriptor, since the messages that follow
        // would then be about the wrong modifier.
        ASSERT_EQ (base.type, c.type);
        // The type test must stay first: other rows have empty scripts, and reading script[0]
        // there would be out of range.
        const bool quarterBar = c.type == MT::BufferAutoPan && c.script[0] == 0;
        // The second Auto-Pan case has a tempo whose bar lasts 0 s: the rate falls back to 2 Hz.
        const auto d = ModifierVariants::prepare (base, draws, 120.0, quarterBar ? 0 : 4);
        // Conversion from UTF-8 is needed for the plus-minus sign in the granular texts. Those
        // literals are split right after \xb1 because a hex escape takes in every hex digit that
        // follows, so the 1 or 2 of the octave count would become part of it.
        EXPECT_EQ (d.description.toString(), juce::String::fromUTF8 (c.description)) << modifierTypeName (c.type);
        EXPECT_EQ (draws.sizes, c.expectedSizes) << modifierTypeName (c.type);
        EXPECT_FALSE (draws.exhausted) << modifierTypeName (c.type);
        // Preparing a variant extends the description but must leave the name alone.
        EXPECT_EQ (d.name, base.name);
        c.check (d);
        covered.insert (c.type);
    }
    EXPECT_EQ (covered.size(), 29u) << "every prototype and the placeholder";
}

// Draws 600 variants of each type through a real scheduler and compares the values seen with the
// whole table. Set equality works both ways: an entry that is never drawn fails, and so does a
// value that is not in the table.
TEST (ModifierVariants, EveryTableEntryIsReachable)
{
    using MT = ModifierType;
    using Getter = std::function<std::optional<double> (const ModifierDescriptor&)>;
    // For tables of plain numbers. Integers are widened to double so that all rows can share one
    // set type.
    const auto values = [] (auto table) {
        std::set<double> result;
        for (const auto& v : table)
            result.insert (static_cast<double> (v));
        return result;
    };
    // For tables whose entries pair a value with something else; only the value ends up in the
    // descriptor field being compared.
    const auto labelled = [] (auto table) {
        std::set<double> result;
        for (const auto& v : table)
            result.insert (v.value);
        return result;
    };
    // Maps true to 1.0 and false to 0.0 but passes an unset flag on as unset, so a flag that was
    // never drawn is not mistaken for false.
    const auto flag = [] (std::optional<bool> b) { return b ? std::optional<double> (*b ? 1.0 : 0.0) : std::nullopt; };
    const std::set<double> bothFlags { 0.0, 1.0 };
    // Delay divisions are names, not numbers, so they are compared by their position in the name
    // table.
    std::set<double> delayIndices;
    for (size_t i = 0; i < T::delayDivisionNames.size(); ++i)
        delayIndices.insert (static_cast<double> (i));
    const auto delayIndex = [] (const ModifierDescriptor& d) -> std::optional<double> {
        for (size_t i = 0; i < T::delayDivisionNames.size(); ++i)
            if (d.delayDivision == T::delayDivisionNames[i])
                return static_cast<double> (i);
        // A name outside the table has no position; the has_value assertion below then fails for
        // it.
        return std::nullopt;
    };
    // The count is stored as text, so "64" has to be parsed back to 64.0 before it can be compared
    // with the table.
    const auto sliceCount = [] (const ModifierDescriptor& d) -> std::optional<double> { return d.sliceCountText.toString().getDoubleValue(); };
    // 120 BPM in 4/4: a bar lasts 2 s, so the period p bars gives 1 / (2 p) Hz.
    std::set<double> panRates;
    // A quarter-bar period gives 1 / (2 x 0.25) = 2 Hz and a one-bar period gives 0.5 Hz. The sets
    // compare exactly, so this formula has to yield the same doubles as the code under test.
    for (const auto& p : T::divBars)
        panRates.insert (1.0 / (2.0 * p.value));

    // One row covers one field of one type, so a type with several drawn settings appears several
    // times. The field name serves only the failure messages.
    struct Row
    {
        ModifierType type;
        const char* field;
        Getter get;
        std::set<double> expected;
    };
    // Wrapping an optional integer in std::optional<double> converts its value and keeps an empty
    // one empty, so unset integer fields are still detected.
    const std::vector<Row> rows = {
        { MT::Speed, "speedFactor", [] (auto& d) { return d.speedFactor; }, values (T::speedFactors) },
        { MT::Stretch, "stretchRatio", [] (auto& d) { return d.stretchRatio; }, values (T::ratios) },
        { MT::BeatSliceRandom, "sliceCountText", sliceCount, values (T::sliceCounts) },
        { MT::ArpSlice, "arpSequenceLength", [] (auto& d) { return std::optional<double> (d.arpSequenceLength); }, values (T::seqLens) },
        { MT::ArpSlice, "arpGridSlices", [] (auto& d) { return std::optional<double> (d.arpGridSlices); }, values (T::gridSliceCounts) },
        { MT::ArpSlice, "arpRepeatCycles", [] (auto& d) { return std::optional<double> (d.arpRepeatCycles); }, values (T::repeatOptions) },
        { MT::SliceRepeater, "repeaterRepetitions", [] (auto& d) { return std::optional<double> (d.repeaterRepetitions); }, values (T::repOptions) },
        { MT::SliceRepeater, "repeaterGridSlices", [] (auto& d) { return std::optional<double> (d.repeaterGridSlices); },
            values (T::gridSliceCounts) },
        { MT::PingPong, "pingPongDivision", [] (auto& d) { return d.pingPongDivision; }, labelled (T::divisions) },
        { MT::BufferDelayOn, "delayDivision", delayIndex, delayIndices },
        { MT::BufferDelayOn, "delayWet", [] (auto& d) { return d.delayWet; }, values (T::mixesFour) },
        { MT::BufferDelayOn, "delayFeedback", [] (auto& d) { return d.delayFeedback; }, values (T::fbs) },
        { MT::BufferDelayOn, "fadeBars", [] (auto& d) { return d.fadeBars; }, values (T::fades) },
        { MT::BufferDelayOn, "delayPingPong", [flag] (auto& d) { return flag (d.delayPingPong); }, bothFlags },
        { MT::BufferDelayOn, "delayWowFlutter", [flag] (auto& d) { return flag (d.delayWowFlutter); }, bothFlags },
        { MT::BufferReverbOn, "reverbWet", [] (auto& d) { return d.reverbWet; }, values (T::mixesFour) },
        { MT::BufferReverbOn, "fadeBars", [] (auto& d) { return d.fadeBars; }, values (T::fades) },
        { MT::BufferChorusOn, "chorusDepth", [] (auto& d) { return d.chorusDepth; }, values (T::mixesFour) },
        { MT::BufferChorusOn, "chorusRateHz", [] (auto& d) { return d.chorusRateHz; }, values (T::rates) },
        { MT::BufferChorusOn, "chorusMix", [] (auto& d) { return d.chorusMix; }, values (T::mixesFour) },
        { MT::BufferChorusOn, "fadeBars", [] (auto& d) { return d.fadeBars; }, values (T::fades) },
        { MT::BufferAutoPan, "panRateHz", [] (auto& d) { return d.panRateHz; }, panRates },
        { MT::BufferAutoPan, "panDepth", [] (auto& d) { return d.panDepth; }, values (T::mixesThree) },
        { MT::BufferAutoPan, "panMix", [] (auto& d) { return d.panMix; }, values (T::mixesThree) },
        { MT::BufferAutoPan, "fadeBars", [] (auto& d) { return d.fadeBars; }, values (T::fades) },
        { MT::BufferSampleHoldLowPass, "sampleHoldDivision", [] (auto& d) { return d.sampleHoldDivision; }, labelled (T::divs) },
        { MT::BufferSampleHoldHighPass, "sampleHoldDivision", [] (auto& d) { return d.sampleHoldDivision; }, labelled (T::divs) },
        { MT::BufferGranularOn, "grainDensity", [] (auto& d) { return d.grainDensity; }, values (T::densities) },
        { MT::BufferGranularOn, "grainSizeMs", [] (auto& d) { return d.grainSizeMs; }, values (T::sizes) },
        { MT::BufferGranularOn, "grainPitchSpread", [] (auto& d) { return d.grainPitchSpread; }, values (T::pitches) },
        { MT::BufferGranularOn, "grainMix", [] (auto& d) { return d.grainMix; }, values (T::mixesThree) },
        { MT::BufferGranularOn, "grainTexture", [] (auto& d) { return d.grainTexture; }, values (T::textures) },
        { MT::BufferGranularOn, "fadeBars", [] (auto& d) { return d.fadeBars; }, values (T::fades) },
        { MT::BufferGranularMomentary, "grainDensity", [] (auto& d) { return d.grainDensity; }, values (T::densities) },
        { MT::BufferGranularMomentary, "grainTexture", [] (auto& d) { return d.grainTexture; }, values (T::textures) },
        { MT::BufferGranularMomentary, "fadeBars", [] (auto& d) { return d.fadeBars; }, values (T::durations) },
        { MT::MasterHighPass, "fadeBars", [] (auto& d) { return d.fadeBars; }, values (T::durations) },
        { MT::MasterHighPass, "masterFilterJump", [flag] (auto& d) { return flag (d.masterFilterJump); }, bothFlags },
        { MT::MasterLowPass, "fadeBars", [] (auto& d) { return d.fadeBars; }, values (T::durations) },
        { MT::MasterLowPass, "masterFilterJump", [flag] (auto& d) { return flag (d.masterFilterJump); }, bothFlags },
        { MT::QuarterNoteBurst, "burstBars", [] (auto& d) { return std::optional<double> (d.burstBars); }, values (T::barsOptions) },
    };

    // The scheduler is built from this session, which is declared first and therefore outlives it.
    SessionSettings session;
    ModifierScheduler scheduler (session);
    scheduler.setRandomSeed (42);
    // One batch of variants per type, shared by all rows of that type. The lookup creates an empty
    // vector the first time, and the emptiness test keeps later rows from drawing again.
    std::map<ModifierType, std::vector<ModifierDescriptor>> drawn;
    for (const auto& row : rows)
        if (drawn[row.type].empty())
            for (int i = 0; i < 600; ++i)
                drawn[row.type].push_back (scheduler.prepareVariantDescriptor (prototypeOf (row.type)));

    for (const auto& row : rows)
    {
        std::set<double> seen;
        for (const auto& d : drawn[row.type])
        {
            const auto value = row.get (d);
            // Guards the dereference below and also requires the field to be set in every one of
            // the 600 variants, not just in some.
            ASSERT_TRUE (value.has_value()) << modifierTypeName (row.type) << " " << row.field;
            seen.insert (*value);
        }
        // Chance gaps are not a concern: if draws are uniform, a given entry of a 7-entry table
        // stays unseen with probability (6/7)^600, below 1e-40.
        EXPECT_EQ (seen, row.expected) << modifierTypeName (row.type) << " " << row.field;
    }
}

// Feeds text to applyForcedText and checks the summary, the number of reported problems and the
// resulting fields. Parts are separated by "|" and assigned by position.
TEST (ModifierVariants, SettingsForcedAsText)
{
    using MT = ModifierType;
    struct Case
    {
        ModifierType type;
        const char* text;
        const char* summary; // appended to the prototype description
        // Counts messages for text that could not be used. Numbers that are merely out of range
        // are corrected without a message, as in the reverb row where 3 becomes 100%.
        int problems;
        std::function<void (const ModifierDescriptor&)> check;
    };
    const auto none = [] (const ModifierDescriptor&) {};
    // The Speed rows show the difference between a bad value and unreadable text: "-3" and "fast"
    // both end at 1.00x, but only "fast" is reported. A value need not come from the tables
    // either: 12 slices are accepted although draws offer only 4, 8, 16, 32 or 64.
    const Case cases[] = {
        { MT::Speed, "2", " -> 2.00x", 0, [] (auto& d) { EXPECT_EQ (d.speedFactor, 2.0); } },
        { MT::Speed, "-3", " -> 1.00x", 0, [] (auto& d) { EXPECT_EQ (d.speedFactor, 1.0); } },
        { MT::Speed, "fast", " -> 1.00x", 1, none },
        { MT::Stretch, " 0.5 ", " -> 0.50x", 0, [] (auto& d) { EXPECT_EQ (d.stretchRatio, 0.5); } },
        { MT::BeatSliceRandom, "12", " -> 12", 0, [] (auto& d) { EXPECT_EQ (d.sliceCountText, "12"); } },
        { MT::ArpSlice, "8|32|2", " -> 8|32|2", 0,
            [] (auto& d) {
                // The parts are sequence length, grid and cycles, in that order. The summary
                // repeats the text as given instead of the wording used for a drawn variant.
                EXPECT_EQ (d.arpSequenceLength, 8);
                EXPECT_EQ (d.arpGridSlices, 32);
                EXPECT_EQ (d.arpRepeatCycles, 2);
            } },
        { MT::ArpSlice, "4", " -> 4", 0,
            [] (auto& d) {
                // Parts missing at the end leave their fields unset rather than filled with a
                // default, and this is not a problem to report.
                EXPECT_EQ (d.arpSequenceLength, 4);
                EXPECT_FALSE (d.arpGridSlices.has_value());
            } },
        { MT::ArpSlice, "x|16", " -> x|16", 1,
            [] (auto& d) {
                // An unreadable part is reported and left unset, but the parts after it keep their
                // positions and are still applied.
                EXPECT_FALSE (d.arpSequenceLength.has_value());
                EXPECT_EQ (d.arpGridSlices, 16);
            } },
        { MT::SliceRepeater, "16|64", " -> Repeat 16|64", 0,
            [] (auto& d) {
                EXPECT_EQ (d.repeaterRepetitions, 16);
                EXPECT_EQ (d.repeaterGridSlices, 64);
            } },
        { MT::BufferDelayOn, "1/8,1/16|0.5|fb:0.3", " -> 1/8,1/16 | Wet 50% | Feedback 30%", 0,
            [] (auto& d) {
                // The first part may be a comma-separated list of divisions. The feedback part is
                // accepted with the "fb:" prefix here and as a bare number in a later row.
                EXPECT_EQ (d.delayDivisionChoices.count, 2);
                EXPECT_TRUE (d.delayDivision.isEmpty()) << "only a single division becomes the division";
                EXPECT_EQ (d.delayWet, 0.5);
                EXPECT_EQ (d.delayFeedback, 0.3);
            } },
        { MT::BufferDelayOn, "1/8T", " -> 1/8T", 0, [] (auto& d) { EXPECT_EQ (d.delayDivision, "1/8T"); } },
        { MT::BufferDelayOn, "|0.7", " -> Wet 70%", 0, [] (auto& d) { EXPECT_TRUE (d.delayDivisionChoices.isEmpty()); } },
        { MT::BufferDelayOn, "1/8, 1/8|2|1", " -> 1/8 | Wet 100% | Feedback 95%", 0,
            [] (auto& d) {
                // The repeat is dropped despite the space after the comma, which leaves one
                // division, and that one also becomes delayDivision. In the same text, wet 2 is
                // limited to 100% and feedback 1 to 0.95, neither with a message.
                EXPECT_EQ (d.delayDivisionChoices.count, 1) << "each division once";
                EXPECT_EQ (d.delayDivision, "1/8");
                EXPECT_EQ (d.delayFeedback, 0.95);
            } },
        { MT::BufferDelayOn, "quarter,1/4", " -> 1/4", 1, none },
        { MT::BufferDelayDubBurst, "1/4,1/16", " -> 1/4,1/16", 0, [] (auto& d) { EXPECT_EQ (d.delayDivisionChoices.count, 2); } },
        { MT::BufferReverbOn, "0.75", " -> Wet 75%", 0, [] (auto& d) { EXPECT_EQ (d.reverbWet, 0.75); } },
        { MT::BufferReverbOn, "3", " -> Wet 100%", 0, none },
        { MT::BufferChorusOn, "0.5", " -> Mix 50%", 0, [] (auto& d) { EXPECT_EQ (d.chorusMix, 0.5); } },
        { MT::BufferAutoPan, "0.25", " -> Mix 25%", 0, [] (auto& d) { EXPECT_EQ (d.panMix, 0.25); } },
        { MT::Reverse, "", "", 0, none },
        { MT::MasterLowPass, "8", "", 1, [] (auto& d) { EXPECT_FALSE (d.fadeBars.has_value()); } },
    };
    // The last rows cover text that is partly or wholly unusable: an unknown division is dropped
    // with one problem while its neighbour stays, and a setting for MasterLowPass is reported and
    // changes nothing.
    for (const auto& c : cases)
    {
        const auto prototype = prototypeOf (c.type);
        // Starts empty for each case, so the count below belongs to that case alone.
        juce::StringArray problems;
        const auto d = ModifierVariants::applyForcedText (prototype, c.text, problems);
        // The summary is appended to the prototype's own description, so the expected text is
        // built from it and does not repeat the wording checked in the first test.
        EXPECT_EQ (d.description.toString(), prototype.description.toString() + c.summary) << c.text;
        EXPECT_EQ (problems.size(), c.problems) << c.text << ": " << problems.joinIntoString ("; ");
        EXPECT_EQ (d.type, c.type);
        c.check (d);
    }
}
} // namespace modifier_variants_test
