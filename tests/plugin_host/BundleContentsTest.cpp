// What the built bundles carry besides code a host calls: the symbols they export
// (only the format entry points) and the LV2 description hosts read.
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace bundle_contents_test
{

namespace
{
// Names of the dynamic symbols a shared object defines, as nm lists them.
juce::StringArray exportedSymbols (const juce::String& path)
{
    // Stays empty if the pipe can't be opened or nm prints nothing; the caller treats an empty
    // list as a failure.
    juce::StringArray names;
    // The quotes keep a path with spaces together as one argument.
    const auto command = "nm -D --defined-only '" + path + "'";
    if (auto* pipe = popen (command.toRawUTF8(), "r"))
    {
        char line[4096];
        while (std::fgets (line, sizeof (line), pipe) != nullptr)
        {
            // A defined symbol's line holds address, type letter and name, so the name is the
            // third field. Lines with fewer fields are skipped.
            const auto fields = juce::StringArray::fromTokens (juce::String (line).trim(), " ", "");
            if (fields.size() >= 3)
                names.add (fields[2]);
        }
        pclose (pipe);
    }
    return names;
}

// These names come from linking itself and may turn up in any shared object, so they don't count
// as exports of the plug-in.
bool isLinkerMarker (const juce::String& name)
{
    return name == "__bss_start" || name == "_edata" || name == "_end" || name == "_init" || name == "_fini";
}
} // namespace

// Checks both directions: nothing beyond the entry points is exported, and none of them is
// missing, since a host looks them up by name.
TEST (BundleContents, OnlyTheFormatEntryPointsAreExported)
{
    struct Case
    {
        const char* format;
        juce::String binary;
        juce::StringArray entryPoints;
    };
    const Case cases[] = {
        { "VST3", ZARNQUILL_VST3_BINARY, { "GetPluginFactory", "ModuleEntry", "ModuleExit" } },
        { "LV2", ZARNQUILL_LV2_BINARY, { "lv2_descriptor", "lv2ui_descriptor" } },
    };
    for (const auto& c : cases)
    {
        const auto symbols = exportedSymbols (c.binary);
        // Tells a failed listing apart from a bundle without entry points, which would otherwise
        // look the same.
        ASSERT_FALSE (symbols.isEmpty()) << c.format << ": nm listed nothing for " << c.binary;
        juce::StringArray unexpected;
        for (const auto& name : symbols)
            if (!c.entryPoints.contains (name) && !isLinkerMarker (name))
                unexpected.add (name);
        // The list is cut to 2000 characters, as a build with default visibility could export
        // thousands of names.
        EXPECT_TRUE (unexpected.isEmpty()) << c.format << " exports " << unexpected.size() << " more symbols, among them "
                                           << unexpected.joinIntoString (" ").substring (0, 2000);
        for (const auto& entry : c.entryPoints)
            EXPECT_TRUE (symbols.contains (entry)) << c.format << " lacks " << entry;
    }
}

TEST (BundleContents, TheLv2DescriptionNamesItsMaintainerAndLicence)
{
    const auto description = juce::File (ZARNQUILL_LV2_DIR).getChildFile ("dsp.ttl").loadFileAsString();
    // A file that can't be read loads as an empty string, so this separates a missing description
    // from one with wrong contents.
    ASSERT_TRUE (description.isNotEmpty());
    EXPECT_TRUE (description.contains ("foaf:mbox <mailto:developers@zarnquill.org>")) << "the maintainer's address";
    // A plain text search: the whole statement must stand on one line with exactly this spacing,
    // or it fails even if the meaning is the same.
    EXPECT_TRUE (description.contains ("<https://zarnquill.org/plugins/zarnquill> doap:license <https://spdx.org/licenses/GPL-3.0-or-later> ."));
}

TEST (BundleContents, TheLv2DescriptionCarriesTheProjectsVersion)
{
    const auto description = juce::File (ZARNQUILL_LV2_DIR).getChildFile ("dsp.ttl").loadFileAsString();
    // The version macro is joined to its neighbours by the compiler, so it must be a string
    // literal. The closing quote keeps a longer version that merely begins the same from matching.
    EXPECT_TRUE (description.contains ("doap:revision \"" ZARNQUILL_VERSION "\"")) << description.substring (0, 200);
}

TEST (BundleContents, TheLv2DescriptionWritesParameterValuesAsDecimals)
{
    // An integer literal is another type to a host that reads the description
    // strictly; Ardour showed every control at 0 %.
    const auto description = juce::File (ZARNQUILL_LV2_DIR).getChildFile ("dsp.ttl").loadFileAsString();
    // Counted so that a description without any values, or one laid out differently, can't pass by
    // leaving nothing to check.
    int values = 0;
    for (const auto& line : juce::StringArray::fromLines (description))
    {
        const auto trimmed = line.trim();
        // The keys end in a space, so only a value on the same line counts, and only where the key
        // opens the line.
        for (const auto* key : { "lv2:default ", "lv2:minimum ", "lv2:maximum " })
            if (trimmed.startsWith (key))
            {
                ++values;
                // Takes the text up to the next space: "lv2:minimum -12.0 ;" gives "-12.0", which
                // passes, while "lv2:minimum 0 ;" gives "0" and fails.
                const auto literal = trimmed.fromFirstOccurrenceOf (key, false, false).upToFirstOccurrenceOf (" ", false, false);
                EXPECT_TRUE (literal.containsChar ('.') || literal.containsChar ('e')) << trimmed;
            }
    }
    // That is 114 values at least. It is a lower bound because control ports add their own; new
    // parameters need the 38 raised.
    EXPECT_GE (values, 3 * 38) << "a default and a range for each of the 38 parameters (and the control ports)";
    EXPECT_TRUE (description.contains ("lv2:minimum -12.0 ;")) << "the volume's range";
}
} // namespace bundle_contents_test
