// Opening and closing the editor while the audio thread renders and the scheduler
// fires: nothing calls into a closed editor, and every listener an editor adds is
// gone once it closes. Runs under ThreadSanitizer in CI.
#include "EditorRig.h"
#include "SimulatedPlayHead.h"
#include "support/MessagePump.h"

#include <atomic>
#include <malloc.h>
#include <thread>

namespace editor_lifecycle_test
{

using namespace zarnquill;
using namespace zarnquill::editortest;

namespace
{
// Bytes allocated from the heap, large blocks (which the allocator maps) included.
size_t heapInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}
} // namespace

TEST (EditorLifecycle, OpensAndClosesAHundredTimesWhileAudioRuns)
{
    ThemeFixture::reset();
    TemporarySizeFile sizeFile;
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    TavriloAudioProcessor processor (1);
    SimulatedPlayHead playHead (HostMode::scripted, rate);
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);
    auto& settings = processor.getSettings();
    settings.barsBetweenModifiers = 1;
    settings.animationsEnabled = true;
    settings.backgroundMode = AnimationConfig::reactive;
    TavriloAudioProcessor::setEditorFactory (&createZarnquillEditor);

    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), block);
        juce::MidiBuffer midi;
        // Eight bars a second of host time (1920 BPM): the scheduler fires several
        // times a second.
        for (juce::int64 position = 0; ! stop.load(); position += block)
        {
            playHead.script (SimulatedPlayHead::positionAt (position, static_cast<double> (position) / rate * 32.0, 1920.0));
            processor.processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        } });

    const auto themeListeners = ThemeEngine::getInstance().getNumListeners();
    const auto schedulerListeners = processor.appState.scheduler.getNumListeners();
    int editorsThatPulsed = 0;
    [[maybe_unused]] size_t heapAfterFirstRound = 0; // compared only where the sanitizer leaves the heap alone
    for (int round = 0; round < 100; ++round)
    {
        if (round == 1)
            heapAfterFirstRound = heapInUse();
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        auto* zarnquillEditor = dynamic_cast<TavriloAudioProcessorEditor*> (editor.get());
        ASSERT_NE (zarnquillEditor, nullptr);
        EXPECT_GT (ThemeEngine::getInstance().getNumListeners(), themeListeners);
        for (int tick = 0; tick < 3; ++tick)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
            zarnquillEditor->pollEngine();
            zarnquillEditor->getBackground().advance();
        }
        if (round % 10 == 0)
            render (*editor);
        editorsThatPulsed += zarnquillEditor->getBackground().getPulseLevel() > 0.0f ? 1 : 0;
        editor.reset();
        // As a host's message loop would between openings: what the window posted
        // (attachments' and components' asynchronous updates) is delivered, so that
        // the heap check sees leaks rather than undelivered messages.
        testsupport::pumpMessagesFor (5);
        ASSERT_EQ (ThemeEngine::getInstance().getNumListeners(), themeListeners) << "round " << round;
        ASSERT_EQ (processor.appState.scheduler.getNumListeners(), schedulerListeners) << "round " << round;
        ASSERT_EQ (processor.getActiveEditor(), nullptr);
    }
    // An editor leaves nothing behind: a leaked window would hold its background
    // images and noise texture, hundreds of kilobytes each. (ThreadSanitizer's
    // allocator does not report to mallinfo.)
#if !defined(__SANITIZE_THREAD__)
    const auto heapAfterLastRound = heapInUse();
    EXPECT_LT (heapAfterLastRound, heapAfterFirstRound + 1024 * 1024) << heapAfterFirstRound << " -> " << heapAfterLastRound << " bytes";
#endif
    stop.store (true);
    audio.join();
    TavriloAudioProcessor::setEditorFactory (nullptr);

    EXPECT_GT (EditorConnection (processor).getFiredModifierCount(), 10u);
    EXPECT_GT (editorsThatPulsed, 0) << "firings reached open editors";
}
} // namespace editor_lifecycle_test
