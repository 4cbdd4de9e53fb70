/*
 * Builds an engine that is ready to time. The constructor synthesises a WAV per pad in a scratch
 * folder, has the engine load and install them, and starts the transport, so callers can process
 * blocks straight away. Two optional steps then add work, one through each pad's buffer and one
 * through its strip. The destructor releases the processor's resources before it deletes the
 * folder.
 */
#include "BenchmarkSession.h"
#include "StripStages.h"

using namespace zarnquill::bench;

#include <juce_audio_formats/juce_audio_formats.h>

using namespace zarnquill;

namespace
{
EngineHarness::Setup setupFor (int workerThreads, double rate, int block, HostMode host)
{
    EngineHarness::Setup setup;
    setup.workerThreads = workerThreads;
    setup.sampleRate = rate;
    setup.blockSize = block;
    setup.host = host;
    return setup;
}
} // namespace

BenchmarkSession::BenchmarkSession (int workerThreads, double rate, int block, HostMode host)
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("zarnquill-bench-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()))),
      engine (setupFor (workerThreads, rate, block, host))
{
    folder.createDirectory();

    // Two seconds of a stereo chord per pad, different on every pad.
    juce::WavAudioFormat wav;
    for (int pad = 0; pad < numPads; ++pad)
    {
        juce::AudioBuffer<float> audio (2, static_cast<int> (rate * 2.0));
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const double t = i / rate;
            // Pad 0 mixes 110 Hz and pad 3 170 Hz with a shared 330 Hz. Two sines scaled by 0.2
            // stay within 0.4, clear of clipping.
            const auto value = static_cast<float> (0.2 * (std::sin (6.283185 * (110.0 + 20.0 * pad) * t) + std::sin (6.283185 * 330.0 * t)));
            audio.setSample (0, i, value);
            audio.setSample (1, i, -value);
        }
        const auto file = folder.getChildFile ("pad" + juce::String (pad) + ".wav");
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
        // The writer deletes the stream it was given, so the unique_ptr has to let go or it would
        // be deleted twice.
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        // Destroying the writer completes the WAV header and closes the file, which must happen
        // before the engine reads it.
        writer.reset();
        engine.requestPad (pad, file, false);
    }
    engine.waitForLoads (30000);
    engine.installLoadedPads();
    engine.setPlaying (true);
}

BenchmarkSession::~BenchmarkSession()
{
    engine.processor().releaseResources();
    folder.deleteRecursively();
}

void BenchmarkSession::stretchAndPitchEveryPad()
{
    auto& bank = engine.processor().getBufferManager();
    for (int pad = 0; pad < numPads; ++pad)
    {
        // Pads 0 to 3 get 2.0 with +12, 0.5 with -7, 2.0 with -7 and 0.5 with +12, so both ratios
        // meet both shifts.
        bank.getBuffer (pad)->setStretchRatio (pad % 2 == 0 ? 2.0 : 0.5);
        bank.getBuffer (pad)->setPitchSemiTones (pad % 3 == 0 ? 12.0 : -7.0);
    }
}

void BenchmarkSession::everyStripStageOn()
{
    auto& app = engine.processor().appState;
    for (int pad = 0; pad < numPads; ++pad)
        if (auto* strip = app.getStrip (pad))
            switchOn (*strip, Stages::all);
}
