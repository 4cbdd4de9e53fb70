// Loads the built VST3 and LV2 the way a host does, through JUCE's plug-in hosting,
// and checks what the host sees and that processing survives awkward block sizes.
#include "support/TestAudio.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace plugin_host_test
{

namespace
{
const juce::String lv2Uri = "https://zarnquill.org/plugins/zarnquill";

juce::File vst3Bundle()
{
    // The binary lives in Zarnquill.vst3/Contents/<arch>/; hosts are given the bundle.
    return juce::File (ZARNQUILL_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
}

struct Format
{
    juce::String name;
    std::function<std::unique_ptr<juce::AudioPluginFormat>()> make;
    std::function<juce::String (juce::AudioPluginFormat&)> identifier;
};

std::vector<Format> formats()
{
    return {
        { "VST3", [] { return std::make_unique<juce::VST3PluginFormat>(); },
            [] (juce::AudioPluginFormat&) { return vst3Bundle().getFullPathName(); } },
        { "LV2",
            [] {
                // Only the freshly built bundle may be found, never an installed copy.
                setenv ("HOME", juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName().toRawUTF8(), 1);
                return std::make_unique<juce::LV2PluginFormat>();
            },
            [] (juce::AudioPluginFormat& format) {
                format.searchPathsForPlugins (juce::FileSearchPath (juce::File (ZARNQUILL_LV2_DIR).getParentDirectory().getFullPathName()),
                    true, false);
                return lv2Uri;
            } },
    };
}

std::unique_ptr<juce::AudioPluginInstance> instantiate (const Format& format, juce::AudioPluginFormat& pluginFormat, double rate, int block)
{
    juce::OwnedArray<juce::PluginDescription> found;
    pluginFormat.findAllTypesForFile (found, format.identifier (pluginFormat));
    if (found.isEmpty())
        return nullptr;
    juce::String error;
    auto instance = pluginFormat.createInstanceFromDescription (*found[0], rate, block, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

juce::StringArray expectedParameterNames()
{
    juce::StringArray names { "Reverse Probability", "Speed Probability", "Stretch Probability",
        "Pitch Up Octave Probability", "Pitch Down Octave Probability", "Beat Slice Probability",
        "Arp Slice Probability", "Slice Repeater Probability", "Ping Pong Probability",
        "Delay Probability", "Delay Dub Burst Probability", "Reverb Probability",
        "Low-Pass Filter Probability", "High-Pass Filter Probability", "Volume Ramp Down Probability",
        "Tremolo Probability", "Chorus Probability", "Auto-Pan Probability",
        "Ducking Probability", "S&H Low-Pass Probability", "S&H High-Pass Probability",
        "Granular Probability", "Granular Burst Probability", "Master High-Pass Probability",
        "Master Low-Pass Probability", "Switch Part Probability", "Quarter-Note Burst Probability",
        "Swap Stack Probability", "Reset All Probability" };
    for (int pad = 1; pad <= 8; ++pad)
        names.add ("Pad " + juce::String (pad) + " Target Probability");
    names.add ("Master Volume");
    return names;
}
} // namespace

class PluginHost : public ::testing::TestWithParam<size_t>
{
};

TEST_P (PluginHost, ShowsBusesAndParametersAndProcessesAnyBlockSize)
{
    const auto format = formats()[GetParam()];
    auto pluginFormat = format.make();

    for (const double rate : { 44100.0, 96000.0 })
    {
        auto plugin = instantiate (format, *pluginFormat, rate, 512);
        ASSERT_NE (plugin, nullptr) << format.name << " did not load";

        EXPECT_EQ (plugin->getName(), "Zarnquill");
        // The version the host shows is the project's (its one statement is the
        // top CMakeLists' project()). JUCE's LV2 hosting reads no version; the LV2
        // description's is checked with the bundle's contents.
        if (format.name == "VST3")
        {
            EXPECT_EQ (plugin->getPluginDescription().version, ZARNQUILL_VERSION);
        }
        EXPECT_EQ (plugin->getTotalNumInputChannels(), 0);
        if (format.name == "VST3")
        {
            // LV2 exposes its ports flat; VST3 keeps the bus structure.
            ASSERT_EQ (plugin->getBusCount (false), 9);
            EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Mix");
            for (int bus = 1; bus <= 8; ++bus)
                EXPECT_EQ (plugin->getBus (false, bus)->getName(), "Ch" + juce::String (bus));
        }
        EXPECT_EQ (plugin->getTotalNumOutputChannels(), 18);

        juce::StringArray names;
        for (auto* parameter : plugin->getParameters())
            names.add (parameter->getName (100));
        // Hosts add a bypass parameter of their own. JUCE's VST3 host keeps the
        // plug-in's order; its LV2 host lists parameters in an order of its own
        // (the plug-in's manifest keeps ours), so there only the names are compared.
        names.removeString ("Bypass");
        // The VST3 wrapper adds hidden parameters after ours that carry MIDI
        // controllers (VST3 has no controller events), so learned controllers work.
        while (names.size() > 38 && names[names.size() - 1].startsWith ("MIDI CC"))
            names.remove (names.size() - 1);
        auto expected = expectedParameterNames();
        if (format.name == "LV2")
        {
            names.sort (false);
            expected.sort (false);
        }
        EXPECT_EQ (names.joinIntoString ("|"), expected.joinIntoString ("|"));

        for (const int block : { 1, 64, 512, 4096 })
        {
            plugin->releaseResources();
            plugin->setRateAndBufferSizeDetails (rate, block);
            plugin->prepareToPlay (rate, block);

            juce::AudioBuffer<float> buffer (plugin->getTotalNumOutputChannels(), block);
            juce::MidiBuffer midi;
            const int blocks = juce::jmax (4, 8192 / block);
            for (int i = 0; i < blocks; ++i)
            {
                buffer.clear();
                plugin->processBlock (buffer, midi);
                ASSERT_TRUE (testaudio::allFinite (buffer)) << format.name << " block " << block << " at " << rate;
            }
        }
        plugin->releaseResources();
    }
}

TEST_P (PluginHost, TheHostSeesThePlugInsOwnValuesAfterLoadingAndAfterARestore)
{
    const auto format = formats()[GetParam()];
    auto pluginFormat = format.make();
    auto plugin = instantiate (format, *pluginFormat, 48000.0, 512);
    ASSERT_NE (plugin, nullptr) << format.name << " did not load";
    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (plugin->getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    const auto playBlocks = [&] {
        for (int i = 0; i < 4; ++i)
        {
            buffer.clear();
            plugin->processBlock (buffer, midi);
        }
    };
    const auto byName = [&] (const juce::String& name) -> juce::AudioProcessorParameter* {
        for (auto* parameter : plugin->getParameters())
            if (parameter->getName (100) == name)
                return parameter;
        return nullptr;
    };
    playBlocks();

    // Every weight and pad probability starts at 100 %, the volume at 0 dB (the
    // middle of its range).
    for (const auto& name : expectedParameterNames())
    {
        auto* parameter = byName (name);
        ASSERT_NE (parameter, nullptr) << format.name << " " << name;
        EXPECT_NEAR (parameter->getValue(), name == "Master Volume" ? 0.5f : 1.0f, 1.0e-4f) << format.name << " " << name;
    }

    // A session saved by the host and restored comes back with its values shown.
    byName ("Reverse Probability")->setValueNotifyingHost (0.25f);
    byName ("Pad 2 Target Probability")->setValueNotifyingHost (0.5f);
    byName ("Master Volume")->setValueNotifyingHost (0.25f);
    playBlocks();
    juce::MemoryBlock session;
    plugin->getStateInformation (session);
    for (auto* parameter : plugin->getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
    playBlocks();
    ASSERT_NEAR (byName ("Reverse Probability")->getValue(), 1.0f, 1.0e-4f) << format.name;
    plugin->setStateInformation (session.getData(), static_cast<int> (session.getSize()));
    playBlocks();
    EXPECT_NEAR (byName ("Reverse Probability")->getValue(), 0.25f, 1.0e-4f) << format.name;
    EXPECT_NEAR (byName ("Pad 2 Target Probability")->getValue(), 0.5f, 1.0e-4f) << format.name;
    EXPECT_NEAR (byName ("Master Volume")->getValue(), 0.25f, 1.0e-3f) << format.name;
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, PluginHost, ::testing::Values<size_t> (0, 1),
    [] (const ::testing::TestParamInfo<size_t>& param) { return formats()[param.param].name.toStdString(); });
} // namespace plugin_host_test
