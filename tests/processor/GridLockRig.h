#pragma once

// Timing as a musician hears it: loops with a click on every beat, played through the
// engine by a scripted host, and where each beat's click lands against the song's beat.
#include "EngineHarness.h"
#include "HostScript.h"
#include "processor/ParameterLayout.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace gridlock
{
using namespace zarnquill;

constexpr double rate = 48000.0;

inline float clickHeight (int beatOfLoop)
{
    return 0.15f + 0.03f * static_cast<float> (((beatOfLoop % 12) + 12) % 12);
}

// A loop of `beats` beats at `bpm` with a click on every beat. Beat k's click peaks
// at 0.15 + 0.03 (k mod 12), so a pad whole beats off the grid shows too. Without its
// first-sample spike the click is a short tone burst, whose peak (0.655 of the
// height) survives being played faster or slower.
inline juce::AudioBuffer<float> clickLoop (int beats, double bpm = 120.0, bool spike = true)
{
    const double beat = rate * 60.0 / bpm;
    const int length = static_cast<int> (std::lround (beats * beat));
    return testaudio::makeBuffer (2, length, [beat, spike] (int i, int) {
        const int k = static_cast<int> (std::floor (i / beat + 1.0e-9));
        const int into = i - static_cast<int> (std::lround (k * beat));
        if (into < 0 || into >= 240)
            return 0.0f;
        const float height = clickHeight (k);
        return into == 0 && spike ? height : height * 0.8f * std::exp (-into / 40.0f) * std::sin (6.2831853f * 1500.0f * into / 48000.0f);
    });
}

// Where a beat's click lies: its onset (the first sample at a third of the beat's
// peak, found within half a beat either side) against the beat, and its peak.
struct Beat
{
    double offset = 0.0;
    float peak = 0.0f;
};

inline Beat beatAt (const std::vector<float>& audio, double beatSample, double samplesPerBeat, double notBefore = 0.0,
    double notAfter = std::numeric_limits<double>::max())
{
    const auto from = static_cast<size_t> (std::max ({ 0.0, notBefore, std::round (beatSample - samplesPerBeat / 2) }));
    const auto to = std::min ({ audio.size(), static_cast<size_t> (std::min (notAfter, std::round (beatSample + samplesPerBeat / 2))) });
    Beat beat;
    for (size_t i = from; i < to; ++i)
        beat.peak = std::max (beat.peak, std::abs (audio[i]));
    for (size_t i = from; i < to; ++i)
        if (beat.peak > 0.0f && std::abs (audio[i]) >= beat.peak / 3.0f)
        {
            beat.offset = static_cast<double> (i) - beatSample;
            break;
        }
    return beat;
}

// Every firing and musical cue, with the render sample it fell on.
struct DueLog : public ModifierSchedulerListener
{
    explicit DueLog (TavriloAudioProcessor& p) : processor (p) {}
    void modifierTriggered (const ModifierDescriptor& fired, const juce::Array<int>&) override
    {
        ++count;
        firings.push_back ({ renderedBefore + processor.getSchedulerSampleInBlock(), fired.type });
    }
    void musicalCueReached() override { ++count; }

    struct Firing
    {
        juce::int64 sample;
        ModifierType type;
    };
    TavriloAudioProcessor& processor;
    juce::int64 renderedBefore = 0; // the render's samples before the piece playing now
    size_t count = 0;
    std::vector<Firing> firings;
};

// An engine with loops on some pads, played by a scripted host, keeping every bus.
struct Rig
{
    Rig (const juce::String& script, int block, int workers = 0)
    {
        auto parsed = parseHostScript (script);
        if (!parsed.script)
            ADD_FAILURE() << parsed.error;
        EngineHarness::Setup setup;
        setup.workerThreads = workers;
        setup.sampleRate = rate;
        setup.blockSize = block;
        setup.hostScript = parsed.script;
        engine = std::make_unique<EngineHarness> (setup);
        engine->seed (7);
        // Nothing is drawn: what fires is what a test forces.
        for (auto type : ModifierProbabilityManager::allModifierTypes())
            setParameter (ParameterLayout::weightParameterId (type), 0.0f);
        targetOnly ({});
        auto& settings = engine->processor().getSettings();
        settings.cadenceMode = 0;
        settings.barsBetweenModifiers = 1;
        due = std::make_unique<DueLog> (engine->processor());
        engine->processor().appState.scheduler.addListener (due.get());
        engine->onPiece ([this] (const ScriptedTransport::Piece& piece) {
            due->renderedBefore = piece.renderedSample;
            pieces.push_back (piece);
        });
    }
    ~Rig() { engine->processor().appState.scheduler.removeListener (due.get()); }

    void setParameter (const juce::String& id, float value)
    {
        if (auto* parameter = engine->processor().parameters.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Modifiers hit these pads only.
    void targetOnly (std::initializer_list<int> pads)
    {
        for (int pad = 0; pad < numPads; ++pad)
            setParameter (ParameterLayout::padProbabilityParameterId (pad), std::find (pads.begin(), pads.end(), pad) != pads.end() ? 1.0f : 0.0f);
    }

    // At the sample's own speed, or with the fit a load from the window would bring.
    void load (int pad, const juce::AudioBuffer<float>& audio, std::optional<PadFit> fit = std::nullopt, const juce::String& name = {})
    {
        const auto file = temp.file (name.isNotEmpty() ? name : "pad" + juce::String (pad) + ".wav");
        testaudio::writeAudioFile (file, audio, rate);
        EXPECT_TRUE (engine->requestPad (pad, file, true, fit));
    }
    void installLoads()
    {
        EXPECT_TRUE (engine->waitForLoads());
        engine->installLoadedPads();
    }
    AudioBuffer& pad (int index) { return *engine->processor().getBufferManager().getBuffer (index); }

    // Replaces the upcoming modifiers in turn, one after each firing.
    void force (std::vector<std::pair<ModifierType, juce::String>> firings) { forced = std::move (firings); }

    // Plays `seconds` of host blocks, keeping channel 0 of every bus. `betweenBlocks`
    // runs after each block (with the render's sample count so far).
    void play (double seconds, const std::function<void (juce::int64)>& betweenBlocks = {})
    {
        auto& scheduler = engine->processor().appState.scheduler;
        const auto total = static_cast<juce::int64> (seconds * rate);
        const int block = engine->setup().blockSize;
        for (juce::int64 done = 0; done < total;)
        {
            if (nextForce < forced.size() && !scheduler.hasPendingForcedModifier() && due->count >= forcedSoFar)
            {
                const auto& [type, text] = forced[nextForce++];
                if (text.isEmpty())
                    scheduler.forceUpcomingModifier (type);
                else
                    scheduler.forceUpcomingVariant (type, text);
                ++forcedSoFar;
            }
            const int n = static_cast<int> (std::min<juce::int64> (block, total - done));
            engine->playBlock (n);
            for (int bus = 0; bus < 9; ++bus)
            {
                const auto audio = engine->bus (bus);
                recorded[static_cast<size_t> (bus)].insert (recorded[static_cast<size_t> (bus)].end(), audio.getReadPointer (0), audio.getReadPointer (0) + n);
            }
            done += n;
            if (betweenBlocks)
                betweenBlocks (done);
        }
    }

    const std::vector<float>& padAudio (int pad) const { return recorded[static_cast<size_t> (pad + 1)]; }

    // Where the song's beats fell in the render, while it played: the render sample
    // of each whole quarter note the host passed (a beat the host passed twice, as
    // in a loop, is listed each time).
    struct SongBeat
    {
        juce::int64 sample;
        int beat; // quarter notes from bar 1
        double samplesPerBeat;
    };
    // The render samples where the song did not carry on from the sample before (a
    // locate, a wrap, a start or a stop).
    std::vector<juce::int64> breaks() const
    {
        std::vector<juce::int64> at;
        juce::int64 expectedSong = std::numeric_limits<juce::int64>::min();
        bool wasPlaying = false;
        for (const auto& piece : pieces)
        {
            const bool playing = piece.position.getIsPlaying();
            const auto song = *piece.position.getTimeInSamples();
            if (playing != wasPlaying || (playing && song != expectedSong))
                at.push_back (piece.renderedSample);
            wasPlaying = playing;
            expectedSong = song + piece.length;
        }
        return at;
    }

    std::vector<SongBeat> songBeats() const
    {
        std::vector<SongBeat> beats;
        const auto& transport = *engine->scriptedTransport();
        const auto addBeats = [&] (juce::int64 rendered, double song, double length) {
            const double first = transport.ppqAt (song), last = transport.ppqAt (song + length);
            for (auto b = static_cast<int> (std::ceil (first - 1.0e-9)); b < last - 1.0e-9; ++b)
            {
                const double at = transport.songSampleAt (b) - song;
                beats.push_back ({ rendered + static_cast<juce::int64> (std::llround (at)), b, rate * 60.0 / transport.bpmAt (song + at) });
            }
        };
        for (const auto& piece : pieces)
        {
            if (!piece.position.getIsPlaying() || piece.length < 1)
                continue;
            const auto song = static_cast<double> (*piece.position.getTimeInSamples());
            // A host that lets a block run across its loop's end goes round inside it.
            const auto loop = piece.position.getLoopPoints();
            const double loopEnd = loop ? transport.songSampleAt (loop->ppqEnd) : 0.0;
            if (piece.position.getIsLooping() && loop && song < loopEnd && song + piece.length > loopEnd)
            {
                const double before = loopEnd - song;
                addBeats (piece.renderedSample, song, before);
                addBeats (piece.renderedSample + static_cast<juce::int64> (std::ceil (before)), transport.songSampleAt (loop->ppqStart), piece.length - std::ceil (before));
                continue;
            }
            addBeats (piece.renderedSample, song, piece.length);
        }
        return beats;
    }

    // What a pad playing `loopBeats` beats of clickLoop at its own speed let be heard
    // on each of the song's beats from bar 1 on (from render sample `from` on, before
    // `to`), looked for only in the stretch of song around the beat that played
    // without a break, and the click it should have been.
    struct HeardBeat
    {
        SongBeat at;
        Beat heard;
        double expectedPeak;
        bool rightBeat;
    };
    std::vector<HeardBeat> heardBeats (int pad, int loopBeats, juce::int64 from = 0, juce::int64 to = std::numeric_limits<juce::int64>::max()) const
    {
        std::vector<HeardBeat> result;
        const auto jumps = breaks();
        for (const auto& b : songBeats())
        {
            if (b.beat < 0 || b.sample < from || b.sample >= to || b.sample + b.samplesPerBeat / 2 >= static_cast<double> (padAudio (pad).size()))
                continue;
            double notBefore = 0.0, notAfter = std::numeric_limits<double>::max();
            for (const auto j : jumps)
            {
                if (j <= b.sample)
                    notBefore = static_cast<double> (j);
                else
                    notAfter = std::min (notAfter, static_cast<double> (j));
            }
            result.push_back ({ b, beatAt (padAudio (pad), static_cast<double> (b.sample), b.samplesPerBeat, notBefore, notAfter), 0.0, false });
        }
        // The strip's gain is the same for every click: measured on the loudest.
        const auto height = [loopBeats] (int beat) { return static_cast<double> (clickHeight (((beat % loopBeats) + loopBeats) % loopBeats)); };
        double gain = 0.0;
        for (const auto& h : result)
            gain = std::max (gain, static_cast<double> (h.heard.peak) / height (h.at.beat));
        for (auto& h : result)
        {
            h.expectedPeak = gain * height (h.at.beat);
            h.rightBeat = std::abs (static_cast<double> (h.heard.peak) - h.expectedPeak) <= 0.03 * h.expectedPeak;
        }
        return result;
    }

    // The worst a pad's clicks lie off those beats, in samples: a click of another
    // height (another beat of the loop) counts as a whole beat off; a beat with no
    // click, too.
    double worstOffBeat (int pad, int loopBeats, juce::int64 from, juce::int64 to = std::numeric_limits<juce::int64>::max()) const
    {
        const auto heard = heardBeats (pad, loopBeats, from, to);
        if (heard.empty())
            return std::numeric_limits<double>::infinity();
        double worst = 0.0;
        for (const auto& h : heard)
            worst = std::max (worst, h.rightBeat ? std::abs (h.heard.offset) : 24000.0);
        return worst;
    }

    testaudio::TempFolder temp;
    std::unique_ptr<EngineHarness> engine;
    std::array<std::vector<float>, 9> recorded;
    std::vector<std::pair<ModifierType, juce::String>> forced;
    std::vector<ScriptedTransport::Piece> pieces;
    size_t nextForce = 0;
    size_t forcedSoFar = 0;
    std::unique_ptr<DueLog> due;
};
} // namespace gridlock
