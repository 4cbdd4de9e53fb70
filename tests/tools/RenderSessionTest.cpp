// Sessions and MIDI through the command-line host: a saved session comes back
// with the same sound, and a MIDI file with learning drives the plug-in as a
// controller would.
#include "ToolRunner.h"
#include "support/TestAudio.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

namespace render_session_test
{

namespace
{
// A missing or malformed file doesn't throw: the parser hands back a void var, so a test has to
// check for the content it expects, as the first test does with the pads array.
juce::var readJson (const juce::File& file)
{
    return juce::JSON::parse (file.loadFileAsString());
}

// Samples of the first b.getNumSamples() of both channels where a and b differ.
int samplesDiffering (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // The comparison is exact, with no tolerance, and it counts mismatches over both channels, so
    // a failure also shows how far apart the renders are. Both buffers need two channels, and a
    // must be at least as long as b, which callers assert beforehand.
    int differing = 0;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < b.getNumSamples(); ++i)
            differing += a.getSample (channel, i) != b.getSample (channel, i) ? 1 : 0;
    return differing;
}

// Writes a type-1 file at 480 ticks per beat; times are given in beats at 120 BPM.
void writeMidiFile (const juce::File& file, const std::vector<std::pair<double, juce::MidiMessage>>& events)
{
    juce::MidiMessageSequence track;
    // 500000 microseconds per beat is 120 BPM, so one beat lasts half a second.
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    for (const auto& [beat, message] : events)
    {
        auto timed = message;
        // Timestamps in the track are ticks, so the 480 here must equal the resolution set on the
        // file below. Beat 0.2 becomes tick 96 and beat 10.5 tick 5040.
        timed.setTimeStamp (beat * 480.0);
        track.addEvent (timed);
    }
    // Links each note-on to its note-off, which needs the complete track, so it comes after the
    // loop.
    track.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (track);
    juce::FileOutputStream stream (file);
    // ASSERT macros need a function returning void, and a failure leaves just this helper: the
    // calling test runs on with the failure recorded.
    ASSERT_TRUE (stream.openedOk());
    // FileOutputStream opens an existing file at its end, so without the rewind and the truncation
    // new data would follow the old bytes.
    stream.setPosition (0);
    stream.truncate();
    ASSERT_TRUE (midi.writeTo (stream));
}
} // namespace

TEST (RenderTool, ASavedSessionRestoredRendersTheSameFirstBar)
{
    testaudio::TempFolder temp;
    const auto kit = temp.file ("kit");
    const auto session = temp.file ("session.json");
    const auto first = temp.file ("first.wav");
    const auto second = temp.file ("second.wav");

    // Cadence, weights, pad probabilities and parts are given here but not in the second command,
    // so the renders can match only if the session carries whatever shapes the first bar. The seed
    // is passed to both runs.
    auto run = runTool ({ "--demo", "--demo-dir", kit.getFullPathName(), "--seed", "3", "--bars", "6", "--cadence", "fixed:1",
        "--weights", "all=0.2,Reverse=1", "--pad-probs", "2=0", "--parts", "2",
        "--out", first.getFullPathName(), "--state-out", session.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto state = readJson (session);
    // Stops here if the session was not written or did not parse, before the second run depends on
    // it.
    ASSERT_TRUE (state["pads"].isArray());
    EXPECT_TRUE (kit.getChildFile ("1-drums.wav").existsAsFile()) << "--demo-dir keeps the loops";

    // No --demo, no weights: everything comes from the session.
    run = runTool ({ "--state-in", session.getFullPathName(), "--seed", "3", "--bars", "1",
        "--out", second.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto a = testaudio::readAudioFile (first);
    const auto b = testaudio::readAudioFile (second);
    // An empty second render would count zero differences and pass, so its length is checked
    // first.
    ASSERT_GT (b.getNumSamples(), 0);
    // Six bars against one: the first render is longer, and just its opening stretch is compared.
    ASSERT_GE (a.getNumSamples(), b.getNumSamples());
    // Two silent renders would also be identical, so the match counts only if there is sound.
    EXPECT_GT (testaudio::rms (b), 0.01);
    EXPECT_EQ (samplesDiffering (a, b), 0);

    // An unreadable session is refused with one line.
    const auto missing = runTool ({ "--state-in", temp.file ("nope.json").getFullPathName(), "--out", second.getFullPathName() });
    EXPECT_EQ (missing.exitCode, 2);
    EXPECT_TRUE (missing.output.contains ("cannot read")) << missing.output;
}

TEST (RenderTool, ASessionMovedToAnotherFolderFindsItsSamples)
{
    testaudio::TempFolder temp;
    const auto project = temp.file ("project");
    const auto first = temp.file ("first.wav");
    const auto second = temp.file ("second.wav");
    // The samples go in a folder beside session.json, so moving the project keeps their relative
    // position while their absolute paths change.
    auto run = runTool ({ "--demo", "--demo-dir", project.getChildFile ("Samples").getFullPathName(), "--seed", "4", "--bars", "1",
        "--out", first.getFullPathName(), "--state-out", project.getChildFile ("session.json").getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto moved = temp.file ("archive/project");
    // The move does not create missing parent folders, so "archive" has to exist first.
    ASSERT_TRUE (moved.getParentDirectory().createDirectory());
    // Moving rather than copying leaves nothing at the old paths, so the second run cannot load
    // the samples from there.
    ASSERT_TRUE (project.moveFileTo (moved));
    run = runTool ({ "--state-in", moved.getChildFile ("session.json").getFullPathName(), "--seed", "4", "--bars", "1",
        "--out", second.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("State restore: relinked pad 1 -> " + moved.getChildFile ("Samples/1-drums.wav").getFullPathName() + " (was " + project.getChildFile ("Samples/1-drums.wav").getFullPathName() + "; found relative to the session folder)"))
        << run.output;

    // The relinked session sounds as it did where it was saved.
    const auto a = testaudio::readAudioFile (first);
    const auto b = testaudio::readAudioFile (second);
    // Both runs render one bar, so the lengths must be equal here, not merely sufficient for the
    // comparison.
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    EXPECT_GT (testaudio::rms (b), 0.01);
    EXPECT_EQ (samplesDiffering (a, b), 0);
}

TEST (RenderTool, MidiFileWithLearningDrivesWeightsPadsAndPresets)
{
    testaudio::TempFolder temp;
    const auto midiFile = temp.file ("control.mid");
    const auto session = temp.file ("session.json");
    // Each control appears twice: the first message teaches the assignment, the second uses it.
    // The values differ between the two controller messages, so the saved state shows which one
    // took effect.
    writeMidiFile (midiFile, {
                                 { 0.2, juce::MidiMessage::controllerEvent (1, 20, 90) }, // learned for Reverse's weight
                                 { 2.0, juce::MidiMessage::controllerEvent (1, 20, 0) }, // Reverse weight to 0
                                 { 5.0, juce::MidiMessage::controllerEvent (3, 21, 100) }, // learned for pad 4
                                 { 6.0, juce::MidiMessage::controllerEvent (3, 21, 64) }, // pad 4 probability
                                 { 9.0, juce::MidiMessage::noteOn (1, 72, 0.8f) }, // learned for preset slot A
                                 { 9.5, juce::MidiMessage::noteOff (1, 72) },
                                 { 10.0, juce::MidiMessage::noteOn (1, 72, 0.8f) }, // captures into slot A
                                 { 10.5, juce::MidiMessage::noteOff (1, 72) },
                             });

    // Counting the number after @ in bars from 0, learning starts at beats 0, 4 and 8, ahead of
    // the teaching messages at 0.2, 5 and 9. Four bars are 16 beats, enough to reach the last
    // event at 10.5.
    const auto run = runTool ({ "--demo", "--bars", "4", "--midi", midiFile.getFullPathName(), "--learn",
        "weight:0@0,padprob:3@1,note:9@2", "--state-out", session.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto state = readJson (session);
    EXPECT_EQ (static_cast<int> (state["midiProbCC"][0]), 20);
    // Controller value 0 at beat 2 gives weight 0; the 90 that taught the assignment must not be
    // what remains.
    EXPECT_NEAR (static_cast<double> (state["modProbs"]["t0"]), 0.0, 1e-6);
    EXPECT_EQ (static_cast<int> (state["midiPadProbCC"][3]), 21);
    // Index 3 is pad 4. Value 64 of 127 is about 0.5039, and the tolerance is tight enough to tell
    // it from 0.5 as well as from the teaching value, 100 of 127 or about 0.787.
    EXPECT_NEAR (static_cast<double> (state["padProbs"][3]), 64.0 / 127.0, 1e-4);
    EXPECT_EQ (static_cast<int> (state["presetMidiNotes"][0]), 72);
    EXPECT_TRUE (static_cast<bool> (state["presets"][0]["occupied"]));
    // The captured preset must land in the learned slot alone, so its neighbour stays empty.
    EXPECT_FALSE (static_cast<bool> (state["presets"][1]["occupied"]));

    const auto bad = temp.file ("bad.mid");
    ASSERT_TRUE (bad.replaceWithText ("not a MIDI file"));
    const auto refused = runTool ({ "--demo", "--bars", "1", "--midi", bad.getFullPathName(), "--state-out", session.getFullPathName() });
    // Exit code 2 is the same status the unreadable session gives in the first test.
    EXPECT_EQ (refused.exitCode, 2);
    EXPECT_TRUE (refused.output.contains ("not a standard MIDI file")) << refused.output;
}
} // namespace render_session_test
