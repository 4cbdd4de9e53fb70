/*
 * Plays a HostScript as a host's transport with two clocks: rendered samples, which time the
 * events, and a song position, which playing, locates and cycle wraps move. The constructor builds
 * the tempo map first, because bars turn into song samples through it. Each nextBlock call applies
 * the due events, cuts the block where a split cycle ends, records what the host reports for each
 * piece and then moves the clocks on.
 */
#include "ScriptedTransport.h"

namespace zarnquill
{
ScriptedTransport::ScriptedTransport (HostScript hostScript, double rate, double renderBpm)
    : script (std::move (hostScript)),
      sampleRate (rate),
      renderSamplesPerBar (4.0 * 60.0 / renderBpm * rate)
{
    // Has to be there before the loop, as songSampleAt reads the map for the first change already.
    tempoMap.push_back ({ 0.0, 0.0, script.bpm.value_or (renderBpm) });
    for (const auto& change : script.tempoChanges)
    {
        const auto ppq = ppqOfBar (change.bar);
        // Measured through the segments added so far: at 48000 Hz and 120 BPM, a change at bar 3
        // is ppq 8 and sample 192000.
        tempoMap.push_back ({ ppq, songSampleAt (ppq), change.bpm });
    }
    if (script.cycle)
        setCycle (*script.cycle);
    position = songSampleOfBar (script.startBar);
    pieces.reserve (16);
}

const ScriptedTransport::TempoSegment& ScriptedTransport::segmentAtSample (double songSample) const noexcept
{
    auto segment = tempoMap.begin();
    // A sample exactly on a change belongs to the new tempo.
    for (auto next = segment + 1; next != tempoMap.end() && next->sample <= songSample; ++next)
        segment = next;
    return *segment;
}

double ScriptedTransport::ppqAt (double songSample) const noexcept
{
    const auto& segment = segmentAtSample (songSample);
    // If the tempo drops to 60 BPM at ppq 8, sample 192000, then sample 240000 is one second later
    // at 48000 Hz, so ppq 9.
    return segment.ppq + (songSample - segment.sample) / sampleRate * segment.bpm / 60.0;
}

double ScriptedTransport::bpmAt (double songSample) const noexcept
{
    return segmentAtSample (songSample).bpm;
}

double ScriptedTransport::songSampleAt (double ppq) const noexcept
{
    auto segment = tempoMap.begin();
    for (auto next = segment + 1; next != tempoMap.end() && next->ppq <= ppq; ++next)
        segment = next;
    return segment->sample + (ppq - segment->ppq) * 60.0 / segment->bpm * sampleRate;
}

juce::int64 ScriptedTransport::songSampleOfBar (double bar) const noexcept
{
    return static_cast<juce::int64> (std::llround (songSampleAt (ppqOfBar (bar))));
}

void ScriptedTransport::setCycle (const HostScript::Cycle& bars)
{
    const auto from = songSampleOfBar (bars.fromBar);
    // However short, a cycle holds a sample: a wrap always moves the block on.
    cycle = CycleRange { bars, from, std::max (from + 1, songSampleOfBar (bars.toBar)) };
}

juce::AudioPlayHead::PositionInfo ScriptedTransport::report (juce::int64 songSample) const
{
    const auto sample = static_cast<double> (songSample);
    const auto ppq = ppqAt (sample);
    // A host counts bars in whole ticks: a position a rounding error short of a bar
    // line is on it.
    const auto bar = std::floor (ppq / 4.0 + 1.0e-9);

    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying (playing);
    info.setTimeInSamples (songSample);
    info.setTimeInSeconds (sample / sampleRate);
    info.setBpm (bpmAt (sample));
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    // Rounding down rather than towards zero keeps a pre-roll right: ppq -2 gives bar -1, which
    // starts at ppq -4.
    info.setBarCount (static_cast<juce::int64> (bar));
    if (script.reporting == HostScript::Reporting::ppqGiven)
    {
        // With 480 ticks, ppq 1.2345 is 592.56 ticks and is reported as 593 / 480, about 1.2354.
        info.setPpqPosition (script.ppqTicks > 0 ? std::round (ppq * script.ppqTicks) / script.ppqTicks : ppq);
        info.setPpqPositionOfLastBarStart (bar * 4.0);
        info.setIsLooping (cycle.has_value());
        if (cycle)
            info.setLoopPoints (juce::AudioPlayHead::LoopPoints { ppqOfBar (cycle->bars.fromBar), ppqOfBar (cycle->bars.toBar) });
    }
    return info;
}

void ScriptedTransport::applyDueEvents()
{
    for (; nextEvent < script.events.size(); ++nextEvent)
    {
        const auto& event = script.events[nextEvent];
        // With 96000 samples a bar and blocks of 512, an event at 0.5 is due at 48000 and takes
        // effect at 48128, the next block start.
        if (static_cast<double> (rendered) < event.atBar * renderSamplesPerBar)
            break;
        switch (event.kind)
        {
            case HostScript::Event::Kind::stop:
                playing = false;
                break;
            case HostScript::Event::Kind::play:
                playing = true;
                break;
            case HostScript::Event::Kind::locate:
                position = songSampleOfBar (event.toBar);
                break;
            case HostScript::Event::Kind::cycle:
                setCycle (event.cycle);
                break;
            case HostScript::Event::Kind::cycleOff:
                cycle.reset();
                break;
        }
    }
}

const std::vector<ScriptedTransport::Piece>& ScriptedTransport::nextBlock (int numSamples)
{
    pieces.clear();
    applyDueEvents();
    int offset = 0;
    do
    {
        int length = numSamples - offset;
        const bool beforeCycleEnd = playing && cycle && position < cycle->to;
        // The position lies before the end here, so a piece of a non-empty block has at least one
        // sample and the loop moves on.
        if (beforeCycleEnd && cycle->bars.split)
            length = static_cast<int> (std::min<juce::int64> (length, cycle->to - position));
        pieces.push_back ({ offset, length, rendered + offset, report (position) });
        offset += length;
        // Jumps to the loop's test, which ends it, as a stopped block is not split.
        if (!playing)
            continue;
        position += length;
        // Carries the overshoot past the start, even over several rounds: in a cycle from 1000 to
        // 1100, reaching 1350 leaves 250 % 100 = 50, so playing goes on at 1050.
        if (beforeCycleEnd && position >= cycle->to)
            position = cycle->from + (position - cycle->to) % (cycle->to - cycle->from);
    } while (offset < numSamples);
    // Counts stopped blocks too; otherwise a later play event would never come due.
    rendered += numSamples;
    return pieces;
}
} // namespace zarnquill
