#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace zarnquill
{
// Turns the bytes a host hands back into the JSON value they hold. juce::JSON's
// parser trusts its text more than a chunk from disk deserves: it recurses once per
// nesting level (100 000 '[' overflow the stack), accumulates long integers and
// exponents in fixed-size integers (undefined behaviour past their range), reads past
// the end of the text after a trailing '-', steps over invalid UTF-8 by the lead
// byte alone, and decodes an escaped surrogate pair ("\uD83D\uDE00") as two broken
// halves, so a pad path with such a character would not survive a save and restore.
// One linear pass therefore checks the chunk and normalises what the parser would
// mishandle before the parser sees it.
namespace StateChunkReader
{
// A real chunk (eight paths, the preset bank) is far below this.
constexpr size_t maxChunkBytes = 4 * 1024 * 1024;
constexpr int maxNestingDepth = 64;

enum class Refusal
{
    none,
    tooLarge,
    tooDeep,
    malformed // a sign without a number after it: not JSON, and unsafe for the parser
};

struct Prepared
{
    // Valid UTF-8, cut at the first zero byte (where the parser's text would end),
    // numbers too long for the parser rewritten as equivalent short ones and
    // surrogate pair escapes replaced by the character itself.
    std::string text;
    Refusal refusal = Refusal::none;
};

Prepared prepare (const void* data, size_t sizeInBytes);

// The parsed value; void when the chunk is refused or is not JSON. A chunk refused
// for its size or depth writes one log line; text that is simply not JSON is
// ignored quietly.
juce::var parse (const void* data, int sizeInBytes);
} // namespace StateChunkReader
} // namespace zarnquill
