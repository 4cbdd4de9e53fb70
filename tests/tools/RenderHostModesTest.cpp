// Hosts that report their transport only now and then, as LV2 hosts do through
// JUCE 7 (Ardour every block while rolling but once when stopped, jalv only when the
// transport changes), played through the render tool: silent while stopped, on the
// host's grid from the first rolled sample, modifiers on the host's bars, and the
// same audio as a host that reports everything in every block.
#include "ToolRunner.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

namespace render_host_modes_test
{

namespace
{
constexpr double rate = 48000.0;
constexpr int samplesPerBar = 96000; // 120 BPM, 4/4

struct HostRender
{
    ToolRun run;
    juce::AudioBuffer<float> mix;
    juce::Array<juce::var> fired;
};

HostRender renderWithHost (const testaudio::TempFolder& temp, const juce::String& host, const juce::String& transport)
{
    HostRender result;
    const auto out = temp.file (host + ".wav");
    const auto events = temp.file (host + ".jsonl");
    result.run = runTool ({ "--demo", "--bars", "10", "--seed", "5", "--host", host, "--transport", transport, "--out",
        out.getFullPathName(), "--events", events.getFullPathName() });
    result.mix = testaudio::readAudioFile (out);
    for (const auto& line : juce::StringArray::fromLines (events.loadFileAsString().trimEnd()))
    {
        const auto event = juce::JSON::parse (line);
        if (event["event"].toString() == "fired")
            result.fired.add (event);
    }
    return result;
}

float peakOver (const juce::AudioBuffer<float>& audio, int start, int length)
{
    float peak = 0.0f;
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        peak = std::max (peak, audio.getMagnitude (channel, start, length));
    return peak;
}

int firstSoundingSample (const juce::AudioBuffer<float>& audio, int from)
{
    for (int i = from; i < audio.getNumSamples(); ++i)
        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            if (audio.getSample (channel, i) != 0.0f)
                return i;
    return -1;
}
} // namespace

TEST (RenderHostModes, HostsThatReportNowAndThenPlayLikeAFullTimeline)
{
    // The transport changes at the first block boundary (512 samples) from a bar on.
    const auto blockStartFrom = [] (int sample) { return (sample + 511) / 512 * 512; };
    struct Case
    {
        juce::String transport;
        int stoppedFrom, stoppedTo; // a stretch the host stands still, besides the first bar
    };
    const Case cases[] = {
        { "stop@0,play@1", 0, 0 },
        { "stop@0,play@1,stop@4,play@5.5", 4 * samplesPerBar, 11 * samplesPerBar / 2 },
    };
    for (const auto& c : cases)
    {
        testaudio::TempFolder temp;
        const auto reference = renderWithHost (temp, "timeline", c.transport);
        ASSERT_EQ (reference.run.exitCode, 0) << reference.run.output;
        ASSERT_EQ (reference.mix.getNumSamples(), 10 * samplesPerBar);
        ASSERT_FALSE (reference.fired.isEmpty());

        for (const juce::String host : { "timeline", "samples", "changes", "rolling" })
        {
            const auto render = host == "timeline" ? reference : renderWithHost (temp, host, c.transport);
            const auto name = host + " with " + c.transport;
            ASSERT_EQ (render.run.exitCode, 0) << name << ": " << render.run.output;
            ASSERT_EQ (render.mix.getNumSamples(), 10 * samplesPerBar) << name;

            const int rollsAt = blockStartFrom (samplesPerBar);
            EXPECT_EQ (peakOver (render.mix, 0, rollsAt), 0.0f) << name << ": sound before the host rolled";
            const int onset = firstSoundingSample (render.mix, 0);
            EXPECT_GE (onset, rollsAt) << name;
            EXPECT_LE (onset, rollsAt + 4) << name << ": the loops start off the host's grid";
            if (c.stoppedTo > c.stoppedFrom)
            {
                // The last rendered block may ring on for a moment through the strips.
                const int from = blockStartFrom (c.stoppedFrom) + 512, to = blockStartFrom (c.stoppedTo);
                EXPECT_EQ (peakOver (render.mix, from, to - from), 0.0f) << name << ": sound while stopped";
            }

            if (c.stoppedTo == c.stoppedFrom)
            {
                // Rolling from the host's bar 1: the first modifier lands on its bar 5.
                ASSERT_FALSE (render.fired.isEmpty()) << name;
                EXPECT_EQ (static_cast<double> (render.fired[0]["duePpq"]), 16.0) << name;
            }
            ASSERT_EQ (render.fired.size(), reference.fired.size()) << name;
            for (int i = 0; i < render.fired.size(); ++i)
            {
                EXPECT_EQ (static_cast<double> (render.fired[i]["duePpq"]), static_cast<double> (reference.fired[i]["duePpq"])) << name;
                EXPECT_EQ (static_cast<int> (render.fired[i]["block"]), static_cast<int> (reference.fired[i]["block"])) << name;
            }

            float largestDifference = 0.0f;
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < render.mix.getNumSamples(); ++i)
                    largestDifference = std::max (largestDifference, std::abs (render.mix.getSample (channel, i) - reference.mix.getSample (channel, i)));
            EXPECT_EQ (largestDifference, 0.0f) << name << ": not the audio of the full timeline";
        }
    }
}

TEST (RenderHostModes, TransportOptionIsChecked)
{
    testaudio::TempFolder temp;
    for (const juce::String bad : { "pause@2", "stop", "stop@-1", "play@x" })
    {
        const auto run = runTool ({ "--demo", "--bars", "1", "--out", temp.file ("x.wav").getFullPathName(), "--transport", bad });
        EXPECT_EQ (run.exitCode, 2) << bad;
        EXPECT_TRUE (run.output.contains ("--transport")) << run.output;
    }
}
} // namespace render_host_modes_test
