#include "UserFolders.h"

namespace zarnquill
{
juce::File UserFolders::applicationFolder()
{
#if JUCE_MAC
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Application Support")
        .getChildFile ("Zarnquill");
#else
    // JUCE's user application data folder is "~/.config" on Linux; a relative
    // XDG_CONFIG_HOME is invalid by the XDG rules and ignored.
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto base = configHome.isNotEmpty() && juce::File::isAbsolutePath (configHome)
        ? juce::File (configHome)
        : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    return base.getChildFile ("Zarnquill");
#endif
}
} // namespace zarnquill
