/*
 * Feeds damaged, extreme and oversized session chunks, and pad paths that are not samples, to a
 * processor whose transport is running. RestoringHost carries each test: it passes raw bytes to
 * the processor, runs the buffer reload directly, waits for the loader and renders blocks to look
 * for samples that are not finite. Settings are checked straight after the restore, before the
 * reload and the rendering. The path tests also capture the log and compare its lines with the
 * expected message. The last test carries a path from one processor to another through a saved
 * chunk.
 */
#include "EngineHarness.h"
#include "playback/SampleFileCheck.h"
#include "processor/ParameterLayout.h"
#include "processor/PluginProcessor.h"
#include "processor/StateChunkReader.h"
#include "support/LogCapture.h"
#include "support/TestAudio.h"
#include "support/UnusualFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace state_chunk_hostile_test
{

using namespace zarnquill;

namespace
{
constexpr double rate = 48000.0;
// The engine is built with this block size and the play position advances by it, so the two must
// stay the same for the timeline to be continuous.
constexpr int block = 256;

std::string repeated (const std::string& piece, size_t count)
{
    std::string result;
    for (size_t i = 0; i < count; ++i)
        result += piece;
    return result;
}

// A prepared processor with the host transport running, as a host restoring a
// session mid-play would have it.
struct RestoringHost
{
    void restore (const std::string& chunk)
    {
        // Data and size are passed as they are, so zero bytes and invalid UTF-8 inside the chunk
        // reach the processor unchanged.
        processor.setStateInformation (chunk.data(), static_cast<int> (chunk.size()));
    }

    // Carries out the reload the restore asked for and waits for the loader (the
    // reloader thread may run one of its own as well).
    bool reloadNow()
    {
        // The flag is cleared before the direct call, so the request does not stay pending for
        // work that is done here. The result is false if the loader is still busy after 10
        // seconds.
        processor.reloadPending.store (false);
        processor.reloadBuffersFromPadPaths();
        return processor.getBufferManager().waitForLoaderIdle (10000);
    }

    // Renders blocks with the transport running; false if any sample is not finite.
    bool rendersFiniteAudio (int blocks = 24)
    {
        bool finite = true;
        for (int i = 0; i < blocks; ++i)
        {
            // The second argument is the position in beats: 120 bpm is two beats a second, so
            // 24000 samples at 48000 Hz give 0.5 * 2 = 1 beat. The position must be set before the
            // block that is to see it.
            playHead.script (SimulatedPlayHead::positionAt (samples, samples / rate * 2.0, 120.0));
            const auto& buffer = engine.playBlock();
            // The count is a member and is not reset, so a later call goes on where the last one
            // stopped and the transport does not jump back.
            samples += block;
            // A bad block does not end the loop; the remaining blocks are still rendered and the
            // result stays false.
            finite = finite && testaudio::allFinite (buffer);
        }
        return finite;
    }

    SessionSettings& settings() { return processor.getSettings(); }

    juce::int64 samples = 0;
    // Must be declared before processor and playHead: members are initialised in order of
    // declaration, and both references are taken from this engine.
    EngineHarness engine { EngineHarness::Setup::of (HostMode::scripted, 0, rate, block) };
    TavriloAudioProcessor& processor = engine.processor();
    SimulatedPlayHead& playHead = engine.playHead();
};
} // namespace

// Every case restores what is valid in the chunk, leaves the rest as it was, and the
// processor still renders finite audio and takes the next good chunk.
TEST (StateChunkHostile, RestoresWhatIsValidAndKeepsRendering)
{
    // Kept outside the table because both the chunk and the check of the overlong case use it;
    // that check captures it by reference, so it has to outlive the loop.
    const auto overlongName = repeated ("n", 1000000);
    struct Case
    {
        const char* name;
        std::string chunk;
        std::function<void (RestoringHost&)> check;
    };
    // Some chunks are joined from pieces: the one with a zero byte inside adds it as a separate
    // std::string, since a plain literal would be cut off there. The nesting cases lie on both
    // sides of the reader's limit of 64 levels.
    const Case cases[] = {
        { "malformed JSON", "{\"pads\":[\"/a.wav\"],\"numParts\":3",
            [] (RestoringHost& host) {
                // Only the closing brace is missing, yet the pads and the parts count that stand
                // before the error are not applied either.
                EXPECT_EQ (host.settings().getPadPath (0), "");
                EXPECT_EQ (host.settings().numParts.get(), 1);
            } },
        { "wrong types",
            "{\"pads\":[\"/a.wav\",5,null],\"numParts\":\"3\",\"bpm\":\"fast\",\"midiNotes\":\"x\",\"padProbs\":{\"0\":0},"
            "\"modProbs\":[0,0],\"projectName\":7,\"activePart\":[2],\"midiProbCC\":[\"1\",{},[]],\"themeName\":false}",
            [] (RestoringHost& host) {
                auto& s = host.settings();
                // The pads array is valid as a whole, so its first entry is taken while the null
                // at index 2 gives an empty pad. The other keys have the wrong type and leave the
                // defaults, even where the text looks like a number, as in numParts "3".
                EXPECT_EQ (s.getPadPath (0), "/a.wav");
                EXPECT_EQ (s.getPadPath (2), "");
                EXPECT_EQ (s.numParts.get(), 1);
                EXPECT_EQ (s.bpm.get(), 120.0);
                EXPECT_EQ (s.midiNotes[0].get(), 36);
                EXPECT_EQ (s.padProbabilities[0].get(), 1.0f);
                EXPECT_EQ (s.probabilities.getWeight (ModifierType::Reverse), 1.0f);
                EXPECT_EQ (s.projectName, "Untitled Project");
                EXPECT_EQ (s.activePart.get(), 0);
                EXPECT_EQ (s.midiProbCC[0].get(), -1);
                EXPECT_EQ (s.getThemeName(), "Neon Rave (Dark)");
            } },
        { "huge arrays",
            "{\"pads\":[" + repeated ("\"/p.wav\",", 100000) + "\"/p.wav\"],\"midiProbCC\":[" + repeated ("5,", 100000) + "5]}",
            [] (RestoringHost& host) {
                // The array has 100001 entries; the pads take the first numPads of them and the
                // rest has no effect.
                for (int pad = 0; pad < numPads; ++pad)
                    EXPECT_EQ (host.settings().getPadPath (pad), "/p.wav");
                EXPECT_EQ (host.settings().midiProbCC[25].get(), 5);
            } },
        { "deep nesting", "{\"pads\":[\"/a.wav\"],\"x\":" + repeated ("[", 100000),
            [] (RestoringHost& host) { EXPECT_EQ (host.settings().getPadPath (0), ""); } },
        { "nesting within the limit", "{\"pads\":[\"/a.wav\"],\"x\":" + repeated ("[", 60) + repeated ("]", 60) + "}",
            [] (RestoringHost& host) { EXPECT_EQ (host.settings().getPadPath (0), "/a.wav"); } },
        { "absurd numbers",
            "{\"pads\":[],\"numParts\":1e308,\"activePart\":-1e308,\"barsBetweenModifiers\":1e999,\"bpm\":1e999,"
            "\"midiNotes\":[1e300,-5,3.7,123456789012345678901234567890],\"modifierToggleMidiNote\":-1e999,"
            "\"backgroundMode\":99999999999999999999,\"animationSpeed\":1e300,\"padProbs\":[1e999,-1e999,-0,2],"
            "\"modProbs\":{\"t0\":1e999,\"t1\":-1e999,\"t2\":123456789012345678901234567890,\"t3\":-0,\"t4\":-1e300}}",
            [] (RestoringHost& host) {
                auto& s = host.settings();
                // 1e308 is huge but finite, so it is held to the range and gives 4. The 1e999 used
                // for bars and bpm reads as infinity, has no usable value and leaves the defaults
                // 4 and 120.
                EXPECT_EQ (s.numParts.get(), 4);
                EXPECT_EQ (s.activePart.get(), 0);
                EXPECT_EQ (s.barsBetweenModifiers.get(), 4);
                EXPECT_EQ (s.bpm.get(), 120.0);
                // A note too large for an integer keeps the old value, here 36 and 39, and is not
                // held to a range. The small values are taken as they come: -5 stays -5 and 3.7 is
                // cut to 3.
                EXPECT_EQ (s.midiNotes[0].get(), 36);
                EXPECT_EQ (s.midiNotes[1].get(), -5);
                EXPECT_EQ (s.midiNotes[2].get(), 3);
                EXPECT_EQ (s.midiNotes[3].get(), 39);
                EXPECT_EQ (s.modifierToggleMidiNote.get(), -1);
                EXPECT_EQ (s.backgroundMode.get(), 1000);
                EXPECT_TRUE (std::isfinite (s.animationSpeed.get()));
                // Infinite pad probabilities keep the old 1.0, for minus infinity as well. The
                // finite ones are held to 0 to 1, so -0 gives 0 and 2 gives 1.
                EXPECT_EQ (s.padProbabilities[0].get(), 1.0f);
                EXPECT_EQ (s.padProbabilities[1].get(), 1.0f);
                EXPECT_EQ (s.padProbabilities[2].get(), 0.0f);
                EXPECT_EQ (s.padProbabilities[3].get(), 1.0f);
                // The keys t0 to t4 are read back as modifier types 0 to 4. Unlike the pad
                // probabilities, an infinite weight becomes 0 and does not keep the old value,
                // while the finite 30-digit number is held to 1.
                EXPECT_EQ (s.probabilities.getWeight (static_cast<ModifierType> (0)), 0.0f) << "not finite: weight 0";
                EXPECT_EQ (s.probabilities.getWeight (static_cast<ModifierType> (1)), 0.0f);
                EXPECT_EQ (s.probabilities.getWeight (static_cast<ModifierType> (2)), 1.0f);
                EXPECT_EQ (s.probabilities.getWeight (static_cast<ModifierType> (3)), 0.0f);
                EXPECT_EQ (s.probabilities.getWeight (static_cast<ModifierType> (4)), 0.0f);
            } },
        { "negative counts", "{\"pads\":[],\"numParts\":-3,\"barsBetweenModifiers\":-7,\"activePart\":-1}",
            [] (RestoringHost& host) {
                EXPECT_EQ (host.settings().numParts.get(), 1);
                EXPECT_EQ (host.settings().barsBetweenModifiers.get(), 1);
                EXPECT_EQ (host.settings().activePart.get(), 0);
            } },
        { "overlong strings", "{\"pads\":[\"/" + repeated ("p", 100000) + "\"],\"projectName\":\"" + overlongName + "\"}",
            [&] (RestoringHost& host) {
                // One slash and 100000 letters make 100001 characters. The length limit for paths
                // applies when the pad is loaded, not when the path is stored.
                EXPECT_EQ (host.settings().getPadPath (0).length(), 100001) << "the stored path stays";
                EXPECT_EQ (host.settings().projectName.length(), static_cast<int> (overlongName.size()));
            } },
        { "invalid UTF-8", "{\"pads\":[\"/tmp/\xC3\x28.wav\"],\"projectName\":\"\xFF\"}",
            [] (RestoringHost& host) {
                // The byte C3 announces a two-byte character, but 28 is an ordinary opening
                // bracket. So only C3 is replaced by U+FFFD, and the bracket stays in the path.
                EXPECT_EQ (host.settings().getPadPath (0), juce::String::fromUTF8 ("/tmp/\xEF\xBF\xBD(.wav"));
                EXPECT_EQ (host.settings().projectName, juce::String::fromUTF8 ("\xEF\xBF\xBD"));
            } },
        { "NaN spelled out", "{\"pads\":[\"/a.wav\"],\"bpm\":NaN}",
            [] (RestoringHost& host) { EXPECT_EQ (host.settings().getPadPath (0), ""); } },
        { "larger than the limit", "{\"pads\":[\"/a.wav\"],\"x\":\"" + repeated ("x", StateChunkReader::maxChunkBytes) + "\"}",
            [] (RestoringHost& host) { EXPECT_EQ (host.settings().getPadPath (0), ""); } },
        { "zero bytes inside", std::string ("{\"pads\":[\"/a.wav\"]}") + std::string (1, '\0') + "\xFF[[[[",
            [] (RestoringHost& host) { EXPECT_EQ (host.settings().getPadPath (0), "/a.wav"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RestoringHost host;
        host.restore (c.chunk);
        // The check runs before the reload, so it sees what the restore itself left in the
        // settings.
        c.check (host);
        EXPECT_TRUE (host.reloadNow());
        EXPECT_TRUE (host.rendersFiniteAudio());

        // The good chunk goes to the same processor that has just taken the bad one, which shows
        // that a refusal does not block later restores.
        host.restore ("{\"pads\":[],\"numParts\":2,\"bpm\":90}");
        EXPECT_EQ (host.settings().numParts.get(), 2) << "a good chunk still restores";
        EXPECT_EQ (host.settings().bpm.get(), 90.0);
        EXPECT_TRUE (host.rendersFiniteAudio (4));
    }
}

// Pad 2's path names something that is not a loadable sample: it is refused with one
// line, the pad stays empty, its path stays stored, and pad 1 loads as usual.
TEST (StateChunkHostile, PadPathsThatAreNotSamplesAreRefused)
{
    testaudio::TempFolder temp;
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (testaudio::writeAudioFile (tone, testaudio::sine (2, 24000, rate, 330.0), rate));
    // Opening a named pipe for reading blocks until a writer appears, so a loader that tried it
    // would hang.
    unusualfiles::Fifo pipe (temp.file ("pipe.wav"));
    ASSERT_TRUE (pipe.created);
    // The name ends like an audio file and the path is a link, so the refusal has to depend on
    // what the link leads to.
    const auto zeroLink = temp.file ("zero.mp3");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (zeroLink, true));
    // The file is 4096 bytes over the limit, and being sparse it need not take up that much disk
    // space.
    const auto huge = temp.file ("huge.wav");
    ASSERT_TRUE (unusualfiles::makeSparseFile (huge, SampleFileCheck::maxFileBytes + 4096));
    // This one is an ordinary small file and gets past the path checks. It fails only on decoding,
    // which is why its message comes from the sample loader and not from the state restore.
    const auto garbage = temp.file ("garbage.wav");
    ASSERT_TRUE (garbage.replaceWithText ("RIFF, but not audio"));
    // A slash, 5000 letters and ".wav" make 5005 bytes, the number in the expected message.
    const auto longPath = "/" + juce::String::repeatedString ("d", 5000) + ".wav";

    struct Case
    {
        const char* name;
        juce::String path;
        juce::String line;
    };
    // Builds the message shared by the refusals that name both a reason and the path. The cases
    // with other wording, such as missing files and the overlong path, write their line out in
    // full.
    const auto refused = [] (const juce::String& what, const juce::String& path) {
        return "State restore: refused pad 2, the path " + what + " -> " + path;
    };
    // The path with a line break is expected with a question mark in its place, so that a path
    // cannot split one message over two log lines.
    const Case cases[] = {
        { "a folder", temp.folder.getFullPathName(), refused ("is a directory", temp.folder.getFullPathName()) },
        { "/dev/zero", "/dev/zero", refused ("is a device, pipe or socket, not a regular file", "/dev/zero") },
        { "/dev/urandom", "/dev/urandom", refused ("is a device, pipe or socket, not a regular file", "/dev/urandom") },
        { "a named pipe", pipe.file.getFullPathName(),
            refused ("is a device, pipe or socket, not a regular file", pipe.file.getFullPathName()) },
        { "a link to /dev/zero", zeroLink.getFullPathName(),
            refused ("is a device, pipe or socket, not a regular file", zeroLink.getFullPathName()) },
        { "a huge file", huge.getFullPathName(), refused ("is larger than 1024 MiB", huge.getFullPathName()) },
        { "a path too long", longPath, "State restore: refused pad 2, the path is longer than 4096 bytes (5005 bytes)" },
        { "a relative path", "loops/tone.wav", "State restore: missing file for pad 2 -> loops/tone.wav" },
        { "a line break in a missing path", "/tmp/no\nsuch.wav", "State restore: missing file for pad 2 -> /tmp/no?such.wav" },
        { "a file that is not audio", garbage.getFullPathName(), "Sample loader: failed to decode pad 2 from " + garbage.getFullPathName() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Created before the host, so it catches what the restore logs and is destroyed only after
        // the host is gone.
        LogCapture log;
        RestoringHost host;
        // Should the loader ever open the pipe again, it is let go before the host
        // is torn down, so that the test fails instead of hanging.
        const struct PipeRelease
        {
            const unusualfiles::Fifo& fifo;
            // Locals are destroyed in reverse order, so this runs before the host's destructor; it
            // also runs when an ASSERT leaves the test early.
            ~PipeRelease() { fifo.releaseReaders(); }
        } pipeRelease { pipe };
        auto* object = new juce::DynamicObject();
        // From here on the var owns the object by reference count, so it needs no delete.
        juce::var state (object);
        // The good file is at index 0 and the case's path at index 1, which the messages call pad
        // 2. The JSON writer takes care of escaping, for instance of the line break.
        object->setProperty ("pads", juce::Array<juce::var> { tone.getFullPathName(), c.path });
        host.restore (juce::JSON::toString (state).toStdString());

        // With the loader still busy, the checks below would say nothing, so the case stops here.
        ASSERT_TRUE (host.reloadNow()) << "the loader must not be held";
        EXPECT_TRUE (host.rendersFiniteAudio (4));
        EXPECT_TRUE (log.waitFor (c.line)) << log.texts().joinIntoString ("\n");
        // Only the text of each line is compared and not their number, so a second reload that
        // logs the same line does not fail the test.
        for (const auto& line : log.texts())
            EXPECT_EQ (line, c.line) << "one line per refusal, nothing else";
        EXPECT_TRUE (host.processor.getBufferManager().getBuffer (0)->hasAudioLoaded());
        EXPECT_FALSE (host.processor.getBufferManager().getBuffer (1)->hasAudioLoaded());
        EXPECT_EQ (host.settings().getPadPath (1), c.path) << "the stored path stays";
    }
}

// A path with a character outside the basic plane is saved as an escaped surrogate
// pair; it must come back as the same path and load.
TEST (StateChunkHostile, PathsWithAnyCharacterSurviveSaveAndRestore)
{
    // Declared first and so destroyed last, which keeps the folder in place until both processors
    // are gone.
    testaudio::TempFolder temp;
    const auto tone = temp.file (juce::String::fromUTF8 ("riff \xF0\x9F\x8E\xB8 caf\xC3\xA9.wav"));
    ASSERT_TRUE (testaudio::writeAudioFile (tone, testaudio::sine (2, 24000, rate, 330.0), rate));

    RestoringHost saving;
    saving.settings().setPadPath (5, tone.getFullPathName());
    juce::MemoryBlock chunk;
    saving.processor.getStateInformation (chunk);

    // A second processor with its own settings, so the path can only have come from the chunk.
    RestoringHost restoring;
    restoring.processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    EXPECT_EQ (restoring.settings().getPadPath (5), tone.getFullPathName());
    ASSERT_TRUE (restoring.reloadNow());
    EXPECT_TRUE (restoring.rendersFiniteAudio (2));
    // Loading is the stronger check: it succeeds only if the restored path still names the file on
    // disk.
    EXPECT_TRUE (restoring.processor.getBufferManager().getBuffer (5)->hasAudioLoaded());
}
} // namespace state_chunk_hostile_test
