#include "StateChunkReader.h"

namespace zarnquill
{
namespace StateChunkReader
{
namespace
{
constexpr const char* replacementCharacter = "\xEF\xBF\xBD"; // U+FFFD

// Longer integer parts overflow the parser's 64-bit accumulator; longer exponents
// its int (and every such exponent gives infinity or zero anyway).
constexpr size_t maxIntegerDigits = 18;
constexpr size_t maxExponentDigits = 4;
// What a rewritten number keeps: as many digits as a double holds, an exponent that
// the parser reads as infinity or zero once it is beyond a double's range.
constexpr size_t keptSignificantDigits = 17;
constexpr long long exponentLimit = 999;

bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }
bool isAsciiSpace (char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

int hexValue (char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void appendUtf8 (std::string& out, juce::uint32 codePoint)
{
    if (codePoint < 0x80)
    {
        out += static_cast<char> (codePoint);
    }
    else if (codePoint < 0x800)
    {
        out += static_cast<char> (0xC0 | (codePoint >> 6));
        out += static_cast<char> (0x80 | (codePoint & 0x3F));
    }
    else if (codePoint < 0x10000)
    {
        out += static_cast<char> (0xE0 | (codePoint >> 12));
        out += static_cast<char> (0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char> (0x80 | (codePoint & 0x3F));
    }
    else
    {
        out += static_cast<char> (0xF0 | (codePoint >> 18));
        out += static_cast<char> (0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char> (0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char> (0x80 | (codePoint & 0x3F));
    }
}

// The bytes up to the first zero as strict UTF-8; every byte that does not start a
// well-formed sequence becomes U+FFFD.
std::string validUtf8 (const unsigned char* bytes, size_t size)
{
    std::string out;
    out.reserve (size);
    size_t i = 0;
    while (i < size && bytes[i] != 0)
    {
        const auto lead = bytes[i];
        if (lead < 0x80)
        {
            out += static_cast<char> (lead);
            ++i;
            continue;
        }

        size_t length = 0;
        juce::uint32 codePoint = 0, smallest = 0;
        if (lead >= 0xC2 && lead <= 0xDF)
        {
            length = 2;
            codePoint = lead & 0x1Fu;
            smallest = 0x80;
        }
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            length = 3;
            codePoint = lead & 0x0Fu;
            smallest = 0x800;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            length = 4;
            codePoint = lead & 0x07u;
            smallest = 0x10000;
        }

        bool valid = length > 0 && i + length <= size;
        for (size_t k = 1; valid && k < length; ++k)
        {
            const auto next = bytes[i + k];
            valid = (next & 0xC0) == 0x80;
            codePoint = (codePoint << 6) | (next & 0x3Fu);
        }
        valid = valid && codePoint >= smallest && codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);

        if (valid)
        {
            out.append (reinterpret_cast<const char*> (bytes + i), length);
            i += length;
        }
        else
        {
            out += replacementCharacter;
            ++i;
        }
    }
    return out;
}

// Reads "\uXXXX" at text[at]; -1 if it is not one.
long readUnicodeEscape (const std::string& text, size_t at)
{
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
        return -1;
    long value = 0;
    for (size_t k = at + 2; k < at + 6; ++k)
    {
        const auto digit = hexValue (text[k]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// Copies a quoted string starting at text[start] (the quote); returns the index
// after it. The parser takes escapes one character at a time, so a surrogate pair
// is written out as its character and a lone half as U+FFFD.
size_t copyString (const std::string& text, size_t start, std::string& out)
{
    const char quote = text[start];
    out += quote;
    size_t i = start + 1;
    while (i < text.size())
    {
        const char c = text[i];
        if (c == quote)
        {
            out += c;
            return i + 1;
        }
        if (c != '\\')
        {
            out += c;
            ++i;
            continue;
        }

        const auto unit = readUnicodeEscape (text, i);
        if (unit >= 0xD800 && unit <= 0xDBFF)
        {
            const auto low = readUnicodeEscape (text, i + 6);
            if (low >= 0xDC00 && low <= 0xDFFF)
            {
                appendUtf8 (out, 0x10000u + ((static_cast<juce::uint32> (unit) - 0xD800u) << 10) + (static_cast<juce::uint32> (low) - 0xDC00u));
                i += 12;
                continue;
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF)
        {
            out += "\\uFFFD";
            i += 6;
            continue;
        }

        out += c; // the backslash and the character it escapes
        if (i + 1 < text.size())
            out += text[i + 1];
        i += 2;
    }
    return i;
}

// Copies the number starting at text[start] (a digit; the sign was copied before);
// returns the index after it. The token is what the parser reads as one number:
// digits, an optional fraction and an optional exponent.
size_t copyNumber (const std::string& text, size_t start, std::string& out)
{
    std::string digits;
    size_t i = start;
    while (i < text.size() && isDigit (text[i]))
        digits += text[i++];
    const auto integerDigits = digits.size();

    if (i < text.size() && text[i] == '.')
    {
        ++i;
        while (i < text.size() && isDigit (text[i]))
            digits += text[i++];
    }

    bool exponentNegative = false;
    long long exponent = 0;
    size_t exponentDigits = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            exponentNegative = text[i++] == '-';
        while (i < text.size() && isDigit (text[i]))
        {
            const auto digit = text[i++] - '0';
            if (exponentDigits > 0 || digit != 0)
                ++exponentDigits;
            if (exponent < 1000000000LL)
                exponent = exponent * 10 + digit;
        }
    }

    const auto firstSignificant = digits.find_first_not_of ('0');
    const auto significantIntegerDigits = firstSignificant < integerDigits ? integerDigits - firstSignificant : size_t (0);
    if (significantIntegerDigits <= maxIntegerDigits && exponentDigits <= maxExponentDigits)
    {
        out.append (text, start, i - start);
        return i;
    }

    if (firstSignificant == std::string::npos)
    {
        out += "0.0";
        return i;
    }

    // d.ddd...e<power of ten of the first significant digit>
    const auto decimalExponent = static_cast<long long> (integerDigits) - static_cast<long long> (firstSignificant) - 1 + (exponentNegative ? -exponent : exponent);
    out += digits[firstSignificant];
    out += '.';
    const auto rest = digits.substr (firstSignificant + 1, keptSignificantDigits - 1);
    out += rest.empty() ? std::string ("0") : rest;
    out += 'e';
    out += std::to_string (juce::jlimit (-exponentLimit, exponentLimit, decimalExponent));
    return i;
}
} // namespace

Prepared prepare (const void* data, size_t sizeInBytes)
{
    Prepared result;
    if (sizeInBytes > maxChunkBytes)
    {
        result.refusal = Refusal::tooLarge;
        return result;
    }
    if (data == nullptr || sizeInBytes == 0)
        return result;

    const auto text = validUtf8 (static_cast<const unsigned char*> (data), sizeInBytes);
    auto& out = result.text;
    out.reserve (text.size());

    // The parser recurses for every '[' and '{' outside strings; counting all of them
    // (and never below zero) bounds its depth even in text it will reject.
    int depth = 0;
    size_t i = 0;
    while (i < text.size())
    {
        const char c = text[i];
        if (c == '"' || c == '\'')
        {
            i = copyString (text, i, out);
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxNestingDepth)
            {
                result.text.clear();
                result.refusal = Refusal::tooDeep;
                return result;
            }
            out += c;
            ++i;
        }
        else if (c == ']' || c == '}')
        {
            depth = juce::jmax (0, depth - 1);
            out += c;
            ++i;
        }
        else if (c == '-')
        {
            // The parser skips white space after a sign and then reads a digit
            // without looking, past the end of the text if need be.
            out += c;
            ++i;
            auto next = i;
            while (next < text.size() && isAsciiSpace (text[next]))
                ++next;
            if (next >= text.size() || !isDigit (text[next]))
            {
                result.text.clear();
                result.refusal = Refusal::malformed;
                return result;
            }
        }
        else if (isDigit (c))
        {
            i = copyNumber (text, i, out);
        }
        else
        {
            out += c;
            ++i;
        }
    }
    return result;
}

juce::var parse (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 1)
        return {};

    const auto prepared = prepare (data, static_cast<size_t> (sizeInBytes));
    switch (prepared.refusal)
    {
        case Refusal::tooLarge:
            juce::Logger::writeToLog ("State restore: chunk of " + juce::String (sizeInBytes) + " bytes is larger than the limit of " + juce::String (static_cast<juce::int64> (maxChunkBytes)) + " bytes; nothing restored");
            return {};
        case Refusal::tooDeep:
            juce::Logger::writeToLog ("State restore: chunk nests deeper than " + juce::String (maxNestingDepth) + " levels; nothing restored");
            return {};
        case Refusal::malformed:
            return {};
        case Refusal::none:
            break;
    }

    juce::var result;
    const auto text = juce::String::fromUTF8 (prepared.text.data(), static_cast<int> (prepared.text.size()));
    if (juce::JSON::parse (text, result).failed())
        return {};
    return result;
}
} // namespace StateChunkReader
} // namespace zarnquill
