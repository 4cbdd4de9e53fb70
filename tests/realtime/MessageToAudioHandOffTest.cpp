#include "realtime/MessageToAudioHandOff.h"

#include <gtest/gtest.h>

#include <thread>

namespace message_to_audio_hand_off_test
{

using namespace zarnquill;

namespace
{
// An audio thread that owns a plain field; work handed to it may touch the field
// without any synchronisation of its own.
struct FakeAudioThread
{
    explicit FakeAudioThread (MessageToAudioHandOff& h) : handOff (h) {}
    ~FakeAudioThread() { stop(); }

    void start()
    {
        running = true;
        thread = std::thread ([this] {
            id = juce::Thread::getCurrentThreadId();
            while (running.load())
            {
                if (!paused.load())
                {
                    MessageToAudioHandOff::BlockScope block (handOff);
                    if (block.ownsEngine())
                    {
                        handOff.runPending();
                        ++engineField; // what rendering writes
                        blocks.fetch_add (1);
                    }
                }
                std::this_thread::sleep_for (std::chrono::microseconds (300));
            }
        });
        while (blocks.load() == 0)
            std::this_thread::yield();
    }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    MessageToAudioHandOff& handOff;
    std::thread thread;
    std::atomic<bool> running { false }, paused { false };
    std::atomic<int> blocks { 0 };
    std::atomic<juce::Thread::ThreadID> id { nullptr };
    long engineField = 0;
};

TEST (MessageToAudioHandOff, WithoutAnAudioThreadWorkRunsOnTheCaller)
{
    MessageToAudioHandOff handOff;
    juce::Thread::ThreadID ranOn = nullptr;
    handOff.run ([&] { ranOn = juce::Thread::getCurrentThreadId(); });
    EXPECT_EQ (ranOn, juce::Thread::getCurrentThreadId());

    // The thread that renders may hand work to itself between blocks.
    ASSERT_TRUE (handOff.beginBlock());
    handOff.endBlock();
    ranOn = nullptr;
    handOff.run ([&] { ranOn = juce::Thread::getCurrentThreadId(); });
    EXPECT_EQ (ranOn, juce::Thread::getCurrentThreadId());

    // Even from inside a block it runs at once instead of waiting for itself.
    ASSERT_TRUE (handOff.beginBlock());
    bool ran = false;
    handOff.run ([&] { ran = true; });
    handOff.endBlock();
    EXPECT_TRUE (ran);
}

TEST (MessageToAudioHandOff, WhileBlocksRunWorkRunsOnTheAudioThread)
{
    // A generous silence limit: under a sanitizer on a loaded machine the fake
    // audio thread can be descheduled for longer than a real host's would be, and
    // the caller running the work itself is then correct, but not what this tests.
    MessageToAudioHandOff handOff (10000);
    FakeAudioThread audio (handOff);
    audio.start();

    for (int i = 0; i < 50; ++i)
    {
        juce::Thread::ThreadID ranOn = nullptr;
        long seen = -1;
        handOff.run ([&] {
            ranOn = juce::Thread::getCurrentThreadId();
            seen = audio.engineField;
            audio.engineField += 1000;
        });
        EXPECT_EQ (ranOn, audio.id.load());
        EXPECT_GE (seen, 0);
    }
    audio.stop();
    EXPECT_GE (audio.engineField, 50 * 1000);
}

TEST (MessageToAudioHandOff, WhenTheAudioThreadStopsCallingTheCallerRunsTheWork)
{
    MessageToAudioHandOff handOff;
    FakeAudioThread audio (handOff);
    audio.start();
    audio.paused = true;
    std::this_thread::sleep_for (std::chrono::milliseconds (5));

    bool ran = false;
    const auto start = juce::Time::getMillisecondCounter();
    handOff.run ([&] {
        ran = true;
        audio.engineField = -5;
    });
    EXPECT_TRUE (ran);
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 2000u);

    // Blocks resume afterwards and see what the work wrote.
    const int before = audio.blocks.load();
    audio.paused = false;
    while (audio.blocks.load() < before + 3)
        std::this_thread::yield();
    audio.stop();
    EXPECT_GE (audio.engineField, -5 + 3);
}

TEST (MessageToAudioHandOff, CallersOnSeveralThreadsEachRunOnce)
{
    MessageToAudioHandOff handOff;
    FakeAudioThread audio (handOff);
    audio.start();

    std::atomic<int> runs { 0 };
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back ([&] {
            for (int i = 0; i < 25; ++i)
                handOff.run ([&] {
                    audio.engineField += 1;
                    runs.fetch_add (1);
                });
        });
    // Pause and resume the audio thread meanwhile so both paths are taken.
    for (int i = 0; i < 5; ++i)
    {
        audio.paused = (i % 2) == 0;
        std::this_thread::sleep_for (std::chrono::milliseconds (120));
    }
    audio.paused = false;
    for (auto& caller : callers)
        caller.join();
    audio.stop();
    EXPECT_EQ (runs.load(), 100);
}
} // namespace
} // namespace message_to_audio_hand_off_test
