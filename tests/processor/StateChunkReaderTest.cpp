/*
 * Tests the chunk reader by itself, without a processor. The first test calls only prepare and
 * looks at the reason for refusal; the others go through parse and look at the value that comes
 * back and at the log. Together they cover depth and size limits, numbers too large for an
 * integer, and text that is not valid UTF-8. A refused chunk gives a void value, and only the size
 * and depth refusals write a log line.
 */
#include "processor/StateChunkReader.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace state_chunk_reader_test
{

using namespace zarnquill;

namespace
{
using Refusal = StateChunkReader::Refusal;

std::string repeated (const std::string& piece, size_t count)
{
    std::string result;
    result.reserve (piece.size() * count);
    for (size_t i = 0; i < count; ++i)
        result += piece;
    return result;
}

juce::var parse (const std::string& text)
{
    return StateChunkReader::parse (text.data(), static_cast<int> (text.size()));
}

juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
} // namespace

// What the reader refuses before the parser sees it, and what it hands on.
TEST (StateChunkReader, RefusesOnlyWhatWouldHurtTheParser)
{
    struct Case
    {
        const char* name;
        std::string text;
        Refusal refusal;
    };
    // The limit includes level 64, and objects count like arrays: one outer brace and 64 inner
    // ones make 65. Closers without an opener must not push the count below zero, or 100 of them
    // followed by 65 openers would seem to end at -35. A minus outside a string needs a number
    // after it, with spaces allowed in between.
    const Case cases[] = {
        { "64 levels", repeated ("[", 64) + repeated ("]", 64), Refusal::none },
        { "65 levels", repeated ("[", 65) + repeated ("]", 65), Refusal::tooDeep },
        { "100 000 open brackets", repeated ("[", 100000), Refusal::tooDeep },
        { "objects count too", "{\"a\":" + repeated ("{\"a\":", 64) + "1" + repeated ("}", 65), Refusal::tooDeep },
        { "brackets inside strings do not count", "{\"pads\":[\"" + repeated ("[{", 1000) + "\"]}", Refusal::none },
        { "single-quoted strings too", "['" + repeated ("[", 1000) + "']", Refusal::none },
        { "an escaped quote does not end a string", "[\"\\\"" + repeated ("[", 1000) + "\"]", Refusal::none },
        { "stray closers do not buy depth", repeated ("]", 100) + repeated ("[", 65), Refusal::tooDeep },
        { "trailing minus", "[-", Refusal::malformed },
        { "minus without a number", "[-x]", Refusal::malformed },
        { "minus, spaces, number", "[- 5]", Refusal::none },
        { "minus in a string", "[\"-\"]", Refusal::none },
        { "negative exponent", "[1e-5]", Refusal::none },
    };
    for (const auto& c : cases)
        EXPECT_EQ (StateChunkReader::prepare (c.text.data(), c.text.size()).refusal, c.refusal) << c.name;
}

TEST (StateChunkReader, SizeAndDepthRefusalsAreLoggedOnce)
{
    struct Case
    {
        const char* name;
        std::string text;
        juce::String line;
    };
    // The wrapping adds 13 characters to the 4194304 letters, so the chunk has 4194317 bytes and
    // is just over the limit.
    const auto large = "{\"pads\":[\"" + std::string (StateChunkReader::maxChunkBytes, 'a') + "\"]}";
    const Case cases[] = {
        { "deep", repeated ("[", 100000), "State restore: chunk nests deeper than 64 levels; nothing restored" },
        { "large", large,
            "State restore: chunk of " + juce::String (static_cast<int> (large.size())) + " bytes is larger than the limit of 4194304 bytes; nothing restored" },
        { "not JSON is quiet", "{\"pads\":", {} },
        { "a bare minus is quiet", "{\"pads\":[-", {} },
    };
    for (const auto& c : cases)
    {
        // A new capture for each case, so that lines from the one before are not counted.
        LogCapture log;
        EXPECT_TRUE (parse (c.text).isVoid()) << c.name;
        // An empty expected line means that the chunk must be refused without any message.
        if (c.line.isEmpty())
        {
            EXPECT_TRUE (log.texts().isEmpty()) << c.name;
        }
        else
        {
            // Comparing the whole list also fails if the same line is logged twice.
            EXPECT_EQ (log.texts(), juce::StringArray (c.line)) << c.name;
        }
    }
}

// Numbers the parser would overflow on come out as the nearest double it can read.
TEST (StateChunkReader, NumbersBeyondTheParsersIntegersBecomeDoubles)
{
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* text;
        double expected;
        bool isDouble;
    };
    // The flag tells whether the number arrives as a double or as an integer. 18 digits still fit
    // into 64 bits and 30 do not, but leading zeros do not count, so the long form of 42 stays an
    // integer. A zero with a huge exponent remains zero, while 1 with the same exponent becomes
    // infinity.
    const Case cases[] = {
        { "123456789012345678901234567890", 1.2345678901234567e29, true },
        { "-123456789012345678901234567890", -1.2345678901234567e29, true },
        { "99999999999999999999.5e3", 1.0e23, true },
        { "1e99999999999", infinity, true },
        { "-1e99999999999", -infinity, true },
        { "1e-99999999999", 0.0, true },
        { "0.000e99999999999", 0.0, true },
        { "1e999", infinity, true },
        { "1e308", 1e308, true },
        { "-0", 0.0, false },
        { "-0.0", 0.0, true },
        { "000000000000000000000000000042", 42.0, false },
        { "123456789012345678", 123456789012345678.0, false },
        { "0.1234567890123456789012345", 0.12345678901234568, true },
    };
    for (const auto& c : cases)
    {
        // The number is wrapped in an array and taken out again as element 0, so it is read as
        // part of a complete document.
        const auto value = parse (std::string ("[") + c.text + "]")[0];
        EXPECT_EQ (value.isDouble(), c.isDouble) << c.text;
        const auto number = static_cast<double> (value);
        // Infinity needs an exact comparison, because the difference of two infinities is not a
        // number and would fail EXPECT_NEAR. For finite values the tolerance is relative, so an
        // expected 0 has to be met exactly.
        if (std::isinf (c.expected))
        {
            EXPECT_EQ (number, c.expected) << c.text;
        }
        else
        {
            EXPECT_NEAR (number, c.expected, std::abs (c.expected) * 1e-15) << c.text;
        }
    }
}

TEST (StateChunkReader, TextArrivesAsValidUtf8)
{
    struct Case
    {
        const char* name;
        std::string chunk;
        juce::String expected;
    };
    // Each invalid byte gives one U+FFFD: the cut-off E2 82 gives two and the encoded surrogate ED
    // A0 80 three. Escaped surrogates count per escape, so a reversed pair gives two. The split
    // literal keeps the letter b from being read as a further hex digit.
    const Case cases[] = {
        { "invalid bytes become U+FFFD", "[\"/tmp/a\xff\xfe.wav\"]", utf8 ("/tmp/a\xEF\xBF\xBD\xEF\xBF\xBD.wav") },
        { "a truncated sequence", "[\"x\xE2\x82\"]", utf8 ("x\xEF\xBF\xBD\xEF\xBF\xBD") },
        { "an overlong encoding", "[\"\xC0\xAF\"]", utf8 ("\xEF\xBF\xBD\xEF\xBF\xBD") },
        { "an encoded surrogate", "[\"\xED\xA0\x80\"]", utf8 ("\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD") },
        { "valid text is kept", "[\"caf\xC3\xA9 \xF0\x9F\x98\x80\"]", utf8 ("caf\xC3\xA9 \xF0\x9F\x98\x80") },
        { "an escaped surrogate pair is one character", "[\"\\uD83D\\uDE00.wav\"]", utf8 ("\xF0\x9F\x98\x80.wav") },
        { "a lone escaped surrogate", "[\"a\\uD83Db\"]", utf8 ("a\xEF\xBF\xBD"
                                                               "b") },
        { "a reversed pair", "[\"\\uDE00\\uD83D\"]", utf8 ("\xEF\xBF\xBD\xEF\xBF\xBD") },
        { "other escapes are kept", "[\"\\u00e9\\n\\\"\"]", utf8 ("\xC3\xA9\n\"") },
    };
    for (const auto& c : cases)
    {
        const auto value = parse (c.chunk)[0];
        ASSERT_TRUE (value.isString()) << c.name;
        EXPECT_EQ (value.toString(), c.expected) << c.name;
        // The -1 means that the text is checked up to its terminating zero.
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (value.toString().toRawUTF8(), -1)) << c.name;
    }

    // The length is given because the literal has a zero inside: 11 characters, the zero and 4
    // braces make 16. The open braces after the zero would spoil the JSON if they were read.
    const std::string withZero ("{\"pads\":[]}\0{{{{", 16);
    EXPECT_TRUE (parse (withZero).isObject()) << "the text ends at the first zero byte";
}

// A pad path with a character outside the basic plane survives a save and restore
// (JUCE writes it as an escaped surrogate pair and would read that back broken).
TEST (StateChunkReader, SavedSurrogatePairsReadBack)
{
    const auto path = utf8 ("/tmp/loops/\xF0\x9F\x8E\xB8 riff.wav");
    auto* object = new juce::DynamicObject();
    juce::var state (object);
    object->setProperty ("pads", juce::Array<juce::var> { path });
    const auto text = juce::JSON::toString (state, false, 15);
    // This confirms that JUCE really wrote the character as an escaped pair; otherwise the check
    // below would pass without testing the repair. Case is ignored, since hex digits may be
    // written either way.
    ASSERT_TRUE (text.containsIgnoreCase ("\\ud83c\\udfb8")) << text;

    const auto restored = StateChunkReader::parse (text.toRawUTF8(), static_cast<int> (text.getNumBytesAsUTF8()));
    EXPECT_EQ (restored["pads"][0].toString(), path);
}
} // namespace state_chunk_reader_test
