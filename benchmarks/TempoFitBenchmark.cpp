// What fitting a pad to the song costs, as ratios within one run: a pad fitted at
// its own tempo against the same pad at its own speed (the cheap path both), and a
// loop cut at 95 BPM fitted through the stretcher into a 120 BPM song against the
// same loop stretched by as much with a transform, with and without the fresh starts
// on its hits.
#include "playback/AudioBuffer.h"
#include "playback/TransientFinder.h"

#include <benchmark/benchmark.h>

#include <functional>

using namespace zarnquill;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr double songBpm = 120.0;

// Two bars at `bpm`: a chord, or a drum-like loop (a decaying burst on every eighth note).
LoadedAudioData::Ptr twoBars (double bpm, bool drums, bool findHits)
{
    const double eighth = rate * 30.0 / bpm;
    const int length = static_cast<int> (std::lround (16 * eighth));
    LoadedAudioData::Ptr data (new LoadedAudioData());
    data->samples.setSize (2, length);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        double value = 0.2 * (std::sin (6.283185 * 220.0 * t) + std::sin (6.283185 * 277.2 * t) + std::sin (6.283185 * 329.6 * t));
        if (drums)
        {
            const double into = std::fmod (i, eighth);
            value = 0.05 * std::sin (6.283185 * 110.0 * t) + 0.6 * std::exp (-into / 1500.0) * std::sin (6.283185 * 180.0 * into / rate);
        }
        data->samples.setSample (0, i, static_cast<float> (value));
        data->samples.setSample (1, i, static_cast<float> (value * 0.9));
    }
    data->fileSampleRate = rate;
    if (findHits)
        data->transients = TransientFinder::find (data->samples, rate);
    return data;
}

void runOnSong (benchmark::State& state, LoadedAudioData::Ptr data, const std::function<void (AudioBuffer&)>& setup)
{
    AudioBuffer player (0);
    player.prepare (rate, block);
    player.setLoadedAudioData (data);
    player.setReferenceTempo (songBpm);
    setup (player);
    player.play();

    juce::AudioBuffer<float> out (2, block);
    PadClock clock;
    clock.quartersPerSample = songBpm / 60.0 / rate;
    const auto next = [&] {
        player.processBlock (out, clock);
        clock.startPpq += block * clock.quartersPerSample;
    };
    for (int i = 0; i < 20; ++i)
        next();
    for (auto _ : state)
    {
        next();
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
    state.counters["realtime"] = benchmark::Counter (static_cast<double> (state.iterations()) * block / rate, benchmark::Counter::kIsRate);
}

PadFit twoBarFit (PadFit::By by)
{
    auto fit = PadFit::fittedToFile (by);
    fit.bars = 2.0;
    return fit;
}

void PadOwnSpeed (benchmark::State& state)
{
    runOnSong (state, twoBars (songBpm, false, true), [] (AudioBuffer&) {});
}

void PadFittedAtItsOwnTempo (benchmark::State& state)
{
    runOnSong (state, twoBars (songBpm, false, true), [] (AudioBuffer& pad) { pad.setFit (twoBarFit (PadFit::By::stretch), 4.0); });
}

// A 95 BPM drum loop stretched 120/95 by a transform, as a stretched pad played before
// the stretcher started on hits (none found).
void PadStretchedWithoutHitStarts (benchmark::State& state)
{
    runOnSong (state, twoBars (95.0, true, false), [] (AudioBuffer& pad) { pad.setStretchRatio (songBpm / 95.0); });
}

void PadStretchedStartingOnHits (benchmark::State& state)
{
    runOnSong (state, twoBars (95.0, true, true), [] (AudioBuffer& pad) { pad.setStretchRatio (songBpm / 95.0); });
}

void PadFittedByStretch (benchmark::State& state)
{
    runOnSong (state, twoBars (95.0, true, true), [] (AudioBuffer& pad) { pad.setFit (twoBarFit (PadFit::By::stretch), 4.0); });
}

// The same on a chord, which has no hits to start on.
void ChordStretched (benchmark::State& state)
{
    runOnSong (state, twoBars (95.0, false, true), [] (AudioBuffer& pad) { pad.setStretchRatio (songBpm / 95.0); });
}

void ChordFittedByStretch (benchmark::State& state)
{
    runOnSong (state, twoBars (95.0, false, true), [] (AudioBuffer& pad) { pad.setFit (twoBarFit (PadFit::By::stretch), 4.0); });
}

void PadFittedByTape (benchmark::State& state)
{
    runOnSong (state, twoBars (95.0, true, true), [] (AudioBuffer& pad) { pad.setFit (twoBarFit (PadFit::By::tape), 4.0); });
}
} // namespace

BENCHMARK (PadOwnSpeed)->Unit (benchmark::kMicrosecond);
BENCHMARK (PadFittedAtItsOwnTempo)->Unit (benchmark::kMicrosecond);
BENCHMARK (PadStretchedWithoutHitStarts)->Unit (benchmark::kMicrosecond);
BENCHMARK (PadStretchedStartingOnHits)->Unit (benchmark::kMicrosecond);
BENCHMARK (PadFittedByStretch)->Unit (benchmark::kMicrosecond);
BENCHMARK (ChordStretched)->Unit (benchmark::kMicrosecond);
BENCHMARK (ChordFittedByStretch)->Unit (benchmark::kMicrosecond);
BENCHMARK (PadFittedByTape)->Unit (benchmark::kMicrosecond);
