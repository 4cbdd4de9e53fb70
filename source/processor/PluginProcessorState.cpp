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

// Entries [first, first + count) of an array of settings as a JSON array.
template <typename Values>
juce::var intArray (const Values& values, size_t count, size_t first = 0)
{
    juce::Array<juce::var> result;
    for (size_t i = first; i < first + count && i < values.size(); ++i)
        result.add (static_cast<int> (values[i]));
    return result;
}

// Integers from a JSON array into entries [first, first + count) of an array of
// settings, truncating fractions and ignoring anything that is not a finite number
// in the range of an int.
template <typename Values>
void readIntArray (const juce::var& value, Values& values, size_t first, size_t count)
{
    const auto* array = value.getArray();
    if (array == nullptr)
        return;
    const auto available = juce::jmin (count, static_cast<size_t> (array->size()));
    for (size_t i = 0; i < available && first + i < values.size(); ++i)
    {
        const auto& element = array->getReference (static_cast<int> (i));
        const auto number = element.isBool() ? std::optional<double> (static_cast<bool> (element) ? 1.0 : 0.0) : saved::number (element);
        if (number && std::abs (*number) < 2147483647.0)
            values[first + i] = static_cast<int> (*number);
    }
}

// A pad's fit as the session saves it: how it plays, its length in bars and how
// that length was found.
const std::array<const char*, 5> lengthSources { "none", "fileTempo", "fileName", "duration", "user" };

juce::var fitToVar (const PadFit& fit)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("mode", fit.mode == PadFit::Mode::fitted ? "fitted" : "own");
    object->setProperty ("by", fit.by == PadFit::By::tape ? "tape" : "stretch");
    object->setProperty ("bars", fit.bars);
    object->setProperty ("source", lengthSources[static_cast<size_t> (juce::jlimit (0, 4, static_cast<int> (fit.source)))]);
    object->setProperty ("bpm", fit.bpm);
    return juce::var (object);
}

// Anything unreadable plays at the sample's own speed; a length outside what a pad
// can have is clamped into it.
PadFit fitFromVar (const juce::var& value)
{
    PadFit fit;
    const auto* object = value.getDynamicObject();
    if (object == nullptr)
        return fit;
    const auto bars = saved::number (object->getProperty ("bars"));
    if (bars && *bars > 0.0)
        fit.bars = juce::jlimit (PadFit::minBars, PadFit::maxBars, *bars);
    if (const auto bpm = saved::number (object->getProperty ("bpm")); bpm && *bpm > 0.0)
        fit.bpm = juce::jlimit (0.0, 9999.0, *bpm);
    const auto source = object->getProperty ("source").toString();
    for (size_t i = 0; i < lengthSources.size(); ++i)
        if (source == lengthSources[i])
            fit.source = static_cast<LoopLength::Source> (i);
    fit.by = object->getProperty ("by").toString() == "tape" ? PadFit::By::tape : PadFit::By::stretch;
    fit.mode = object->getProperty ("mode").toString() == "fitted" ? PadFit::Mode::fitted : PadFit::Mode::own;
    return fit;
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

const std::vector<TavriloAudioProcessor::ChunkKey>& TavriloAudioProcessor::chunkKeys()
{
    using P = TavriloAudioProcessor;
    // A key without functions is the saved session setting of that name. The keys
    // after "backgroundMode" came later; readers that do not know them ignore them,
    // and a chunk without them restores as before.
    static const std::vector<ChunkKey> keys {
        { "v", [] (P&) { return juce::var (stateFormatVersion); }, [] (P&, const juce::var&) {} },
        { "pads",
            [] (P& p) {
                juce::Array<juce::var> paths;
                for (int pad = 0; pad < numPads; ++pad)
                    paths.add (p.getSettings().getPadPath (pad));
                return juce::var (paths);
            },
            [] (P& p, const juce::var& value) {
                const auto* paths = value.getArray();
                for (int pad = 0; pad < numPads; ++pad)
                    p.getSettings().setPadPath (pad, pad < paths->size() ? paths->getReference (pad).toString() : juce::String());
            } },
        { "modProbs",
            [] (P& p) {
                auto* weights = new juce::DynamicObject();
                for (auto type : ModifierProbabilityManager::allModifierTypes())
                    weights->setProperty ("t" + juce::String (static_cast<int> (type)),
                        static_cast<double> (p.weightParameters[static_cast<size_t> (type)]->load()));
                return juce::var (weights);
            },
            [] (P& p, const juce::var& value) {
                auto& probabilities = p.getSettings().probabilities;
                probabilities.fromVar (value);
                for (auto type : ModifierProbabilityManager::allModifierTypes())
                    if (auto* parameter = p.parameters.getParameter (ParameterLayout::weightParameterId (type)))
                        parameter->setValueNotifyingHost (probabilities.getWeight (type));
            } },
        { "midiProbCC", [] (P& p) { return intArray (p.getSettings().midiProbCC, numWeightControllerSlots); },
            [] (P& p, const juce::var& value) { readIntArray (value, p.getSettings().midiProbCC, 0, numWeightControllerSlots); } },
        { "padProbs",
            [] (P& p) {
                juce::Array<juce::var> probabilities;
                for (auto* raw : p.padProbabilityParameters)
                    probabilities.add (raw != nullptr ? static_cast<double> (raw->load()) : 1.0);
                return juce::var (probabilities);
            },
            [] (P& p, const juce::var& value) {
                const auto* array = value.getArray();
                for (int pad = 0; array != nullptr && pad < juce::jmin (numPads, array->size()); ++pad)
                {
                    const auto number = saved::number (array->getReference (pad));
                    if (!number)
                        continue;
                    const auto probability = static_cast<float> (juce::jlimit (0.0, 1.0, *number));
                    p.getSettings().padProbabilities[static_cast<size_t> (pad)] = probability;
                    if (auto* parameter = p.parameters.getParameter (ParameterLayout::padProbabilityParameterId (pad)))
                        parameter->setValueNotifyingHost (probability);
                }
            } },
        { "midiPadProbCC", [] (P& p) { return intArray (p.getSettings().midiPadProbCC, numPads); },
            [] (P& p, const juce::var& value) { readIntArray (value, p.getSettings().midiPadProbCC, 0, numPads); } },
        { "bpm" },
        { "barsBetweenModifiers" },
        { "modifiersEnabled" },
        { "numParts" },
        // Kept among the parts there are once the whole chunk is read (below).
        { "activePart", [] (P& p) { return juce::var (p.getSettings().activePart.get()); },
            [] (P& p, const juce::var& value) {
                if (const auto number = saved::number (value))
                    p.getSettings().activePart = static_cast<int> (juce::jlimit (0.0, 3.0, *number));
            } },
        { "projectName", [] (P& p) { return juce::var (p.getSettings().projectName); },
            [] (P& p, const juce::var& value) {
                if (value.isString())
                    p.getSettings().projectName = value.toString();
            } },
        { "midiNotes", [] (P& p) { return intArray (p.getSettings().midiNotes, numPads); },
            [] (P& p, const juce::var& value) { readIntArray (value, p.getSettings().midiNotes, 0, numPads); } },
        { "modifierToggleMidiNote" },
        // The bank is replaced whole, as a unit the audio thread never sees half-built.
        { "presets", [] (P& p) { return p.appState.getPresetBank().toVar(); },
            [] (P& p, const juce::var& value) { p.appState.setPresetBank (ModifierPresetBank::fromVar (value)); } },
        { "presetMidiNotes", [] (P& p) { return intArray (p.getSettings().presetMidiNotes, 4); },
            [] (P& p, const juce::var& value) { readIntArray (value, p.getSettings().presetMidiNotes, 0, 4); } },
        { "playbackEnabled", [] (P& p) { return juce::var (p.playbackEnabled.load()); },
            [] (P& p, const juce::var& value) {
                if (const auto enabled = saved::flag (value))
                    p.playbackEnabled.store (*enabled);
            } },
        { "themeName", [] (P& p) { return juce::var (p.getSettings().getThemeName()); },
            [] (P& p, const juce::var& value) {
                if (value.isString())
                    p.getSettings().setThemeName (value.toString());
            } },
        { "animationsEnabled" },
        { "bgCycleEnabled" },
        { "padPulseEnabled" },
        { "progressShimmerEnabled" },
        { "knobGlowEnabled" },
        { "animationSpeed" },
        { "backgroundMode" },
        { "masterVolume", [] (P& p) { return juce::var (static_cast<double> (p.masterVolumeParameter->load())); },
            [] (P& p, const juce::var& value) {
                const auto number = saved::number (value);
                auto* parameter = p.parameters.getParameter (ParameterLayout::masterVolumeId);
                if (number && parameter != nullptr)
                    parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (juce::jlimit (-12.0, 12.0, *number))));
            } },
        { "cadenceMode" },
        { "barsRangeMin" },
        { "barsRangeMax" },
        { "timedIntervalMinSec" },
        { "timedIntervalMaxSec" },
        // Through the scheduler, which reschedules a quantised trigger that moved.
        { "quantizeEnabled", nullptr,
            [] (P& p, const juce::var& value) {
                if (const auto enabled = saved::flag (value))
                    p.appState.scheduler.setQuantizationEnabled (*enabled);
            } },
        { "quantizeSubdivision", nullptr,
            [] (P& p, const juce::var& value) {
                if (const auto number = saved::number (value))
                    p.appState.scheduler.setQuantizationSubdivision (static_cast<int> (juce::jlimit (1.0, 64.0, *number)));
            } },
        { "presetMidiNotesEtoH", [] (P& p) { return intArray (p.getSettings().presetMidiNotes, numPresetSlots, 4); },
            [] (P& p, const juce::var& value) { readIntArray (value, p.getSettings().presetMidiNotes, 4, numPresetSlots - 4); } },
        { "editorWidth" },
        { "editorHeight" },
        // Where each pad's sample lies relative to the session's and the sample
        // folders, and its size, so that a moved session finds its samples.
        { "padFiles", [] (P& p) { return p.sampleFinder.toVar(); },
            [] (P& p, const juce::var& value) { p.sampleFinder.restoreFromVar (value); } },
        { "fitNewLoops" },
        // How each pad fits the song. A chunk without it restores every pad at its
        // sample's own speed (readState), as sessions saved before played them.
        { "padFits",
            [] (P& p) {
                juce::Array<juce::var> fits;
                for (int pad = 0; pad < numPads; ++pad)
                    fits.add (fitToVar (p.getSettings().getPadFit (pad)));
                return juce::var (fits);
            },
            [] (P& p, const juce::var& value) {
                const auto* fits = value.getArray();
                for (int pad = 0; fits != nullptr && pad < juce::jmin (numPads, fits->size()); ++pad)
                    p.getSettings().setPadFit (pad, fitFromVar (fits->getReference (pad)));
            } },
    };
    return keys;
}

bool TavriloAudioProcessor::adoptInstalledUserLoads()
{
    auto& bank = appState.bufferManager;
    auto& settings = appState.getSettings();
    bool changed = false;
    for (int pad = 0; pad < numPads; ++pad)
    {
        if (!bank.takeInstalledUserLoad (pad))
            continue;
        const auto* player = bank.getBuffer (pad);
        const auto data = player != nullptr ? player->getAudioDataSnapshot() : nullptr;
        // A restore, a clear or another load has taken the pad over since: the newer
        // request decides what the pad stores.
        if (data == nullptr || bank.getRequestedFile (pad).getFullPathName() != data->sourcePath)
            continue;
        if (settings.getPadPath (pad) == data->sourcePath)
            continue;
        settings.setPadPath (pad, data->sourcePath);
        changed = true;
    }
    return changed;
}

void TavriloAudioProcessor::writeState (juce::MemoryBlock& destData)
{
    settleControllerMoves();
    adoptInstalledUserLoads();
    auto& settings = appState.getSettings();
    auto* object = new juce::DynamicObject();
    juce::var state (object);
    for (const auto& key : chunkKeys())
        object->setProperty (key.key, key.write != nullptr ? key.write (*this) : SessionSettings::savedField (key.key)->write (settings));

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
    if (object == nullptr || !object->getProperty ("pads").isArray())
        return;

    // Every key is optional; one that is present is taken when usable (clamped to
    // its range) and otherwise leaves what the session has.
    auto& settings = appState.getSettings();
    sampleFinder.forgetAll();
    for (int pad = 0; pad < numPads; ++pad)
        settings.setPadFit (pad, PadFit::own());
    for (const auto& key : chunkKeys())
    {
        if (!object->hasProperty (key.key))
            continue;
        const auto& value = object->getProperty (key.key);
        if (key.read != nullptr)
            key.read (*this, value);
        else
            SessionSettings::savedField (key.key)->read (settings, value);
    }
    // The active part is numbered among the parts there are, also when the chunk
    // changes the count and leaves the part out: a part beyond them would leave a
    // newly loaded pad with no window, and the next save would not restore to itself.
    settings.activePart = juce::jlimit (0, juce::jmax (1, settings.numParts.get()) - 1, settings.activePart.get());
    // Pads that keep their files are not loaded again: their windows follow the
    // restored parts here (loaded ones get theirs when they arrive).
    appState.fitWindowsToParts();
    announceParameterValuesToHost();
    // An open editor picks the restored appearance up on its next tick.
    restoredSessions.fetch_add (1);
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
        if (!which[static_cast<size_t> (pad)])
            continue;

        const auto path = settings.getPadPath (pad);
        auto* player = bank.getBuffer (pad);
        const auto installed = player->getAudioDataSnapshot();

        // Pads may be rendering: clears are carried out by the audio thread.
        if (path.isEmpty())
        {
            if (installed != nullptr || bank.hasLoadInFlight (pad))
                bank.requestClearBuffer (pad);
            bank.noteStoredFileProblem (pad, {}, SampleFileCheck::Verdict::loadable);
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
            const bool rateMatches = installed != nullptr && std::abs (installed->fileSampleRate - bank.getLoaderSampleRate()) <= AudioFileDecoder::sampleRateTolerance;
            if (rateMatches && installed->isDecodedFrom (file))
                continue;
            if (bank.hasLoadInFlight (pad) && bank.getRequestedFile (pad) == file)
                continue;
            // A file that failed to decode is asked for again only once it changed:
            // retried every few seconds, it was decoded and logged again forever.
            if (bank.failedBeforeUnchanged (pad, file))
                continue;
            if (!bank.requestLoadAudioFile (pad, file))
                juce::Logger::writeToLog ("State restore: failed to schedule pad " + juce::String (pad + 1) + " from " + shownPath);
            continue;
        }

        // A retry of a file that is still not there says nothing new.
        if (!isRetry)
        {
            if (verdict == SampleFileCheck::Verdict::missing)
            {
                juce::Logger::writeToLog ("State restore: missing file for pad " + juce::String (pad + 1) + " -> " + shownPath);
                sampleFinder.padFileMissing (pad, path);
            }
            else if (verdict == SampleFileCheck::Verdict::pathTooLong)
                juce::Logger::writeToLog ("State restore: refused pad " + juce::String (pad + 1) + ", the path " + SampleFileCheck::describe (verdict) + " (" + juce::String (path.getNumBytesAsUTF8()) + " bytes)");
            else
                juce::Logger::writeToLog ("State restore: refused pad " + juce::String (pad + 1) + ", the path " + SampleFileCheck::describe (verdict) + " -> " + shownPath);
        }
        if (installed != nullptr || bank.hasLoadInFlight (pad))
            bank.requestClearBuffer (pad);
        // The window says which file is missing or refused, and why.
        bank.noteStoredFileProblem (pad, path, verdict);
    }
}
} // namespace zarnquill
