#include "ModifierEventLog.h"

namespace zarnquill
{
ModifierEventLog::ModifierEventLog (const ModifierScheduler& s)
    : scheduler (s),
      ring (static_cast<size_t> (capacity))
{
}

void ModifierEventLog::setBlock (juce::int64 blockIndex, juce::int64 firstSample) noexcept
{
    block = blockIndex;
    blockStartSample = firstSample;
}

void ModifierEventLog::upcomingModifierChanged (const ModifierDescriptor& upcoming)
{
    record (Kind::upcoming, upcoming, nullptr);
}

void ModifierEventLog::modifierTriggered (const ModifierDescriptor& fired, const juce::Array<int>& targets)
{
    record (Kind::fired, fired, &targets);
}

void ModifierEventLog::musicalCueReached()
{
    // The cue stands in for the modifier that was due: nothing could be drawn, or
    // modifiers are switched off. The scheduler still holds it while it notifies.
    if (const auto& due = scheduler.getUpcoming())
        record (Kind::cue, *due, nullptr);
    else
        record (Kind::cue, makeNoModifierDescriptor(), nullptr);
}

void ModifierEventLog::record (Kind kind, const ModifierDescriptor& descriptor, const juce::Array<int>* targets) noexcept
{
    const auto scope = fifo.write (1);
    if (scope.blockSize1 + scope.blockSize2 < 1)
    {
        lost.fetch_add (1);
        return;
    }
    auto& event = ring[static_cast<size_t> (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
    event.kind = kind;
    event.block = block;
    // The host position the scheduler was given (the host's own, or one the
    // processor derived from the sample position); none on its own clock.
    event.hasPpq = scheduler.isHostSynced();
    event.ppq = scheduler.getLastHostPpq();
    // While a modifier fires (or its cue sounds) the scheduler's due position is
    // still the one it fired at; while one is announced it is already the next.
    event.hasDuePpq = scheduler.isHostSynced();
    event.duePpq = scheduler.getNextTriggerPpq();
    event.seconds = scheduler.getElapsedSec();
    event.sample = blockStartSample + (sampleInBlock ? sampleInBlock() : 0);
    event.descriptor = descriptor;
    event.targetCount = 0;
    if (targets != nullptr)
        for (const int pad : *targets)
            if (event.targetCount < numPads)
                event.targets[static_cast<size_t> (event.targetCount++)] = pad;
}

std::vector<ModifierEventLog::Event> ModifierEventLog::drain()
{
    std::vector<Event> events;
    const auto ready = fifo.getNumReady();
    if (ready <= 0)
        return events;
    const auto scope = fifo.read (ready);
    for (int i = 0; i < scope.blockSize1; ++i)
        events.push_back (ring[static_cast<size_t> (scope.startIndex1 + i)]);
    for (int i = 0; i < scope.blockSize2; ++i)
        events.push_back (ring[static_cast<size_t> (scope.startIndex2 + i)]);
    return events;
}

juce::String ModifierEventLog::toJsonLine (const Event& event)
{
    auto* object = new juce::DynamicObject();
    juce::var line (object);
    const char* kindName = event.kind == Kind::upcoming ? "upcoming" : (event.kind == Kind::fired ? "fired" : "cue");
    object->setProperty ("event", kindName);
    object->setProperty ("block", event.block);
    object->setProperty ("ppq", event.hasPpq ? juce::var (event.ppq) : juce::var());
    object->setProperty ("duePpq", event.hasDuePpq ? juce::var (event.duePpq) : juce::var());
    object->setProperty ("seconds", event.seconds);
    object->setProperty ("sample", event.sample);
    object->setProperty ("type", static_cast<int> (event.descriptor.type));
    object->setProperty ("name", event.descriptor.name.toString());
    object->setProperty ("description", event.descriptor.description.toString());
    juce::Array<juce::var> pads;
    for (int i = 0; i < event.targetCount; ++i)
        pads.add (event.targets[static_cast<size_t> (i)] + 1);
    object->setProperty ("targets", pads);
    return juce::JSON::toString (line, true);
}
} // namespace zarnquill
