#pragma once

#include "EditorTestSupport.h"
#include "editor/shell/PluginEditor.h"
#include "processor/PluginProcessor.h"

namespace zarnquill::editortest
{
// A processor with its editor open off-screen, in a chosen appearance, with the
// background's phases fixed so that what it draws is repeatable.
struct EditorRig
{
    EditorRig (const juce::String& theme, AnimationConfig config = {}, int width = 920, int height = 600)
    {
        ThemeFixture::showTheme (theme, config);
        AppearanceSettings appearance;
        appearance.themeName = FixedText<64>::fromString (theme);
        appearance.animationsEnabled = config.enabled;
        appearance.backgroundMode = config.backgroundMode;
        appearance.animationSpeed = config.speed;
        appearance.knobGlowEnabled = config.knobGlowEnabled;
        EditorConnection (processor).setAppearance (appearance);
        editor = std::make_unique<TavriloAudioProcessorEditor> (std::make_unique<EditorConnection> (processor));
        editor->setSize (width, height);
        editor->getBackground().setPhases (0.0f, 0.3f);
    }

    juce::Image snapshot (float scale = 1.0f) { return render (*editor, scale); }

    TemporarySizeFile sizeFile;
    TavriloAudioProcessor processor { 0 };
    std::unique_ptr<TavriloAudioProcessorEditor> editor;
};

// The three looks kept as golden images: a light theme, a dark theme and the pixel
// theme with its scanlines.
struct GoldenLook
{
    const char* file;
    const char* theme;
    bool animations;
    int tab = 0; // the page in front
};
inline const GoldenLook goldenLooks[] = {
    { "warm-paper-light.png", "Warm Paper (Light)", false },
    { "neon-rave-dark.png", "Neon Rave (Dark)", false },
    { "pixel-grid.png", "Pixel Grid (Dark)", true },
    // Each page in one theme.
    { "probability-tab.png", "Neon Rave (Dark)", false, 1 },
    { "settings-tab.png", "Neon Rave (Dark)", false, 2 },
    { "help-tab.png", "Neon Rave (Dark)", false, 3 },
};

inline juce::Image renderGoldenLook (const GoldenLook& look)
{
    AnimationConfig config;
    config.enabled = look.animations;
    config.backgroundMode = AnimationConfig::staticBackground;
    EditorRig rig (look.theme, config);
    rig.editor->getTabs().setCurrentTabIndex (look.tab, false);
    return rig.snapshot();
}
} // namespace zarnquill::editortest
