// Probability presets: one JSON file each in the user's folder.
#include "presets/ProbabilityPreset.h"
#include "modifiers/ModifierProbabilityManager.h"
#include "presets/UserFolders.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

namespace probability_preset_test
{

using namespace zarnquill;

namespace
{
// Every test gets its own instance, so its folder starts empty and nothing carries over from one
// test to the next. The members are built in the order they are declared: the temporary folder,
// then a path inside it, then the manager that is given that path. Moving the manager up would
// hand it a path that is not built yet.
struct PresetFolder : public ::testing::Test
{
    testaudio::TempFolder temp;
    juce::File folder = temp.file ("ProbabilityPresets");
    ProbabilityPresetManager manager { folder };

    // Gives every modifier type a weight but only pad 3 a probability. The other pads stay without
    // a value, which the save and load test needs to tell "not given" from a number.
    static ProbabilityPreset named (const juce::String& name)
    {
        ProbabilityPreset preset;
        preset.name = name;
        for (auto type : ModifierProbabilityManager::allModifierTypes())
            preset.modifierWeights[type] = 0.25f;
        preset.padProbabilities[3] = 0.5f;
        return preset;
    }
};
} // namespace

TEST_F (PresetFolder, TheConstructorMakesTheFolder)
{
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_TRUE (manager.presetNames.isEmpty());
}

TEST_F (PresetFolder, SavesUnderTheSanitisedNameAndLoadsByTheTypedOne)
{
    // The colon and question mark cannot stay in the file name, so "My: Preset?" becomes "My
    // Preset.json". The list shows that file name without its extension, and saving refreshes it
    // with no call to refreshList.
    ASSERT_TRUE (manager.savePreset (named ("My: Preset?")));
    const auto file = folder.getChildFile ("My Preset.json");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (manager.presetNames, juce::StringArray { "My Preset" });

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains ("\r\n"));
    // Taking out each CR LF pair leaves a line feed behind only if one stood without its carriage
    // return.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "CR LF line ends only";
    // The name as typed is kept inside the JSON, so what the file name loses is not lost to the
    // user.
    EXPECT_EQ (juce::JSON::parse (text)["name"].toString(), "My: Preset?");

    // Loading has to sanitise the name the same way as saving, or the typed name would not lead
    // back to the file.
    const auto loaded = manager.loadPreset ("My: Preset?");
    ASSERT_TRUE (loaded.has_value());
    EXPECT_EQ (loaded->name, "My: Preset?");
    EXPECT_EQ (loaded->padProbabilities[3], 0.5f);
    EXPECT_EQ (loaded->padProbabilities[0], std::nullopt) << "a pad the preset did not give stays not given";
    EXPECT_EQ (loaded->modifierWeights.size(), ModifierProbabilityManager::allModifierTypes().size());
    for (const auto& [type, weight] : loaded->modifierWeights)
        EXPECT_FLOAT_EQ (weight, 0.25f) << static_cast<int> (type);
}

TEST_F (PresetFolder, NamesAreSanitisedCutAndRefusedWhenNothingIsLeft)
{
    // Nine characters are removed from the middle and the spaces at both ends are trimmed, which
    // leaves the ten letters.
    EXPECT_EQ (ProbabilityPresetManager::sanitiseFilename ("  a/b\\c:d*e?f\"g<h>i|j  "), "abcdefghij");
    // The limit of 128 counts the name alone: with ".json" added, the file saved below has a name
    // of 133 characters.
    EXPECT_EQ (ProbabilityPresetManager::sanitiseFilename (juce::String::repeatedString ("x", 200)).length(), 128);
    ASSERT_TRUE (manager.savePreset (named (juce::String::repeatedString ("x", 200))));
    EXPECT_TRUE (folder.getChildFile (juce::String::repeatedString ("x", 128) + ".json").existsAsFile());

    // Windows reserves device names such as CON and NUL, in any case and also with an extension,
    // so these get an underscore in front. COM10 stays as typed because the reserved ports have a
    // single digit. Control characters, here a tab and a 0x01, are dropped without a space in
    // their place.
    const struct
    {
        const char* typed;
        const char* file;
    } names[] = {
        { "CON", "_CON" },
        { "nul.backup", "_nul.backup" },
        { "COM10", "COM10" },
        { "tab\there\x01", "tabhere" },
        { "/etc/passwd", "etcpasswd" },
        { "C:\\Windows\\win", "CWindowswin" },
    };
    for (const auto& n : names)
        EXPECT_EQ (ProbabilityPresetManager::sanitiseFilename (n.typed), n.file) << n.typed;

    // An empty name and one made only of removed characters both end up empty. Saving must then
    // return false, as it would otherwise write a file called just ".json".
    EXPECT_FALSE (manager.savePreset (named ({})));
    EXPECT_FALSE (manager.savePreset (named ("?*:")));
    EXPECT_FALSE (folder.getChildFile (".json").exists());
    // Slashes are removed, so no name reaches outside the folder.
    ASSERT_TRUE (manager.savePreset (named ("../../escape")));
    // Only the two slashes go: "../../escape" keeps its four dots and becomes an ordinary file
    // name in the folder.
    EXPECT_TRUE (folder.getChildFile ("....escape.json").existsAsFile());
}

TEST_F (PresetFolder, TheListHoldsJsonFilesSortedIgnoringCase)
{
    // These files are written past the manager, so its list knows nothing of them until
    // refreshList is called. The .txt file is left out for its extension, and sub/inner.json
    // because subfolders are not searched.
    for (const auto* name : { "beta.json", "Alpha.json", "gamma.txt" })
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("{}"));
    ASSERT_TRUE (folder.getChildFile ("sub").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("sub/inner.json").replaceWithText ("{}"));
    manager.refreshList();
    // The outer parentheses are needed: the preprocessor would take the comma inside the braces as
    // the start of another macro argument.
    EXPECT_EQ (manager.presetNames, (juce::StringArray { "Alpha", "beta" }));
}

TEST_F (PresetFolder, LoadingIsTolerant)
{
    struct Case
    {
        const char* name;
        const char* text;
        bool loads;
        // Left empty where loads is false. Calling an empty std::function throws, so the loop
        // below calls it only when a preset came back.
        std::function<void (const ProbabilityPreset&)> check;
    };
    const auto five = static_cast<ModifierType> (5);
    const Case cases[] = {
        { "unparsable", "{ not json", false, {} },
        { "empty", "", false, {} },
        { "not an object", "[1, 2, 3]", true,
            [] (const ProbabilityPreset& p) {
                // An array is valid JSON, so the load succeeds, but it has no properties to read
                // and every field stays at its default.
                EXPECT_TRUE (p.name.isEmpty());
                EXPECT_TRUE (p.modifierWeights.empty());
                EXPECT_EQ (p.padProbabilities[7], std::nullopt);
            } },
        // A partial file gives only what it holds: the rest is left as it is, not set
        // to 100 %.
        { "missing, high and low weights", "{\"name\":\"w\",\"modifierWeights\":{\"t0\":1.7,\"t1\":-0.2,\"t2\":0.4,\"t3\":\"x\"}}", true,
            [five] (const ProbabilityPreset& p) {
                // The keys are "t" and the number of the modifier type. Numbers are clamped to 0
                // to 1, so 1.7 gives 1 and -0.2 gives 0, while the string under t3 is skipped.
                // That leaves three entries from four keys.
                EXPECT_FLOAT_EQ (p.modifierWeights.at (static_cast<ModifierType> (0)), 1.0f);
                EXPECT_FLOAT_EQ (p.modifierWeights.at (static_cast<ModifierType> (1)), 0.0f);
                EXPECT_FLOAT_EQ (p.modifierWeights.at (static_cast<ModifierType> (2)), 0.4f);
                EXPECT_EQ (p.modifierWeights.count (static_cast<ModifierType> (3)), 0u) << "not a number is not given";
                EXPECT_EQ (p.modifierWeights.count (five), 0u) << "missing is not given";
                EXPECT_EQ (p.modifierWeights.size(), 3u);
            } },
        { "weights not an object", "{\"modifierWeights\":[0.5]}", true,
            [] (const ProbabilityPreset& p) { EXPECT_TRUE (p.modifierWeights.empty()); } },
        { "three pads", "{\"padProbabilities\":[0.1,2,\"x\"]}", true,
            [] (const ProbabilityPreset& p) {
                EXPECT_EQ (p.padProbabilities[0], 0.1f);
                EXPECT_EQ (p.padProbabilities[1], 1.0f) << "clamped";
                EXPECT_EQ (p.padProbabilities[2], std::nullopt) << "not a number is not given";
                for (size_t pad = 3; pad < 8; ++pad)
                    EXPECT_EQ (p.padProbabilities[pad], std::nullopt);
            } },
    };
    for (const auto& c : cases)
    {
        // Every case overwrites the same file, so each load has to read the disk again and not
        // return what it found before.
        ASSERT_TRUE (folder.getChildFile ("case.json").replaceWithText (c.text));
        const auto loaded = manager.loadPreset ("case");
        ASSERT_EQ (loaded.has_value(), c.loads) << c.name;
        if (loaded)
            c.check (*loaded);
    }
    EXPECT_FALSE (manager.loadPreset ("never saved").has_value());
}

TEST_F (PresetFolder, AnOverwriteIsFoundIgnoringCaseAndLeavesNoTemporaryFile)
{
    ASSERT_TRUE (manager.savePreset (named ("Night Set")));
    // The answer is the name as it is stored, not as it was asked for. The question is sanitised
    // first, so "Night: Set?" finds it too, and no match gives an empty string.
    EXPECT_EQ (manager.findExisting ("night set"), "Night Set");
    EXPECT_EQ (manager.findExisting ("Night: Set?"), "Night Set");
    EXPECT_EQ (manager.findExisting ("Day Set"), juce::String());

    auto changed = named ("Night Set");
    changed.padProbabilities[0] = 0.0f;
    ASSERT_TRUE (manager.savePreset (changed));
    // Counts files of every kind, so a temporary file left by either save would make it two.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*").size(), 1) << "only the preset itself";
    // A probability of 0 is a given value and must come back as one: an empty optional does not
    // compare equal to 0.0f.
    EXPECT_EQ (manager.loadPreset ("Night Set")->padProbabilities[0], 0.0f);
}

TEST_F (PresetFolder, NamesBeyondTheBasicPlaneSurviveSaveAndLoad)
{
    const auto name = juce::String::fromUTF8 ("Drums \xf0\x9f\xa5\x81 night");
    ASSERT_TRUE (manager.savePreset (named (name)));
    const auto loaded = manager.loadPreset (name);
    ASSERT_TRUE (loaded.has_value());
    EXPECT_EQ (loaded->name, name);
}

TEST_F (PresetFolder, HugeAndBinaryFilesLoadAsNothing)
{
    juce::MemoryBlock huge;
    // Ten bytes over the limit and filled with zeros, so the size alone is enough to refuse it.
    huge.setSize (static_cast<size_t> (ProbabilityPresetManager::maxFileBytes) + 10, true);
    ASSERT_TRUE (folder.getChildFile ("huge.json").replaceWithData (huge.getData(), huge.getSize()));
    EXPECT_FALSE (manager.loadPreset ("huge").has_value());

    const unsigned char binary[] = { 0xff, 0xfe, 0x00, 0x7b, 0x22, 0x80 };
    ASSERT_TRUE (folder.getChildFile ("binary.json").replaceWithData (binary, sizeof (binary)));
    EXPECT_FALSE (manager.loadPreset ("binary").has_value());
}

// A preset is read only from a regular file, and no further than a preset can be: a
// named pipe in the folder would hold the window until something wrote to it, and a
// link to a device that never ends would be read until memory ran out.
TEST_F (PresetFolder, PipesAndDevicesInTheFolderAreRefusedAtOnce)
{
    const auto pipe = folder.getChildFile ("pipe.json");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (folder.getChildFile ("zeros.json"), true));

    for (const char* name : { "pipe", "zeros" })
    {
        SCOPED_TRACE (name);
        std::atomic<bool> done { false };
        std::optional<ProbabilityPreset> loaded;
        // The load runs on a thread of its own, so one that blocks shows up as a failed check and
        // does not hang the whole test here.
        std::thread reader ([&] {
            loaded = manager.loadPreset (name);
            done = true;
        });
        // Polls every 10 ms for up to 5 seconds, and goes on as soon as the load returns.
        for (int waited = 0; waited < 5000 && !done; waited += 10)
            juce::Thread::sleep (10);
        EXPECT_TRUE (done.load()) << "the read returned at once";
        if (!done)
        {
            // Set the reader free (a writer opens the pipe and goes) before failing.
            juce::FileOutputStream writer (pipe);
        }
        // A std::thread that is still joinable when destroyed ends the program. The join also
        // makes it safe to read the loaded value, which the other thread wrote.
        reader.join();
        EXPECT_FALSE (loaded.has_value());
    }
    manager.refreshList();
    EXPECT_FALSE (manager.loadPreset ("pipe").has_value()) << "and again once listed";
}

TEST_F (PresetFolder, DeletingRefreshesTheListAndAGoneFileCountsAsDeleted)
{
    ASSERT_TRUE (manager.savePreset (named ("one")));
    ASSERT_TRUE (manager.savePreset (named ("two")));
    EXPECT_TRUE (manager.deletePreset ("one"));
    EXPECT_EQ (manager.presetNames, juce::StringArray { "two" });
    // Removed behind the manager's back, so its list still holds "two". Deleting it then has to
    // succeed and refresh the list, or the stale entry could not be got rid of.
    ASSERT_TRUE (folder.getChildFile ("two.json").deleteFile());
    EXPECT_TRUE (manager.deletePreset ("two"));
    EXPECT_TRUE (manager.presetNames.isEmpty());
}

TEST (UserFolders, ProbabilityPresetsLiveInTheUsersConfigurationFolder)
{
    const auto folder = UserFolders::probabilityPresets();
    EXPECT_EQ (folder.getFileName(), "ProbabilityPresets");
    EXPECT_EQ (folder.getParentDirectory().getFileName(), "Zarnquill");
    // XDG_CONFIG_HOME may point outside the home folder, so the location is only held to the home
    // folder when that variable is not set.
    EXPECT_TRUE (folder.isAChildOf (juce::File::getSpecialLocation (juce::File::userHomeDirectory)) || juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}).isNotEmpty());
}
} // namespace probability_preset_test
