// The render tool's picture, read back from the PNG it writes: every pad's lane
// shows that pad's own level, and each modifier's mark sits where the event log
// says it happened.
#include "RenderPlot.h"
#include "ToolRunner.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

namespace render_plot_test
{

using namespace zarnquill;

namespace
{
constexpr double rate = 48000.0;
constexpr double samplesPerBar = 4.0 * 60.0 / 120.0 * rate; // the tool's default tempo
constexpr int blockSize = 512; // and block size

// Runs of pixel columns in which a colour appears exactly, somewhere in rows
// [top, bottom); runs closer than a few pixels are one mark (a hollow mark is two
// strokes).
std::vector<double> markCentres (const juce::Image& image, juce::Colour colour, int top, int bottom, int left, int right)
{
    std::vector<std::pair<int, int>> runs;
    for (int x = left; x < right; ++x)
    {
        bool found = false;
        for (int y = top; y < bottom && !found; ++y)
            found = image.getPixelAt (x, y).getARGB() == colour.getARGB();
        if (!found)
            continue;
        if (!runs.empty() && x - runs.back().second <= 3)
            runs.back().second = x;
        else
            runs.emplace_back (x, x);
    }
    std::vector<double> centres;
    for (const auto& [first, last] : runs)
        centres.push_back ((first + last) / 2.0);
    return centres;
}

// Pixels of the lane's own level (RMS) colour in each column of a lane.
std::vector<int> levelHeights (const juce::Image& image, const PlotLayout& layout, int lane)
{
    const auto& area = layout.lanes[static_cast<size_t> (lane)];
    const auto colour = PlotColours::laneLevel (lane).getARGB();
    std::vector<int> heights;
    for (int x = layout.timeLeft; x < layout.timeRight; ++x)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            count += image.getPixelAt (x, y).getARGB() == colour ? 1 : 0;
        heights.push_back (count);
    }
    return heights;
}

// Any pixel of any lane's level or peak colour inside a lane.
bool anyLevelPixel (const juce::Image& image, const PlotLayout& layout, int lane)
{
    const auto& area = layout.lanes[static_cast<size_t> (lane)];
    for (int x = layout.timeLeft; x < layout.timeRight; ++x)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int other = 0; other <= numPads; ++other)
            {
                const auto pixel = image.getPixelAt (x, y).getARGB();
                if (pixel == PlotColours::laneLevel (other).getARGB() || pixel == PlotColours::lanePeak (other).getARGB())
                    return true;
            }
    return false;
}

int median (std::vector<int> values)
{
    std::sort (values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

juce::Array<juce::var> readEvents (const juce::File& file, const juce::String& kind)
{
    juce::Array<juce::var> events;
    for (const auto& line : juce::StringArray::fromLines (file.loadFileAsString().trimEnd()))
    {
        const auto event = juce::JSON::parse (line);
        if (event["event"].toString() == kind)
            events.add (event);
    }
    return events;
}
} // namespace

TEST (RenderPlot, EachLaneShowsItsOwnPadAndModifierMarksSitWhereTheyHappened)
{
    testaudio::TempFolder temp;
    const auto loud = temp.file ("loud.wav");
    const auto quiet = temp.file ("quiet.wav");
    ASSERT_TRUE (testaudio::writeAudioFile (loud, testaudio::sine (2, static_cast<int> (samplesPerBar), rate, 220.0, 0.8f), rate));
    ASSERT_TRUE (testaudio::writeAudioFile (quiet, testaudio::sine (2, static_cast<int> (samplesPerBar), rate, 330.0, 0.08f), rate));
    const auto plotFile = temp.file ("plot.png");
    const auto eventsFile = temp.file ("events.jsonl");

    constexpr double bars = 8.0;
    const auto run = runTool ({ "--pad", "2", loud.getFullPathName(), "--pad", "7", quiet.getFullPathName(), "--bars", "8", "--seed", "4",
        "--cadence", "fixed:2", "--force", "Reverse", "--force", "Speed=2", "--force", "Reverse", "--events", eventsFile.getFullPathName(),
        "--plot", plotFile.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto image = juce::ImageFileFormat::loadFrom (plotFile);
    ASSERT_TRUE (image.isValid());
    const PlotLayout layout;
    EXPECT_EQ (image.getWidth(), PlotLayout::width);
    EXPECT_EQ (image.getHeight(), layout.height);
    ASSERT_GE (image.getHeight(), layout.ruler.getBottom());

    // The loaded pads (2 loud, 7 quiet) and the mix have their level drawn nearly
    // everywhere; the loud pad's lane fills more of its height. The empty pads'
    // lanes hold no level at all.
    const auto covered = [&] (int lane) {
        const auto heights = levelHeights (image, layout, lane);
        return std::count_if (heights.begin(), heights.end(), [] (int h) { return h > 0; });
    };
    for (const int lane : { 0, 2, 7 })
        EXPECT_GT (covered (lane), layout.numColumns() * 9 / 10) << "lane " << lane;
    const int loudHeight = median (levelHeights (image, layout, 2));
    const int quietHeight = median (levelHeights (image, layout, 7));
    EXPECT_GT (loudHeight, 2 * quietHeight) << "pad 2 plays 20 dB louder than pad 7";
    EXPECT_GT (quietHeight, 0);
    for (const int lane : { 1, 3, 4, 5, 6, 8 })
        EXPECT_FALSE (anyLevelPixel (image, layout, lane)) << "pad " << lane << " is empty";

    // Fired marks at the bars the log gives, each a solid line through the lanes of
    // the pads it changed only.
    const auto totalSamples = static_cast<juce::int64> (bars * samplesPerBar);
    const auto expectedX = [&] (double sample) { return layout.timeLeft + std::floor (sample * layout.numColumns() / static_cast<double> (totalSamples)); };
    const auto fired = readEvents (eventsFile, "fired");
    ASSERT_EQ (fired.size(), 3);
    const int half = PlotLayout::markSize / 2;
    const auto firedMarks = markCentres (image, PlotColours::fired, layout.firedMarkY() - half, layout.firedMarkY() + half, layout.timeLeft - half, layout.timeRight + half);
    ASSERT_EQ (firedMarks.size(), 3u);
    for (int i = 0; i < fired.size(); ++i)
    {
        const double bar = static_cast<double> (fired[i]["duePpq"]) / 4.0;
        EXPECT_EQ (bar, 2.0 * (i + 1));
        const double x = expectedX (bar * samplesPerBar);
        EXPECT_NEAR (firedMarks[static_cast<size_t> (i)], x, 2.0) << "the mark of the firing at bar " << bar;

        juce::Array<int> targets;
        for (const auto& pad : *fired[i]["targets"].getArray())
            targets.add (static_cast<int> (pad));
        ASSERT_FALSE (targets.isEmpty());
        for (int pad = 1; pad <= numPads; ++pad)
        {
            const auto& lane = layout.lanes[static_cast<size_t> (pad)];
            const auto inLane = markCentres (image, PlotColours::fired, lane.getY(), lane.getBottom(), static_cast<int> (x) - 4, static_cast<int> (x) + 6);
            EXPECT_EQ (!inLane.empty(), targets.contains (pad)) << "bar " << bar << ", pad " << pad;
        }
    }

    // Announcements are hollow marks in their own row, at the block that announced
    // them; in this run the first one before anything plays and then one as each
    // modifier fires (the forced replacement a block later shares its pixel).
    const auto announced = readEvents (eventsFile, "upcoming");
    std::vector<double> announcedX;
    for (const auto& event : announced)
    {
        const double x = expectedX (static_cast<double> (event["block"]) * blockSize);
        if (announcedX.empty() || x - announcedX.back() > 3.0)
            announcedX.push_back (x);
    }
    ASSERT_EQ (announcedX.size(), 4u);
    const auto announcedMarks = markCentres (image, PlotColours::announced, layout.announcedMarkY() - half - 1, layout.announcedMarkY() + half,
        layout.timeLeft - half, layout.timeRight + half);
    ASSERT_EQ (announcedMarks.size(), announcedX.size());
    for (size_t i = 0; i < announcedX.size(); ++i)
        EXPECT_NEAR (announcedMarks[i], announcedX[i], 2.0);
    EXPECT_TRUE (markCentres (image, PlotColours::announced, layout.firedRow.getY(), layout.firedRow.getBottom(), 0, image.getWidth()).empty())
        << "announcements are not drawn as firings";
}

TEST (RenderPlot, BadPlotPathsExitWithCodeTwoAndOneLine)
{
    testaudio::TempFolder temp;
    const auto aFile = temp.file ("file.txt");
    aFile.replaceWithText ("a file, not a folder");
    struct Case
    {
        juce::StringArray args;
        const char* message;
    };
    const Case cases[] = {
        { { "--plot" }, "--plot needs a file name" },
        { { "--plot", temp.folder.getFullPathName() }, "--plot names a folder" },
        { { "--plot", temp.file ("plot.jpg").getFullPathName() }, "must end in .png" },
        { { "--demo", "--bars", "1", "--plot", aFile.getChildFile ("plot.png").getFullPathName() }, "cannot write" },
    };
    for (const auto& c : cases)
    {
        const auto run = runTool (c.args);
        EXPECT_EQ (run.exitCode, 2) << run.output;
        EXPECT_TRUE (run.output.upToFirstOccurrenceOf ("\n", false, false).contains (c.message)) << "on the first line: " << run.output;
    }
}
} // namespace render_plot_test
