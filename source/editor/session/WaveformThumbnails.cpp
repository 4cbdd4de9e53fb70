/*
 * Turns sample files into per-column minimum and maximum values on a low-priority worker thread. A
 * request fills the pad's single job slot and wakes the worker, which copies the job out, reads
 * the file without holding the lock and then publishes the result for the owner to collect. A
 * generation number per pad, raised by each request, lets the worker drop work that a newer
 * request has overtaken.
 */
#include "WaveformThumbnails.h"

namespace zarnquill
{
namespace
{
constexpr int readChunkFrames = 1 << 16;
} // namespace

// Formats are registered before the thread starts because the worker uses them without a lock. At
// least one column is kept, so the column arithmetic always has somewhere to write.
WaveformThumbnails::WaveformThumbnails (Opener o, int c)
    : juce::Thread ("Waveform summaries"),
      opener (std::move (o)),
      columns (juce::jmax (1, c))
{
    formats.registerBasicFormats();
    startThread (juce::Thread::Priority::low);
}

WaveformThumbnails::~WaveformThumbnails()
{
    // The exit flag is raised before the wake-up, so a worker woken from its wait finds it set.
    signalThreadShouldExit();
    wakeUp.signal();
    stopThread (10000);
}

void WaveformThumbnails::request (int pad, const juce::File& file)
{
    if (pad < 0 || pad >= numPads)
        return;
    const juce::ScopedLock sl (lock);
    auto& job = jobs[static_cast<size_t> (pad)];
    // Overwrites a job still waiting for this pad, and the raised generation makes one already
    // running stale.
    job.file = file;
    job.generation = ++generations[static_cast<size_t> (pad)];
    job.waiting = true;
    wakeUp.signal();
}

juce::uint32 WaveformThumbnails::takeFinished (std::array<WaveformPeaks, numPads>& into)
{
    const juce::ScopedLock sl (lock);
    const auto changed = finishedPads;
    // Bit n stands for pad n: a return value of 9 means pads 0 and 3 changed. Other entries of the
    // array are left as they were.
    for (int pad = 0; pad < numPads; ++pad)
        if ((changed & (1u << pad)) != 0)
            into[static_cast<size_t> (pad)] = std::move (finished[static_cast<size_t> (pad)]);
    finishedPads = 0;
    return changed;
}

bool WaveformThumbnails::isIdle() const noexcept
{
    const juce::ScopedLock sl (lock);
    if (busy.load() != 0)
        return false;
    for (const auto& job : jobs)
        if (job.waiting)
            return false;
    return true;
}

bool WaveformThumbnails::isCurrent (int pad, juce::uint32 generation) const noexcept
{
    return generations[static_cast<size_t> (pad)].load() == generation;
}

void WaveformThumbnails::run()
{
    while (!threadShouldExit())
    {
        int pad = -1;
        Job job;
        {
            const juce::ScopedLock sl (lock);
            for (int i = 0; i < numPads && pad < 0; ++i)
                if (jobs[static_cast<size_t> (i)].waiting)
                {
                    pad = i;
                    job = jobs[static_cast<size_t> (i)];
                    jobs[static_cast<size_t> (i)].waiting = false;
                    // Set under the same lock that clears the waiting flag, so isIdle cannot see a
                    // gap between the two.
                    busy.store (1);
                }
        }
        if (pad < 0)
        {
            // A signal sent after the scan stays set until this wait consumes it, so a request
            // arriving in between is not missed.
            wakeUp.wait (200);
            continue;
        }

        WaveformPeaks peaks;
        const bool done = summarise (pad, job, peaks);
        const juce::ScopedLock sl (lock);
        // Checked under the lock that request takes, so no newer request can slip in between the
        // check and the publishing.
        if (done && isCurrent (pad, job.generation))
        {
            finished[static_cast<size_t> (pad)] = std::move (peaks);
            finishedPads |= 1u << pad;
        }
        busy.store (0);
    }
}

// True means publish, even when the summary is empty; false means stopped, overtaken or failed to
// read, and nothing is published.
bool WaveformThumbnails::summarise (int pad, const Job& job, WaveformPeaks& out)
{
    if (job.file == juce::File())
        return true; // an empty summary clears the pad
    auto stream = opener ? opener (job.file) : nullptr;
    if (stream == nullptr)
        return true;
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels == 0)
        return true;

    const auto length = reader->lengthInSamples;
    const auto channels = static_cast<int> (juce::jmin (reader->numChannels, 2u));
    out.minima.assign (static_cast<size_t> (columns), 0.0f);
    out.maxima.assign (static_cast<size_t> (columns), 0.0f);
    std::vector<bool> touched (static_cast<size_t> (columns), false);

    juce::AudioBuffer<float> chunk (channels, readChunkFrames);
    for (juce::int64 start = 0; start < length; start += readChunkFrames)
    {
        if (threadShouldExit() || !isCurrent (pad, job.generation))
            return false;
        const auto frames = static_cast<int> (std::min<juce::int64> (readChunkFrames, length - start));
        if (!reader->read (&chunk, 0, frames, start, true, channels > 1))
            return false;
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto* data = chunk.getReadPointer (ch);
            for (int i = 0; i < frames; ++i)
            {
                // Frame 999 of 1000 with 512 columns gives 511, the last one. A file of fewer
                // frames than columns skips some, which stay at zero.
                const auto column = static_cast<size_t> ((start + i) * columns / length);
                const auto v = data[i];
                // The first sample sets both ends; otherwise the initial zero would stretch a
                // column holding 0.2 to 0.5.
                if (!touched[column])
                {
                    out.minima[column] = out.maxima[column] = v;
                    touched[column] = true;
                }
                out.minima[column] = juce::jmin (out.minima[column], v);
                out.maxima[column] = juce::jmax (out.maxima[column], v);
            }
        }
    }
    return true;
}
} // namespace zarnquill
