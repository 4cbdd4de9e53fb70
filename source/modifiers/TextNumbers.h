#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace zarnquill
{
// Strict number parsing for user-typed text (forced modifier settings, command
// lines): the whole text must be a finite number, nothing more.
namespace TextNumbers
{
inline std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || !trimmed.containsOnly ("0123456789.-+eE") || !trimmed.containsAnyOf ("0123456789"))
        return std::nullopt;
    const auto value = trimmed.getDoubleValue();
    if (!std::isfinite (value))
        return std::nullopt;
    return value;
}

// Digits only (no sign), at most maxDigits of them.
inline std::optional<int> parseWholeNumber (const juce::String& text, int maxDigits)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || trimmed.length() > maxDigits || !trimmed.containsOnly ("0123456789"))
        return std::nullopt;
    return trimmed.getIntValue();
}
} // namespace TextNumbers
} // namespace zarnquill
