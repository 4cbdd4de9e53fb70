#pragma once

#include "realtime/RelaxedAtomic.h"

#include <vector>

namespace zarnquill
{
// The transport and slice settings of a pad, copied whole by AudioBuffer::setParams.
struct AudioBufferParams
{
    double speed = 1.0; // signed; negative plays backwards
    bool looping = true;
    RelaxedAtomic<bool> playing { false }; // also read by the editor and the MIDI request handler
    int numSlices = 1;
    bool randomSlicing = false;
    double crossfadeMs = 20.0;
    bool arpActive = false;
    bool repeaterActive = false;
    std::vector<int> sliceSequence;
    int sequenceIndex = 0;
    int arpRepeats = 2;
    int passCount = 0;
    int sequencePasses = 0;
};
} // namespace zarnquill
