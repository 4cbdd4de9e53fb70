// One full paint of the editor (everything the window shows, into its backing
// image) at 1200 x 800 and 2400 x 1600, in each background mode. "cached": nothing
// changed since the last paint, the background is one image copy. "rebuilt": the
// background's colour moved by a visible step, so its image is drawn again (what
// every tick cost while the cycle rebuilt on every tick).
#include "EditorBench.h"

#include <benchmark/benchmark.h>

using namespace zarnquill;

namespace
{
void paintEditor (benchmark::State& state)
{
    const auto mode = static_cast<int> (state.range (0));
    const auto width = static_cast<int> (state.range (1));
    const auto height = static_cast<int> (state.range (2));
    const bool rebuild = state.range (3) != 0;
    EditorBench bench (mode, width, height);
    auto& background = bench.getEditor().getBackground();
    bench.paint();

    float hue = 0.0f;
    for (auto _ : state)
    {
        if (rebuild)
        {
            // A step of hue that always changes the 8-bit colour.
            hue += 0.01f;
            background.setPhases (hue, 0.0f);
            if (mode == AnimationConfig::staticBackground)
                background.themeChanged();
        }
        bench.paint();
    }
    state.SetLabel ((mode == 0 ? "static" : mode == 1 ? "slow cycle"
                                                      : "reactive") +
        std::string (rebuild ? ", rebuilt" : ", cached"));
}
} // namespace

BENCHMARK (paintEditor)
    ->ArgNames ({ "mode", "w", "h", "rebuild" })
    ->ArgsProduct ({ { 0, 1, 2 }, { 1200 }, { 800 }, { 0, 1 } })
    ->ArgsProduct ({ { 0, 1, 2 }, { 2400 }, { 1600 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);
