// Loops cut at another tempo fit the song: a fitted pad plays its length in bars at
// whatever the host's tempo is, on the stretcher (pitch kept) or tape-style, and the
// same song sounds the same whichever bar playback starts from.
#include "GridLockRig.h"
#include "processor/EditorConnection.h"

#include <gtest/gtest.h>

#include <map>

namespace tempo_fit_test
{
using namespace gridlock;

namespace
{
constexpr double oneMs = rate / 1000.0;

// A two-bar loop with a click on every beat, cut at 95 BPM and named so, fitted the
// way the window fits a file the user picks.
std::unique_ptr<Rig> fittedRig (const juce::String& script, int block, PadFit::By by)
{
    auto rig = std::make_unique<Rig> (script, block);
    rig->load (0, clickLoop (8, 95.0, false), PadFit::fittedToFile (by), "drums_95bpm.wav");
    rig->installLoads();
    return rig;
}

const char* nameOf (PadFit::By by)
{
    return by == PadFit::By::tape ? "tape" : "stretch";
}

// The onset of every click the pad played from render sample `from` on, in samples
// off the song's beat, by the song's beat.
std::map<int, double> clickOffsets (const Rig& rig, juce::int64 from)
{
    std::map<int, double> offsets;
    for (const auto& heard : rig.heardBeats (0, 8, from))
        offsets[heard.at.beat] = heard.rightBeat ? heard.heard.offset : 24000.0;
    return offsets;
}
} // namespace

TEST (TempoFit, EveryClickOfALoopCutAtAnotherTempoLandsOnTheHostsBeatThroughATempoChange)
{
    for (const auto by : { PadFit::By::stretch, PadFit::By::tape })
        for (const int block : { 64, 512, 4096 })
        {
            SCOPED_TRACE (testing::Message() << "fitted by " << nameOf (by) << ", blocks of " << block);
            auto rig = fittedRig ("tempo 120\ntempo 90 from 9", block, by);
            const auto fit = rig->engine->processor().getSettings().getPadFit (0);
            ASSERT_TRUE (fit.isFitted());
            EXPECT_EQ (fit.bars, 2.0);
            EXPECT_EQ (fit.source, LoopLength::Source::fileName);
            rig->play (8 * 2.0 + 8 * 8.0 / 3.0); // 8 bars at 120, 8 at 90
            const auto heard = rig->heardBeats (0, 8);
            ASSERT_GE (heard.size(), 63u);
            for (const auto& h : heard)
            {
                EXPECT_TRUE (h.rightBeat) << "beat " << h.at.beat << " played another beat of the loop";
                EXPECT_LE (std::abs (h.heard.offset), oneMs) << "beat " << h.at.beat;
            }
        }
}

TEST (TempoFit, StartingAtBarTenSoundsLikeBarsTenOnOfTheWholeSong)
{
    for (const auto by : { PadFit::By::stretch, PadFit::By::tape })
    {
        SCOPED_TRACE (nameOf (by));
        auto whole = fittedRig ("tempo 120\ntempo 90 from 9", 512, by);
        whole->play (8 * 2.0 + 8 * 8.0 / 3.0);
        auto late = fittedRig ("tempo 120\ntempo 90 from 9\nstart 10", 512, by);
        late->play (7 * 8.0 / 3.0);

        // Bar 10 is quarter note 36 of the song.
        const auto fromWhole = clickOffsets (*whole, 0);
        const auto fromLate = clickOffsets (*late, 0);
        ASSERT_GE (fromLate.size(), 27u);
        for (const auto& [beat, offset] : fromLate)
        {
            ASSERT_TRUE (fromWhole.count (beat)) << beat;
            EXPECT_NEAR (offset, fromWhole.at (beat), 0.5 * oneMs) << "beat " << beat;
        }

        // The tape plays the very same samples: after the first click, sample for
        // sample what the whole song played from bar 10.
        if (by == PadFit::By::tape)
        {
            const auto beats = whole->songBeats();
            const auto at = std::find_if (beats.begin(), beats.end(), [] (const auto& b) { return b.beat == 36; });
            ASSERT_NE (at, beats.end());
            const auto& a = whole->padAudio (0);
            const auto& b = late->padAudio (0);
            float worst = 0.0f;
            for (size_t i = static_cast<size_t> (oneMs * 20); i < b.size() && at->sample + static_cast<juce::int64> (i) < static_cast<juce::int64> (a.size()); ++i)
                worst = std::max (worst, std::abs (a[static_cast<size_t> (at->sample) + i] - b[i]));
            EXPECT_LT (worst, 1.0e-3f);
        }
    }
}

TEST (TempoFit, TransformsActOnTopOfTheFit)
{
    // Speed 2 plays the fitted loop twice as fast as the fit: all eight clicks in two
    // beats of the song, each on its half beat.
    for (const auto by : { PadFit::By::stretch, PadFit::By::tape })
    {
        SCOPED_TRACE (nameOf (by));
        auto rig = fittedRig ("tempo 110", 512, by);
        rig->pad (0).setSpeed (2.0);
        rig->play (8 * 4 * 60.0 / 110.0);
        const double half = rate * 30.0 / 110.0;
        double gain = 0.0;
        std::vector<Beat> heard;
        for (int h = 0; h < 56; ++h)
        {
            heard.push_back (beatAt (rig->padAudio (0), h * half, half));
            gain = std::max (gain, static_cast<double> (heard.back().peak) / static_cast<double> (clickHeight (h % 8)));
        }
        for (int h = 4; h < 56; ++h)
        {
            EXPECT_NEAR (heard[static_cast<size_t> (h)].peak, gain * static_cast<double> (clickHeight (h % 8)), 0.03 * gain * static_cast<double> (clickHeight (h % 8))) << "half beat " << h;
            EXPECT_LE (std::abs (heard[static_cast<size_t> (h)].offset), oneMs) << "half beat " << h;
        }
    }
}

TEST (TempoFit, ALoopFittedAtItsOwnTempoPlaysExactlyAsAtItsOwnSpeed)
{
    // Nothing to stretch: the fitted pad is the plain pad, on the cheap path.
    const auto render = [] (std::optional<PadFit> fit) {
        Rig rig ("tempo 120", 512);
        rig.load (0, clickLoop (8, 120.0, false), fit, "drums_120bpm.wav");
        rig.installLoads();
        rig.play (8.0);
        return rig.padAudio (0);
    };
    const auto own = render (std::nullopt);
    EXPECT_EQ (render (PadFit::fittedToFile (PadFit::By::stretch)), own);
    EXPECT_EQ (render (PadFit::fittedToFile (PadFit::By::tape)), own);
}

TEST (TempoFit, FilesFromTheWindowFitAsTheSettingsSayAndARelinkKeepsTheFit)
{
    Rig rig ("tempo 120", 512);
    auto& processor = rig.engine->processor();
    EditorConnection connection (processor);
    const auto file = rig.temp.file ("drums_95bpm.wav");
    testaudio::writeAudioFile (file, clickLoop (8, 95.0, false), rate);
    const auto loadThroughWindow = [&] (int pad, bool relink) {
        juce::String whyNot;
        EXPECT_TRUE (relink ? connection.requestPadRelink (pad, file, whyNot) : connection.requestPadLoad (pad, file, whyNot)) << whyNot;
        rig.installLoads();
        EXPECT_EQ (connection.pollPadLoad (pad), PadLoadOutcome::loaded);
        return connection.getPadInfo (pad);
    };

    const auto fitted = loadThroughWindow (0, false);
    EXPECT_TRUE (fitted.fit.isFitted());
    EXPECT_EQ (fitted.fit.bars, 2.0);
    EXPECT_EQ (fitted.fit.by, PadFit::By::stretch);
    EXPECT_EQ (fitted.foundLength.source, LoopLength::Source::fileName);

    auto settings = connection.getSessionControls();
    settings.fitNewLoops = false;
    connection.setSessionControls (settings);
    const auto own = loadThroughWindow (1, false);
    EXPECT_FALSE (own.fit.isFitted());
    EXPECT_EQ (own.foundLength.bars, 2.0) << "the length is known all the same";

    // A pad given four bars by tape by hand keeps them when its file is relinked.
    PadFit chosen = PadFit::fittedToFile (PadFit::By::tape);
    chosen.bars = 4.0;
    chosen.source = LoopLength::Source::user;
    connection.setPadFit (2, chosen);
    EXPECT_EQ (loadThroughWindow (2, true).fit, chosen);
}
} // namespace tempo_fit_test
