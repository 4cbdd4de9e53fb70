// A seeded render in which every modifier type is forced to fire: the sound stays
// finite and inside each pad's limiter, and no pad falls silent unless a modifier
// that turns pads down reached it.
#include "ToolRunner.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <set>

namespace render_every_modifier_test
{

namespace
{
constexpr int numTypes = 29; // every type but "no modifier"
constexpr int duckingType = 16; // a strip setting, never drawn as a modifier
constexpr double rate = 44100.0;
constexpr double bpm = 120.0;
constexpr int bars = 44;

struct Firing
{
    int type = -1;
    double seconds = 0.0;
    std::vector<int> pads; // 0-based
};

std::vector<Firing> readFirings (const juce::File& events)
{
    std::vector<Firing> firings;
    juce::StringArray lines;
    lines.addLines (events.loadFileAsString());
    for (const auto& line : lines)
    {
        const auto event = juce::JSON::parse (line);
        if (event["event"].toString() != "fired")
            continue;
        Firing firing;
        firing.type = static_cast<int> (event["type"]);
        firing.seconds = static_cast<double> (event["seconds"]);
        if (const auto* targets = event["targets"].getArray())
            for (const auto& pad : *targets)
                firing.pads.push_back (static_cast<int> (pad) - 1);
        firings.push_back (firing);
    }
    return firings;
}

float windowPeak (const juce::AudioBuffer<float>& audio, int start, int length)
{
    float peak = 0.0f;
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        peak = std::max (peak, audio.getMagnitude (channel, start, std::min (length, audio.getNumSamples() - start)));
    return peak;
}
} // namespace

TEST (RenderTool, EveryModifierTypeFiresAndThePadsStayAudibleAndBounded)
{
    testaudio::TempFolder temp;
    const auto out = temp.file ("mix.wav");
    const auto stems = temp.file ("stems");
    const auto events = temp.file ("events.jsonl");

    juce::StringArray args { "--demo", "--bars", juce::String (bars), "--bpm", juce::String (bpm), "--rate", juce::String (rate),
        "--cadence", "fixed:1", "--parts", "3", "--seed", "11", "--out", out.getFullPathName(),
        "--stems", stems.getFullPathName(), "--events", events.getFullPathName() };
    for (int type = 0; type < numTypes; ++type)
        if (type != duckingType)
            args.addArray ({ "--force", juce::String (type) });
    const auto run = runTool (args);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto firings = readFirings (events);
    std::set<int> firedTypes;
    for (const auto& firing : firings)
        firedTypes.insert (firing.type);
    for (int type = 0; type < numTypes; ++type)
    {
        if (type != duckingType)
        {
            EXPECT_TRUE (firedTypes.count (type) == 1) << "type " << type << " never fired";
        }
    }

    const auto mix = testaudio::readAudioFile (out);
    EXPECT_TRUE (testaudio::allFinite (mix));
    EXPECT_GT (testaudio::rms (mix), 0.01);

    const int barLength = static_cast<int> (rate * 4.0 * 60.0 / bpm);
    for (int pad = 0; pad < 8; ++pad)
    {
        SCOPED_TRACE ("pad " + std::to_string (pad + 1));
        const auto stem = testaudio::readAudioFile (stems.getChildFile ("pad" + juce::String (pad + 1) + ".wav"));
        ASSERT_GT (stem.getNumSamples(), barLength * (bars - 1));
        ASSERT_TRUE (testaudio::allFinite (stem));
        // The strip's limiter holds every pad just below full scale.
        EXPECT_LE (testaudio::peak (stem), 1.0f);

        // A silent bar is only allowed once a volume ramp has reached this pad, or
        // after a swap, which may carry a ramp over from any pad.
        double turnedDownAt = 1.0e9;
        for (const auto& firing : firings)
        {
            const bool targetsPad = std::find (firing.pads.begin(), firing.pads.end(), pad) != firing.pads.end();
            if ((firing.type == 13 && targetsPad) || firing.type == 27)
                turnedDownAt = std::min (turnedDownAt, firing.seconds);
        }

        for (int bar = 0; bar + 1 < bars; ++bar)
        {
            const double barStartSeconds = bar * barLength / rate;
            if (barStartSeconds >= turnedDownAt)
                break;
            EXPECT_GT (windowPeak (stem, bar * barLength, barLength), 1.0e-3f) << "silent bar " << bar + 1;
        }
    }
}
} // namespace render_every_modifier_test
