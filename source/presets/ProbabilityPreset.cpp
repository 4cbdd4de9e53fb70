#include "ProbabilityPreset.h"

#include "modifiers/ModifierProbabilityManager.h"
#include "playback/SampleFileCheck.h"
#include "processor/StateChunkReader.h"

namespace zarnquill
{
namespace
{
std::optional<float> clampedWeight (const juce::var& value)
{
    if (!(value.isDouble() || value.isInt() || value.isInt64()))
        return std::nullopt;
    const auto number = static_cast<double> (value);
    if (!std::isfinite (number))
        return std::nullopt;
    return static_cast<float> (juce::jlimit (0.0, 1.0, number));
}

juce::String weightKey (ModifierType type)
{
    return "t" + juce::String (static_cast<int> (type));
}
} // namespace

juce::var ProbabilityPreset::toVar() const
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("name", name);
    auto* weights = new juce::DynamicObject();
    for (const auto& [type, weight] : modifierWeights) // ascending type numbers
        weights->setProperty (weightKey (type), weight);
    object->setProperty ("modifierWeights", juce::var (weights));
    juce::Array<juce::var> pads;
    // A pad the preset does not give is written as null, which reads back as not given.
    for (const auto& probability : padProbabilities)
        pads.add (probability.has_value() ? juce::var (*probability) : juce::var());
    object->setProperty ("padProbabilities", pads);
    return juce::var (object);
}

ProbabilityPreset ProbabilityPreset::fromVar (const juce::var& value)
{
    ProbabilityPreset preset;
    // A JSON array is an object to juce::var too; only a real object counts.
    if (value.getDynamicObject() == nullptr)
        return preset;
    if (value["name"].isString())
        preset.name = value["name"].toString();

    const auto weights = value["modifierWeights"];
    if (weights.getDynamicObject() != nullptr)
        for (auto type : ModifierProbabilityManager::allModifierTypes())
            if (const auto weight = clampedWeight (weights[juce::Identifier (weightKey (type))]))
                preset.modifierWeights[type] = *weight;

    if (const auto* pads = value["padProbabilities"].getArray())
        for (int pad = 0; pad < juce::jmin (pads->size(), numPads); ++pad)
            preset.padProbabilities[static_cast<size_t> (pad)] = clampedWeight (pads->getReference (pad));
    return preset;
}

ProbabilityPresetManager::ProbabilityPresetManager (juce::File folder)
    : presetsFolder (std::move (folder))
{
    presetsFolder.createDirectory();
    refreshList();
}

juce::String ProbabilityPresetManager::sanitiseFilename (const juce::String& name)
{
    // Separators and the characters some file systems refuse go, and so do control
    // characters; what is left names a file directly inside the folder.
    juce::String kept;
    for (auto character : name.removeCharacters ("/\\:*?\"<>|"))
        if (character >= 0x20 && character != 0x7f)
            kept += juce::String::charToString (character);
    kept = kept.trim().substring (0, maxNameLength);
    // Names Windows keeps for devices cannot be files there; the preset folder may be
    // shared with such a machine.
    static const juce::StringArray reserved { "CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
        "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9" };
    if (reserved.contains (kept.upToFirstOccurrenceOf (".", false, false).trim(), true))
        kept = "_" + kept;
    return kept;
}

juce::String ProbabilityPresetManager::findExisting (const juce::String& name) const
{
    const auto wanted = sanitiseFilename (name);
    for (const auto& existing : presetNames)
        if (existing.equalsIgnoreCase (wanted))
            return existing;
    return {};
}

juce::File ProbabilityPresetManager::fileFor (const juce::String& name) const
{
    return presetsFolder.getChildFile (sanitiseFilename (name) + ".json");
}

void ProbabilityPresetManager::refreshList()
{
    presetNames.clear();
    auto files = presetsFolder.findChildFiles (juce::File::findFiles, false, "*.json", juce::File::FollowSymlinks::yes);
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });
    for (const auto& file : files)
        presetNames.add (file.getFileNameWithoutExtension());
}

std::optional<ProbabilityPreset> ProbabilityPresetManager::loadPreset (const juce::String& name) const
{
    // Opened only as a regular file (a named pipe would wait for a writer for good, a
    // link to a device would never end) and read no further than a preset can be.
    const auto file = fileFor (name);
    SampleFileCheck::Verdict verdict {};
    const auto stream = SampleFileCheck::openVerified (file, verdict);
    if (stream == nullptr)
    {
        if (verdict != SampleFileCheck::Verdict::missing)
            juce::Logger::writeToLog ("Probability presets: " + SampleFileCheck::printablePath (file.getFileName()) + " " + SampleFileCheck::describe (verdict) + "; not loaded");
        return std::nullopt;
    }
    juce::MemoryBlock bytes;
    stream->readIntoMemoryBlock (bytes, maxFileBytes + 1);
    if (stream->getTotalLength() > maxFileBytes || static_cast<juce::int64> (bytes.getSize()) > maxFileBytes)
    {
        juce::Logger::writeToLog ("Probability presets: " + SampleFileCheck::printablePath (file.getFileName()) + " is " + juce::String (stream->getTotalLength()) + " bytes, more than a preset can be; not loaded");
        return std::nullopt;
    }
    // The same careful reading as a session chunk: a file in the folder may come
    // from anywhere (deep nesting, huge numbers, invalid UTF-8, split surrogates).
    const auto prepared = StateChunkReader::prepare (bytes.getData(), bytes.getSize());
    juce::var parsed;
    if (prepared.refusal != StateChunkReader::Refusal::none || juce::JSON::parse (juce::String::fromUTF8 (prepared.text.data(), static_cast<int> (prepared.text.size())), parsed).failed() || parsed.isVoid())
    {
        juce::Logger::writeToLog ("Probability presets: " + file.getFileName() + " is not a preset (no JSON in it); not loaded");
        return std::nullopt;
    }
    return ProbabilityPreset::fromVar (parsed);
}

bool ProbabilityPresetManager::savePreset (const ProbabilityPreset& preset)
{
    // A name with nothing left once sanitised would write a hidden ".json" that the
    // list shows as a nameless entry; such a name is refused like an empty one.
    if (preset.name.isEmpty() || sanitiseFilename (preset.name).isEmpty())
        return false;
    const auto text = juce::JSON::toString (preset.toVar(), false, 15).replace ("\r\n", "\n").replace ("\n", "\r\n");
    if (!fileFor (preset.name).replaceWithText (text, false, false, nullptr))
        return false;
    refreshList();
    return true;
}

bool ProbabilityPresetManager::deletePreset (const juce::String& name)
{
    const bool deleted = fileFor (name).deleteFile();
    if (deleted)
        refreshList();
    return deleted;
}
} // namespace zarnquill
