// One pad through the player on each render path, next to the same audio through a
// bare SoundTouch with the same settings, so the player's own overhead on the
// time-stretch path shows as a ratio within one run. The loop-window and slice
// cases take the frame-by-frame walk over the source on both paths.
#include "playback/AudioBuffer.h"

#include <benchmark/benchmark.h>

#include <soundtouch/SoundTouch.h>

#include <functional>

using namespace zarnquill;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

juce::AudioBuffer<float> chord (int seconds)
{
    juce::AudioBuffer<float> audio (2, seconds * static_cast<int> (rate));
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const double t = i / rate;
        const auto value = static_cast<float> (0.2 * (std::sin (6.283185 * 220.0 * t) + std::sin (6.283185 * 277.2 * t) + std::sin (6.283185 * 329.6 * t)));
        audio.setSample (0, i, value);
        audio.setSample (1, i, value * 0.9f);
    }
    return audio;
}

void runPlayer (benchmark::State& state, double stretch, double pitch, const std::function<void (AudioBuffer&)>& setup = {})
{
    AudioBuffer player (0);
    player.prepare (rate, block);
    LoadedAudioData::Ptr data (new LoadedAudioData());
    data->samples = chord (10);
    data->fileSampleRate = rate;
    player.setLoadedAudioData (data);
    player.setStretchRatio (stretch);
    player.setPitchSemiTones (pitch);
    if (setup)
        setup (player);
    player.play();

    juce::AudioBuffer<float> out (2, block);
    for (int i = 0; i < 20; ++i)
        player.processBlock (out);

    for (auto _ : state)
    {
        player.processBlock (out);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
    state.counters["realtime"] = benchmark::Counter (static_cast<double> (state.iterations()) * block / rate, benchmark::Counter::kIsRate);
}

void PadRepitch (benchmark::State& state)
{
    runPlayer (state, 1.0, 0.0);
}

void PadStretch2Pitch12 (benchmark::State& state)
{
    runPlayer (state, 2.0, 12.0);
}

// A window that is not the whole sample, at a tempo that is not 1: the feed reads
// frame by frame and wraps with a crossfade.
void PadStretch2Pitch12InLoopWindow (benchmark::State& state)
{
    runPlayer (state, 2.0, 12.0, [] (AudioBuffer& player) {
        player.setLoopWindow (12000, 300000);
        player.setTempoMultiplier (1.1);
    });
}

// Random slices with the look-ahead that prepares the next slice.
void PadStretch2Pitch12Sliced (benchmark::State& state)
{
    runPlayer (state, 2.0, 12.0, [] (AudioBuffer& player) {
        player.setRandomSeed (3);
        player.setNumSlices (16);
        player.startContinuousRandomSlicing();
    });
}

void PadRepitchSliced (benchmark::State& state)
{
    runPlayer (state, 1.0, 0.0, [] (AudioBuffer& player) {
        player.setRandomSeed (3);
        player.setSpeed (1.3);
        player.setNumSlices (64);
        player.startContinuousRandomSlicing();
    });
}

void BareSoundTouchStretch2Pitch12 (benchmark::State& state)
{
    // The settings the player gives the library for stretch 2, pitch +12.
    soundtouch::SoundTouch library;
    library.setSampleRate (static_cast<unsigned int> (rate));
    library.setChannels (2);
    library.setSetting (SETTING_SEQUENCE_MS, 60);
    library.setSetting (SETTING_SEEKWINDOW_MS, 25);
    library.setSetting (SETTING_OVERLAP_MS, 12);
    library.setSetting (SETTING_USE_QUICKSEEK, 0);
    library.setTempo (2.0);
    library.setRate (1.0);
    library.setPitchSemiTones (12.0);

    const auto source = chord (10);
    std::vector<float> interleavedSource (static_cast<size_t> (source.getNumSamples()) * 2);
    for (int i = 0; i < source.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            interleavedSource[static_cast<size_t> (i * 2 + channel)] = source.getSample (channel, i);

    std::vector<float> output (block * 2);
    size_t readFrame = 0;
    const auto total = static_cast<size_t> (source.getNumSamples());
    const auto pull = [&] {
        int produced = 0;
        while (produced < block)
        {
            const auto got = static_cast<int> (library.receiveSamples (output.data() + produced * 2, static_cast<unsigned int> (block - produced)));
            produced += got;
            if (got == 0)
            {
                const size_t chunk = 2048;
                if (readFrame + chunk > total)
                    readFrame = 0;
                library.putSamples (interleavedSource.data() + readFrame * 2, chunk);
                readFrame += chunk;
            }
        }
    };
    for (int i = 0; i < 20; ++i)
        pull();

    for (auto _ : state)
    {
        pull();
        benchmark::DoNotOptimize (output.data());
    }
    state.counters["realtime"] = benchmark::Counter (static_cast<double> (state.iterations()) * block / rate, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (PadRepitch)->Unit (benchmark::kMicrosecond);
BENCHMARK (PadStretch2Pitch12)->Unit (benchmark::kMicrosecond);
BENCHMARK (PadStretch2Pitch12InLoopWindow)->Unit (benchmark::kMicrosecond);
BENCHMARK (PadStretch2Pitch12Sliced)->Unit (benchmark::kMicrosecond);
BENCHMARK (PadRepitchSliced)->Unit (benchmark::kMicrosecond);
BENCHMARK (BareSoundTouchStretch2Pitch12)->Unit (benchmark::kMicrosecond);
