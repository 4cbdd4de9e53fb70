/*
 * Saves and restores whole sessions through the processor and compares both the chunk text and the
 * values that result. One helper moves settings, parameters, scheduler, a strip, a buffer and a
 * preset slot away from their defaults, and the round trip and the base-format test both start
 * from it. A table of small chunks then shows how wrong lengths, types and ranges are handled,
 * each on a processor of its own. The last test restores twice into one processor, because there
 * the earlier state matters.
 */
#include "EngineHarness.h"
#include "processor/ParameterLayout.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace session_state_test
{

using namespace zarnquill;

namespace
{
// The parameter stores a normalised value from 0 to 1, and this converts it to the parameter's own
// units. The id must exist, since the pointer is used without a check.
float parameterValue (TavriloAudioProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.parameters.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

// Every field the chunk carries, moved away from its default.
void changeEverything (TavriloAudioProcessor& processor)
{
    auto& settings = processor.getSettings();
    settings.setPadPath (0, "/samples/kick.wav");
    settings.setPadPath (6, "/samples/pad.flac");
    processor.parameters.getParameter ("prob_3")->setValueNotifyingHost (0.25f);
    processor.parameters.getParameter ("padProb_5")->setValueNotifyingHost (0.5f);
    // These three calls take normalised values. The 0.75 given here reads back as 6.0 through
    // parameterValue, which is the number the tests below expect.
    processor.parameters.getParameter (ParameterLayout::masterVolumeId)->setValueNotifyingHost (0.75f);
    settings.midiProbCC[25] = 17;
    settings.midiPadProbCC[1] = 18;
    settings.bpm = 97.5;
    settings.barsBetweenModifiers = 3;
    settings.modifiersEnabled = false;
    settings.numParts = 3;
    settings.activePart = 2;
    // The quotes and the accented letter have to be escaped or encoded on saving, so the name also
    // tests the text handling of the chunk.
    settings.projectName = juce::String (juce::CharPointer_UTF8 ("Night \"set\" \xc3\xa9"));
    settings.midiNotes[7] = 99;
    settings.modifierToggleMidiNote = 48;
    // Index 1 belongs to the base key presetMidiNotes, which carries the first four notes, and
    // index 6 to the key presetMidiNotesEtoH, which carries those from index 4 on. Setting one of
    // each covers both keys.
    settings.presetMidiNotes[1] = 50;
    settings.presetMidiNotes[6] = 57;
    processor.playbackEnabled = false;
    settings.setThemeName ("Paper");
    settings.animationsEnabled = true;
    settings.animationSpeed = 1.5f;
    settings.backgroundMode = 2;
    settings.cadenceMode = 1;
    settings.barsRangeMin = 3;
    settings.barsRangeMax = 12;
    settings.timedIntervalMinSec = 2.5;
    settings.timedIntervalMaxSec = 9.0;
    settings.editorWidth = 1500;
    settings.editorHeight = 900;
    processor.appState.scheduler.setQuantizationEnabled (true);
    processor.appState.scheduler.setQuantizationSubdivision (8);

    auto& strip = static_cast<ChannelStripSettings&> (*processor.appState.getStrip (2));
    strip.fxDelay = true;
    strip.dlyMs = 123.0f;
    processor.getBufferManager().getBuffer (4)->setSpeed (-2.0);
    // The capture has to come last. Slot 5 is later expected to hold the 123 ms delay of strip 2
    // and the -2.0 speed of buffer 4, which it could not if they were set afterwards.
    processor.appState.capturePreset (5);
}

TEST (SessionState, ChunkRoundTripsIdenticallyIncludingTheFieldsBeyondTheBaseFormat)
{
    TavriloAudioProcessor original { 0 };
    changeEverything (original);
    const auto chunk = savedState (original);

    TavriloAudioProcessor restored { 0 };
    restoreState (restored, chunk);
    // Equal text alone is not enough: a key left out on saving would be missing from both chunks
    // and they would still match. That is why single values are read from the restored processor
    // below.
    EXPECT_EQ (savedState (restored), chunk);

    const auto& s = restored.getSettings();
    EXPECT_EQ (s.getPadPath (6), "/samples/pad.flac");
    EXPECT_EQ (s.getPadPath (7), "");
    EXPECT_EQ (s.projectName, juce::String (juce::CharPointer_UTF8 ("Night \"set\" \xc3\xa9")));
    EXPECT_NEAR (restored.parameters.getParameter ("prob_3")->getValue(), 0.25f, 1e-6);
    // The value was set through the parameter padProb_5 and is read here from the settings, so
    // this also checks that the two stay linked.
    EXPECT_FLOAT_EQ (s.padProbabilities[5].get(), 0.5f);
    EXPECT_NEAR (parameterValue (restored, ParameterLayout::masterVolumeId), 6.0f, 0.05f);
    EXPECT_EQ (s.cadenceMode.get(), 1);
    EXPECT_EQ (s.barsRangeMin.get(), 3);
    EXPECT_EQ (s.barsRangeMax.get(), 12);
    EXPECT_DOUBLE_EQ (s.timedIntervalMinSec.get(), 2.5);
    EXPECT_DOUBLE_EQ (s.timedIntervalMaxSec.get(), 9.0);
    EXPECT_TRUE (restored.appState.scheduler.isQuantizationEnabled());
    EXPECT_EQ (restored.appState.scheduler.getQuantizationSubdivision(), 8);
    EXPECT_EQ (s.presetMidiNotes[6].get(), 57);
    EXPECT_FALSE (restored.playbackEnabled.load());
    EXPECT_EQ (s.getThemeName(), "Paper");
    EXPECT_EQ (s.editorWidth.get(), 1500);
    EXPECT_EQ (s.editorHeight.get(), 900);

    const auto bank = restored.appState.getPresetBank();
    // The whole bank is compared first; the checks after it make sure that slot 5 holds the
    // captured values and that the two banks are not merely equal by both being empty.
    EXPECT_EQ (bank, original.appState.getPresetBank());
    EXPECT_TRUE (bank.isOccupied (5));
    EXPECT_FLOAT_EQ (bank.slots[5].buffers[2].effects.dlyMs, 123.0f);
    EXPECT_DOUBLE_EQ (bank.slots[5].buffers[4].speed, -2.0);
}

// The same base chunk goes into a new processor, where absent keys must leave the defaults, and
// into a changed one, where they must leave the changed values. Only the second can tell a field
// left alone from a field reset to its default.
TEST (SessionState, ChunkWithoutTheAdditionalKeysLeavesThoseFieldsAlone)
{
    // A chunk in the base format, as earlier versions wrote it.
    const juce::String base = R"({"v":2,"pads":["/a.wav"],"presetMidiNotes":[60,61,62,63],"bpm":100})";

    TavriloAudioProcessor fresh { 0 };
    restoreState (fresh, base);
    EXPECT_EQ (fresh.getSettings().presetMidiNotes[3].get(), 63);
    // Four notes fill indices 0 to 3, so index 4 keeps -1.
    EXPECT_EQ (fresh.getSettings().presetMidiNotes[4].get(), -1);
    EXPECT_EQ (fresh.getSettings().cadenceMode.get(), 0);
    EXPECT_NEAR (parameterValue (fresh, ParameterLayout::masterVolumeId), 0.0f, 1e-4);
    EXPECT_FALSE (fresh.appState.scheduler.isQuantizationEnabled());

    TavriloAudioProcessor changed { 0 };
    changeEverything (changed);
    restoreState (changed, base);
    EXPECT_EQ (changed.getSettings().presetMidiNotes[6].get(), 57);
    EXPECT_EQ (changed.getSettings().barsRangeMax.get(), 12);
    EXPECT_NEAR (parameterValue (changed, ParameterLayout::masterVolumeId), 6.0f, 0.05f);
    // The chunk does name bpm, so 97.5 gives way to 100.
    EXPECT_DOUBLE_EQ (changed.getSettings().bpm.get(), 100.0);
    EXPECT_EQ (changed.getSettings().getPadPath (0), "/a.wav");
    EXPECT_EQ (changed.getSettings().getPadPath (6), "") << "pads are replaced wholesale";
}

TEST (SessionState, ArrayLengthsAndRangesAreHonoured)
{
    struct Case
    {
        const char* json;
        std::function<void (TavriloAudioProcessor&)> check;
    };
    // Nearly every chunk carries a pads array, even an empty one, because without it nothing is
    // restored, as the last case shows. Numbers outside a range mostly end at its nearer limit: a
    // bpm of 1e300 becomes 1000. A bpm of -5 is different and ends at 120, the value a new
    // processor has.
    const Case cases[] = {
        { R"({"pads":["/1","/2","/3"]})", [] (TavriloAudioProcessor& p) {
             EXPECT_EQ (p.getSettings().getPadPath (2), "/3");
             for (int pad = 3; pad < numPads; ++pad)
                 EXPECT_EQ (p.getSettings().getPadPath (pad), "");
         } },
        { R"({"pads":["/1","/2","/3","/4","/5","/6","/7","/8","/9","/10"]})", [] (TavriloAudioProcessor& p) {
             EXPECT_EQ (p.getSettings().getPadPath (7), "/8");
         } },
        { R"({"pads":[],"numParts":9,"activePart":-2})", [] (TavriloAudioProcessor& p) {
             // The parts count stays within 1 to 4 and the active part does not go below 0, so 9
             // becomes 4 and -2 becomes 0.
             EXPECT_EQ (p.getSettings().numParts.get(), 4);
             EXPECT_EQ (p.getSettings().activePart.get(), 0);
         } },
        { R"({"pads":[],"midiProbCC":[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29]})", [] (TavriloAudioProcessor& p) {
             EXPECT_EQ (p.getSettings().midiProbCC[25].get(), 25);
         } },
        { R"({"pads":[],"midiNotes":[1,2.9,"x",null],"presetMidiNotesEtoH":[70,71,72,73,74,75]})", [] (TavriloAudioProcessor& p) {
             // Each entry is judged alone, so the text at index 2 does not stop its neighbours
             // from being restored. The EtoH array starts at index 4, which puts its fourth entry,
             // 73, at index 7.
             EXPECT_EQ (p.getSettings().midiNotes[0].get(), 1);
             EXPECT_EQ (p.getSettings().midiNotes[1].get(), 2) << "fractions truncate";
             EXPECT_EQ (p.getSettings().midiNotes[2].get(), 38) << "a text entry keeps the old value";
             EXPECT_EQ (p.getSettings().presetMidiNotes[7].get(), 73);
         } },
        { R"({"pads":[],"padProbs":[0.3,2,-1],"masterVolume":1e308,"quantizeSubdivision":-5,"cadenceMode":7})", [] (TavriloAudioProcessor& p) {
             // Probabilities are held within 0 to 1: 0.3 stays, 2 becomes 1 and -1 becomes 0. The
             // volume stops at 12, the subdivision at 1 and the cadence mode at 2.
             EXPECT_FLOAT_EQ (p.getSettings().padProbabilities[0].get(), 0.3f);
             EXPECT_FLOAT_EQ (p.getSettings().padProbabilities[1].get(), 1.0f);
             EXPECT_FLOAT_EQ (p.getSettings().padProbabilities[2].get(), 0.0f);
             EXPECT_NEAR (parameterValue (p, ParameterLayout::masterVolumeId), 12.0f, 1e-4);
             EXPECT_EQ (p.getSettings().quantizeSubdivision.get(), 1);
             EXPECT_EQ (p.getSettings().cadenceMode.get(), 2);
         } },
        { R"({"pads":[],"presets":[{"occupied":true},7,{"occupied":1,"buffers":[{"speed":-1}]}]})", [] (TavriloAudioProcessor& p) {
             const auto bank = p.appState.getPresetBank();
             // The entry 7 is no object, so slot 1 stays empty without shifting slot 2. The number
             // 1 counts as occupied, and a buffer that the slot does not list gets a default
             // snapshot.
             EXPECT_TRUE (bank.isOccupied (0));
             EXPECT_FALSE (bank.isOccupied (1));
             EXPECT_TRUE (bank.isOccupied (2));
             EXPECT_DOUBLE_EQ (bank.slots[2].buffers[0].speed, -1.0);
             EXPECT_EQ (bank.slots[2].buffers[1], BufferModifierSnapshot());
         } },
        { R"({"pads":[],"bpm":1e300})", [] (TavriloAudioProcessor& p) { EXPECT_DOUBLE_EQ (p.getSettings().bpm.get(), 1000.0); } },
        { R"({"pads":[],"bpm":-5})", [] (TavriloAudioProcessor& p) { EXPECT_DOUBLE_EQ (p.getSettings().bpm.get(), 120.0); } },
        { R"({"numParts":3,"midiNotes":[1],"bpm":80})", [] (TavriloAudioProcessor& p) {
             EXPECT_EQ (p.getSettings().numParts.get(), 1) << "nothing is restored without pads";
             EXPECT_EQ (p.getSettings().midiNotes[0].get(), 36);
             EXPECT_DOUBLE_EQ (p.getSettings().bpm.get(), 120.0);
         } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        // A new processor for each case, so the defaults that some checks expect are not disturbed
        // by the case before.
        TavriloAudioProcessor processor { 0 };
        restoreState (processor, c.json);
        c.check (processor);
    }
}
} // namespace

// A chunk that lowers the parts count without naming the active part (an older
// session, or another project restored into the same instance) keeps the part among
// the parts there are, so its save restores to itself.
TEST (SessionState, ALowerPartsCountWithoutAnActivePartKeepsThePartInside)
{
    TavriloAudioProcessor processor { 0 };
    restoreState (processor, R"({"pads":[],"numParts":4,"activePart":2})");
    // The second restore proves something only if the active part really is 2 beforehand.
    ASSERT_EQ (processor.getSettings().activePart.get(), 2);

    restoreState (processor, R"({"pads":[],"numParts":1})");
    // With one part, index 0 is the only one left, so the kept 2 has to come down to 0.
    EXPECT_EQ (processor.getSettings().activePart.get(), 0);
    const auto saved = savedState (processor);
    restoreState (processor, saved);
    // If an active part outside the count were saved, restoring it would pull it into range and
    // the second save would differ from the first.
    EXPECT_EQ (savedState (processor), saved);
}
} // namespace session_state_test
