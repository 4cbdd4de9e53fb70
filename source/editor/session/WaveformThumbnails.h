#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

namespace zarnquill
{
// One pad's waveform summary: the lowest and highest sample of every column, over
// all channels, in -1..1.
struct WaveformPeaks
{
    std::vector<float> minima;
    std::vector<float> maxima;

    bool isEmpty() const noexcept { return minima.empty(); }
    int size() const noexcept { return static_cast<int> (minima.size()); }
};

// Summarises the pads' sample files on a thread of its own, so that a long file
// never holds the message thread. A newer request for a pad supersedes an older
// one, also halfway through a file. The owner collects finished summaries from its
// timer (takeFinished); nothing is posted to the message queue.
class WaveformThumbnails : private juce::Thread
{
public:
    // Opens a file for reading, or returns null; the plug-in passes the engine's
    // checked opener so that a named pipe or a device is never opened.
    using Opener = std::function<std::unique_ptr<juce::InputStream> (const juce::File&)>;

    explicit WaveformThumbnails (Opener opener, int columns = defaultColumns);
    ~WaveformThumbnails() override;

    // Summarises the file for the pad; an empty file clears the pad's summary.
    void request (int pad, const juce::File& file);
    // Moves summaries finished since the last call into `into`; returns the pads
    // that changed as bits.
    juce::uint32 takeFinished (std::array<WaveformPeaks, 8>& into);
    // No request is waiting or being summarised.
    bool isIdle() const noexcept;

    static constexpr int defaultColumns = 512;
    static constexpr int numPads = 8;

private:
    struct Job
    {
        juce::File file;
        juce::uint32 generation = 0;
        bool waiting = false;
    };

    void run() override;
    bool summarise (int pad, const Job& job, WaveformPeaks& out);
    bool isCurrent (int pad, juce::uint32 generation) const noexcept;

    Opener opener;
    const int columns;
    juce::AudioFormatManager formats; // this thread's only
    mutable juce::CriticalSection lock; // never taken by the audio thread
    std::array<Job, numPads> jobs;
    std::array<WaveformPeaks, numPads> finished;
    juce::uint32 finishedPads = 0;
    std::array<std::atomic<juce::uint32>, numPads> generations {};
    std::atomic<int> busy { 0 };
    juce::WaitableEvent wakeUp;
};
} // namespace zarnquill
