#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace zarnquill
{
// What a session keeps about a pad's sample besides its absolute path, so that the
// file can be found again once the session or the samples have moved: the path
// relative to the session's folder, relative to the user's sample folder it lay in,
// and its size. Each belongs to one stored absolute path (`forPath`).
struct PadFileHints
{
    juce::String forPath;
    juce::String sessionRelative;
    juce::String samplesRelative;
    juce::int64 bytes = -1;

    bool isEmpty() const noexcept { return sessionRelative.isEmpty() && samplesRelative.isEmpty() && bytes < 0; }
    bool operator== (const PadFileHints& other) const noexcept
    {
        return forPath == other.forPath && sessionRelative == other.sessionRelative && samplesRelative == other.samplesRelative && bytes == other.bytes;
    }

    // The hints for an existing file: relative forms only where the file lies below
    // the sample folder, or near the session's folder (a few levels up at most).
    static PadFileHints describe (const juce::File& file, const juce::File& sessionFolder, const juce::Array<juce::File>& sampleFolders);

    // As saved in a session ("session", "samples", "bytes"; only those known).
    juce::var toVar() const;
    static PadFileHints fromVar (const juce::var& value, const juce::String& forPath);
};

// Finds a sample whose stored path no longer exists: first through its relative
// forms, then by name (and size, when known) under the session's folder and the
// sample folders. The search is breadth-first, skips hidden folders and folder links,
// and is bounded in depth, in folders read and in time, so a huge disk only makes
// it give up. It reads the file system, so it runs on a background thread.
class SampleLocator
{
public:
    struct Query
    {
        juce::String missingPath;
        PadFileHints hints;
        juce::File sessionFolder; // none when the host does not tell
        juce::Array<juce::File> sampleFolders;
        // When the search must end at the latest (juce::Time::getMillisecondCounterHiRes),
        // shared by the searches of one restore; 0: timeLimitMs from its start.
        double deadlineMs = 0.0;
    };

    struct Found
    {
        juce::File file; // none when nothing was found
        juce::String how; // e.g. "relative to the session folder"
    };

    static constexpr int maxDepth = 6;
    static constexpr int maxFoldersRead = 20000;
    static constexpr int timeLimitMs = 4000;
    // Inside a folder the limits are looked at after this many entries: one huge
    // folder must not run the search past them.
    static constexpr int entriesBetweenChecks = 256;

    // The file name of a stored path written on any system ("C:\\Samples\\kick.wav"
    // from a Windows session names "kick.wav" here too).
    static juce::String fileNameOf (const juce::String& path);

    // cancel: checked between folders and every few hundred entries inside one; set,
    // the search gives up at once.
    static Found locate (const Query& query, const std::atomic<bool>* cancel = nullptr);

private:
    static Found searchByName (const Query& query, const std::atomic<bool>* cancel);
};
} // namespace zarnquill
