// Finding a moved sample: the relative forms a session saved, then a bounded search
// by name and size.
#include "processor/SampleLocator.h"
#include "support/LogCapture.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

namespace sample_locator_test
{

using namespace zarnquill;

namespace
{
// Writes a small file of `bytes` bytes (the locator never decodes; only the engine's
// regular-file check applies).
juce::File writeBytes (const juce::File& file, int bytes)
{
    // The parent folders must exist before the write, since callers pass paths such as
    // "old/other/snare.wav" whose folders nothing else has made.
    file.getParentDirectory().createDirectory();
    // The block is zero-filled, so two files of equal size differ only by path. That leaves name
    // and size as the whole basis for a match.
    juce::MemoryBlock data (static_cast<size_t> (bytes), true);
    EXPECT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
    return file;
}

// Builds a path only and creates nothing on disk; writeBytes makes the folders. Depth 2 gives
// root/level1/level2/name, and depth 0 would put the file in root itself.
juce::File nested (const juce::File& root, int depth, const juce::String& name)
{
    auto folder = root;
    for (int level = 1; level <= depth; ++level)
        folder = folder.getChildFile ("level" + juce::String (level));
    return folder.getChildFile (name);
}
} // namespace

TEST (SampleLocator, FindsTheFileThroughEachSavedFormInTurn)
{
    testaudio::TempFolder temp;
    const auto session = temp.file ("moved-session");
    const auto library = temp.file ("library");
    const auto inSession = writeBytes (session.getChildFile ("Samples/kick.wav"), 100);
    const auto inLibrary = writeBytes (library.getChildFile ("drums/kick.wav"), 100);
    // No saved form in the table names this path, so a case that expects it can succeed only
    // through the search.
    const auto deepInLibrary = writeBytes (library.getChildFile ("old/other/snare.wav"), 50);

    struct Case
    {
        const char* name;
        juce::String missing;
        PadFileHints hints;
        bool tellSession;
        juce::File expected;
        const char* how;
    };
    // A size of -1 stands for unknown. The search then matches by name alone, and the reported
    // reason changes from "by name and size under " to "by name under ".
    const auto hints = [] (juce::String sessionRelative, juce::String samplesRelative, juce::int64 bytes) {
        PadFileHints h;
        h.sessionRelative = sessionRelative;
        h.samplesRelative = samplesRelative;
        h.bytes = bytes;
        return h;
    };
    // The rows step down the order of preference. In the third, "Other/kick.wav" does not exist,
    // so the search takes over; both folders hold a 100-byte kick.wav and the session's copy is
    // expected, so the session folder has to win over the library. The snare rows differ only in
    // size: 50 matches the file, 51 rejects it, and -1 ignores it.
    const Case cases[] {
        { "session form first", "/gone/Samples/kick.wav", hints ("Samples/kick.wav", "drums/kick.wav", 100), true, inSession, "relative to the session folder" },
        { "sample-folder form when the session is not told", "/gone/Samples/kick.wav", hints ("Samples/kick.wav", "drums/kick.wav", 100), false, inLibrary, "relative to the sample folder" },
        { "a session form that no longer resolves", "/gone/kick.wav", hints ("Other/kick.wav", {}, 100), true, inSession, "by name and size under " },
        { "by name alone for an old session", "/gone/x/snare.wav", hints ({}, {}, -1), false, deepInLibrary, "by name under " },
        { "a Windows path names its file", "C:\\Samples\\snare.wav", hints ({}, {}, 50), false, deepInLibrary, "by name and size under " },
        { "the same name with another size is not it", "/gone/snare.wav", hints ({}, {}, 51), false, {}, "" },
        { "nothing to go on", "/gone/hat.wav", hints ({}, {}, -1), true, {}, "" },
    };
    for (const auto& c : cases)
    {
        SampleLocator::Query query;
        query.missingPath = c.missing;
        query.hints = c.hints;
        // An empty File means the session folder is unknown, so the saved session form has nothing
        // to be resolved against and the sample-folder form gets its turn.
        query.sessionFolder = c.tellSession ? session : juce::File();
        query.sampleFolders = { library };
        const auto found = SampleLocator::locate (query);
        EXPECT_EQ (found.file, c.expected) << c.name;
        EXPECT_TRUE (found.how.contains (c.how)) << c.name << ": " << found.how;
    }
}

TEST (SampleLocator, TheSearchIsBoundedAndSkipsHiddenFoldersLinksAndCancelledWork)
{
    testaudio::TempFolder temp;
    const auto root = temp.file ("root");
    // This pair of files pins the limit as inclusive: a file exactly maxDepth folders below the
    // root is found, one folder further is not. It also creates level1, which the loop link below
    // needs.
    writeBytes (nested (root, SampleLocator::maxDepth, "deep.wav"), 10);
    writeBytes (nested (root, SampleLocator::maxDepth + 1, "too-deep.wav"), 10);
    writeBytes (root.getChildFile (".cache/hidden.wav"), 10);
    const auto elsewhere = writeBytes (temp.file ("outside/linked.wav"), 10);
    // The link is created at the argument's path and points to the file it is called on, so
    // root/link leads to the outside folder.
    ASSERT_TRUE (temp.file ("outside").createSymbolicLink (root.getChildFile ("link"), true));
    // A folder linking back to its parent would loop for ever if links were followed.
    ASSERT_TRUE (root.createSymbolicLink (root.getChildFile ("level1/loop"), true));

    // No hints and no session folder are set, so each lookup rests on the name search alone.
    const auto find = [&] (const juce::String& name, const std::atomic<bool>* cancel = nullptr) {
        SampleLocator::Query query;
        query.missingPath = "/gone/" + name;
        query.sampleFolders = { root };
        return SampleLocator::locate (query, cancel).file;
    };
    EXPECT_EQ (find ("deep.wav"), nested (root, SampleLocator::maxDepth, "deep.wav"));
    EXPECT_EQ (find ("too-deep.wav"), juce::File());
    EXPECT_EQ (find ("hidden.wav"), juce::File());
    EXPECT_EQ (find ("linked.wav"), juce::File()) << elsewhere.getFullPathName();

    // The flag is set before the search starts. The same name was found above without it, so an
    // empty result here can only come from the cancellation.
    const std::atomic<bool> cancelled { true };
    EXPECT_EQ (find ("deep.wav", &cancelled), juce::File());
}

TEST (PadFileHints, SavedFormsStayRelativeAndSane)
{
    testaudio::TempFolder temp;
    const auto session = temp.file ("projects/song");
    const auto library = temp.file ("library");
    session.createDirectory();
    const auto nearSession = writeBytes (temp.file ("projects/Samples/a.wav"), 30);
    const auto inLibrary = writeBytes (library.getChildFile ("x/b.wav"), 40);

    const auto near = PadFileHints::describe (nearSession, session, { library });
    EXPECT_EQ (near.sessionRelative, "../Samples/a.wav");
    // The file lies outside the library, and unlike the session form, the sample-folder form does
    // not climb with "..", so it stays empty.
    EXPECT_EQ (near.samplesRelative, "");
    EXPECT_EQ (near.bytes, 30);
    const auto inside = PadFileHints::describe (inLibrary, session, { library });
    EXPECT_EQ (inside.samplesRelative, "x/b.wav");
    // Four levels up says nothing about where the file is after a move.
    const auto far = PadFileHints::describe (inLibrary, session.getChildFile ("a/b/c"), {});
    // From projects/song/a/b/c the library is five steps up, further than a saved session form may
    // climb.
    EXPECT_EQ (far.sessionRelative, "");

    // Read back from a session: what is absolute, absurd or of the wrong type is dropped.
    const auto parsed = PadFileHints::fromVar (juce::JSON::parse (R"({"session":"/etc/passwd","samples":"x/b.wav","bytes":-5})"), "/p");
    // Each field is judged on its own: the absolute session path is dropped while the valid
    // samples form beside it survives.
    EXPECT_EQ (parsed.sessionRelative, "");
    EXPECT_EQ (parsed.samplesRelative, "x/b.wav");
    // A negative size falls back to -1, the same value as an unknown size, so a later search would
    // go by name only.
    EXPECT_EQ (parsed.bytes, -1);
    EXPECT_EQ (parsed.forPath, "/p");
    const auto wrongTypes = PadFileHints::fromVar (juce::JSON::parse (R"({"session":7,"samples":[1],"bytes":"12"})"), "/p");
    // Nothing is converted: the number 7 is not taken as a path, nor the string "12" as a size.
    EXPECT_TRUE (wrongTypes.isEmpty());
    EXPECT_TRUE (PadFileHints::fromVar (juce::var ("text"), "/p").isEmpty());
    // Written and read back unchanged.
    EXPECT_EQ (PadFileHints::fromVar (near.toVar(), near.forPath), near);
}
} // namespace sample_locator_test

namespace sample_locator_test
{
// A shared session must not reach outside its folders: a saved form that climbs out
// of its folder (by its text or through a link) is not used, and what a search finds
// lies inside the folder it searched.
TEST (SampleLocator, SavedFormsAndFoundFilesStayInsideTheirFolders)
{
    testaudio::TempFolder temp;
    const auto session = temp.file ("projects/song");
    const auto library = temp.file ("lib");
    session.createDirectory();
    // The file really exists outside both folders, so a climbing samples form is refused for where
    // it leads and not because nothing is there.
    const auto secret = writeBytes (temp.file ("private/secret.wav"), 64);
    const auto inLibrary = writeBytes (library.getChildFile ("drums/b.wav"), 40);
    const auto nearSession = writeBytes (temp.file ("Samples/a.wav"), 30); // two levels above the session
    ASSERT_TRUE (secret.createSymbolicLink (library.getChildFile ("drums/link.wav"), true));
    ASSERT_TRUE (library.getChildFile ("found").createDirectory());
    // The link carries its target's own name, so the name search at the end of the test meets a
    // matching entry inside the library.
    ASSERT_TRUE (secret.createSymbolicLink (library.getChildFile ("found/secret.wav"), true));

    struct Case
    {
        const char* what;
        const char* saved; // the padFiles entry
        juce::File expected;
        bool logged;
    };
    // The two forms have different limits. A samples form may not end above the library:
    // "drums/../../private/secret.wav" ends one level above it and is refused, while
    // "drums/../drums/b.wav" comes back inside and is used. A session form may climb two levels
    // but not four. The link row passes as text, so it is refused without the log line.
    const Case cases[] {
        { "samples form climbing out", R"({"samples":"../private/secret.wav"})", {}, true },
        { "samples form climbing out through a name", R"({"samples":"drums/../../private/secret.wav"})", {}, true },
        { "samples form staying inside after a climb", R"({"samples":"drums/../drums/b.wav"})", inLibrary, false },
        { "samples form through a link out", R"({"samples":"drums/link.wav"})", {}, false },
        { "session form four levels up", R"({"session":"../../../../private/secret.wav"})", {}, true },
        { "session form two levels up", R"({"session":"../../Samples/a.wav"})", nearSession, false },
        { "an absolute path in a relative field", R"({"samples":"/etc/passwd"})", {}, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh capture per case keeps an earlier case's message from counting here. It starts
        // before the hints are parsed, so a message from either parsing or locating is seen.
        LogCapture log;
        SampleLocator::Query query;
        // No file called gone.wav exists in either folder, so the fallback search cannot hide a
        // refused form by finding something else.
        query.missingPath = "/nonexistent/gone.wav";
        query.hints = PadFileHints::fromVar (juce::JSON::parse (c.saved), query.missingPath);
        query.sessionFolder = session;
        query.sampleFolders = { library };
        EXPECT_EQ (SampleLocator::locate (query).file, c.expected);
        EXPECT_EQ (log.texts().joinIntoString ("\n").contains ("leaves its folder"), c.logged);
    }

    // A search by name finds no file that only links into the folder from outside.
    SampleLocator::Query byName;
    // With no hints and no session folder, the only candidate is the link found/secret.wav, whose
    // target lies outside the library.
    byName.missingPath = "/nonexistent/secret.wav";
    byName.sampleFolders = { library };
    EXPECT_EQ (SampleLocator::locate (byName).file, juce::File());
}
} // namespace sample_locator_test
