/*
 * Builds a session's settings in their starting state, guards the texts that several threads
 * touch, and names the project. One constant table ties the saved single-word settings to their
 * keys, defaults and ranges; the constructor resets from it, and code that saves or restores
 * reaches the same entries through the two static accessors. Pad paths and the theme name each
 * have their own lock, and every path write also refreshes the flag the audio thread reads in
 * place of the text.
 */
#include "ProjectManager.h"

#include <cstring>

namespace zarnquill
{
namespace
{
using S = SessionSettings;

// The single-word settings a session saves, with their defaults and the ranges a
// restored value is clamped to. Tempos beyond any music (1e300) would only make bar
// lengths vanish.
constexpr std::array<saved::Field<SessionSettings>, S::numSavedFields> sessionFields { {
    saved::realField<&S::bpm> ("bpm", 120.0, 1.0, 1000.0, true),
    saved::wholeField<&S::barsBetweenModifiers> ("barsBetweenModifiers", 4, 1, 1024),
    saved::flagField<&S::modifiersEnabled> ("modifiersEnabled", true),
    saved::wholeField<&S::numParts> ("numParts", 1, 1, 4),
    saved::wholeField<&S::activePart> ("activePart", 0, 0, 3),
    saved::wholeField<&S::modifierToggleMidiNote> ("modifierToggleMidiNote", -1, -1, 127),
    saved::flagField<&S::animationsEnabled> ("animationsEnabled", false),
    saved::flagField<&S::bgCycleEnabled> ("bgCycleEnabled", false),
    saved::flagField<&S::padPulseEnabled> ("padPulseEnabled", false),
    saved::flagField<&S::progressShimmerEnabled> ("progressShimmerEnabled", false),
    saved::flagField<&S::knobGlowEnabled> ("knobGlowEnabled", false),
    // Any float; beyond a float's range the value is not taken.
    saved::realField<&S::animationSpeed> ("animationSpeed", 1.0, -3.4028234663852886e38, 3.4028234663852886e38),
    saved::wholeField<&S::backgroundMode> ("backgroundMode", 0, -1000, 1000),
    saved::wholeField<&S::cadenceMode> ("cadenceMode", 0, 0, 2),
    saved::wholeField<&S::barsRangeMin> ("barsRangeMin", 2, 1, 1024),
    saved::wholeField<&S::barsRangeMax> ("barsRangeMax", 8, 1, 1024),
    saved::realField<&S::timedIntervalMinSec> ("timedIntervalMinSec", 1.0, 0.01, 86400.0),
    saved::realField<&S::timedIntervalMaxSec> ("timedIntervalMaxSec", 60.0, 0.01, 86400.0),
    saved::flagField<&S::quantizeEnabled> ("quantizeEnabled", false),
    saved::wholeField<&S::quantizeSubdivision> ("quantizeSubdivision", 4, 1, 64),
    // The editor clamps a stored size to its own limits; 0 means none stored.
    saved::wholeField<&S::editorWidth> ("editorWidth", 0, 0, 4096),
    saved::wholeField<&S::editorHeight> ("editorHeight", 0, 0, 4096),
    saved::flagField<&S::fitNewLoops> ("fitNewLoops", true),
} };
} // namespace

const std::array<saved::Field<SessionSettings>, SessionSettings::numSavedFields>& SessionSettings::savedFields() noexcept
{
    return sessionFields;
}

// A linear search by exact, case-sensitive match: "bpm" finds the first entry, "BPM" finds
// nothing. The key must be a terminated string, since strcmp reads it directly. The result points
// into the constant table, so it stays valid and must not be freed.
const saved::Field<SessionSettings>* SessionSettings::savedField (const char* key) noexcept
{
    for (const auto& field : sessionFields)
        if (std::strcmp (field.key, key) == 0)
            return &field;
    return nullptr;
}

SessionSettings::SessionSettings()
    : projectId (juce::Uuid().toString())
{
    // Reset writes each default without clamping it, so a default in the table has to lie within
    // its own range.
    saved::resetAll (sessionFields, *this);
    for (int pad = 0; pad < numPads; ++pad)
    {
        // Consecutive notes from 36 upwards: pad 0 gets 36, pad 5 gets 41.
        midiNotes[static_cast<size_t> (pad)] = 36 + pad;
        padProbabilities[static_cast<size_t> (pad)] = 1.0f;
        // MIDI controller numbers run from 0 to 127, so -1 can never equal a real one.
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
    // Set under the same lock as the text, so two competing writers cannot leave one's path beside
    // the other's flag.
    padHasStoredPath[static_cast<size_t> (padIndex)] = path.isNotEmpty();
}

bool SessionSettings::replacePadPath (int padIndex, const juce::String& expected, const juce::String& path)
{
    if (padIndex < 0 || padIndex >= numPads)
        return false;
    const juce::ScopedLock lock (padPathLock);
    // Comparing and writing under one lock keeps a newer path from being overwritten: if "b.wav"
    // has replaced the expected "a.wav", it stays. An empty expected text matches an empty pad.
    if (pads[static_cast<size_t> (padIndex)] != expected)
        return false;
    pads[static_cast<size_t> (padIndex)] = path;
    padHasStoredPath[static_cast<size_t> (padIndex)] = path.isNotEmpty();
    return true;
}

juce::String SessionSettings::getThemeName() const
{
    const juce::ScopedLock lock (themeNameLock);
    return themeName;
}

void SessionSettings::setThemeName (const juce::String& name)
{
    const juce::ScopedLock lock (themeNameLock);
    themeName = name;
}

bool ProjectManager::newProject (const juce::String& name)
{
    settings.projectName = name;
    settings.projectId = juce::Uuid().toString();
    return true;
}

bool ProjectManager::renameProject (const juce::String& name)
{
    // Checked before the write, so a refusal leaves the old name; renaming keeps the identifier,
    // unlike newProject.
    if (name.isEmpty())
        return false;
    settings.projectName = name;
    return true;
}
} // namespace zarnquill
