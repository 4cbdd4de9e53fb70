#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace zarnquill
{
// Runs a piece of work from another thread where it cannot overlap the audio
// callback: on the audio thread itself at the start of its next block, or, when no
// block is coming (the host has stopped calling, or the caller is the thread that
// renders), directly on the caller's thread while the callback is held off.
//
// The caller waits until the work has run, so the work and everything it refers to
// live on the caller's stack; the audio thread only calls through a pointer and
// never allocates or frees. Callers from several threads take turns.
class MessageToAudioHandOff
{
public:
    // How long a caller waits for the audio thread before it decides that no block
    // is coming and runs the work itself.
    static constexpr juce::uint32 audioSilenceMs = 100;

    explicit MessageToAudioHandOff (juce::uint32 silenceLimitMs = audioSilenceMs) noexcept
        : silenceMs (silenceLimitMs)
    {
    }

    // Audio thread: brackets one block. beginBlock() returns false while another
    // thread is running work directly; that block must then leave the engine alone.
    bool beginBlock() noexcept;
    void endBlock() noexcept;
    // Audio thread, between beginBlock() and endBlock(): runs the posted work.
    void runPending() noexcept;

    // Any other thread. Runs work and returns when it has run.
    void run (const std::function<void()>& work);

    // RAII form of beginBlock()/endBlock().
    class BlockScope
    {
    public:
        explicit BlockScope (MessageToAudioHandOff& h) noexcept : handOff (h),
                                                                  owned (h.beginBlock()) {}
        ~BlockScope()
        {
            if (owned)
                handOff.endBlock();
        }
        bool ownsEngine() const noexcept { return owned; }

    private:
        MessageToAudioHandOff& handOff;
        bool owned;
        JUCE_DECLARE_NON_COPYABLE (BlockScope)
    };

private:
    bool audioThreadLooksIdle() const noexcept;
    void runDirectly (const std::function<void()>& work);

    enum Owner : int
    {
        unowned,
        heldByAudio,
        heldByCaller
    };
    enum Slot : int
    {
        empty,
        posted,
        taken,
        done
    };

    const juce::uint32 silenceMs;
    std::atomic<int> owner { unowned };
    std::atomic<int> slot { empty };
    std::atomic<const std::function<void()>*> postedWork { nullptr };
    std::atomic<juce::uint32> lastBlockStartMs { 0 };
    std::atomic<juce::Thread::ThreadID> lastAudioThread { nullptr };
    juce::CriticalSection callerLock;
};
} // namespace zarnquill
