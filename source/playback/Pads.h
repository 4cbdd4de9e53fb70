#pragma once

namespace zarnquill
{
// Pads 0 to 7 inside the system, shown as 1 to 8: the bank's players, their channel
// strips and output buses, target probabilities and MIDI notes all count these.
constexpr int numPads = 8;
} // namespace zarnquill
