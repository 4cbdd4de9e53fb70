// Waveforms of long samples on the Session tab. "handOver": what the message
// thread spends when eight pads take new 10-minute files (the summaries run on their
// own thread, so this must not grow with the files' length). "summarise": the
// background thread's time for one 10-minute file, for comparison.
#include "editor/session/PadGridComponent.h"
#include "processor/EditorConnection.h"

#include <benchmark/benchmark.h>

using namespace zarnquill;

namespace
{
// Two 10-minute mono files, written once per run.
struct LongFiles
{
    LongFiles()
    {
        for (auto* name : { "long-a.wav", "long-b.wav" })
        {
            auto file = folder.getFile().getChildFile (name);
            folder.getFile().createDirectory();
            constexpr int rate = 48000;
            constexpr int seconds = 600;
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::FileOutputStream (file), rate, 1, 16, {}, 0));
            juce::AudioBuffer<float> chunk (1, rate);
            for (int i = 0; i < rate; ++i)
                chunk.setSample (0, i, 0.5f * std::sin (static_cast<float> (i) * 0.05f));
            for (int s = 0; s < seconds; ++s)
                writer->writeFromAudioSampleBuffer (chunk, 0, rate);
            files.add (file.getFullPathName());
        }
    }
    juce::TemporaryFile folder;
    juce::StringArray files;
};

LongFiles& longFiles()
{
    static LongFiles files;
    return files;
}

WaveformThumbnails::Opener engineOpener()
{
    return [] (const juce::File& f) { return EditorConnection::openSample (f); };
}

void handOver (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto& files = longFiles().files;
    PadGridComponent grid (engineOpener());
    grid.setBounds (0, 0, 1184, 560);
    int flip = 0;
    for (auto _ : state)
    {
        flip ^= 1;
        for (int pad = 0; pad < PadGridComponent::numPads; ++pad)
        {
            PadView view;
            view.path = files[flip];
            view.loaded = true;
            grid.setPadView (pad, view);
        }
        grid.collectWaveforms();
    }
}

void summarise (benchmark::State& state)
{
    const auto file = juce::File (longFiles().files[0]);
    for (auto _ : state)
    {
        WaveformThumbnails thumbnails (engineOpener());
        thumbnails.request (0, file);
        while (!thumbnails.isIdle())
            juce::Thread::sleep (1);
        std::array<WaveformPeaks, 8> peaks;
        benchmark::DoNotOptimize (thumbnails.takeFinished (peaks));
    }
}
} // namespace

BENCHMARK (handOver)->Unit (benchmark::kMicrosecond);
BENCHMARK (summarise)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();
