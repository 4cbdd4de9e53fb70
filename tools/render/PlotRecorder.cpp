/*
 * Gathers levels, events and stopped spans in one PlotData while the render runs, and draws
 * nothing until finish turns them into a PNG on the stream that open created. Calls go open, then
 * the add and set methods as the render moves on, then finish once, since it closes the stream.
 */
#include "PlotRecorder.h"

#include "RenderPlot.h"

namespace zarnquill
{
std::unique_ptr<PlotRecorder> PlotRecorder::open (const juce::File& file, juce::int64 totalSamples, double samplesPerBar, juce::String& error)
{
    file.getParentDirectory().createDirectory();
    // An output stream on an existing file starts at its end, so an old picture would stay in
    // front of the new one.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr || stream->failedToOpen())
    {
        error = "cannot write " + file.getFullPathName();
        return nullptr;
    }
    return std::unique_ptr<PlotRecorder> (new PlotRecorder (file, std::move (stream), totalSamples, samplesPerBar));
}

PlotRecorder::PlotRecorder (const juce::File& f, std::unique_ptr<juce::FileOutputStream> s, juce::int64 totalSamples, double samplesPerBar)
    : file (f),
      stream (std::move (s)),
      data (PlotLayout().numColumns(), totalSamples)
{
    data.samplesPerBar = samplesPerBar;
}

void PlotRecorder::addBus (int bus, juce::int64 startSample, const juce::AudioBuffer<float>& block)
{
    data.levels.add (bus, startSample, block);
}

// Beats become samples at four quarter notes to the bar: due 2 quarters ahead at 96000 samples per
// bar is 2 * 96000 / 4 = 48000 samples after blockStart.
void PlotRecorder::addEvent (const ModifierEventLog::Event& event, juce::int64 blockStart)
{
    PlotEvent plotted;
    plotted.kind = event.kind == ModifierEventLog::Kind::upcoming ? PlotEvent::Kind::announced
        : event.kind == ModifierEventLog::Kind::fired             ? PlotEvent::Kind::fired
                                                                  : PlotEvent::Kind::cue;
    plotted.sample = blockStart;
    plotted.name = event.descriptor.name.toString();
    for (int i = 0; i < event.targetCount; ++i)
        plotted.targets.push_back (event.targets[static_cast<size_t> (i)]);
    // The host position the block started at tells how far ahead the modifier is due
    // (while the transport keeps rolling); on the scheduler's own clock it cannot.
    if (plotted.kind == PlotEvent::Kind::announced && event.hasPpq && event.hasDuePpq && event.duePpq > event.ppq)
        plotted.dueSample = blockStart + static_cast<juce::int64> (std::llround ((event.duePpq - event.ppq) * data.samplesPerBar / 4.0));
    data.events.push_back (std::move (plotted));
}

void PlotRecorder::transportChanged (bool playing, juce::int64 sample)
{
    // A second stop in a row keeps the first one's sample, and a play with no stop open adds no
    // span.
    if (!playing && !stoppedSince)
        stoppedSince = sample;
    else if (playing && stoppedSince)
    {
        data.stoppedSpans.emplace_back (*stoppedSince, sample);
        stoppedSince.reset();
    }
}

void PlotRecorder::setPadName (int pad, const juce::String& name)
{
    if (pad >= 0 && pad < numPads)
        data.padNames[static_cast<size_t> (pad)] = name;
}

juce::String PlotRecorder::finish (const juce::String& caption)
{
    // A transport still stopped at the end gets no closing play, so its span runs to the render's
    // full length.
    if (stoppedSince)
        data.stoppedSpans.emplace_back (*stoppedSince, data.levels.getTotalSamples());
    stoppedSince.reset();
    data.caption = caption;
    if (!RenderPlot::writePng (RenderPlot::draw (data), *stream))
        return "cannot write " + file.getFullPathName();
    // Buffered bytes may fail only when they are written out, so the status is read after the
    // flush.
    stream->flush();
    if (stream->getStatus().failed())
        return "cannot write " + file.getFullPathName();
    stream.reset();
    return {};
}
} // namespace zarnquill
