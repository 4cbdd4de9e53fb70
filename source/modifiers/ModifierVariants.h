#pragma once

#include "Modifier.h"

#include <array>

namespace zarnquill
{
// The fixed tables a drawn modifier's settings are chosen from. Every draw over a
// table is uniform over its entries.
namespace ModifierVariantTables
{
struct Labelled
{
    double value;
    const char* label;
};

constexpr std::array<double, 4> speedFactors { 0.25, 0.5, 1.0, 2.0 };
constexpr std::array<double, 3> ratios { 0.25, 0.5, 2.0 };
constexpr std::array<int, 5> sliceCounts { 4, 8, 16, 32, 64 };
constexpr std::array<int, 6> seqLens { 1, 2, 3, 4, 6, 8 };
constexpr std::array<int, 3> gridSliceCounts { 16, 32, 64 };
constexpr std::array<int, 4> repeatOptions { 1, 2, 4, 8 };
constexpr std::array<int, 4> repOptions { 4, 8, 16, 32 };
constexpr std::array<Labelled, 5> divisions { { { 1.0, "Whole note" },
    { 0.5, "Half note" },
    { 0.25, "Quarter note" },
    { 0.125, "1/8 note" },
    { 0.0625, "1/16 note" } } };
constexpr std::array<const char*, 5> delayDivisionNames { "1/4", "1/8", "1/8D", "1/8T", "1/16" };
constexpr std::array<double, 4> mixesFour { 0.25, 0.5, 0.75, 1.0 };
constexpr std::array<double, 2> fbs { 0.25, 0.5 };
constexpr std::array<double, 3> fades { 0.0, 1.0, 2.0 };
constexpr std::array<double, 5> rates { 0.5, 1.0, 1.5, 2.0, 3.0 };
constexpr std::array<Labelled, 4> divBars { { { 0.25, "1/4 note" }, { 0.5, "1/2 note" }, { 1.0, "1 bar" }, { 2.0, "2 bars" } } };
constexpr std::array<double, 3> mixesThree { 0.5, 0.75, 1.0 };
constexpr std::array<Labelled, 3> divs { { { 0.0625, "1/16 note" }, { 0.125, "1/8 note" }, { 0.25, "1/4 note" } } };
constexpr std::array<double, 7> densities { 4, 8, 12, 16, 24, 32, 48 };
constexpr std::array<double, 6> sizes { 60, 100, 150, 200, 300, 500 };
constexpr std::array<double, 3> pitches { 0, 12, 24 };
constexpr std::array<double, 4> textures { 0.1, 0.3, 0.5, 0.8 };
constexpr std::array<double, 4> durations { 2, 4, 8, 16 };
constexpr std::array<int, 3> barsOptions { 1, 2, 4 };
} // namespace ModifierVariantTables

// Where the variant draws come from: the scheduler's seeded generator in the
// engine, a scripted sequence in tests.
class VariantDraws
{
public:
    virtual ~VariantDraws() = default;
    // Uniform in [0, size); size is at least 1.
    virtual int nextIndex (int size) noexcept = 0;
    virtual bool nextBool() noexcept = 0;
};

namespace ModifierVariants
{
// A copy of the prototype descriptor with its variant fields drawn (in a fixed
// order) and " -> " plus a readable summary appended to the description. Types
// without variants come back unchanged. Allocation-free: runs on the audio thread.
// The session tempo and beats per bar convert the Auto-Pan period into a rate.
ModifierDescriptor prepare (const ModifierDescriptor& prototype, VariantDraws& draws, double bpm, int beatsPerBar) noexcept;

// A copy of the prototype with fields taken from a text instead of random draws
// ("0.5" for Speed, "8|32|2" for Arp Slice, "1/8,1/16|0.5|fb:0.3" for the delays
// ...). Parts that cannot be used are left out and described in problems, one
// line each. Not for the audio thread.
ModifierDescriptor applyForcedText (const ModifierDescriptor& prototype, const juce::String& text, juce::StringArray& problems);
} // namespace ModifierVariants
} // namespace zarnquill
