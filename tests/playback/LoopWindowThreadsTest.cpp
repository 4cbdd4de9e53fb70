// The loop window is read by other threads (the editor, a render) while the audio
// thread moves it.
#include "playback/AudioBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace loop_window_threads_test
{

using namespace zarnquill;

TEST (LoopWindowAcrossThreads, AReaderNeverSeesHalfOfOneWindowAndHalfOfAnother)
{
    // The audio thread moves a pad between two parts while another thread (the
    // editor drawing the window, or a render reading it) looks at it: every window
    // it sees is one of the two, never a start from one and an end from the other.
    AudioBuffer player (0);
    std::atomic<bool> done { false };
    std::thread writer ([&] {
        for (int i = 0; i < 200000; ++i)
            player.setLoopWindow (i % 2 == 0 ? 0 : 50000, i % 2 == 0 ? 50000 : 100000);
        done.store (true); });

    int torn = 0, reads = 0;
    while (!done.load())
    {
        const auto window = player.getLoopWindow();
        ++reads;
        const bool first = window.start == 0 && window.end == 50000;
        const bool second = window.start == 50000 && window.end == 100000;
        if (window.active && !first && !second)
            ++torn;
    }
    writer.join();
    EXPECT_EQ (torn, 0) << "of " << reads << " reads";
}
} // namespace loop_window_threads_test
