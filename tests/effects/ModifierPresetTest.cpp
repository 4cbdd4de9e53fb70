// Modifier presets: capturing every pad into a slot, recalling it at once or in place
// of the next fired modifier, and reading saved banks back, hostile ones included.
#include "effects/ModifierPreset.h"
#include "effects/AppState.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <limits>

namespace modifier_preset_test
{

using namespace zarnquill;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Unlike tests that only read settings, these also render audio, so both the pads and the app are
// prepared for the block size used later. Each test gets its own fixture and with it an empty set
// of presets.
struct PresetFixture : public ::testing::Test
{
    PresetFixture()
    {
        app.getSettings().bpm = 120.0;
        app.getSettings().tsNum = 4;
        app.setRandomSeed (5);
        // The strips are seeded by a call of their own, apart from the app's draws, so both have
        // to be fixed for a repeatable run.
        app.seedStripRandomness (5);
        app.bufferManager.prepare (rate, blockSize);
        app.prepare (rate, blockSize);
    }

    // Two seconds of a tone on the pad.
    void load (int index)
    {
        LoadedAudioData::Ptr data (new LoadedAudioData());
        data->samples = testaudio::sine (2, 96000, rate, 220.0, 0.3f);
        data->fileSampleRate = rate;
        data->fileName = "tone.wav";
        pad (index).setLoadedAudioData (data);
    }

    AudioBuffer& pad (int index)
    {
        auto* p = app.bufferManager.getBuffer (index);
        if (p == nullptr)
            std::abort();
        return *p;
    }

    ChannelStrip& strip (int index)
    {
        auto* s = app.getStrip (index);
        if (s == nullptr)
            std::abort();
        return *s;
    }

    static ModifierDescriptor of (ModifierType type)
    {
        ModifierDescriptor d;
        d.type = type;
        return d;
    }

    // A different transform and effect state on every pad; pad 5 has no audio and
    // pads 6 and 7 are loaded but stopped.
    void giveEveryPadItsOwnState()
    {
        for (int i : { 0, 1, 2, 3, 4, 6, 7 })
            load (i);

        pad (0).setSpeed (-0.5);
        pad (0).setPitchSemiTones (7.0);
        pad (0).setStretchRatio (1.5);
        strip (0).fxReverb = true;
        strip (0).revWet = 0.75f;
        strip (0).revPdMs = 20.0f;

        // The slice count is set first because starting random slicing takes none and works with
        // the count the pad already has.
        pad (1).setNumSlices (16);
        pad (1).startContinuousRandomSlicing();
        strip (1).fxLpf = true;
        strip (1).lpfCut = 4000.0f;
        strip (1).fxDelay = true;
        strip (1).dlyMs = 250.0f;
        strip (1).dlyFb = 0.5f;

        pad (2).startArpSlicing (32, 3, 4);
        strip (2).fxGran = true;
        strip (2).grSzMs = 300.0f;
        strip (2).grDenHz = 24.0f;
        strip (2).grMix = 0.75f;

        pad (3).startSliceRepeater (16, 8);
        strip (3).fxTrem = true;
        strip (3).tremD = 0.5f;

        pad (4).setSpeed (2.0);
        pad (4).setPingPongMode (true, 0.125, 120.0, rate);
        strip (4).fxChorus = true;
        strip (4).chMix = 1.0f;

        // The empty pad gets a transform and an effect too: a capture must keep them although
        // nothing can be heard.
        pad (5).setSpeed (0.25);
        strip (5).fxPan = true;
        strip (5).panBars = 0.5f;

        // Half a second, exactly one quarter note. The recall test relies on this, since the
        // window then starts anew on every quarter note of the song.
        pad (6).setLoopWindow (24000, 48000);
        // Ducking is on by default, so this is the case where a recall has to bring back an off.
        strip (6).duckOn = false;
        strip (6).fxHpf = true;
        strip (6).hpfCut = 180.0f;

        strip (7).fxVolRamp = true;
        strip (7).volGain = 0.5f;

        for (int i : { 0, 1, 2, 3, 4 })
            pad (i).play();
    }

    // Something else on every pad, all stopped, playheads moved.
    void changeEveryPad()
    {
        // This goes through modifierTriggered and so would use up a queued recall. Call this
        // helper before storing a slot in pendingPresetRecall, never after.
        app.modifierTriggered (of (ModifierType::Reset), { 0, 1, 2, 3, 4, 5, 6, 7 });
        for (int i = 0; i < numPads; ++i)
        {
            pad (i).setSpeed (3.0);
            pad (i).setPitchSemiTones (-12.0);
            pad (i).startArpSlicing (16, 5, 6);
            pad (i).setPingPongMode (true, 1.0, 120.0, rate);
            strip (i).fxHpf = true;
            strip (i).hpfCut = 900.0f;
            strip (i).grSzMs = 60.0f;
            // Stopping and moving the playhead come last, so nothing above can start the pad again
            // or shift it. The position of 1000 is a marker: finding it later proves that a call
            // left the pad alone.
            pad (i).stop();
            pad (i).position.store (1000.0);
        }
    }

    BufferModifierSnapshot snapshotOf (int index) { return BufferModifierSnapshot::capture (pad (index), strip (index)); }

    // Where the pad plays when the song is at `ppq` (120 BPM): the sample its first
    // frame of output comes from, give or take the frame that frame moves on by.
    double heardAt (int index, double ppq)
    {
        juce::AudioBuffer<float> one (2, 1);
        one.clear();
        pad (index).processBlock (one, PadClock { ppq, 2.0 / rate, false });
        // The position still includes the step of the rendered frame, so callers have to compare
        // with some tolerance.
        return pad (index).heardPosition.load();
    }

    AppState app;
};

// The repeat count only means something for an arpeggio; other modes leave the
// player's old count in place.
BufferModifierSnapshot comparable (BufferModifierSnapshot s)
{
    // Zeroes the count for pads without an arpeggio. Both sides of a comparison must go through
    // here, or equal pads would look different; the argument is a copy, so the caller's snapshot
    // keeps its count.
    if (!s.arpOn)
        s.arpRepBars = 0;
    return s;
}

// A float such as 0.35f isn't the double 0.35 once widened. Saved floats are written as doubles
// and compared exactly, so the expected value has to take the same path.
juce::var widened (float value)
{
    return static_cast<double> (value);
}

bool sameValue (const juce::var& a, const juce::var& b)
{
    // A boolean only equals a boolean, so true and 1 count as different, which catches a flag
    // written as a number. Integers and doubles compare by value (1 equals 1.0), while strings and
    // missing properties never match.
    if (a.isBool() || b.isBool())
        return a.isBool() && b.isBool() && static_cast<bool> (a) == static_cast<bool> (b);
    const auto isNumber = [] (const juce::var& v) { return v.isInt() || v.isInt64() || v.isDouble(); };
    return isNumber (a) && isNumber (b) && static_cast<double> (a) == static_cast<double> (b);
}

juce::var withProperty (const juce::var& object, const char* key, const juce::var& value)
{
    // Copying a var that holds an object shares that object. Without the clone, setting a key
    // would also change the caller's defaults and leak one row into the next. The argument must
    // hold an object, as the pointer isn't checked.
    auto copy = object.clone();
    copy.getDynamicObject()->setProperty (key, value);
    return copy;
}

// Every saved key in order, its default, and another value inside its range that a
// float holds exactly.
struct KeyCase
{
    const char* key;
    juce::var defaultValue;
    juce::var otherValue;
};

// The order counts: the format test compares position by position and also checks the total, so a
// newly saved key needs a row at the matching place. The hostile snapshot test uses the type of
// the default to decide whether a key is a flag or a number.
const KeyCase keyTable[] = {
    { "speed", 1.0, -0.5 },
    { "stretch", 1.0, 1.5 },
    { "pitch", 0.0, -7.0 },
    { "slicing", false, true },
    { "numSlices", 1, 12 },
    { "ppOn", false, true },
    { "ppDiv", 0.25, 0.125 },
    { "arpOn", false, true },
    { "arpRep", false, true },
    { "arpSeqLen", 4, 6 },
    { "arpRepBars", 2, 3 },
    { "arpTotal", 16, 48 },
    { "fxDelay", false, true },
    { "fxReverb", false, true },
    { "fxLpf", false, true },
    { "fxHpf", false, true },
    { "fxTrem", false, true },
    { "fxChorus", false, true },
    { "fxPan", false, true },
    { "fxVolRamp", false, true },
    { "fxShLpf", false, true },
    { "fxShHpf", false, true },
    { "fxGran", false, true },
    { "revWet", 0.0, 0.75 },
    { "revPdMs", 0.0, 20.0 },
    { "dlyFb", 0.0, 0.5 },
    { "dlyMs", 400.0, 250.0 },
    { "dlyWet", widened (0.35f), 0.625 },
    { "dlyPP", false, true },
    { "dlyHiCut", 6000.0, 3500.0 },
    { "dlyDrv", 1.0, 1.75 },
    { "duckOn", true, false },
    { "duckAmt", 0.5, 0.25 },
    { "duckRel", 250.0, 125.0 },
    { "wfOn", false, true },
    { "wowDMs", 3.0, 2.5 },
    { "wowHz", widened (0.35f), 0.25 },
    { "fluDMs", widened (0.8f), 0.5 },
    { "fluHz", 6.0, 5.5 },
    { "wowBars", 0.0, 4.0 },
    { "fluBars", 0.0, 1.0 },
    { "lpfCut", 20000.0, 1200.0 },
    { "hpfCut", 20.0, 180.0 },
    { "tremD", 0.0, 0.5 },
    { "tremHz", 4.0, 8.0 },
    { "chDep", 0.5, 0.75 },
    { "chHz", 1.0, 1.5 },
    { "chMix", 0.5, 1.0 },
    { "chDlyMs", 7.0, 9.5 },
    { "panHz", 2.0, 0.5 },
    { "panDep", 1.0, 0.75 },
    { "panMix", 0.5, 0.875 },
    { "panBars", 0.0, 1.0 },
    { "volGain", 1.0, 0.25 },
    { "shLpfCut", 4000.0, 2500.0 },
    { "shLpfQ", 1.0, 2.5 },
    { "shHpfCut", 200.0, 450.0 },
    { "shHpfQ", 1.0, 3.5 },
    { "shDivBars", 0.25, 0.5 },
    { "grDenHz", 4.0, 24.0 },
    { "grSzMs", 80.0, 300.0 },
    { "grPtSp", 0.0, 12.0 },
    { "grMix", 0.0, 0.75 },
    { "grTex", widened (0.3f), 0.875 },
};

// A snapshot with every field away from its default.
BufferModifierSnapshot everyFieldChanged()
{
    // Built by way of the saved form, so a key that isn't read would leave its field at the
    // default. Each step clones the object and changes one more key.
    auto object = BufferModifierSnapshot().toVar();
    for (const auto& c : keyTable)
        object = withProperty (object, c.key, c.otherValue);
    return BufferModifierSnapshot::fromVar (object);
}
} // namespace

TEST_F (PresetFixture, CaptureChangeRecallBringsBackEveryPadAndStartsStoppedPads)
{
    giveEveryPadItsOwnState();
    // Taken on its own before the capture, so that the stored slot is compared with an independent
    // reading of the pads.
    const auto captured = app.captureSlotFromPads();
    app.capturePreset (3);
    ASSERT_TRUE (app.getPresetBank().slots[3].occupied);
    ASSERT_EQ (app.getPresetBank().slots[3], captured);
    // A slice repeater is saved as its own flag; pad 3 was given one and pad 2 a plain arpeggio.
    EXPECT_TRUE (captured.buffers[3].arpRep);
    EXPECT_TRUE (captured.buffers[2].arpOn);
    EXPECT_EQ (captured.buffers[7].effects.volGain, 0.5f);

    changeEveryPad();
    // Without this the recall could pass by doing nothing: every pad must really differ from what
    // was captured.
    for (int i = 0; i < numPads; ++i)
        ASSERT_NE (comparable (snapshotOf (i)), comparable (captured.buffers[static_cast<size_t> (i)])) << "pad " << i << " was not changed";

    app.restorePreset (3);

    for (int i = 0; i < numPads; ++i)
    {
        EXPECT_EQ (comparable (snapshotOf (i)), comparable (captured.buffers[static_cast<size_t> (i)])) << "pad " << i;
        // Pads 6 and 7 were stopped when captured and play now, so the recall starts whatever has
        // audio instead of restoring the playing state.
        EXPECT_EQ (pad (i).isPlaying(), i != 5) << "pad " << i << ": pads with audio play, the empty one cannot";
        EXPECT_TRUE (strip (i).isDeclickActive()) << "pad " << i << ": the jump is declicked";
    }
    // The recalled stacks start where the song is: at bar 2 that is each loop's start
    // (a window's, for pad 6; a backwards pad runs on from there into its end), and
    // a sliced pad starts a slice, whichever one its slicing draws.
    for (int i : { 0, 1, 2, 3, 4, 6, 7 })
    {
        const double start = i == 6 ? 24000.0 : 0.0, length = i == 6 ? 24000.0 : 96000.0;
        // The distance after which a start repeats: 96000 / 16 = 6000 frames for pad 1, or the
        // whole loop of a pad with a single slice.
        const double cycle = length / pad (i).getParams().numSlices;
        // Adding the length keeps the value positive for a backwards pad that has stepped below
        // its start, since fmod would otherwise return a negative remainder.
        const double offset = std::fmod (heardAt (i, 4.0) - start + length, cycle);
        // Measures around the loop. A backwards pad at 95999.5 of 96000 is half a frame from the
        // start and not almost a whole loop away. The 8 frames leave room for the step of the one
        // rendered frame.
        EXPECT_LT (std::min (offset, cycle - offset), 8.0) << "pad " << i;
    }
    EXPECT_EQ (app.getPresetBank().slots[3], captured) << "recall leaves the bank alone";
}

TEST_F (PresetFixture, SliceModesComeBackWithTheirCounts)
{
    struct Case
    {
        const char* name;
        std::function<void (AudioBuffer&)> start;
        // A repeater sets the arpeggio flag as well as its own, so its rows expect both.
        bool random, arp, repeater;
        int slices;
        size_t sequenceLength;
        // -1 skips the check, because outside an arpeggio the pad keeps whatever count it had
        // before.
        int repeats;
    };
    const Case cases[] = {
        { "random slicing on 16", [] (AudioBuffer& p) { p.setNumSlices (16); p.startContinuousRandomSlicing(); }, true, false, false, 16, 0, -1 },
        { "arpeggio of 3 on 32, 4 passes", [] (AudioBuffer& p) { p.startArpSlicing (32, 3, 4); }, false, true, false, 32, 3, 4 },
        { "repeater of 8 on 16", [] (AudioBuffer& p) { p.startSliceRepeater (16, 8); }, false, true, true, 16, 8, 1 },
        { "repeater of 32 on 64", [] (AudioBuffer& p) { p.startSliceRepeater (64, 32); }, false, true, true, 64, 32, 1 },
        { "no slicing", [] (AudioBuffer& p) { p.exitSlicingMode(); }, false, false, false, 1, 0, -1 },
    };
    load (1);
    for (const auto& c : cases)
    {
        // The row before leaves its slice count on the pad. Starting from 1 keeps that count out
        // of a row that sets none itself.
        pad (1).setNumSlices (1);
        c.start (pad (1));
        app.capturePreset (0);
        // Overwrites the captured mode with one that no row expects, 4 repeats on 32 slices, so
        // the old values can only return through the recall.
        pad (1).startSliceRepeater (32, 4);

        app.restorePreset (0);

        const auto& p = pad (1).getParams();
        EXPECT_EQ (p.randomSlicing, c.random) << c.name;
        EXPECT_EQ (p.arpActive, c.arp) << c.name;
        EXPECT_EQ (p.repeaterActive, c.repeater) << c.name;
        EXPECT_EQ (pad (1).isSliceModeActive(), c.random || c.arp) << c.name;
        EXPECT_EQ (p.numSlices, c.slices) << c.name;
        EXPECT_EQ (p.sliceSequence.size(), c.sequenceLength) << c.name;
        if (c.repeats > 0)
        {
            EXPECT_EQ (p.arpRepeats, c.repeats) << c.name;
        }
    }
}

TEST_F (PresetFixture, EmptyAndUnknownSlotsChangeNothing)
{
    giveEveryPadItsOwnState();
    // Slot 1 is filled so that the bank has something to lose if a call with a bad index hits a
    // real slot.
    app.capturePreset (1);
    changeEveryPad();
    const auto bankBefore = app.getPresetBank();
    const auto padsBefore = app.captureSlotFromPads();

    // The bank has slots 0 to 7, so 8 is the first index past the end and -1 the one before the
    // start. Recall, capture and clear each have to ignore both sides.
    app.restorePreset (4); // empty
    app.restorePreset (-1);
    app.restorePreset (8);
    app.capturePreset (8);
    app.capturePreset (-1);
    app.clearPresetSlot (9);
    app.clearPresetSlot (-1);

    EXPECT_EQ (app.getPresetBank(), bankBefore);
    EXPECT_EQ (app.captureSlotFromPads(), padsBefore);
    for (int i = 0; i < numPads; ++i)
    {
        // Equal settings alone wouldn't show a restart. The pads must still be stopped, with the
        // playhead on the marker that changeEveryPad left.
        EXPECT_FALSE (pad (i).isPlaying()) << i;
        EXPECT_DOUBLE_EQ (pad (i).position.load(), 1000.0) << i;
    }

    app.clearPresetSlot (1);
    // Clearing puts the whole slot back to its default and doesn't just drop the occupied flag.
    EXPECT_EQ (app.getPresetBank().slots[1], ModifierPresetSlot());
    EXPECT_FALSE (app.isPresetSlotOccupied (1));
    app.restorePreset (1);
    EXPECT_EQ (app.captureSlotFromPads(), padsBefore) << "a cleared slot recalls nothing";
}

TEST_F (PresetFixture, AQueuedRecallTakesThePlaceOfTheNextModifier)
{
    struct Case
    {
        const char* name;
        // There is one place for a queued slot and no list, so a later store replaces the earlier:
        // 2 and then 5 recalls only 5.
        std::vector<int> queued; // stored in this order before the firing
        int restoredSlot; // -1: the modifier applies instead
    };
    const Case cases[] = {
        { "nothing queued", {}, -1 },
        { "slot 2", { 2 }, 2 },
        { "slot 2, then slot 5", { 2, 5 }, 5 },
        { "an empty slot", { 6 }, -1 },
        { "a slot that does not exist", { 12 }, -1 },
    };

    giveEveryPadItsOwnState();
    app.capturePreset (2);
    // Makes slot 5 differ from slot 2 on pads 0 and 3. With equal slots the row that queues both
    // couldn't tell which one was recalled.
    pad (0).setSpeed (0.75);
    strip (0).fxReverb = false;
    strip (3).dlyMs = 1500.0f;
    app.capturePreset (5);
    ASSERT_NE (app.getPresetBank().slots[2], app.getPresetBank().slots[5]);

    for (const auto& c : cases)
    {
        // Runs before the slots are queued, because its reset is itself a fired modifier and would
        // use them up. It also ends the reverb fade that an earlier row may have armed.
        changeEveryPad();
        pad (4).awaitingMusicalCue.store (true);
        for (int slot : c.queued)
            app.pendingPresetRecall.store (slot);

        app.modifierTriggered (of (ModifierType::BufferReverbOn), { 0 });

        // The queue is emptied even when the slot is empty or doesn't exist, so a useless request
        // can't come back at a later firing.
        EXPECT_EQ (app.pendingPresetRecall.load(), -1) << c.name;
        EXPECT_FALSE (pad (4).awaitingMusicalCue.load()) << c.name << ": waiting pads are released first";
        // The reverb modifier arms its fade; a recall never does.
        EXPECT_EQ (strip (0).revWetEnv.isRunning(), c.restoredSlot < 0) << c.name;
        if (c.restoredSlot < 0)
        {
            EXPECT_TRUE (strip (0).fxReverb) << c.name << ": the modifier applies";
            // Still the speed that changeEveryPad set, so no slot was recalled in addition to the
            // modifier.
            EXPECT_DOUBLE_EQ (pad (0).getSpeed(), 3.0) << c.name;
            continue;
        }
        const auto expected = app.getPresetBank().slots[static_cast<size_t> (c.restoredSlot)];
        for (int i = 0; i < numPads; ++i)
            EXPECT_EQ (comparable (snapshotOf (i)), comparable (expected.buffers[static_cast<size_t> (i)])) << c.name << ", pad " << i;
    }
}

TEST (ModifierPresetFormat, WritesEveryKeyInOrderWithItsDefaultAndReadsEachBack)
{
    const auto defaults = BufferModifierSnapshot().toVar();
    // The var keeps ownership, so this pointer is good only as long as defaults lives.
    auto* object = defaults.getDynamicObject();
    ASSERT_NE (object, nullptr);
    // Fails when a key is saved that the table lacks, or the other way round; the loop below
    // couldn't notice an extra key at the end.
    ASSERT_EQ (object->getProperties().size(), static_cast<int> (std::size (keyTable)));

    for (size_t i = 0; i < std::size (keyTable); ++i)
    {
        const auto& c = keyTable[i];
        // JUCE keeps properties in the order they were added, which makes the position of a key
        // something that can be tested.
        EXPECT_EQ (object->getProperties().getName (static_cast<int> (i)).toString(), juce::String (c.key)) << "position " << i;
        EXPECT_TRUE (sameValue (object->getProperty (c.key), c.defaultValue))
            << c.key << " defaults to " << object->getProperty (c.key).toString();

        // Each key reaches its own field and is written back from it.
        const auto read = BufferModifierSnapshot::fromVar (withProperty (defaults, c.key, c.otherValue));
        // Two checks for two mistakes: a key that is ignored leaves the defaults, and a key read
        // into the wrong field comes back under another name.
        EXPECT_NE (read, BufferModifierSnapshot()) << c.key << " was not read";
        EXPECT_TRUE (sameValue (read.toVar().getProperty (c.key, {}), c.otherValue)) << c.key;
    }
    EXPECT_EQ (BufferModifierSnapshot().effects.grSzMs, 80.0f) << "a snapshot's grain size is not the strip's 150 ms";
}

TEST (ModifierPresetFormat, BanksSurviveTheJsonText)
{
    ModifierPresetBank bank;
    bank.slots[2].occupied = true;
    bank.slots[2].buffers[0] = everyFieldChanged();
    bank.slots[2].buffers[7].speed = -2.0;
    // A float holds 123.25 exactly, so any difference after the trip through text comes from the
    // format and not from rounding.
    bank.slots[2].buffers[7].effects.dlyMs = 123.25f;
    // Occupied with nothing but defaults, which must stay distinct from an empty slot.
    bank.slots[6].occupied = true;
    ASSERT_NE (bank.slots[2].buffers[0], BufferModifierSnapshot());

    const auto saved = bank.toVar();
    ASSERT_TRUE (saved.isArray());
    ASSERT_EQ (saved.size(), 8);
    EXPECT_TRUE (saved[2].getProperty ("occupied", {}).isBool());
    EXPECT_EQ (saved[2].getProperty ("buffers", {}).size(), 8);

    EXPECT_EQ (ModifierPresetBank::fromVar (saved), bank);
    // The first comparison covers the conversion alone and this one adds the text, so a failure
    // shows which of the two steps loses something.
    EXPECT_EQ (ModifierPresetBank::fromVar (juce::JSON::parse (juce::JSON::toString (saved))), bank);
    EXPECT_EQ (ModifierPresetSlot::fromVar (bank.slots[2].toVar()), bank.slots[2]);
}

TEST (ModifierPresetFormat, ReadingStartsFromDefaultsAndTakesWhatIsThere)
{
    ModifierPresetSlot occupiedDefaults;
    occupiedDefaults.occupied = true;
    ModifierPresetSlot firstPadFast;
    firstPadFast.buffers[0].speed = 2.0;

    struct Case
    {
        const char* json;
        ModifierPresetSlot expected;
    };
    // The number 1 counts as occupied, the string "true" doesn't. A buffers value that isn't an
    // array is ignored, and entries that aren't objects leave their pad at the default without
    // disturbing the ones before them.
    const Case cases[] = {
        { R"({"occupied": true})", occupiedDefaults },
        { R"({"occupied": true, "buffers": "none"})", occupiedDefaults },
        { R"({"occupied": 1, "buffers": []})", occupiedDefaults },
        { R"({"occupied": "true"})", ModifierPresetSlot() },
        { R"({})", ModifierPresetSlot() },
        { R"([1, 2, 3])", ModifierPresetSlot() },
        { R"({"buffers": [{"speed": 2}]})", firstPadFast },
        { R"({"buffers": [{"speed": 2}, 7, "x", null]})", firstPadFast },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ModifierPresetSlot::fromVar (juce::JSON::parse (c.json)), c.expected) << c.json;

    // Keys that are absent take the snapshot's own defaults, while the two that are present are
    // still read.
    const auto noDelayTime = BufferModifierSnapshot::fromVar (juce::JSON::parse (R"({"speed": -1, "fxDelay": true})"));
    EXPECT_EQ (noDelayTime.effects.dlyMs, 400.0f);
    EXPECT_EQ (noDelayTime.effects.grSzMs, 80.0f);
    EXPECT_TRUE (noDelayTime.effects.fxDelay);
    EXPECT_DOUBLE_EQ (noDelayTime.speed, -1.0);

    const auto bank = ModifierPresetBank::fromVar (juce::JSON::parse (R"([{"occupied": true}, 5])"));
    EXPECT_TRUE (bank.slots[0].occupied);
    // The entry 5 isn't an object and the remaining slots have no entry at all; both come out as
    // default slots.
    for (int i = 1; i < ModifierPresetBank::numSlots; ++i)
        EXPECT_EQ (bank.slots[static_cast<size_t> (i)], ModifierPresetSlot()) << i;
    EXPECT_EQ (ModifierPresetBank::fromVar (juce::JSON::parse (R"({"occupied": true})")), ModifierPresetBank());
}

TEST (ModifierPresetFormat, HostileValuesAreClampedOrFallBackToTheDefault)
{
    // A long array stands for a value of a wholly wrong type, used both for one key and in place
    // of a whole snapshot.
    juce::Array<juce::var> longArray;
    for (int i = 0; i < 10000; ++i)
        longArray.add (i);

    struct Case
    {
        const char* key;
        juce::var value;
        juce::var expected;
    };
    // Finite numbers out of range go to the nearest limit, so a speed of 1e308 reads as 16. NaN,
    // infinities and wrong types give the default. Stretch ratios of 0 and below also give the
    // default 1, not a lower limit. Fractions are cut, 7.9 to 7, and 2 to the power of 62 ends at
    // 64 without wrapping. A flag accepts the number 1 but not "yes".
    const Case cases[] = {
        { "speed", notANumber, 1.0 },
        { "speed", 1.0e308, 16.0 },
        { "speed", -1.0e308, -16.0 },
        { "speed", "fast", 1.0 },
        { "speed", true, 1.0 },
        { "speed", longArray, 1.0 },
        { "stretch", -2.0, 1.0 },
        { "stretch", 0.0, 1.0 },
        { "stretch", 1.0e308, 4.0 },
        { "stretch", infinity, 1.0 },
        { "pitch", -infinity, 0.0 },
        { "pitch", 1.0e308, 24.0 },
        { "numSlices", -5, 1 },
        { "numSlices", 1.0e308, 64 },
        { "numSlices", static_cast<juce::int64> (1) << 62, 64 },
        { "numSlices", 7.9, 7 },
        { "numSlices", "12", 1 },
        { "arpSeqLen", 1.0e9, 32 },
        { "arpSeqLen", -3, 0 }, // 0 is what a pad outside arp mode captures
        { "arpRepBars", -1, 1 },
        { "arpTotal", notANumber, 16 },
        { "ppDiv", 0.0, 0.0625 },
        { "ppDiv", notANumber, 0.25 },
        { "slicing", "yes", false },
        { "slicing", 1, true },
        { "duckOn", notANumber, true },
        { "dlyMs", notANumber, 400.0 },
        { "dlyMs", 1.0e308, 2000.0 },
        { "dlyFb", 5.0, widened (0.95f) },
        { "grSzMs", infinity, 80.0 },
        { "lpfCut", -1.0, 20.0 },
        { "shLpfQ", 0.0, widened (0.1f) },
        { "volGain", -infinity, 1.0 },
        { "chDlyMs", 1.0e308, 30.0 },
        { "revWet", juce::var(), 0.0 },
    };

    const auto defaults = BufferModifierSnapshot().toVar();
    for (const auto& c : cases)
    {
        // Only one key is hostile at a time, so a wrong result points to the handling of that key.
        const auto read = BufferModifierSnapshot::fromVar (withProperty (defaults, c.key, c.value));
        // Read back through the saved form, which lets one loop check fields of different types by
        // name.
        const auto written = read.toVar().getProperty (c.key, {});
        EXPECT_TRUE (sameValue (written, c.expected)) << c.key << " = " << c.value.toString() << " read as " << written.toString();
    }

    for (const juce::var& notAnObject : { juce::var ("snapshot"), juce::var (3.5), juce::var (longArray), juce::var() })
        EXPECT_EQ (BufferModifierSnapshot::fromVar (notAnObject), BufferModifierSnapshot()) << notAnObject.toString();
}

TEST (ModifierPresetFormat, HugeArraysAreReadOnlyUpToTheirEighthEntry)
{
    juce::Array<juce::var> snapshots, slots;
    for (int i = 0; i < 10000; ++i)
    {
        BufferModifierSnapshot s;
        // The first eight speeds run from 0.25 to 2 and the rest are -3, so a later entry that
        // overwrote a pad would show at once.
        s.speed = i < 8 ? 0.25 * (i + 1) : -3.0;
        snapshots.add (s.toVar());
    }
    for (int i = 0; i < 10000; ++i)
    {
        // A DynamicObject is reference counted: the var made from it takes ownership, so nothing
        // here deletes it.
        auto* slot = new juce::DynamicObject();
        // Slots 0, 2, 4 and 6 are occupied and everything after the eighth is not. Later entries
        // wrapping onto real slots would clear some of these.
        slot->setProperty ("occupied", i < 8 && i % 2 == 0);
        slots.add (juce::var (slot));
    }
    auto* slot = new juce::DynamicObject();
    slot->setProperty ("occupied", true);
    slot->setProperty ("buffers", snapshots);

    const auto read = ModifierPresetSlot::fromVar (juce::var (slot));
    for (int i = 0; i < numPads; ++i)
        EXPECT_DOUBLE_EQ (read.buffers[static_cast<size_t> (i)].speed, 0.25 * (i + 1)) << i;

    const auto bank = ModifierPresetBank::fromVar (slots);
    for (int i = 0; i < ModifierPresetBank::numSlots; ++i)
        EXPECT_EQ (bank.slots[static_cast<size_t> (i)].occupied, i % 2 == 0) << i;
}

TEST_F (PresetFixture, HostileSnapshotsLeavePadsAndStripsPlayable)
{
    struct Case
    {
        const char* name;
        juce::var number;
        juce::var flag;
    };
    const Case cases[] = {
        { "every value NaN", notANumber, notANumber },
        { "every value 1e308", 1.0e308, 1.0e308 },
        { "every value -1e308", -1.0e308, -1.0e308 },
        { "every value infinite", infinity, true },
        { "every value a string", "x", "x" },
    };

    load (2);
    for (const auto& c : cases)
    {
        auto object = BufferModifierSnapshot().toVar();
        // Flags and numbers get different values because an infinite number can't switch a flag
        // on. That row passes true instead, so all modes and effects run together.
        for (const auto& key : keyTable)
            object = withProperty (object, key.key, key.defaultValue.isBool() ? c.flag : c.number);

        ModifierPresetSlot slot;
        slot.occupied = true;
        // Only pad 2 gets the hostile snapshot; the other pads in the slot keep their defaults and
        // have no audio.
        slot.buffers[2] = BufferModifierSnapshot::fromVar (object);
        for (const auto& value : slot.buffers[2].toVar().getDynamicObject()->getProperties())
            EXPECT_TRUE (value.value.isBool() || std::isfinite (static_cast<double> (value.value)))
                << c.name << ": " << value.name.toString();

        auto bank = app.getPresetBank();
        bank.slots[0] = slot;
        // The bank is changed as a copy and set as a whole, then recalled through the normal path,
        // so the values reach the pad just as a saved bank's would.
        app.setPresetBank (bank);
        app.restorePreset (0);
        EXPECT_LE (std::abs (pad (2).getSpeed()), 16.0) << c.name;
        EXPECT_LE (pad (2).getParams().sliceSequence.size(), 32u) << c.name;

        juce::AudioBuffer<float> block (2, blockSize);
        bool finite = true;
        // 200 blocks of 512 are 102400 frames, a little over 2 s and more than the 96000 frames on
        // the pad.
        for (int i = 0; i < 200; ++i)
        {
            app.bufferManager.processSingleBuffer (2, block);
            finite = finite && testaudio::allFinite (block);
        }
        EXPECT_TRUE (finite) << c.name;
        EXPECT_TRUE (pad (2).isPlaying()) << c.name;
        // Finite output isn't proof enough, because the strip can recover from non-finite values
        // by itself. The count must stay at 0, meaning that it never had to.
        EXPECT_EQ (strip (2).getNonFiniteRecoveryCount(), 0) << c.name << ": nothing inside the chain overflowed";
        // Clears the pad and strip, so the next row's snapshot isn't laid over effects that are
        // still running.
        app.modifierTriggered (of (ModifierType::Reset), { 2 });
    }
}

// With modifiers switched off (or a draw of no modifier) nothing fires, yet the
// music still reaches its cues: a queued recall is carried out there rather than
// waiting forever.
TEST_F (PresetFixture, AQueuedRecallIsCarriedOutAtTheNextCueWhenNothingFires)
{
    giveEveryPadItsOwnState();
    app.capturePreset (3);
    const auto expected = app.getPresetBank().slots[3];
    changeEveryPad();
    // Stored after changeEveryPad, whose reset fires a modifier and would carry out the recall too
    // early.
    app.pendingPresetRecall.store (3);

    // The only call that can act on the queue here. No modifier fires after the slot was stored,
    // so the pads can only change through the cue itself.
    app.musicalCueReached();

    EXPECT_EQ (app.pendingPresetRecall.load(), -1);
    for (int i = 0; i < numPads; ++i)
        EXPECT_EQ (comparable (snapshotOf (i)), comparable (expected.buffers[static_cast<size_t> (i)])) << "pad " << i;
}
} // namespace modifier_preset_test
