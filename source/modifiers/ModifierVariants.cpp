/*
 * Turns a modifier prototype into a concrete modifier by filling in the settings its type uses and
 * extending its description with a readable summary. There are two routes: prepare draws the
 * settings from fixed tables through the caller's VariantDraws, while applyForcedText parses them
 * from text and collects complaints about parts it cannot use. Both work on a copy, so the
 * prototype can be reused, and a setting that is not filled in keeps the prototype's value. The
 * order of draws in prepare is part of its behaviour: changing it makes the same seed produce
 * different modifiers.
 */
#include "ModifierVariants.h"
#include "MusicalTime.h"
#include "TextNumbers.h"

namespace zarnquill
{
namespace
{
namespace T = ModifierVariantTables;

// Returns a reference into the table, so the table must outlive the result and must not be empty.
// The clamp keeps the access in bounds even if a VariantDraws implementation returns an index
// outside the requested size.
template <typename Table>
const auto& pick (const Table& table, VariantDraws& draws) noexcept
{
    const auto size = static_cast<int> (table.size());
    const auto index = juce::jlimit (0, size - 1, draws.nextIndex (size));
    return table[static_cast<size_t> (index)];
}

// Rounds instead of truncating, since 0.29 * 100 comes out just under 29 in floating point. It
// writes no percent sign; callers start their next piece of text with it.
void appendPercent (ModifierDescription& text, double value) noexcept
{
    text.appendInt (std::llround (value * 100.0));
}

void appendWhole (ModifierDescription& text, double value) noexcept
{
    text.appendInt (std::llround (value));
}

void appendFade (ModifierDescription& text, double bars) noexcept
{
    const auto whole = std::llround (bars);
    if (whole == 0)
        text.append ("instant");
    else if (whole == 1)
        text.append ("1 bar");
    else
        text.appendInt (whole).append (" bars");
}

// Twelve units of spread make one octave, so 24 reads as plus-minus 2 oct.
void appendPitchLabel (ModifierDescription& text, double spread) noexcept
{
    if (std::llround (spread) == 0)
    {
        text.append ("unison");
        return;
    }
    text.append ("\xc2\xb1"); // plus-minus sign
    text.appendInt (std::llround (spread / 12.0)).append (" oct");
}

// Shared by the lasting and the momentary granular effect, which then draw fadeBars from different
// tables. The texture is drawn too, though the description does not mention it.
void drawGranularCore (ModifierDescriptor& d, VariantDraws& draws) noexcept
{
    d.grainDensity = pick (T::densities, draws);
    d.grainSizeMs = pick (T::sizes, draws);
    d.grainPitchSpread = pick (T::pitches, draws);
    d.grainMix = pick (T::mixesThree, draws);
    d.grainTexture = pick (T::textures, draws);
}

// Call it after drawGranularCore, because it dereferences the optionals set there. The text ends
// with the bare mix number, so the caller must continue with "%".
void appendGranularCore (ModifierDescriptor& d) noexcept
{
    auto& text = d.description;
    text.append (" -> ");
    appendWhole (text, *d.grainDensity);
    text.append (" g/s | ");
    appendWhole (text, *d.grainSizeMs);
    text.append ("ms | ");
    appendPitchLabel (text, *d.grainPitchSpread);
    text.append (" | Mix ");
    appendPercent (text, *d.grainMix);
}
} // namespace

// Draws and describes one variant. Tempo and beats per bar matter to BufferAutoPan alone; the
// other types ignore them.
ModifierDescriptor ModifierVariants::prepare (const ModifierDescriptor& prototype, VariantDraws& draws, double bpm, int beatsPerBar) noexcept
{
    auto d = prototype;
    auto& text = d.description;

    switch (d.type)
    {
        case ModifierType::Speed:
        case ModifierType::Stretch:
        {
            // One draw serves both types; the type decides which table it comes from and which
            // field receives it. A value of 0.5 is described as "0.50x".
            const double value = d.type == ModifierType::Speed ? pick (T::speedFactors, draws) : pick (T::ratios, draws);
            (d.type == ModifierType::Speed ? d.speedFactor : d.stretchRatio) = value;
            text.append (" -> ").appendFixed (value, 2).append ("x");
            break;
        }
        case ModifierType::BeatSliceRandom:
        {
            const int count = pick (T::sliceCounts, draws);
            // Cleared first because appendInt adds to the existing text, and the number would
            // otherwise follow whatever the prototype held. The count is stored as text because a
            // forced variant may put free text in this field.
            d.sliceCountText.clear();
            d.sliceCountText.appendInt (count);
            text.append (" -> ").appendInt (count).append (" slices");
            break;
        }
        case ModifierType::ArpSlice:
        {
            d.arpSequenceLength = pick (T::seqLens, draws);
            d.arpGridSlices = pick (T::gridSliceCounts, draws);
            d.arpRepeatCycles = pick (T::repeatOptions, draws);
            text.append (" -> ").appendInt (*d.arpSequenceLength).append (" slice sequence / ");
            text.appendInt (*d.arpGridSlices).append (" slice grid / ").appendInt (*d.arpRepeatCycles);
            text.append (*d.arpRepeatCycles == 1 ? " cycle" : " cycles");
            break;
        }
        case ModifierType::SliceRepeater:
        {
            d.repeaterRepetitions = pick (T::repOptions, draws);
            d.repeaterGridSlices = pick (T::gridSliceCounts, draws);
            text.append (" -> Repeat x").appendInt (*d.repeaterRepetitions).append (" / ");
            text.appendInt (*d.repeaterGridSlices).append (" slice grid");
            break;
        }
        case ModifierType::PingPong:
        {
            // Each table entry pairs the value used for processing with the label shown, so the
            // two cannot drift apart.
            const auto& division = pick (T::divisions, draws);
            d.pingPongDivision = division.value;
            text.append (" -> ").append (division.label);
            break;
        }
        case ModifierType::BufferDelayOn:
        {
            d.delayDivision = ModifierShortText (pick (T::delayDivisionNames, draws));
            d.delayWet = pick (T::mixesFour, draws);
            d.delayFeedback = pick (T::fbs, draws);
            d.fadeBars = pick (T::fades, draws);
            // Both flags are drawn every time, whatever the earlier results, so this type always
            // makes the same number of requests to draws.
            d.delayPingPong = draws.nextBool();
            d.delayWowFlutter = draws.nextBool();
            text.append (" -> ").append (d.delayDivision).append (" | Wet ");
            appendPercent (text, *d.delayWet);
            text.append ("% | Feedback ");
            appendPercent (text, *d.delayFeedback);
            text.append ("% | Fade: ");
            appendFade (text, *d.fadeBars);
            if (*d.delayPingPong)
                text.append (" | Ping-Pong");
            if (*d.delayWowFlutter)
                text.append (" | Wow/Flutter");
            break;
        }
        case ModifierType::BufferReverbOn:
        {
            d.reverbWet = pick (T::mixesFour, draws);
            d.fadeBars = pick (T::fades, draws);
            text.append (" -> Wet ");
            appendPercent (text, *d.reverbWet);
            text.append ("% | Fade: ");
            appendFade (text, *d.fadeBars);
            break;
        }
        case ModifierType::BufferChorusOn:
        {
            // The draw order is depth, rate, mix, although the text lists mix first. Rearranging
            // the draws to match the text would change what a given seed produces.
            d.chorusDepth = pick (T::mixesFour, draws);
            d.chorusRateHz = pick (T::rates, draws);
            d.chorusMix = pick (T::mixesFour, draws);
            d.fadeBars = pick (T::fades, draws);
            text.append (" -> Mix ");
            appendPercent (text, *d.chorusMix);
            text.append ("% | Depth ").appendFixed (*d.chorusDepth, 2);
            text.append (" | Rate ").appendFixed (*d.chorusRateHz, 1).append (" Hz | Fade: ");
            appendFade (text, *d.fadeBars);
            break;
        }
        case ModifierType::BufferAutoPan:
        {
            const auto& period = pick (T::divBars, draws);
            d.panDepth = pick (T::mixesThree, draws);
            d.panMix = pick (T::mixesThree, draws);
            d.fadeBars = pick (T::fades, draws);
            const double secondsPerBar = MusicalTime { bpm, beatsPerBar, 4 }.secondsPerBar();
            const double periodSeconds = period.value * secondsPerBar;
            // The period is drawn in bars but stored as a rate in Hz: if a bar lasts 2 s, a period
            // of 2 bars is 4 s and the rate 1 / 4 = 0.25 Hz. The result is fixed for the tempo
            // passed in. The fallback of 2 Hz avoids dividing by zero when no positive period
            // comes out.
            d.panRateHz = periodSeconds > 0.0 ? 1.0 / periodSeconds : 2.0;
            text.append (" -> Mix ");
            appendPercent (text, *d.panMix);
            text.append ("% | Depth ").appendFixed (*d.panDepth, 2);
            text.append (" | Period: ").append (period.label).append (" | Fade: ");
            appendFade (text, *d.fadeBars);
            break;
        }
        case ModifierType::BufferSampleHoldLowPass:
        case ModifierType::BufferSampleHoldHighPass:
        {
            const auto& division = pick (T::divs, draws);
            d.sampleHoldDivision = division.value;
            text.append (" -> S&H rate: ").append (division.label);
            break;
        }
        case ModifierType::BufferGranularOn:
        {
            drawGranularCore (d, draws);
            d.fadeBars = pick (T::fades, draws);
            appendGranularCore (d);
            text.append ("% | Fade: ");
            appendFade (text, *d.fadeBars);
            break;
        }
        case ModifierType::BufferGranularMomentary:
        {
            drawGranularCore (d, draws);
            // Here fadeBars comes from the durations table and is shown as a plain length in bars,
            // not as a fade; the master filters below do the same.
            d.fadeBars = pick (T::durations, draws);
            appendGranularCore (d);
            text.append ("% | ");
            appendWhole (text, *d.fadeBars);
            text.append (" bars");
            break;
        }
        case ModifierType::MasterHighPass:
        case ModifierType::MasterLowPass:
        {
            d.fadeBars = pick (T::durations, draws);
            // The flag chooses between two filter movements, and the description names the one
            // drawn.
            d.masterFilterJump = draws.nextBool();
            text.append (" -> ");
            appendWhole (text, *d.fadeBars);
            text.append (" bars | ").append (*d.masterFilterJump ? "Jump to target then decay" : "Ramp up then ramp down");
            break;
        }
        // Nothing to draw for this type or for SwapModifierStack: only the description grows.
        case ModifierType::SwitchPart:
            text.append (" -> Switch Part");
            break;
        case ModifierType::QuarterNoteBurst:
            d.burstBars = pick (T::barsOptions, draws);
            text.append (" -> ").appendInt (*d.burstBars).append (*d.burstBars == 1 ? " bar" : " bars");
            break;
        case ModifierType::SwapModifierStack:
            text.append (" -> Rotate stacks");
            break;
        // Types without a case come back as an unchanged copy of the prototype, and no random
        // number is consumed.
        default:
            break;
    }
    return d;
}

// ---------------------------------------------------------------------------------
// Forced variants

namespace
{
using TextNumbers::parseNumber;

// A positive whole number of at most six digits.
std::optional<int> parsePositiveWhole (const juce::String& text)
{
    // Six digits allow at most 999999, which fits an int. Zero can parse as a whole number, so the
    // next test rejects it separately.
    const auto value = TextNumbers::parseWholeNumber (text, 6);
    if (!value || *value < 1)
        return std::nullopt;
    return value;
}

juce::StringArray splitFields (const juce::String& text, int maxFields, const juce::String& typeName, juce::StringArray& problems)
{
    // Empty fields between separators are kept, so positions stay meaningful: "8||4" gives "8", ""
    // and "4". Surplus fields are reported once and cut off, while the leading ones remain in use.
    auto fields = juce::StringArray::fromTokens (text, "|", "");
    if (fields.size() > maxFields)
    {
        problems.add ("only " + juce::String (maxFields) + " fields separated by '|' are used for " + typeName + ", not '" + text + "'");
        fields.removeRange (maxFields, fields.size() - maxFields);
    }
    return fields;
}

// Whole numbers separated by "|" into the given fields in order; empty fields are
// skipped quietly, unusable ones reported.
void readWholeNumbers (const juce::String& text, std::initializer_list<std::optional<int>*> targets, const juce::String& typeName,
    juce::StringArray& problems)
{
    // The order of targets defines the meaning of each field. With three targets, "8||4" sets the
    // first to 8, leaves the second at the prototype's value and sets the third to 4.
    const auto fields = splitFields (text, static_cast<int> (targets.size()), typeName, problems);
    int index = 0;
    for (auto* target : targets)
    {
        // Fewer fields than targets is fine: the remaining targets keep what the prototype gave
        // them.
        if (index >= fields.size())
            break;
        const auto& field = fields[index++];
        if (field.trim().isEmpty())
            continue;
        // A bad field leaves its target untouched and does not stop the fields after it from being
        // read.
        if (const auto value = parsePositiveWhole (field))
            *target = *value;
        else
            problems.add ("'" + field.trim() + "' is not a whole number above 0 for " + typeName);
    }
}

// Reads up to three fields: divisions separated by commas, wet level, feedback. For example
// "1/8,1/4|0.5|fb:0.3" adds " -> 1/8,1/4 | Wet 50% | Feedback 30%" to the description, provided
// both divisions fit the choice list. Each field may be empty or unusable without affecting the
// others.
void forceDelay (ModifierDescriptor& d, const juce::String& text, juce::StringArray& problems)
{
    const juce::String typeName = modifierTypeName (d.type);
    const auto fields = splitFields (text, 3, typeName, problems);
    ModifierDescription summary;
    // Puts a separator only between pieces, so the summary does not begin with " | " when the
    // divisions are missing or were rejected.
    const auto addPiece = [&summary] {
        if (!summary.isEmpty())
            summary.append (" | ");
    };

    if (fields.size() > 0 && fields[0].trim().isNotEmpty())
    {
        for (const auto& rawName : juce::StringArray::fromTokens (fields[0], ",", ""))
        {
            const auto name = rawName.trim();
            // A name needs at least one of '/', 'D' or 'T', in upper case: "1/8" passes, while "8"
            // is reported and skipped. An empty name, as in "1/8,,1/4", is reported as well.
            if (!name.containsAnyOf ("/DT"))
            {
                problems.add ("'" + name + "' is not a note division for " + typeName);
                continue;
            }
            if (!d.delayDivisionChoices.add (name.toRawUTF8()))
                problems.add ("'" + name + "' is one division too many or too long for " + typeName);
        }
        // A single choice is also written to delayDivision. With several, that field keeps the
        // prototype's value and the names stay in delayDivisionChoices.
        if (d.delayDivisionChoices.count == 1)
            d.delayDivision = ModifierShortText (d.delayDivisionChoices.names[0].c_str());
        for (int i = 0; i < d.delayDivisionChoices.count; ++i)
            summary.append (i == 0 ? "" : ",").append (d.delayDivisionChoices.names[static_cast<size_t> (i)]);
    }
    if (fields.size() > 1 && fields[1].trim().isNotEmpty())
    {
        if (const auto wet = parseNumber (fields[1]))
        {
            // The level is a fraction, not a percentage: 0.5 means 50%, while "50" is clamped to
            // 1.0 and described as "Wet 100%".
            d.delayWet = juce::jlimit (0.0, 1.0, *wet);
            addPiece();
            summary.append ("Wet ").appendInt (std::llround (*d.delayWet * 100.0)).append ("%");
        }
        else
            problems.add ("'" + fields[1].trim() + "' is not a wet level for " + typeName);
    }
    if (fields.size() > 2 && fields[2].trim().isNotEmpty())
    {
        auto field = fields[2].trim();
        // The "fb:" prefix is optional and may be in either case; the complaint below still quotes
        // the field as it was typed.
        if (field.startsWithIgnoreCase ("fb:"))
            field = field.substring (3);
        if (const auto feedback = parseNumber (field))
        {
            // The ceiling of 0.95 stays below 1, the feedback gain at which a delay's repeats
            // would no longer die away.
            d.delayFeedback = juce::jlimit (0.0, 0.95, *feedback);
            addPiece();
            summary.append ("Feedback ").appendInt (std::llround (*d.delayFeedback * 100.0)).append ("%");
        }
        else
            problems.add ("'" + fields[2].trim() + "' is not a feedback level for " + typeName);
    }
    // The arrow is added only when something was accepted, so entirely unusable text leaves the
    // prototype's description as it was.
    if (!summary.isEmpty())
        d.description.append (" -> ").append (summary);
}

// Numbers outside 0 to 1 are clamped without complaint; only text that is not a number is
// reported. On an empty result the callers leave both the setting and the description alone.
std::optional<double> forcedLevel (const juce::String& text, const juce::String& typeName, juce::StringArray& problems)
{
    if (const auto value = parseNumber (text))
        return juce::jlimit (0.0, 1.0, *value);
    problems.add ("'" + text.trim() + "' is not a level from 0 to 1 for " + typeName);
    return std::nullopt;
}
} // namespace

// Draws nothing at random and always returns a descriptor, however bad the text. Complaints are
// added to problems, and settings the text does not cover keep the prototype's values.
ModifierDescriptor ModifierVariants::applyForcedText (const ModifierDescriptor& prototype, const juce::String& text, juce::StringArray& problems)
{
    auto d = prototype;
    const juce::String typeName = modifierTypeName (d.type);
    const auto trimmed = text.trim();

    switch (d.type)
    {
        case ModifierType::Speed:
        case ModifierType::Stretch:
        {
            auto value = parseNumber (trimmed);
            if (!value)
                problems.add ("'" + trimmed + "' is not a number for " + typeName + "; using 1.0");
            // Both routes to 1.0 keep the factor positive: text that is not a number, which was
            // reported above, and a number of zero or less, which is replaced quietly.
            const double factor = value && *value > 0.0 ? *value : 1.0;
            (d.type == ModifierType::Speed ? d.speedFactor : d.stretchRatio) = factor;
            d.description.append (" -> ").appendFixed (factor, 2).append ("x");
            break;
        }
        case ModifierType::BeatSliceRandom:
            // Kept as text and not parsed here, unlike the whole-number fields of the next two
            // types.
            d.sliceCountText = ModifierShortText::fromString (trimmed);
            if (trimmed.isNotEmpty())
                d.description.append (" -> ").append (trimmed.toRawUTF8());
            break;
        case ModifierType::ArpSlice:
            // The pointers refer to the copy d, in the same order in which the fields are written.
            // The description quotes the typed text, not the parsed values.
            readWholeNumbers (trimmed, { &d.arpSequenceLength, &d.arpGridSlices, &d.arpRepeatCycles }, typeName, problems);
            if (trimmed.isNotEmpty())
                d.description.append (" -> ").append (trimmed.toRawUTF8());
            break;
        case ModifierType::SliceRepeater:
            readWholeNumbers (trimmed, { &d.repeaterRepetitions, &d.repeaterGridSlices }, typeName, problems);
            d.description.append (" -> Repeat ").append (trimmed.toRawUTF8());
            break;
        case ModifierType::BufferDelayOn:
        // Both delay types take the same three fields and share one parser.
        case ModifierType::BufferDelayDubBurst:
            forceDelay (d, trimmed, problems);
            break;
        case ModifierType::BufferReverbOn:
            if (const auto wet = forcedLevel (trimmed, typeName, problems))
            {
                d.reverbWet = *wet;
                d.description.append (" -> Wet ").appendInt (std::llround (*wet * 100.0)).append ("%");
            }
            break;
        // Only the mix can be forced for these two; depth, rate and fade stay as the prototype has
        // them, and no pan rate is worked out from the tempo.
        case ModifierType::BufferChorusOn:
        case ModifierType::BufferAutoPan:
            if (const auto mix = forcedLevel (trimmed, typeName, problems))
            {
                (d.type == ModifierType::BufferChorusOn ? d.chorusMix : d.panMix) = *mix;
                d.description.append (" -> Mix ").appendInt (std::llround (*mix * 100.0)).append ("%");
            }
            break;
        default:
            // Text given to a type without settings is reported but does no harm to the request:
            // the prototype's copy is still returned. Empty text passes quietly.
            if (trimmed.isNotEmpty())
                problems.add (typeName + " takes no settings; '" + trimmed + "' ignored");
            break;
    }
    return d;
}
} // namespace zarnquill
