// Renders with forced modifiers firing every bar: the audio stays finite, a seed
// replays it byte for byte, and the modifiers really change what is heard.
#include "ToolRunner.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

namespace render_modifiers_test
{

namespace
{
// Builds the command line shared by all renders in this test, so two runs can differ just in
// output file, seed and forced modifiers. Each name gets its own --force, in the order of the
// list.
juce::StringArray forcedRender (const juce::File& out, const char* seed, const juce::StringArray& forces)
{
    juce::StringArray args { "--demo", "--bars", "12", "--bpm", "124", "--rate", "44100", "--block", "512",
        "--cadence", "fixed:1", "--parts", "2", "--seed", seed, "--out", out.getFullPathName() };
    for (const auto& force : forces)
        args.addArray ({ "--force", force });
    return args;
}
} // namespace

TEST (RenderTool, SeededRenderWithForcedModifiersIsFiniteAndReplaysExactly)
{
    testaudio::TempFolder temp;
    // A name may carry a value after an equals sign, as Stretch does here; the rest are given by
    // name alone.
    const juce::StringArray forces { "Reverse", "Beat Slice", "Stretch=1.5", "Delay Dub Burst", "Master Low-Pass",
        "Switch Part", "Swap Stack", "Granular Burst", "Ping Pong", "Pitch Up Octave",
        "Slice Repeater", "Reset" };
    const auto first = temp.file ("first.wav");
    const auto second = temp.file ("second.wav");
    for (const auto& file : { first, second })
    {
        const auto run = runTool (forcedRender (file, "42", forces));
        ASSERT_EQ (run.exitCode, 0) << run.output;
    }

    const auto audio = testaudio::readAudioFile (first);
    ASSERT_GT (audio.getNumSamples(), 0);
    EXPECT_TRUE (testaudio::allFinite (audio));
    // Silence would also be finite and repeatable, so a minimum level shows that something was
    // really played.
    EXPECT_GT (testaudio::rms (audio), 0.01);

    juce::MemoryBlock a, b;
    ASSERT_TRUE (first.loadFileAsData (a));
    ASSERT_TRUE (second.loadFileAsData (b));
    // Compares the whole files, header included, not just the decoded samples.
    EXPECT_TRUE (a == b) << "the same seed must give the same file";

    // Only resets firing: the same seed, the same draws, but none of the changes.
    const auto plain = temp.file ("plain.wav");
    const auto run = runTool (forcedRender (plain, "42", { "Reset", "Reset", "Reset", "Reset", "Reset", "Reset", "Reset", "Reset", "Reset", "Reset", "Reset", "Reset" }));
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto reference = testaudio::readAudioFile (plain);
    // The subtraction below reads the reference's full length into a copy of the first render, so
    // the lengths must agree first.
    ASSERT_EQ (reference.getNumSamples(), audio.getNumSamples());
    juce::AudioBuffer<float> difference (audio);
    // Adding the reference with a gain of -1 subtracts it, leaving what the modifiers changed.
    // Identical renders would leave a level of 0.
    for (int channel = 0; channel < difference.getNumChannels(); ++channel)
        difference.addFrom (channel, 0, reference, channel, 0, reference.getNumSamples(), -1.0f);
    EXPECT_GT (testaudio::rms (difference), 0.005) << "the forced modifiers change the sound";
}
} // namespace render_modifiers_test
