#include "ProbabilityPreset.h"

#include "modifiers/ModifierProbabilityManager.h"

namespace zarnquill
{
namespace
{
float clampedWeight (const juce::var& value, float fallback)
{
    if (!(value.isDouble() || value.isInt() || value.isInt64()))
        return fallback;
    const auto number = static_cast<double> (value);
    return std::isfinite (number) ? static_cast<float> (juce::jlimit (0.0, 1.0, number)) : fallback;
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
    for (auto probability : padProbabilities)
        pads.add (probability);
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
            preset.modifierWeights[type] = clampedWeight (weights[juce::Identifier (weightKey (type))], 1.0f);

    if (const auto* pads = value["padProbabilities"].getArray())
        for (int pad = 0; pad < juce::jmin (pads->size(), numPads); ++pad)
            preset.padProbabilities[static_cast<size_t> (pad)] = clampedWeight (pads->getReference (pad), 1.0f);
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
    return name.removeCharacters ("/\\:*?\"<>|").trim().substring (0, 128);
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
    const auto file = fileFor (name);
    if (!file.existsAsFile())
        return std::nullopt;
    const auto parsed = juce::JSON::parse (file.loadFileAsString());
    if (parsed.isVoid())
        return std::nullopt;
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
