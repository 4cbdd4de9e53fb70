/*
 * Works out the size the editor opens with and keeps the last used size in a settings file between
 * runs. The size is chosen by preference, cut to the screen and then clamped to the window's
 * limits. Loading and saving both go through getStorageFile(), so one override moves them
 * together.
 */
#include "EditorSizing.h"

#include "presets/UserFolders.h"

namespace zarnquill
{
EditorSize EditorSizing::withinLimits (EditorSize size) noexcept
{
    return { juce::jlimit (minWidth, maxWidth, size.width), juce::jlimit (minHeight, maxHeight, size.height) };
}

EditorSize EditorSizing::initialSize (EditorSize session, EditorSize lastUsed, juce::Rectangle<int> screen) noexcept
{
    // With no stored sizes and no known screen this is 1200 x 800, cut below to 1200 x 688 because
    // 768 - 80 = 688.
    const auto wanted = session.isSet() ? session : (lastUsed.isSet() ? lastUsed : EditorSize { designWidth, designHeight });
    if (screen.isEmpty())
        screen = { 0, 0, smallLaptopWidth, smallLaptopHeight };
    const EditorSize fitting { std::min (wanted.width, screen.getWidth() - hostFrameWidth), std::min (wanted.height, screen.getHeight() - hostFrameHeight) };
    // Clamping comes last, so the minimum wins over a small screen: 800 x 600 leaves 760 x 520,
    // which is raised to 920 x 600.
    return withinLimits (fitting);
}

juce::Rectangle<int> EditorSizing::primaryScreenWorkArea()
{
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;
    return {};
}

namespace
{
// Empty: the user's folder, where the presets are kept too.
juce::File& storageOverride()
{
    static juce::File file;
    return file;
}

juce::PropertiesFile::Options fileOptions()
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1; // saved explicitly
    return options;
}
} // namespace

juce::File LastEditorSize::getStorageFile()
{
    const auto& chosen = storageOverride();
    return chosen != juce::File() ? chosen : UserFolders::applicationFolder().getChildFile ("Editor.settings");
}

void LastEditorSize::setStorageFile (const juce::File& file)
{
    storageOverride() = file;
}

EditorSize LastEditorSize::load()
{
    const auto file = getStorageFile();
    if (!file.existsAsFile())
        return {};
    juce::PropertiesFile properties (file, fileOptions());
    // A missing key reads as 0.
    return { properties.getIntValue ("editorWidth"), properties.getIntValue ("editorHeight") };
}

void LastEditorSize::save (EditorSize size)
{
    if (!size.isSet())
        return;
    const auto file = getStorageFile();
    // Saving is best effort: without a folder to write to, the size is dropped silently.
    if (!file.getParentDirectory().createDirectory())
        return;
    juce::PropertiesFile properties (file, fileOptions());
    properties.setValue ("editorWidth", size.width);
    properties.setValue ("editorHeight", size.height);
    properties.saveIfNeeded();
}
} // namespace zarnquill
