#pragma once

#include <juce_core/juce_core.h>

namespace zarnquill
{
// Where Zarnquill keeps what belongs to the user rather than to a project, the same
// for every host and every instance: on macOS "~/Library/Application Support/Zarnquill",
// elsewhere the user's configuration folder ("$XDG_CONFIG_HOME", else "~/.config")
// followed by "Zarnquill".
struct UserFolders
{
    static juce::File applicationFolder();
    static juce::File probabilityPresets() { return applicationFolder().getChildFile ("ProbabilityPresets"); }
    // The folders where the user keeps samples, searched for the files of a moved
    // session: the absolute paths listed one per line in "SampleFolders.txt" in the
    // application folder, or, without that list, the user's music folder.
    static juce::File sampleFolderList() { return applicationFolder().getChildFile ("SampleFolders.txt"); }
    static juce::Array<juce::File> sampleFolders();
};
} // namespace zarnquill
