#pragma once

#include "SampleRelinker.h"
#include "playback/AudioBufferManager.h"

namespace zarnquill
{
// Keeps sessions able to find their samples after a move. A save stores, beside each
// pad's absolute path, where the file lies relative to the session's folder (when
// the host or tool tells where that is) and to the user's sample folder, and its
// size; a restore whose absolute path is gone looks for the file through those and
// by name, in the background, and relinks the pad to what it finds.
class PadSampleFinder
{
public:
    // reloadLock: the lock the processor holds while it brings pads in line with
    // their stored paths; a relink takes it too.
    PadSampleFinder (SessionSettings& settings, AudioBufferManager& bank, juce::CriticalSection& reloadLock);

    // The folder of the session file, when known; relative forms are saved against
    // it and resolved against it on restore.
    void setSessionFolder (const juce::File& folder);
    juce::File getSessionFolder() const;
    // The user's sample folders (by default those of UserFolders::sampleFolders()).
    void setSampleFolders (const juce::Array<juce::File>& folders);
    juce::Array<juce::File> getSampleFolders() const;

    // The chunk's entry: one object per pad.
    juce::var toVar() const;
    // Reads the entry of a restored chunk; the pad paths must be restored already.
    void restoreFromVar (const juce::var& value);
    // A restore starts from nothing: hints and earlier searches are forgotten.
    void forgetAll();

    // All the searches of one restore share this much time (the first one starts the
    // clock); tests shorten it.
    void setSearchBudgetMs (int ms);
    // The processor found a pad's stored file missing: look for it (once per path).
    void padFileMissing (int pad, const juce::String& path);
    // The user loaded a sample into the pad or cleared it: a search for its old file,
    // waiting, running or finished but not yet applied, changes nothing any more.
    void userTookPad (int pad);

    bool isSearching (int pad) const noexcept { return relinker.isSearching (pad); }
    bool isBusy() const noexcept { return relinker.isBusy(); }
    bool waitUntilIdle (int timeoutMs) const { return relinker.waitUntilIdle (timeoutMs); }

private:
    void searchFinished (int pad, const SampleLocator::Query& query, const SampleLocator::Found& found);

    SessionSettings& settings;
    AudioBufferManager& bank;
    juce::CriticalSection& reloadLock;

    mutable juce::CriticalSection lock;
    juce::File sessionFolder;
    mutable std::optional<juce::Array<juce::File>> sampleFolders; // read from the user's list on first use
    std::array<PadFileHints, numPads> hints;
    std::array<juce::String, numPads> searchedPaths;
    // Counts the user's choices per pad; a search remembers the count it started at.
    std::array<juce::uint32, numPads> userChoices {}, choicesAtSearch {};
    int searchBudgetMs = SampleLocator::timeLimitMs;
    double searchDeadlineMs = 0.0; // 0: no search of this restore has started
    void forgetSearches();
    SampleRelinker relinker { [this] (int pad, const SampleLocator::Query& query, const SampleLocator::Found& found) {
        searchFinished (pad, query, found);
    } };
};
} // namespace zarnquill
