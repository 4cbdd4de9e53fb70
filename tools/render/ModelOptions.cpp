/*
 * Parses the command-line values for weights, pad probabilities, cadence and forced modifiers into
 * plain settings. The list parsers split their text with splitPairs and read each value through
 * parseLevel, while modifier types go through parseModifierType wherever they occur. An empty
 * string means success; otherwise the text names the option and what was wrong with it.
 */
#include "ModelOptions.h"

#include "modifiers/ModifierVariants.h"
#include "modifiers/TextNumbers.h"

namespace zarnquill
{
namespace
{
using TextNumbers::parseNumber;

std::optional<int> parseWhole (const juce::String& text)
{
    return TextNumbers::parseWholeNumber (text, 9);
}

// The range is checked before narrowing to float. Text that is no number and a number outside 0 to
// 1 give the same empty result, so callers use one message for both.
std::optional<float> parseLevel (const juce::String& text)
{
    const auto value = parseNumber (text);
    if (!value || *value < 0.0 || *value > 1.0)
        return std::nullopt;
    return static_cast<float> (*value);
}

bool isAll (const juce::String& key)
{
    return key.equalsIgnoreCase ("all") || key == "*";
}

// Splits "a=1,b=2" into pairs; an error for an entry without "=".
juce::String splitPairs (const juce::String& option, const juce::String& value, std::vector<std::pair<juce::String, juce::String>>& pairs)
{
    const auto entries = juce::StringArray::fromTokens (value, ",", "");
    // A blank value is an error here, so an option given without entries does not pass as a
    // setting that changes nothing.
    if (value.trim().isEmpty())
        return option + " needs entries like all=0,3=1";
    for (const auto& entry : entries)
    {
        if (!entry.containsChar ('='))
            return option + " entry '" + entry.trim() + "' needs the form KEY=VALUE";
        // Only the first "=" separates, so any later one stays in the value.
        pairs.emplace_back (entry.upToFirstOccurrenceOf ("=", false, false).trim(), entry.fromFirstOccurrenceOf ("=", false, false).trim());
    }
    return {};
}

// "lo-hi" into two numbers.
bool splitRange (const juce::String& text, juce::String& lo, juce::String& hi)
{
    if (!text.containsChar ('-'))
        return false;
    // Splits at the first dash, so "2-8" gives 2 and 8, while "-2-8" has an empty lower part and
    // is refused.
    lo = text.upToFirstOccurrenceOf ("-", false, false);
    hi = text.fromFirstOccurrenceOf ("-", false, false);
    return lo.trim().isNotEmpty() && hi.trim().isNotEmpty();
}
} // namespace

std::optional<ModifierType> ModelOptions::parseModifierType (const juce::String& text)
{
    const auto trimmed = text.trim();
    // A whole number is taken as an index only. One outside the catalogue fails at once and is not
    // tried as a name.
    if (const auto number = parseWhole (trimmed))
    {
        if (*number >= 0 && *number < numCatalogueModifierTypes)
            return static_cast<ModifierType> (*number);
        return std::nullopt;
    }
    // Display names are tried before prototype names, so they win where a text matches both.
    for (int index = 0; index < numCatalogueModifierTypes; ++index)
        if (modifierTypeName (static_cast<ModifierType> (index)).equalsIgnoreCase (trimmed))
            return static_cast<ModifierType> (index);
    // Prototype names too, where they differ ("Reset").
    for (const auto& prototype : ModifierFactory::createAllPrototypes())
        if (const auto d = prototype->getDescriptor(); d.name.toString().equalsIgnoreCase (trimmed))
            return d.type;
    return std::nullopt;
}

juce::String ModelOptions::parseWeights (const juce::String& value, std::vector<WeightSetting>& out)
{
    std::vector<std::pair<juce::String, juce::String>> pairs;
    if (auto error = splitPairs ("--weights", value, pairs); error.isNotEmpty())
        return error;
    for (const auto& [key, text] : pairs)
    {
        WeightSetting setting;
        // For "all" the type stays empty, which stands for every type.
        if (!isAll (key))
        {
            setting.type = parseModifierType (key);
            if (!setting.type)
                return "--weights: unknown modifier type '" + key + "'";
        }
        const auto weight = parseLevel (text);
        if (!weight)
            return "--weights: weight for '" + key + "' must be from 0 to 1, not '" + text + "'";
        setting.weight = *weight;
        // Kept in written order, repeats included. After an error out may already hold the entries
        // before the bad one.
        out.push_back (setting);
    }
    return {};
}

juce::String ModelOptions::parsePadProbabilities (const juce::String& value, std::vector<PadProbabilitySetting>& out)
{
    std::vector<std::pair<juce::String, juce::String>> pairs;
    if (auto error = splitPairs ("--pad-probs", value, pairs); error.isNotEmpty())
        return error;
    for (const auto& [key, text] : pairs)
    {
        PadProbabilitySetting setting;
        if (!isAll (key))
        {
            const auto pad = parseWhole (key);
            if (!pad || *pad < 1 || *pad > 8)
                return "--pad-probs: pad must be 1 to 8 or all, not '" + key + "'";
            // Pads count from 1 in the text and from 0 in the setting, so "3=0.5" gives index 2.
            // For "all" the index stays at -1.
            setting.padIndex = *pad - 1;
        }
        const auto probability = parseLevel (text);
        if (!probability)
            return "--pad-probs: probability for '" + key + "' must be from 0 to 1, not '" + text + "'";
        setting.probability = *probability;
        out.push_back (setting);
    }
    return {};
}

juce::String ModelOptions::parseCadence (const juce::String& value, CadenceSetting& out)
{
    // Without a colon the argument is empty, so a bare "fixed" is refused by the checks below.
    const auto mode = value.upToFirstOccurrenceOf (":", false, false).trim().toLowerCase();
    const auto argument = value.fromFirstOccurrenceOf (":", false, false).trim();
    juce::String lo, hi;

    if (mode == "fixed")
    {
        const auto bars = parseWhole (argument);
        if (!bars || *bars < 1 || *bars > 256)
            return "--cadence fixed:N needs N from 1 to 256 bars, not '" + argument + "'";
        // The result is written only after the checks have passed, and only the fields of the
        // chosen mode. A refused value leaves the setting as it was.
        out.mode = 0;
        out.bars = *bars;
        return {};
    }
    if (mode == "variable")
    {
        // splitRange fills lo and hi, so it has to run first. The upper bound is parsed only if
        // the lower one was read, which keeps a failed split from being used.
        const auto a = splitRange (argument, lo, hi) ? parseWhole (lo) : std::nullopt;
        const auto b = a ? parseWhole (hi) : std::nullopt;
        if (!a || !b || *a < 1 || *b < *a || *b > 256)
            return "--cadence variable:MIN-MAX needs whole bars with 1 <= MIN <= MAX <= 256, not '" + argument + "'";
        out.mode = 1;
        out.minBars = *a;
        out.maxBars = *b;
        return {};
    }
    if (mode == "timed")
    {
        // Unlike the bar ranges, seconds may have fractions, and the lower bound must be above
        // zero. "timed:1.5-10" gives 1.5 and 10.
        const auto a = splitRange (argument, lo, hi) ? parseNumber (lo) : std::nullopt;
        const auto b = a ? parseNumber (hi) : std::nullopt;
        if (!a || !b || *a <= 0.0 || *b < *a || *b > 3600.0)
            return "--cadence timed:MIN-MAX needs seconds with 0 < MIN <= MAX <= 3600, not '" + argument + "'";
        out.mode = 2;
        out.minSeconds = *a;
        out.maxSeconds = *b;
        return {};
    }
    return "--cadence must be fixed:N, variable:MIN-MAX or timed:MIN-MAX, not '" + value + "'";
}

juce::String ModelOptions::parseForce (const juce::String& value, ForceSetting& out)
{
    const bool hasText = value.containsChar ('=');
    const auto typeText = hasText ? value.upToFirstOccurrenceOf ("=", false, false) : value;
    const auto type = parseModifierType (typeText);
    if (!type)
        return "--force: unknown modifier type '" + typeText.trim() + "'";
    if (*type == ModifierType::BufferDucking)
        return "--force: Ducking is never drawn and cannot be forced";
    out.type = *type;
    // "Delay" leaves the text unset, while "Delay=" sets it to an empty string, which still goes
    // through the check below.
    out.text = hasText ? std::optional<juce::String> (value.fromFirstOccurrenceOf ("=", false, false)) : std::nullopt;

    // Refuse settings the scheduler would have to leave out.
    if (out.text)
        for (const auto& prototype : ModifierFactory::createAllPrototypes())
            if (const auto d = prototype->getDescriptor(); d.type == out.type)
            {
                // A trial run against the prototype's descriptor: only the list of problems is
                // used, and the first one is reported. The result is already filled in by then, so
                // it counts only when no error is returned.
                juce::StringArray problems;
                ModifierVariants::applyForcedText (d, *out.text, problems);
                if (!problems.isEmpty())
                    return "--force: " + problems[0];
                break;
            }
    return {};
}
} // namespace zarnquill
