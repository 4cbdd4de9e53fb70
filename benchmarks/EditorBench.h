#pragma once

#include "editor/shell/EditorSizing.h"
#include "editor/shell/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <memory>

namespace zarnquill
{
// An open editor off-screen, painted the way a window's backing store is: the
// whole editor into one persistent image. The remembered size goes to a scratch
// file, never the user's folder.
class EditorBench
{
public:
    EditorBench (int mode, int width, int height, const char* theme = "Neon Rave (Dark)")
    {
        LastEditorSize::setStorageFile (scratch.getFile());
        auto& engine = ThemeEngine::getInstance();
        engine.animation = AnimationConfig();
        engine.setTheme (theme);
        engine.animation.enabled = true;
        engine.animation.backgroundMode = mode;
        AppearanceSettings appearance;
        appearance.themeName = FixedText<64>::fromString (theme);
        appearance.animationsEnabled = true;
        appearance.backgroundMode = mode;
        EditorConnection (processor).setAppearance (appearance);
        editor = std::make_unique<TavriloAudioProcessorEditor> (std::make_unique<EditorConnection> (processor));
        editor->setSize (width, height);
        window = juce::Image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    }

    ~EditorBench() { editor.reset(); }

    void paint()
    {
        juce::Graphics g (window);
        editor->paintEntireComponent (g, true);
    }

    TavriloAudioProcessorEditor& getEditor() { return *editor; }

private:
    juce::TemporaryFile scratch;
    TavriloAudioProcessor processor { 0 };
    std::unique_ptr<TavriloAudioProcessorEditor> editor;
    juce::Image window;
};
} // namespace zarnquill
