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

juce::Array<juce::File> UserFolders::sampleFolders()
{
    juce::Array<juce::File> folders;
    const auto list = sampleFolderList();
    if (list.existsAsFile() && list.getSize() < 65536)
    {
        juce::StringArray lines;
        list.readLines (lines);
        for (auto line : lines)
        {
            line = line.trim();
            // Relative lines would depend on the host's working folder.
            if (line.isNotEmpty() && !line.startsWithChar ('#') && juce::File::isAbsolutePath (line))
                folders.addIfNotAlreadyThere (juce::File (line));
        }
    }
    if (folders.isEmpty())
        folders.add (juce::File::getSpecialLocation (juce::File::userMusicDirectory));
    return folders;
}
} // namespace zarnquill
