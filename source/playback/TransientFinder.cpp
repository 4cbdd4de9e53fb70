#include "TransientFinder.h"

#include <algorithm>
#include <cmath>

namespace zarnquill
{
std::vector<int> TransientFinder::find (const juce::AudioBuffer<float>& samples, double sampleRate, const std::function<bool()>& shouldStop)
{
    constexpr int framesBetweenStopChecks = 1 << 16;
    std::vector<int> hits;
    const int total = samples.getNumSamples();
    const int channels = samples.getNumChannels();
    if (total < 1 || channels < 1 || !(sampleRate > 0.0))
        return hits;

    // The level in steps of a millisecond: the loudest sample of any channel.
    const int hop = juce::jmax (1, static_cast<int> (std::lround (sampleRate / 1000.0)));
    const int steps = (total + hop - 1) / hop;
    std::vector<float> level (static_cast<size_t> (steps), 0.0f);
    float peak = 0.0f;
    for (int channel = 0; channel < channels; ++channel)
    {
        const auto* data = samples.getReadPointer (channel);
        for (int i = 0; i < total; ++i)
        {
            if (i % framesBetweenStopChecks == 0 && shouldStop && shouldStop())
                return {};
            const float magnitude = std::abs (data[i]);
            if (!std::isfinite (magnitude))
                continue;
            auto& step = level[static_cast<size_t> (i / hop)];
            step = std::max (step, magnitude);
            peak = std::max (peak, magnitude);
        }
    }
    if (!(peak > 0.0f))
        return hits;

    const int lookBack = juce::jmax (1, static_cast<int> (std::lround (lookBackMs * sampleRate / 1000.0 / hop)));
    const int minSpacing = static_cast<int> (std::lround (minSpacingMs * sampleRate / 1000.0));
    for (int step = 0; step < steps; ++step)
    {
        // A sample loops: before its first steps lie its last ones. A tone that
        // runs on through the join has no hit on its first frame.
        float before = 0.0f;
        for (int back = step - lookBack; back < step; ++back)
            if (back >= 0 || steps > lookBack)
                before = std::max (before, level[static_cast<size_t> (back >= 0 ? back : back + steps)]);
        const float now = level[static_cast<size_t> (step)];
        if (now < minRise * before || now - before < minStepOfPeak * peak)
            continue;

        // The hit starts where the signal first climbs a quarter of the way from what
        // sounded before to the step's level, looked for from the step before.
        const float threshold = before + 0.25f * (now - before);
        const int from = juce::jmax (0, (step - 1) * hop), to = juce::jmin (total, (step + 1) * hop);
        int start = step * hop;
        for (int i = from; i < to; ++i)
        {
            bool above = false;
            for (int channel = 0; channel < channels && !above; ++channel)
                above = std::abs (samples.getReadPointer (channel)[i]) >= threshold;
            if (above)
            {
                start = i;
                break;
            }
        }
        if (!hits.empty() && start - hits.back() < minSpacing)
            continue;
        hits.push_back (start);
    }
    return hits;
}
} // namespace zarnquill
