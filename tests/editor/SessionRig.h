#pragma once

#include "EditorTestSupport.h"
#include "EngineHarness.h"
#include "editor/shell/PluginEditor.h"
#include "support/TestAudio.h"

namespace zarnquill::editortest
{
// A real processor driven by the engine harness, with the editor open off-screen on
// the Session tab in a chosen theme (animations off, so that what it draws repeats).
struct SessionRig
{
    explicit SessionRig (const juce::String& theme, int width = 920, int height = 600)
    {
        ThemeFixture::showTheme (theme);
        AppearanceSettings appearance;
        appearance.themeName = FixedText<64>::fromString (theme);
        EditorConnection (processor()).setAppearance (appearance);
        editor = std::make_unique<TavriloAudioProcessorEditor> (std::make_unique<EditorConnection> (processor()));
        editor->setSize (width, height);
        editor->getBackground().setPhases (0.0f, 0.3f);
        // Questions before destructive actions are recorded and answered (the
        // window's own way of asking is kept for tests of it).
        windowsOwnAsk = content().askFirst;
        content().askFirst = [this] (const juce::String&, const juce::String& question, std::function<void()> proceed) {
            questions.add (question);
            if (answerYes)
                proceed();
        };
    }

    TavriloAudioProcessor& processor() noexcept { return harness.processor(); }
    PluginEditorContent& content() noexcept { return editor->getSessionContent(); }
    PadGridComponent& grid() noexcept { return content().getPadGrid(); }
    PresetBarComponent& bar() noexcept { return content().getPresetBar(); }

    // A sample file of `seconds` in the rig's folder: a decaying tone, so that its
    // waveform has a shape.
    juce::File writeSample (const juce::String& name, double seconds = 1.0, double hz = 3.0)
    {
        const auto file = folder.file (name);
        const auto length = static_cast<int> (seconds * 48000.0);
        const auto audio = testaudio::makeBuffer (2, length, [length, hz] (int i, int) {
            const auto t = static_cast<double> (i) / length;
            return static_cast<float> (0.8 * std::sin (juce::MathConstants<double>::twoPi * hz * t * 40.0) * (1.0 - t));
        });
        testaudio::writeAudioFile (file, audio, 48000.0, 16);
        return file;
    }

    // Loads files into pads through the window (as a drop does), lets the engine
    // install them and the window take them in, waveforms included.
    void loadThroughWindow (int firstPad, const juce::StringArray& paths)
    {
        content().loadDroppedFiles (firstPad, paths);
        settle();
    }

    // Decodes, installs with one stopped block, and polls until the waveforms are in.
    void settle()
    {
        harness.waitForLoads();
        harness.installLoadedPads();
        editor->pollEngine();
        for (int i = 0; i < 500 && !grid().getThumbnails().isIdle(); ++i)
            juce::Thread::sleep (10);
        grid().collectWaveforms();
        editor->pollEngine();
    }

    juce::Image snapshot() { return render (*editor); }
    // A point inside a pad's body, in the grid's coordinates.
    juce::Point<int> padCentre (int pad) { return grid().getPadBounds (pad).getCentre(); }

    TemporarySizeFile sizeFile;
    testaudio::TempFolder folder;
    EngineHarness harness;
    std::unique_ptr<TavriloAudioProcessorEditor> editor;
    juce::StringArray questions;
    bool answerYes = true;
    PluginEditorContent::AskFirst windowsOwnAsk;
};

// The Session tab kept as golden images: pads loaded, one selected, one learning,
// one flashing, in a dark and a light theme.
struct SessionLook
{
    const char* file;
    const char* theme;
};
inline const SessionLook sessionLooks[] = {
    { "session-neon-rave-dark.png", "Neon Rave (Dark)" },
    { "session-warm-paper-light.png", "Warm Paper (Light)" },
};

inline juce::Image renderSessionLook (const SessionLook& look)
{
    SessionRig rig (look.theme);
    rig.loadThroughWindow (0, { rig.writeSample ("Kick Loop.wav", 1.0, 2.0).getFullPathName(), rig.writeSample ("Amen Break.wav", 1.5, 5.0).getFullPathName(), rig.writeSample ("Pad Chords.wav", 2.0, 1.0).getFullPathName(), rig.writeSample ("A Very Long Sample Name.wav", 1.0, 7.0).getFullPathName() });
    auto& connection = rig.editor->getConnection();
    connection.setPadSelected (0, true);
    connection.armNoteLearn (1);
    connection.capturePreset (0);
    FiredModifier fired;
    fired.numTargets = 1;
    fired.targets[0] = 2;
    rig.content().showFiredModifier (fired);
    rig.editor->pollEngine();
    auto image = rig.snapshot();
    connection.cancelNoteLearn();
    return image;
}
} // namespace zarnquill::editortest
