#include "SampleLocator.h"

#include "playback/SampleFileCheck.h"

#include <deque>
#include <set>

namespace zarnquill
{
namespace
{
// A session next to its samples ("../Samples/kick.wav") moves with them; a path
// that climbs further says little about where the file will be after a move.
constexpr int maxLevelsUp = 3;

juce::String portable (juce::String relative)
{
#if JUCE_WINDOWS
    relative = relative.replaceCharacter ('\\', '/');
#endif
    return relative;
}

int levelsUp (const juce::String& relative)
{
    int levels = 0;
    for (auto rest = relative; rest.startsWith ("../"); rest = rest.substring (3))
        ++levels;
    return levels;
}

bool isUsable (const juce::File& file)
{
    return file != juce::File() && SampleFileCheck::check (file) == SampleFileCheck::Verdict::loadable;
}

bool isSearchableRoot (const juce::File& folder)
{
    // Never the whole file system: a session saved at its root would have the
    // search read every disk until its limits.
    return folder != juce::File() && folder.isDirectory() && folder.getParentDirectory() != folder;
}
} // namespace

PadFileHints PadFileHints::describe (const juce::File& file, const juce::File& sessionFolder, const juce::Array<juce::File>& sampleFolders)
{
    PadFileHints hints;
    hints.forPath = file.getFullPathName();
    hints.bytes = file.getSize();
    if (sessionFolder != juce::File())
    {
        const auto relative = portable (file.getRelativePathFrom (sessionFolder));
        if (!juce::File::isAbsolutePath (relative) && levelsUp (relative) <= maxLevelsUp)
            hints.sessionRelative = relative;
    }
    for (const auto& folder : sampleFolders)
        if (folder != juce::File() && file.isAChildOf (folder))
        {
            hints.samplesRelative = portable (file.getRelativePathFrom (folder));
            break;
        }
    return hints;
}

juce::var PadFileHints::toVar() const
{
    auto* object = new juce::DynamicObject();
    if (sessionRelative.isNotEmpty())
        object->setProperty ("session", sessionRelative);
    if (samplesRelative.isNotEmpty())
        object->setProperty ("samples", samplesRelative);
    if (bytes >= 0)
        object->setProperty ("bytes", bytes);
    return juce::var (object);
}

PadFileHints PadFileHints::fromVar (const juce::var& value, const juce::String& forPath)
{
    PadFileHints hints;
    hints.forPath = forPath;
    // Relative forms only: an absolute one would be just another stored path.
    const auto relative = [&value] (const char* key) {
        const auto& member = value.getProperty (key, {});
        const auto text = member.isString() ? member.toString() : juce::String();
        return juce::File::isAbsolutePath (text) || text.length() > SampleFileCheck::maxPathBytes ? juce::String() : text;
    };
    hints.sessionRelative = relative ("session");
    hints.samplesRelative = relative ("samples");
    const auto& bytes = value.getProperty ("bytes", {});
    if (bytes.isInt() || bytes.isInt64() || bytes.isDouble())
    {
        const auto number = static_cast<double> (bytes);
        if (number >= 0.0 && number <= static_cast<double> (SampleFileCheck::maxFileBytes))
            hints.bytes = static_cast<juce::int64> (number);
    }
    return hints;
}

juce::String SampleLocator::fileNameOf (const juce::String& path)
{
    return path.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
}

SampleLocator::Found SampleLocator::locate (const Query& query, const std::atomic<bool>* cancel)
{
    const auto& hints = query.hints;
    if (hints.sessionRelative.isNotEmpty() && query.sessionFolder != juce::File())
    {
        const auto candidate = query.sessionFolder.getChildFile (hints.sessionRelative);
        if (isUsable (candidate))
            return { candidate, "relative to the session folder" };
    }
    if (hints.samplesRelative.isNotEmpty())
        for (const auto& folder : query.sampleFolders)
        {
            if (folder == juce::File())
                continue;
            const auto candidate = folder.getChildFile (hints.samplesRelative);
            if (isUsable (candidate))
                return { candidate, "relative to the sample folder " + folder.getFullPathName() };
        }
    return searchByName (query, cancel);
}

SampleLocator::Found SampleLocator::searchByName (const Query& query, const std::atomic<bool>* cancel)
{
    const auto name = fileNameOf (query.missingPath);
    if (name.isEmpty() || name == "." || name == "..")
        return {};

    juce::Array<juce::File> roots;
    if (isSearchableRoot (query.sessionFolder))
        roots.add (query.sessionFolder);
    for (const auto& folder : query.sampleFolders)
        if (isSearchableRoot (folder))
            roots.addIfNotAlreadyThere (folder);

    const auto bytes = query.hints.bytes;
    const auto startMs = juce::Time::getMillisecondCounter();
    int foldersRead = 0;
    std::set<juce::String> visited; // a sample folder inside the session's is read once

    for (const auto& root : roots)
    {
        std::deque<std::pair<juce::File, int>> queue { { root, 0 } };
        while (!queue.empty())
        {
            if ((cancel != nullptr && cancel->load()) || ++foldersRead > maxFoldersRead || juce::Time::getMillisecondCounter() - startMs > static_cast<juce::uint32> (timeLimitMs))
                return {};

            const auto [folder, depth] = queue.front();
            queue.pop_front();
            if (!visited.insert (folder.getFullPathName()).second)
                continue;

            for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
            {
                if (child.isDirectory())
                {
                    if (depth < maxDepth && !child.isSymbolicLink())
                        queue.emplace_back (child, depth + 1);
                }
                else if (child.getFileName() == name && (bytes < 0 || child.getSize() == bytes) && isUsable (child))
                {
                    return { child, juce::String (bytes < 0 ? "by name" : "by name and size") + " under " + root.getFullPathName() };
                }
            }
        }
    }
    return {};
}
} // namespace zarnquill
