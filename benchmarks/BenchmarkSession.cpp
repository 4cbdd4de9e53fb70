#include "BenchmarkSession.h"

using namespace zarnquill;

juce::Optional<juce::AudioPlayHead::PositionInfo> BenchmarkSession::PlayHead::getPosition() const
{
    if (reportsOnlyChanges)
    {
        if (reportedOnce && reportedPlaying == isPlaying)
            return {};
        reportedOnce = true;
        reportedPlaying = isPlaying;
    }
    PositionInfo info;
    info.setIsPlaying (isPlaying);
    info.setTimeInSamples (samples);
    info.setBpm (120.0);
    if (! reportsOnlyChanges)
        info.setPpqPosition (static_cast<double> (samples) / sampleRate * 2.0);
    return info;
}

BenchmarkSession::BenchmarkSession (int workerThreads, double rate, int block)
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("zarnquill-bench-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()))),
      processor (workerThreads), sampleRate (rate), blockSize (block)
{
    folder.createDirectory();
    playHead.sampleRate = rate;
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);

    // Two seconds of a stereo chord per pad, different on every pad.
    juce::WavAudioFormat wav;
    for (int pad = 0; pad < numPads; ++pad)
    {
        juce::AudioBuffer<float> audio (2, static_cast<int> (rate * 2.0));
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const double t = i / rate;
            const auto value = static_cast<float> (0.2 * (std::sin (6.283185 * (110.0 + 20.0 * pad) * t) + std::sin (6.283185 * 330.0 * t)));
            audio.setSample (0, i, value);
            audio.setSample (1, i, -value);
        }
        const auto file = folder.getChildFile ("pad" + juce::String (pad) + ".wav");
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        writer.reset();
        processor.getBufferManager().requestLoadAudioFile (pad, file);
    }
    processor.getBufferManager().waitForLoaderIdle (30000);

    buffer.setSize (processor.getTotalNumOutputChannels(), block);
    playing = false;
    processBlock(); // installs the pads while the transport is stopped
    playing = true;
}

BenchmarkSession::~BenchmarkSession()
{
    processor.releaseResources();
    folder.deleteRecursively();
}

void BenchmarkSession::processBlock()
{
    playHead.isPlaying = playing;
    processor.processBlock (buffer, midi);
    if (playing)
        playHead.samples += blockSize;
}

void BenchmarkSession::stretchAndPitchEveryPad()
{
    auto& bank = processor.getBufferManager();
    for (int pad = 0; pad < numPads; ++pad)
    {
        bank.getBuffer (pad)->setStretchRatio (pad % 2 == 0 ? 2.0 : 0.5);
        bank.getBuffer (pad)->setPitchSemiTones (pad % 3 == 0 ? 12.0 : -7.0);
    }
}
