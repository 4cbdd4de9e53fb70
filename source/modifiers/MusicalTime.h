#pragma once

#include <algorithm>

namespace zarnquill
{
// Musical time as plain data: a tempo and a time signature, and the lengths that
// follow from them. Tempos below 1 BPM count as 1, so a beat never becomes
// endless. A signature of no beats has no usable bar: its bar is empty and bars
// count as seconds; the scheduler, which must always have a bar to wait for, counts
// such a signature as one beat of a quarter note (withUsableSignature).
struct MusicalTime
{
    double bpm = 120.0;
    int beatsPerBar = 4; // the signature's numerator
    int beatUnit = 4; // its denominator

    double secondsPerBeat() const noexcept { return 60.0 / std::max (bpm, 1.0); }
    double secondsPerBar() const noexcept { return secondsPerBeat() * beatsPerBar; }
    bool hasUsableBar() const noexcept { return secondsPerBar() > 0.0; }
    double barsIn (double seconds) const noexcept { return hasUsableBar() ? seconds / secondsPerBar() : seconds; }
    double quarterNotesPerBar() const noexcept { return 4.0 / beatUnit * beatsPerBar; }

    MusicalTime withUsableSignature() const noexcept { return { bpm, std::max (beatsPerBar, 1), std::max (beatUnit, 1) }; }
};
} // namespace zarnquill
