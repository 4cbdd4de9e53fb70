// The plot's level trace: however the render is cut into blocks, every sample
// lands in the slice (pixel column) its position gives.
#include "LevelTrace.h"

#include <gtest/gtest.h>

namespace level_trace_test
{

using namespace zarnquill;

TEST (LevelTrace, EverySampleLandsInItsSliceWhateverTheBlockSize)
{
    // 1000 samples into 7 slices: slice k holds samples [ceil(1000k/7), ceil(1000(k+1)/7)).
    // Sample i is (i + 1) / 1000, so a slice's peak is its last sample.
    constexpr int total = 1000, slices = 7;
    const auto first = [] (int slice) { return (slice * total + slices - 1) / slices; };

    for (const int blockSize : { 1, 13, 64, 143, 1000 })
    {
        LevelTrace trace (2, slices, total);
        for (int start = 0; start < total; start += blockSize)
        {
            const int length = std::min (blockSize, total - start);
            juce::AudioBuffer<float> block (2, length);
            for (int i = 0; i < length; ++i)
            {
                block.setSample (0, i, static_cast<float> (start + i + 1) / total);
                block.setSample (1, i, -static_cast<float> (start + i + 1) / total);
            }
            trace.add (1, start, block);
        }

        for (int slice = 0; slice < slices; ++slice)
        {
            const int from = first (slice), to = first (slice + 1);
            double squares = 0.0;
            for (int i = from; i < to; ++i)
                squares += 2.0 * std::pow ((i + 1.0) / total, 2.0);
            const auto s = trace.slice (1, slice);
            EXPECT_FLOAT_EQ (s.peak, static_cast<float> (to) / total) << "block " << blockSize << ", slice " << slice;
            EXPECT_NEAR (s.rms, std::sqrt (squares / (2.0 * (to - from))), 1.0e-6) << "block " << blockSize << ", slice " << slice;
            EXPECT_EQ (trace.slice (0, slice).peak, 0.0f) << "the other bus saw nothing";
        }
    }
}
} // namespace level_trace_test
