// The processor's saved state: one JSON object, written key by key and read back
// tolerantly (every key is optional, values are clamped where a field has a range).
#include "ParameterLayout.h"
#include "PluginProcessor.h"
#include "StateChunkReader.h"
#include "playback/SampleFileCheck.h"

namespace zarnquill
{
namespace
{
constexpr int stateFormatVersion = 2;

template <typename Values>
juce::var intArray (const Values& values, size_t count)
{
    juce::Array<juce::var> result;
    for (size_t i = 0; i < count; ++i)
        result.add (static_cast<int> (values[i]));
    return result;
}

bool isNumber (const juce::var& v)
{
    return v.isInt() || v.isInt64() || v.isDouble() || v.isBool();
}

// Integers from a JSON array, truncating fractions and ignoring anything that is
// not a finite number in the range of an int.
template <typename Store>
void readIntArray (const juce::var& value, size_t maxCount, Store&& store)
{
    const auto* array = value.getArray();
    if (array == nullptr)
        return;
    const auto count = juce::jmin (maxCount, static_cast<size_t> (array->size()));
    for (size_t i = 0; i < count; ++i)
    {
        const auto& element = array->getReference (static_cast<int> (i));
        const auto number = static_cast<double> (element);
        if (isNumber (element) && std::isfinite (number) && std::abs (number) < 2147483647.0)
            store (i, static_cast<int> (number));
    }
}

template <typename Store>
void readScalar (const juce::DynamicObject& object, const char* key, Store&& store)
{
    if (! object.hasProperty (key))
        return;
    const auto& value = object.getProperty (key);
    if (isNumber (value) && std::isfinite (static_cast<double> (value)))
        store (value);
}

int clampedInt (const juce::var& value, int low, int high)
{
    return static_cast<int> (juce::jlimit (static_cast<double> (low), static_cast<double> (high), static_cast<double> (value)));
}
} // namespace

void TavriloAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Nothing may throw into the host.
    try
    {
        writeState (destData);
    }
    catch (const std::exception& error)
    {
        juce::Logger::writeToLog ("State save: failed (" + juce::String (error.what()) + ")");
    }
}

void TavriloAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    try
    {
        readState (data, sizeInBytes);
    }
    catch (const std::exception& error)
    {
        juce::Logger::writeToLog ("State restore: failed (" + juce::String (error.what()) + ")");
    }
}

void TavriloAudioProcessor::writeState (juce::MemoryBlock& destData)
{
    settleControllerMoves();
    auto& settings = appState.getSettings();
    auto* object = new juce::DynamicObject();
    juce::var state (object);

    object->setProperty ("v", stateFormatVersion);

    juce::Array<juce::var> padPaths;
    for (int pad = 0; pad < numPads; ++pad)
        padPaths.add (settings.getPadPath (pad));
    object->setProperty ("pads", padPaths);

    auto* weights = new juce::DynamicObject();
    for (auto type : ModifierProbabilityManager::allModifierTypes())
        weights->setProperty ("t" + juce::String (static_cast<int> (type)),
                              static_cast<double> (weightParameters[static_cast<size_t> (type)]->load()));
    object->setProperty ("modProbs", juce::var (weights));

    object->setProperty ("midiProbCC", intArray (settings.midiProbCC, settings.midiProbCC.size()));
    juce::Array<juce::var> padProbs;
    for (auto* raw : padProbabilityParameters)
        padProbs.add (raw != nullptr ? static_cast<double> (raw->load()) : 1.0);
    object->setProperty ("padProbs", padProbs);
    object->setProperty ("midiPadProbCC", intArray (settings.midiPadProbCC, settings.midiPadProbCC.size()));
    object->setProperty ("bpm", settings.bpm.get());
    object->setProperty ("barsBetweenModifiers", settings.barsBetweenModifiers.get());
    object->setProperty ("modifiersEnabled", settings.modifiersEnabled.get());
    object->setProperty ("numParts", juce::jlimit (1, 4, settings.numParts.get()));
    object->setProperty ("activePart", settings.activePart.get());
    object->setProperty ("projectName", settings.projectName);
    object->setProperty ("midiNotes", intArray (settings.midiNotes, settings.midiNotes.size()));
    object->setProperty ("modifierToggleMidiNote", settings.modifierToggleMidiNote.get());
    object->setProperty ("presets", appState.getPresetBank().toVar());
    object->setProperty ("presetMidiNotes", intArray (settings.presetMidiNotes, 4));
    object->setProperty ("playbackEnabled", playbackEnabled.load());
    object->setProperty ("themeName", settings.themeName);
    object->setProperty ("animationsEnabled", settings.animationsEnabled.get());
    object->setProperty ("bgCycleEnabled", settings.bgCycleEnabled.get());
    object->setProperty ("padPulseEnabled", settings.padPulseEnabled.get());
    object->setProperty ("progressShimmerEnabled", settings.progressShimmerEnabled.get());
    object->setProperty ("knobGlowEnabled", settings.knobGlowEnabled.get());
    object->setProperty ("animationSpeed", static_cast<double> (settings.animationSpeed.get()));
    object->setProperty ("backgroundMode", settings.backgroundMode.get());

    // Beyond the keys above, so that a reopened project also keeps these; readers
    // that do not know them ignore them.
    object->setProperty ("masterVolume", static_cast<double> (masterVolumeParameter->load()));
    object->setProperty ("cadenceMode", settings.cadenceMode.get());
    object->setProperty ("barsRangeMin", settings.barsRangeMin.get());
    object->setProperty ("barsRangeMax", settings.barsRangeMax.get());
    object->setProperty ("timedIntervalMinSec", settings.timedIntervalMinSec.get());
    object->setProperty ("timedIntervalMaxSec", settings.timedIntervalMaxSec.get());
    object->setProperty ("quantizeEnabled", appState.scheduler.isQuantizationEnabled());
    object->setProperty ("quantizeSubdivision", appState.scheduler.getQuantizationSubdivision());
    juce::Array<juce::var> laterPresetNotes;
    for (size_t slot = 4; slot < settings.presetMidiNotes.size(); ++slot)
        laterPresetNotes.add (settings.presetMidiNotes[slot].get());
    object->setProperty ("presetMidiNotesEtoH", laterPresetNotes);

    const auto text = juce::JSON::toString (state, false, 15);
    const auto utf8 = text.toUTF8();
    const auto size = utf8.sizeInBytes() - 1; // without the terminating zero
    if (size > 0)
        destData.replaceAll (utf8.getAddress(), size);
}

void TavriloAudioProcessor::readState (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 1)
        return;

    const auto state = StateChunkReader::parse (data, sizeInBytes);

    auto* object = state.getDynamicObject();
    if (object == nullptr || ! object->getProperty ("pads").isArray())
        return;

    auto& settings = appState.getSettings();
    const auto* padArray = object->getProperty ("pads").getArray();
    for (int pad = 0; pad < numPads; ++pad)
        settings.setPadPath (pad, pad < padArray->size() ? padArray->getReference (pad).toString() : juce::String());

    if (object->hasProperty ("modProbs"))
    {
        settings.probabilities.fromVar (object->getProperty ("modProbs"));
        for (auto type : ModifierProbabilityManager::allModifierTypes())
            if (auto* parameter = parameters.getParameter (ParameterLayout::weightParameterId (type)))
                parameter->setValueNotifyingHost (settings.probabilities.getWeight (type));
    }

    readIntArray (object->getProperty ("midiProbCC"), settings.midiProbCC.size(),
                  [&] (size_t i, int value) { settings.midiProbCC[i] = value; });

    if (const auto* padProbs = object->getProperty ("padProbs").getArray())
    {
        for (int pad = 0; pad < juce::jmin (numPads, padProbs->size()); ++pad)
        {
            const auto& element = padProbs->getReference (pad);
            const auto value = static_cast<double> (element);
            if (! isNumber (element) || ! std::isfinite (value))
                continue;
            const auto probability = static_cast<float> (juce::jlimit (0.0, 1.0, value));
            settings.padProbabilities[static_cast<size_t> (pad)] = probability;
            if (auto* parameter = parameters.getParameter (ParameterLayout::padProbabilityParameterId (pad)))
                parameter->setValueNotifyingHost (probability);
        }
    }

    readIntArray (object->getProperty ("midiPadProbCC"), settings.midiPadProbCC.size(),
                  [&] (size_t i, int value) { settings.midiPadProbCC[i] = value; });
    readScalar (*object, "bpm", [&] (const juce::var& v) {
        // Tempos beyond any music (1e300) would only make bar lengths vanish.
        if (static_cast<double> (v) > 0.0)
            settings.bpm = juce::jlimit (1.0, 1000.0, static_cast<double> (v));
    });
    readScalar (*object, "barsBetweenModifiers", [&] (const juce::var& v) { settings.barsBetweenModifiers = clampedInt (v, 1, 1024); });
    readScalar (*object, "modifiersEnabled", [&] (const juce::var& v) { settings.modifiersEnabled = static_cast<bool> (v); });
    readScalar (*object, "numParts", [&] (const juce::var& v) { settings.numParts = clampedInt (v, 1, 4); });
    // Numbered among the parts there are: a part beyond them would leave a newly
    // loaded pad with no window to play.
    readScalar (*object, "activePart", [&] (const juce::var& v) { settings.activePart = clampedInt (v, 0, settings.numParts.get() - 1); });
    if (object->getProperty ("projectName").isString())
        settings.projectName = object->getProperty ("projectName").toString();
    readIntArray (object->getProperty ("midiNotes"), settings.midiNotes.size(),
                  [&] (size_t i, int value) { settings.midiNotes[i] = value; });
    readScalar (*object, "modifierToggleMidiNote", [&] (const juce::var& v) { settings.modifierToggleMidiNote = clampedInt (v, -1, 127); });
    // The bank is replaced whole, as a unit the audio thread never sees half-built.
    if (object->hasProperty ("presets"))
        appState.setPresetBank (ModifierPresetBank::fromVar (object->getProperty ("presets")));
    readIntArray (object->getProperty ("presetMidiNotes"), 4, [&] (size_t i, int value) { settings.presetMidiNotes[i] = value; });
    readScalar (*object, "playbackEnabled", [&] (const juce::var& v) { playbackEnabled.store (static_cast<bool> (v)); });
    if (object->getProperty ("themeName").isString())
        settings.themeName = object->getProperty ("themeName").toString();
    readScalar (*object, "animationsEnabled", [&] (const juce::var& v) { settings.animationsEnabled = static_cast<bool> (v); });
    readScalar (*object, "bgCycleEnabled", [&] (const juce::var& v) { settings.bgCycleEnabled = static_cast<bool> (v); });
    readScalar (*object, "padPulseEnabled", [&] (const juce::var& v) { settings.padPulseEnabled = static_cast<bool> (v); });
    readScalar (*object, "progressShimmerEnabled", [&] (const juce::var& v) { settings.progressShimmerEnabled = static_cast<bool> (v); });
    readScalar (*object, "knobGlowEnabled", [&] (const juce::var& v) { settings.knobGlowEnabled = static_cast<bool> (v); });
    readScalar (*object, "animationSpeed", [&] (const juce::var& v) { // beyond a float's range: infinite, so ignored
        if (std::abs (static_cast<double> (v)) <= static_cast<double> (std::numeric_limits<float>::max()))
            settings.animationSpeed = static_cast<float> (static_cast<double> (v));
    });
    readScalar (*object, "backgroundMode", [&] (const juce::var& v) { settings.backgroundMode = clampedInt (v, -1000, 1000); });

    readScalar (*object, "masterVolume", [&] (const juce::var& v) {
        if (auto* parameter = parameters.getParameter (ParameterLayout::masterVolumeId))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (juce::jlimit (-12.0, 12.0, static_cast<double> (v)))));
    });
    readScalar (*object, "cadenceMode", [&] (const juce::var& v) { settings.cadenceMode = clampedInt (v, 0, 2); });
    readScalar (*object, "barsRangeMin", [&] (const juce::var& v) { settings.barsRangeMin = clampedInt (v, 1, 1024); });
    readScalar (*object, "barsRangeMax", [&] (const juce::var& v) { settings.barsRangeMax = clampedInt (v, 1, 1024); });
    readScalar (*object, "timedIntervalMinSec", [&] (const juce::var& v) {
        settings.timedIntervalMinSec = juce::jlimit (0.01, 86400.0, static_cast<double> (v));
    });
    readScalar (*object, "timedIntervalMaxSec", [&] (const juce::var& v) {
        settings.timedIntervalMaxSec = juce::jlimit (0.01, 86400.0, static_cast<double> (v));
    });
    readScalar (*object, "quantizeEnabled", [&] (const juce::var& v) {
        settings.quantizeEnabled = static_cast<bool> (v);
        appState.scheduler.setQuantizationEnabled (static_cast<bool> (v));
    });
    readScalar (*object, "quantizeSubdivision", [&] (const juce::var& v) {
        settings.quantizeSubdivision = clampedInt (v, 1, 64);
        appState.scheduler.setQuantizationSubdivision (settings.quantizeSubdivision.get());
    });
    readIntArray (object->getProperty ("presetMidiNotesEtoH"), settings.presetMidiNotes.size() - 4,
                  [&] (size_t i, int value) { settings.presetMidiNotes[i + 4] = value; });
    announceParameterValuesToHost();

    reloadPending.store (true);
}

void TavriloAudioProcessor::reloadBuffersFromPadPaths()
{
    reloadPadsFromStoredPaths (PadPathReloader::PadSet().set(), false);
}

void TavriloAudioProcessor::reloadPadsFromStoredPaths (PadPathReloader::PadSet which, bool isRetry)
{
    // The host's thread (prepare) and the reloader's may both get here; one at a
    // time, so that a pad is never asked for twice.
    const juce::ScopedLock lock (reloadLock);
    auto& settings = appState.getSettings();
    auto& bank = appState.bufferManager;

    for (int pad = 0; pad < numPads; ++pad)
    {
        if (! which[static_cast<size_t> (pad)])
            continue;

        const auto path = settings.getPadPath (pad);
        auto* player = bank.getBuffer (pad);
        const auto installed = player->getAudioDataSnapshot();

        // Pads may be rendering: clears are carried out by the audio thread.
        if (path.isEmpty())
        {
            if (installed != nullptr || bank.hasLoadInFlight (pad))
                bank.requestClearBuffer (pad);
            continue;
        }

        // A stored path that is not absolute cannot name a file reliably; treat it
        // like a missing file instead of resolving it against the working folder.
        // Only regular files are loaded (a pipe or a device would hold the loader);
        // anything else is refused like a missing file, and the path stays stored.
        const auto file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
        const auto verdict = SampleFileCheck::check (file);
        const auto shownPath = SampleFileCheck::printablePath (path);
        if (verdict == SampleFileCheck::Verdict::loadable)
        {
            // A pad playing this very file, decoded for this rate, keeps playing with
            // its transforms; a load of it already on its way is not asked for again.
            const bool rateMatches = installed != nullptr
                                     && std::abs (installed->fileSampleRate - bank.getLoaderSampleRate()) <= AudioFileDecoder::sampleRateTolerance;
            if (rateMatches && installed->isDecodedFrom (file))
                continue;
            if (bank.hasLoadInFlight (pad) && bank.getRequestedFile (pad) == file)
                continue;
            if (! bank.requestLoadAudioFile (pad, file))
                juce::Logger::writeToLog ("State restore: failed to schedule pad " + juce::String (pad + 1) + " from " + shownPath);
            continue;
        }

        // A retry of a file that is still not there says nothing new.
        if (! isRetry)
        {
            if (verdict == SampleFileCheck::Verdict::missing)
                juce::Logger::writeToLog ("State restore: missing file for pad " + juce::String (pad + 1) + " -> " + shownPath);
            else if (verdict == SampleFileCheck::Verdict::pathTooLong)
                juce::Logger::writeToLog ("State restore: refused pad " + juce::String (pad + 1) + ", the path "
                                          + SampleFileCheck::describe (verdict) + " (" + juce::String (path.getNumBytesAsUTF8())
                                          + " bytes)");
            else
                juce::Logger::writeToLog ("State restore: refused pad " + juce::String (pad + 1) + ", the path "
                                          + SampleFileCheck::describe (verdict) + " -> " + shownPath);
        }
        if (installed != nullptr || bank.hasLoadInFlight (pad))
            bank.requestClearBuffer (pad);
    }
}
} // namespace zarnquill
