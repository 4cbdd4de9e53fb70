#include "EditorConnection.h"

#include "PluginProcessor.h"

namespace zarnquill
{
bool AppearanceSettings::operator== (const AppearanceSettings& other) const noexcept
{
    return themeName == other.themeName && animationsEnabled == other.animationsEnabled && bgCycleEnabled == other.bgCycleEnabled && padPulseEnabled == other.padPulseEnabled && progressShimmerEnabled == other.progressShimmerEnabled && knobGlowEnabled == other.knobGlowEnabled && animationSpeed == other.animationSpeed && backgroundMode == other.backgroundMode;
}

EditorConnection::EditorConnection (TavriloAudioProcessor& p)
    : processor (p)
{
    // Start from now: news from before the window opened is not shown.
    seenAnnouncements = processor.modifierEvents.getAnnouncementCount() - 1;
    processor.modifierEvents.discardFirings();
}

EditorConnection::~EditorConnection() = default;

juce::AudioProcessor& EditorConnection::getAudioProcessor() noexcept
{
    return processor;
}

juce::String EditorConnection::getVersion()
{
    return ZARNQUILL_VERSION;
}

AppearanceSettings EditorConnection::getAppearance() const
{
    const auto& s = processor.getSettings();
    AppearanceSettings a;
    a.themeName = FixedText<64>::fromString (s.getThemeName());
    a.animationsEnabled = s.animationsEnabled.get();
    a.bgCycleEnabled = s.bgCycleEnabled.get();
    a.padPulseEnabled = s.padPulseEnabled.get();
    a.progressShimmerEnabled = s.progressShimmerEnabled.get();
    a.knobGlowEnabled = s.knobGlowEnabled.get();
    a.animationSpeed = s.animationSpeed.get();
    a.backgroundMode = s.backgroundMode.get();
    return a;
}

void EditorConnection::setAppearance (const AppearanceSettings& a)
{
    auto& s = processor.getSettings();
    s.setThemeName (a.themeName.toString());
    s.animationsEnabled = a.animationsEnabled;
    s.bgCycleEnabled = a.bgCycleEnabled;
    s.padPulseEnabled = a.padPulseEnabled;
    s.progressShimmerEnabled = a.progressShimmerEnabled;
    s.knobGlowEnabled = a.knobGlowEnabled;
    s.animationSpeed = a.animationSpeed;
    s.backgroundMode = a.backgroundMode;
}

juce::uint32 EditorConnection::getRestoredSessionCount() const noexcept
{
    return processor.restoredSessions.load();
}

EditorSize EditorConnection::getSessionEditorSize() const noexcept
{
    const auto& s = processor.getSettings();
    return { s.editorWidth.get(), s.editorHeight.get() };
}

void EditorConnection::setSessionEditorSize (EditorSize size) noexcept
{
    auto& s = processor.getSettings();
    s.editorWidth = size.width;
    s.editorHeight = size.height;
}

bool EditorConnection::pollUpcoming (std::optional<ModifierDescriptor>& out)
{
    const auto announced = processor.modifierEvents.getAnnouncementCount();
    if (announced == seenAnnouncements)
        return false;
    seenAnnouncements = announced;
    out = processor.appState.scheduler.getUpcomingForDisplay();
    return true;
}

bool EditorConnection::popFiredModifier (FiredModifier& out) noexcept
{
    return processor.modifierEvents.popFiring (out);
}

juce::uint32 EditorConnection::getFiredModifierCount() const noexcept
{
    return processor.modifierEvents.getFiringCount();
}
} // namespace zarnquill
