#include "SampleLocator.h"

#include "playback/SampleFileCheck.h"

#include <deque>
#include <filesystem>
#include <set>
#include <system_error>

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

// How far above its folder a relative form reaches at its highest point, whatever
// mix of names and ".." it holds ("a/../../x" reaches one level up); -1 when it is
// not a relative form at all.
int highestLevelReached (const juce::String& relative)
{
    if (relative.isEmpty() || juce::File::isAbsolutePath (relative) || relative.startsWithChar ('/') || relative.startsWithChar ('\\'))
        return -1;
    int depth = 0, highest = 0;
    for (const auto& part : juce::StringArray::fromTokens (relative.replaceCharacter ('\\', '/'), "/", ""))
    {
        if (part == "..")
            highest = juce::jmax (highest, -(--depth));
        else if (part.isNotEmpty() && part != ".")
            ++depth;
    }
    return highest;
}

// Whether the file, with every link on its way resolved, lies inside the folder (also
// resolved): a form that stays inside by its text may still leave through a link.
bool liesWithin (const juce::File& file, const juce::File& folder)
{
    std::error_code error;
    const auto real = std::filesystem::canonical (file.getFullPathName().toStdString(), error);
    if (error)
        return false;
    const auto realFolder = std::filesystem::canonical (folder.getFullPathName().toStdString(), error);
    if (error)
        return false;
    const auto relative = real.lexically_relative (realFolder);
    return !relative.empty() && *relative.begin() != ".." && relative.is_relative();
}

juce::File climbed (juce::File folder, int levels)
{
    for (int i = 0; i < levels; ++i)
        folder = folder.getParentDirectory();
    return folder;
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
    // Relative forms only, and only those that stay inside their folders as they
    // were saved: at most three levels above the session's folder, never above the
    // sample folder. Anything else (an absolute path, a climb out of the folder) is a
    // session that reaches where it should not, and is dropped with one line.
    const auto relative = [&value, &forPath] (const char* key, int levelsAllowed) {
        const auto& member = value.getProperty (key, {});
        const auto text = member.isString() ? member.toString() : juce::String();
        if (text.isEmpty())
            return juce::String();
        const int reached = text.length() > SampleFileCheck::maxPathBytes ? -1 : highestLevelReached (text);
        if (reached < 0 || reached > levelsAllowed)
        {
            juce::Logger::writeToLog ("Session: the saved form \"" + juce::String (key) + "\" of " + SampleFileCheck::printablePath (SampleLocator::fileNameOf (forPath))
                + " leaves its folder (" + SampleFileCheck::printablePath (text.substring (0, 200)) + "); not used");
            return juce::String();
        }
        return text;
    };
    hints.sessionRelative = relative ("session", maxLevelsUp);
    hints.samplesRelative = relative ("samples", 0);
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
    // Each form resolves inside the folder it belongs to, links included.
    const int sessionLevels = highestLevelReached (hints.sessionRelative);
    if (sessionLevels >= 0 && sessionLevels <= maxLevelsUp && query.sessionFolder != juce::File())
    {
        const auto candidate = query.sessionFolder.getChildFile (hints.sessionRelative);
        if (isUsable (candidate) && liesWithin (candidate, climbed (query.sessionFolder, sessionLevels)))
            return { candidate, "relative to the session folder" };
    }
    if (highestLevelReached (hints.samplesRelative) == 0)
        for (const auto& folder : query.sampleFolders)
        {
            if (folder == juce::File())
                continue;
            const auto candidate = folder.getChildFile (hints.samplesRelative);
            if (isUsable (candidate) && liesWithin (candidate, folder))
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
    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    const auto deadline = query.deadlineMs > 0.0 ? juce::jmin (query.deadlineMs, startMs + timeLimitMs) : startMs + timeLimitMs;
    const auto outOfTime = [&] { return (cancel != nullptr && cancel->load()) || juce::Time::getMillisecondCounterHiRes() > deadline; };
    int foldersRead = 0;
    std::set<juce::String> visited; // a sample folder inside the session's is read once

    for (const auto& root : roots)
    {
        std::deque<std::pair<juce::File, int>> queue { { root, 0 } };
        while (!queue.empty())
        {
            if (outOfTime() || ++foldersRead > maxFoldersRead)
                return {};

            const auto [folder, depth] = queue.front();
            queue.pop_front();
            if (!visited.insert (folder.getFullPathName()).second)
                continue;

            int entries = 0;
            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
            {
                if (++entries % entriesBetweenChecks == 0 && outOfTime())
                    return {};
                const auto& child = entry.getFile();
                if (entry.isDirectory())
                {
                    if (depth < maxDepth && !child.isSymbolicLink())
                        queue.emplace_back (child, depth + 1);
                }
                else if (child.getFileName() == name && (bytes < 0 || child.getSize() == bytes) && isUsable (child)
                         && SampleFileCheck::hasSampleExtension (name) && liesWithin (child, root))
                {
                    return { child, juce::String (bytes < 0 ? "by name" : "by name and size") + " under " + root.getFullPathName() };
                }
            }
        }
    }
    return {};
}
} // namespace zarnquill
