#pragma once

#include "LoopLength.h"

#include <cstdint>

namespace zarnquill
{
// How a pad plays against the song: at its sample's own speed, or fitted, so that
// its sample lasts a number of bars at whatever the host's tempo is, with the
// pitch kept (through the time-stretcher) or tape-style (faster is higher).
struct PadFit
{
    enum class Mode : int
    {
        own = 0,
        fitted = 1
    };
    enum class By : int
    {
        stretch = 0,
        tape = 1
    };

    Mode mode = Mode::own;
    By by = By::stretch;
    // The sample's length in bars; 0 while fitted: the length found in the file.
    double bars = 0.0;
    LoopLength::Source source = LoopLength::Source::none; // how `bars` was found
    double bpm = 0.0; // the tempo the file or its name gave

    static constexpr double minBars = 0.125, maxBars = 1024.0;

    static PadFit own() noexcept { return {}; }
    // Fitted to whatever length the file turns out to have.
    static PadFit fittedToFile (By by = By::stretch) noexcept
    {
        PadFit fit;
        fit.mode = Mode::fitted;
        fit.by = by;
        return fit;
    }

    // The fit with the found length filled in where it waits for the file's; own
    // speed when the file has none (a one-shot).
    PadFit resolvedWith (const LoopLength& found) const noexcept
    {
        PadFit fit = *this;
        if (mode != Mode::fitted || bars > 0.0)
            return fit;
        if (!(found.bars > 0.0))
            return own();
        fit.bars = found.bars;
        fit.source = found.source;
        fit.bpm = found.bpm;
        return fit;
    }
    bool isFitted() const noexcept { return mode == Mode::fitted && bars > 0.0; }

    // One word, for the audio thread: mode, by and source in the low byte, the bars
    // in 64ths (22 bits) and the tempo in hundredths (20 bits).
    std::uint64_t pack() const noexcept
    {
        const auto bars64 = static_cast<std::uint64_t> (std::llround (juce::jlimit (0.0, maxBars, bars) * 64.0)) & 0x3fffff;
        const auto bpm100 = static_cast<std::uint64_t> (std::llround (juce::jlimit (0.0, 9999.0, bpm) * 100.0)) & 0xfffff;
        return static_cast<std::uint64_t> (mode == Mode::fitted ? 1 : 0) | (static_cast<std::uint64_t> (by == By::tape ? 1 : 0) << 1)
             | (static_cast<std::uint64_t> (static_cast<int> (source) & 7) << 2) | (bars64 << 8) | (bpm100 << 30);
    }
    static PadFit unpack (std::uint64_t word) noexcept
    {
        PadFit fit;
        fit.mode = (word & 1) != 0 ? Mode::fitted : Mode::own;
        fit.by = (word & 2) != 0 ? By::tape : By::stretch;
        fit.source = static_cast<LoopLength::Source> (juce::jlimit (0, 4, static_cast<int> ((word >> 2) & 7)));
        fit.bars = static_cast<double> ((word >> 8) & 0x3fffff) / 64.0;
        fit.bpm = static_cast<double> ((word >> 30) & 0xfffff) / 100.0;
        return fit;
    }

    bool operator== (const PadFit& other) const noexcept { return pack() == other.pack(); }
    bool operator!= (const PadFit& other) const noexcept { return !(*this == other); }
};
} // namespace zarnquill
