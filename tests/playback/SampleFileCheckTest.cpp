/*
 * Checks that only regular files within the size and path limits get as far as being loaded, at
 * three levels: the check itself, the decoder, and the bank's load request. The fixture gives its
 * tests a temporary folder holding a short real tone and a named pipe, so a refusal can be set
 * against a file that must still work. The decoder and bank tests both end by loading that tone,
 * which shows that the refusals do not come from rejecting everything.
 */
#include "playback/SampleFileCheck.h"
#include "playback/AudioBufferManager.h"
#include "support/LogCapture.h"
#include "support/TestAudio.h"
#include "support/UnusualFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace sample_file_check_test
{

using namespace zarnquill;

namespace
{
using Verdict = SampleFileCheck::Verdict;

struct UnusualFilesFixture : public ::testing::Test
{
    // EXPECT is used because the ASSERT macros return from the function, which a constructor does
    // not allow.
    UnusualFilesFixture()
    {
        EXPECT_TRUE (testaudio::writeAudioFile (tone, testaudio::sine (2, 4410, 44100.0, 440.0), 44100.0));
        EXPECT_TRUE (pipe.created);
    }

    // Must stay first: members are initialised in declaration order, and both tone and pipe call
    // temp.file().
    testaudio::TempFolder temp;
    juce::File tone = temp.file ("tone.wav");
    unusualfiles::Fifo pipe { temp.file ("pipe.wav") };
};
} // namespace

TEST_F (UnusualFilesFixture, OnlyRegularFilesWithinTheLimitsAreLoadable)
{
    const auto zeroLink = temp.file ("zero.mp3");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (zeroLink, true));
    const auto huge = temp.file ("huge.wav");
    const auto atLimit = temp.file ("limit.wav");
    // The two sizes pin the limit as inclusive: exactly maxFileBytes is loadable, one byte more is
    // tooLarge.
    ASSERT_TRUE (unusualfiles::makeSparseFile (huge, SampleFileCheck::maxFileBytes + 1));
    ASSERT_TRUE (unusualfiles::makeSparseFile (atLimit, SampleFileCheck::maxFileBytes));

    struct Case
    {
        const char* name;
        juce::File file;
        Verdict verdict;
    };
    // The limit-sized file holds no audio yet counts as loadable, so the verdict concerns the kind
    // and size of file, not its contents. The link is judged by its target, despite its .mp3 name.
    const Case cases[] = {
        { "a sample", tone, Verdict::loadable },
        { "a file at the size limit", atLimit, Verdict::loadable },
        { "missing", temp.file ("gone.wav"), Verdict::missing },
        { "no file at all", juce::File(), Verdict::missing },
        { "a folder", temp.folder, Verdict::directory },
        { "/dev/zero", juce::File ("/dev/zero"), Verdict::notRegularFile },
        { "/dev/urandom", juce::File ("/dev/urandom"), Verdict::notRegularFile },
        { "a named pipe", pipe.file, Verdict::notRegularFile },
        { "a link to /dev/zero", zeroLink, Verdict::notRegularFile },
        { "one byte over the size limit", huge, Verdict::tooLarge },
        { "a path longer than any file's", juce::File ("/" + juce::String::repeatedString ("a", 5000)), Verdict::pathTooLong },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (SampleFileCheck::check (c.file), c.verdict) << c.name;
        Verdict opened {};
        const auto stream = SampleFileCheck::openVerified (c.file, opened);
        EXPECT_EQ (opened, c.verdict) << c.name;
        // A stream comes back exactly when the verdict is loadable.
        EXPECT_EQ (stream != nullptr, c.verdict == Verdict::loadable) << c.name;
    }
}

TEST (SampleFileCheck, PathsInLogLinesStayOnOneLine)
{
    // Each control character becomes one question mark, so \r\t gives two. The literal is split
    // because a hex escape would otherwise take the following d as another digit.
    EXPECT_EQ (SampleFileCheck::printablePath ("/tmp/a\nb\r\tc\x7f"
                                               "d.wav"),
        "/tmp/a?b??c?d.wav");
    const auto accented = juce::String::fromUTF8 ("/tmp/caf\xC3\xA9.wav");
    EXPECT_EQ (SampleFileCheck::printablePath (accented), accented);
}

// Opening a pipe waits for a writer; the decoder must come back at once instead.
TEST_F (UnusualFilesFixture, DecoderDoesNotWaitOnAPipeOrReadADevice)
{
    const auto zeroLink = temp.file ("zero.mp3");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (zeroLink, true));

    for (const auto& file : { pipe.file, zeroLink })
    {
        // Runs on its own thread so that a blocked open shows up as a timeout here.
        auto decoding = std::async (std::launch::async, [file] {
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            return AudioFileDecoder::decodeFile (file, formats, 44100.0, true);
        });
        if (decoding.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
        {
            // Must come before FAIL, which returns: the destructor of a future from std::async
            // waits for its task, so a reader still stuck on the pipe would hang the test.
            pipe.releaseReaders();
            FAIL() << "decoding " << file.getFullPathName() << " blocked";
        }
        EXPECT_EQ (decoding.get(), nullptr) << file.getFullPathName();
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto data = AudioFileDecoder::decodeFile (tone, formats, 44100.0, true);
    ASSERT_NE (data, nullptr) << "regular files still decode through the checked stream";
    // The source and target rates are both 44100, so the 4410 samples keep their count.
    EXPECT_EQ (data->samples.getNumSamples(), 4410);
    EXPECT_NEAR (testaudio::peak (data->samples), 0.5f, 0.01f);
}

TEST_F (UnusualFilesFixture, BankRefusesWhatIsNotARegularFileWithOneLogLine)
{
    AudioBufferManager bank;
    bank.prepare (44100.0, 512);
    LogCapture log;

    struct Case
    {
        juce::File file;
        // Pad index 3 is logged as pad 4, since the message counts from one.
        juce::String line; // empty: refused quietly (the caller reports a missing file)
    };
    const Case cases[] = {
        { pipe.file, "Sample loader: refused pad 4, the path is a device, pipe or socket, not a regular file -> " + pipe.file.getFullPathName() },
        { temp.folder, "Sample loader: refused pad 4, the path is a directory -> " + temp.folder.getFullPathName() },
        { temp.file ("gone.wav"), {} },
    };
    for (const auto& c : cases)
    {
        const auto before = log.texts().size();
        EXPECT_FALSE (bank.requestLoadAudioFile (3, c.file)) << c.file.getFullPathName();
        const auto lines = log.texts();
        if (c.line.isEmpty())
        {
            EXPECT_EQ (lines.size(), before);
        }
        else
        {
            // ASSERT stops the test here, because lines[before] would be out of range if nothing
            // had been logged.
            ASSERT_EQ (lines.size(), before + 1);
            EXPECT_EQ (lines[before], c.line);
        }
    }
    EXPECT_FALSE (bank.hasLoadsInFlight());

    // The same pad still accepts a good file after the refusals. The loader must be idle before
    // applyPendingLoads, which comes before the buffer is inspected.
    ASSERT_TRUE (bank.requestLoadAudioFile (3, tone));
    ASSERT_TRUE (bank.waitForLoaderIdle (10000));
    bank.applyPendingLoads (false);
    EXPECT_TRUE (bank.getBuffer (3)->hasAudioLoaded());
}
} // namespace sample_file_check_test
