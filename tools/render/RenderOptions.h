#pragma once

#include "HostScript.h"
#include "MidiScript.h"
#include "ModelOptions.h"
#include "SimulatedPlayHead.h"
#include "playback/PadFit.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <vector>

namespace zarnquill
{
// The simulated transport stops or starts rolling at a bar of the render.
struct TransportChange
{
    bool play = true;
    double bar = 0.0;
};

struct PadFileArgument
{
    int padIndex = 0; // 0..7
    juce::File file;
};

// How a pad fits the song: the length found in its file (auto), its own speed, or a
// length in bars given here; fitted by stretch unless tape is asked for.
struct PadFitArgument
{
    enum class Length
    {
        automatic,
        own,
        bars
    };
    int padIndex = 0;
    Length length = Length::automatic;
    double bars = 0.0;
    PadFit::By by = PadFit::By::stretch;
};

// Settings applied to one pad's player before rendering starts, so that every
// render path can be heard from the command line.
struct PadTransform
{
    int padIndex = 0;
    std::optional<double> speed, stretch, pitch;
    std::optional<int> randomSlices;
    std::optional<std::array<int, 3>> arp; // grid, sequence length, repeats
    std::optional<std::array<int, 2>> repeat; // grid, repetitions
    std::optional<double> pingPongDivision; // in whole notes
};

struct RenderOptions
{
    juce::File outFile;
    bool demo = false;
    std::vector<PadFileArgument> padFiles; // fitted to the song unless --pad-fit says otherwise
    std::vector<PadFitArgument> padFits;
    double bpm = 120.0;
    double bars = 8.0;
    double sampleRate = 48000.0;
    int blockSize = 512;
    std::optional<int> workers; // render threads besides the audio thread; the plug-in's default when left out
    std::optional<juce::File> stemsDir;
    HostMode host = HostMode::timeline;
    std::vector<TransportChange> transportChanges; // in order of their bars
    std::optional<HostScript> hostScript; // a scripted host instead of --host and --transport
    std::vector<PadTransform> transforms;
    bool showHelp = false;

    // The modifier scheduler.
    std::optional<juce::int64> seed;
    std::optional<juce::File> eventsFile;
    std::vector<ForceSetting> forces; // one per firing, in order
    std::vector<WeightSetting> weights;
    std::vector<PadProbabilitySetting> padProbabilities;
    std::optional<CadenceSetting> cadence;
    std::optional<int> quantize; // grid cells per bar
    std::optional<int> parts;

    // Sessions and control.
    std::optional<juce::File> stateIn; // a saved chunk restored before the render
    juce::Array<juce::File> sampleFolders; // searched for a session's missing samples; empty: the user's
    std::optional<juce::File> stateOut; // the chunk saved after it
    std::optional<juce::File> demoDir; // keep the demo loops here instead of a temp folder
    std::optional<juce::File> midiFile;
    std::vector<LearnRequest> learnRequests;

    // Renders of the same seeded session, for block times free of one run's interruptions.
    int repeat = 1;
    static constexpr int maxRepeats = 100;

    // A picture of the render: each pad's level over time and the modifiers.
    std::optional<juce::File> plotFile;

    bool writesAudio() const { return outFile != juce::File(); }
};

struct ParseResult
{
    std::optional<RenderOptions> options;
    juce::String error; // one line, set when options is empty
};

ParseResult parseRenderOptions (const juce::StringArray& args);
juce::String renderUsage();
} // namespace zarnquill
