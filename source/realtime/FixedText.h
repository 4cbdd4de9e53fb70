#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>
#include <cstring>

namespace zarnquill
{
// A short UTF-8 text stored inline, so that records holding it stay trivially
// copyable and can be built, copied and handed between threads without touching
// the heap. The audio thread composes modifier descriptions with it. Text that
// does not fit is cut at the last whole character.
template <size_t Capacity>
class FixedText
{
public:
    static_assert (Capacity >= 2, "room for at least one character and the terminator");

    FixedText() noexcept = default;
    FixedText (const char* text) noexcept { append (text); }

    static FixedText fromString (const juce::String& text) noexcept
    {
        FixedText result;
        result.append (text.toRawUTF8());
        return result;
    }

    const char* c_str() const noexcept { return data.data(); }
    size_t size() const noexcept { return length; }
    bool isEmpty() const noexcept { return length == 0; }
    static constexpr size_t capacity() noexcept { return Capacity - 1; }

    // Off the audio thread: builds a juce::String.
    juce::String toString() const { return juce::String::fromUTF8 (data.data(), static_cast<int> (length)); }

    void clear() noexcept
    {
        length = 0;
        data[0] = 0;
    }

    FixedText& append (const char* text) noexcept
    {
        if (text == nullptr)
            return *this;
        auto count = std::strlen (text);
        if (count > capacity() - length)
        {
            count = capacity() - length;
            // Never keep half of a multi-byte character.
            while (count > 0 && (static_cast<unsigned char> (text[count]) & 0xC0) == 0x80)
                --count;
        }
        std::memcpy (data.data() + length, text, count);
        length += count;
        data[length] = 0;
        return *this;
    }

    template <size_t Other>
    FixedText& append (const FixedText<Other>& other) noexcept
    {
        return append (other.c_str());
    }

    FixedText& appendInt (long long value) noexcept
    {
        char digits[24];
        int used = 0;
        const bool negative = value < 0;
        auto magnitude = negative ? 0ull - static_cast<unsigned long long> (value) : static_cast<unsigned long long> (value);
        do
        {
            digits[used++] = static_cast<char> ('0' + static_cast<int> (magnitude % 10));
            magnitude /= 10;
        } while (magnitude != 0);

        char text[26];
        int pos = 0;
        if (negative)
            text[pos++] = '-';
        while (used > 0)
            text[pos++] = digits[--used];
        text[pos] = 0;
        return append (text);
    }

    // Rounded to the nearest multiple of 10^-decimals (halves away from zero) and
    // written with exactly that many decimals, independent of the C locale.
    FixedText& appendFixed (double value, int decimals) noexcept
    {
        if (!std::isfinite (value))
            return append ("nan");
        decimals = juce::jlimit (0, 6, decimals);
        long long scale = 1;
        for (int i = 0; i < decimals; ++i)
            scale *= 10;
        const auto scaled = std::llround (value * static_cast<double> (scale));
        if (scaled < 0)
            append ("-");
        const auto magnitude = scaled < 0 ? -scaled : scaled;
        appendInt (magnitude / scale);
        if (decimals > 0)
        {
            append (".");
            auto fraction = magnitude % scale;
            for (long long digit = scale / 10; digit > 0; digit /= 10)
            {
                const char text[2] = { static_cast<char> ('0' + fraction / digit), 0 };
                append (text);
                fraction %= digit;
            }
        }
        return *this;
    }

    bool operator== (const char* text) const noexcept { return std::strcmp (data.data(), text == nullptr ? "" : text) == 0; }
    bool operator!= (const char* text) const noexcept { return !operator== (text); }
    template <size_t Other>
    bool operator== (const FixedText<Other>& other) const noexcept
    {
        return std::strcmp (data.data(), other.c_str()) == 0;
    }
    template <size_t Other>
    bool operator!= (const FixedText<Other>& other) const noexcept
    {
        return !operator== (other);
    }

private:
    std::array<char, Capacity> data {};
    size_t length = 0;
};
} // namespace zarnquill
