// libFuzzer target for the readers of saved data alone, without audio: no pad is
// loaded and nothing is rendered, so it runs thousands of inputs a second where
// zarnquill_state_render_fuzzer runs tens.
//
// The first byte chooses the reader (its value modulo 4, so the seed files start
// with the digit '0' to '3'); the rest is the input:
//   0  a session chunk restored into a long-lived processor that is never prepared
//      (as a host restores a session before playing it): the restored settings stay
//      in their ranges and what was restored saves, restores and saves the same;
//   1  the weight model: weights in 0..1 that survive toVar/fromVar;
//   2  the modifier preset bank: unchanged by being written and read back;
//   3  a probability preset file, through the preset manager as the panel loads it:
//      0..1 everywhere and unchanged by being written and read back.
// Any failed check traps (see FuzzChecks.h), besides the sanitizers' reports.
#include "FuzzChecks.h"

#include <juce_events/juce_events.h>

using namespace zarnquill;
using namespace zarnquill::fuzzchecks;

namespace
{
struct Harness
{
    Harness() { juce::Logger::setCurrentLogger (&logger); }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    QuietLogger logger;
    TavriloAudioProcessor processor { 0 };
};

// Built once and never destroyed, as in the render target: the processor lives
// across every input and no teardown races the exit.
Harness& harness()
{
    static auto* instance = new Harness();
    return *instance;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const auto* input = data + 1;
    const auto inputSize = size - 1;
    switch (data[0] % 4)
    {
        case 0:
            restoreAndCheckRanges (harness().processor, input, inputSize);
            break;
        case 1:
            checkWeightModel (input, inputSize);
            break;
        case 2:
            checkPresetSnapshots (input, inputSize);
            break;
        default:
            checkProbabilityPresetFile (input, inputSize);
            break;
    }
    return 0;
}
