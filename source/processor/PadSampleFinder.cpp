#include "PadSampleFinder.h"

#include "playback/SampleFileCheck.h"
#include "presets/UserFolders.h"

namespace zarnquill
{
PadSampleFinder::PadSampleFinder (SessionSettings& sessionSettings, AudioBufferManager& padBank, juce::CriticalSection& padReloadLock)
    : settings (sessionSettings),
      bank (padBank),
      reloadLock (padReloadLock)
{
}

void PadSampleFinder::setSessionFolder (const juce::File& folder)
{
    const juce::ScopedLock scoped (lock);
    if (folder != sessionFolder)
        forgetSearches();
    sessionFolder = folder;
}

juce::File PadSampleFinder::getSessionFolder() const
{
    const juce::ScopedLock scoped (lock);
    return sessionFolder;
}

void PadSampleFinder::setSampleFolders (const juce::Array<juce::File>& folders)
{
    const juce::ScopedLock scoped (lock);
    sampleFolders = folders;
    forgetSearches();
}

juce::Array<juce::File> PadSampleFinder::getSampleFolders() const
{
    const juce::ScopedLock scoped (lock);
    if (!sampleFolders)
        sampleFolders = UserFolders::sampleFolders();
    return *sampleFolders;
}

juce::var PadSampleFinder::toVar() const
{
    const auto session = getSessionFolder();
    const auto folders = getSampleFolders();
    juce::Array<juce::var> entries;
    for (int pad = 0; pad < numPads; ++pad)
    {
        const auto path = settings.getPadPath (pad);
        PadFileHints stored;
        {
            const juce::ScopedLock scoped (lock);
            if (hints[static_cast<size_t> (pad)].forPath == path)
                stored = hints[static_cast<size_t> (pad)];
        }
        PadFileHints entry;
        const auto file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
        if (file != juce::File() && SampleFileCheck::check (file) == SampleFileCheck::Verdict::loadable)
        {
            entry = PadFileHints::describe (file, session, folders);
            // Where a form cannot be worked out now (no session folder told, the file
            // outside the sample folders), the one the session came with still holds.
            if (entry.sessionRelative.isEmpty() && session == juce::File())
                entry.sessionRelative = stored.sessionRelative;
            if (entry.samplesRelative.isEmpty())
                entry.samplesRelative = stored.samplesRelative;
        }
        else if (path.isNotEmpty())
        {
            // Still missing: what the session knew about it is kept for the next try.
            entry = stored;
        }
        entries.add (entry.isEmpty() ? juce::var() : entry.toVar());
    }
    return entries;
}

void PadSampleFinder::restoreFromVar (const juce::var& value)
{
    const auto* entries = value.getArray();
    if (entries == nullptr)
        return;
    const juce::ScopedLock scoped (lock);
    for (int pad = 0; pad < juce::jmin (numPads, entries->size()); ++pad)
        hints[static_cast<size_t> (pad)] = PadFileHints::fromVar (entries->getReference (pad), settings.getPadPath (pad));
}

void PadSampleFinder::forgetAll()
{
    const juce::ScopedLock scoped (lock);
    hints.fill ({});
    forgetSearches();
}

void PadSampleFinder::forgetSearches()
{
    searchedPaths.fill ({});
    searchDeadlineMs = 0.0;
}

void PadSampleFinder::setSearchBudgetMs (int ms)
{
    const juce::ScopedLock scoped (lock);
    searchBudgetMs = juce::jmax (0, ms);
}

void PadSampleFinder::padFileMissing (int pad, const juce::String& path)
{
    if (pad < 0 || pad >= numPads || path.isEmpty())
        return;
    SampleLocator::Query query;
    query.missingPath = path;
    query.sampleFolders = getSampleFolders();
    {
        const juce::ScopedLock scoped (lock);
        // Each prepare looks at missing files again; the same search would find
        // nothing new ("Locate…" is there for a file put back later).
        auto& searched = searchedPaths[static_cast<size_t> (pad)];
        if (searched == path)
            return;
        searched = path;
        choicesAtSearch[static_cast<size_t> (pad)] = userChoices[static_cast<size_t> (pad)];
        // Eight missing files must not take eight times the time: one budget for all.
        if (searchDeadlineMs <= 0.0)
            searchDeadlineMs = juce::Time::getMillisecondCounterHiRes() + searchBudgetMs;
        query.deadlineMs = searchDeadlineMs;
        query.sessionFolder = sessionFolder;
        if (hints[static_cast<size_t> (pad)].forPath == path)
            query.hints = hints[static_cast<size_t> (pad)];
    }
    relinker.search (pad, std::move (query));
}

void PadSampleFinder::userTookPad (int pad)
{
    if (pad < 0 || pad >= numPads)
        return;
    {
        const juce::ScopedLock scoped (lock);
        ++userChoices[static_cast<size_t> (pad)];
        searchedPaths[static_cast<size_t> (pad)] = {};
    }
    relinker.forget (pad);
}

void PadSampleFinder::searchFinished (int pad, const SampleLocator::Query& query, const SampleLocator::Found& found)
{
    const auto padNumber = juce::String (pad + 1);
    const auto oldPath = SampleFileCheck::printablePath (query.missingPath);
    // Nothing found: the missing-file line has said all there is to say.
    if (found.file == juce::File())
        return;

    const juce::ScopedLock reloading (reloadLock);
    {
        // The user has chosen for the pad since the search began: the user wins.
        const juce::ScopedLock scoped (lock);
        if (choicesAtSearch[static_cast<size_t> (pad)] != userChoices[static_cast<size_t> (pad)])
            return;
    }
    const auto newPath = found.file.getFullPathName();
    // The pad may have been given another sample, or another session restored,
    // while the search ran.
    if (!settings.replacePadPath (pad, query.missingPath, newPath))
        return;
    {
        const juce::ScopedLock scoped (lock);
        hints[static_cast<size_t> (pad)] = PadFileHints::describe (found.file, sessionFolder, sampleFolders.value_or (juce::Array<juce::File>()));
        searchedPaths[static_cast<size_t> (pad)] = {};
    }
    juce::Logger::writeToLog ("State restore: relinked pad " + padNumber + " -> " + SampleFileCheck::printablePath (newPath) + " (was " + oldPath + "; found " + found.how + ")");
    if (!bank.requestLoadAudioFile (pad, found.file))
        juce::Logger::writeToLog ("State restore: failed to schedule pad " + padNumber + " from " + SampleFileCheck::printablePath (newPath));
}
} // namespace zarnquill
