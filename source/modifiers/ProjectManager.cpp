#include "ProjectManager.h"

namespace zarnquill
{
SessionSettings::SessionSettings()
    : projectId (juce::Uuid().toString())
{
    for (int pad = 0; pad < numPads; ++pad)
    {
        midiNotes[static_cast<size_t> (pad)] = 36 + pad;
        padProbabilities[static_cast<size_t> (pad)] = 1.0f;
        midiPadProbCC[static_cast<size_t> (pad)] = -1;
    }
    for (auto& note : presetMidiNotes)
        note = -1;
    for (auto& cc : midiProbCC)
        cc = -1;
}

juce::String SessionSettings::getPadPath (int padIndex) const
{
    if (padIndex < 0 || padIndex >= numPads)
        return {};
    const juce::ScopedLock lock (padPathLock);
    return pads[static_cast<size_t> (padIndex)];
}

void SessionSettings::setPadPath (int padIndex, const juce::String& path)
{
    if (padIndex < 0 || padIndex >= numPads)
        return;
    const juce::ScopedLock lock (padPathLock);
    pads[static_cast<size_t> (padIndex)] = path;
    padHasStoredPath[static_cast<size_t> (padIndex)] = path.isNotEmpty();
}

bool ProjectManager::newProject (const juce::String& name)
{
    settings.projectName = name;
    settings.projectId = juce::Uuid().toString();
    return true;
}

bool ProjectManager::renameProject (const juce::String& name)
{
    if (name.isEmpty())
        return false;
    settings.projectName = name;
    return true;
}
} // namespace zarnquill
