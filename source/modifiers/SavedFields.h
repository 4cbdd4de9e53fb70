#pragma once

#include "realtime/RelaxedAtomic.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <optional>

namespace zarnquill
{
// Values a record saves, each declared once in one table: the key it is saved under,
// the member it lives in, its default and the range a value read back is clamped to.
// Writing, tolerant reading (a key that is present with a usable value is clamped
// and taken; anything else keeps what the record has), equality and reset all walk
// the same table, so a new value is added in one place.
namespace saved
{
// A finite number; anything else (a string, a bool, NaN, infinity) gives nothing.
inline std::optional<double> number (const juce::var& value)
{
    if (!(value.isInt() || value.isInt64() || value.isDouble()))
        return std::nullopt;
    const auto result = static_cast<double> (value);
    return std::isfinite (result) ? std::optional<double> (result) : std::nullopt;
}

// A boolean, or a finite number taken as true when not zero.
inline std::optional<bool> flag (const juce::var& value)
{
    if (value.isBool())
        return static_cast<bool> (value);
    if (const auto n = number (value))
        return *n != 0.0;
    return std::nullopt;
}

template <typename Record>
struct Field
{
    enum class Kind
    {
        flag, // saved as true or false
        whole, // saved as an integer; fractions read back are truncated
        real // saved as a number
    };

    const char* key;
    Kind kind;
    double defaultValue;
    double lowest, highest;
    double (*get) (const Record&) noexcept;
    void (*set) (Record&, double) noexcept;
    // A value read back that is not above zero is ignored rather than clamped.
    bool positiveOnly = false;

    juce::var write (const Record& record) const
    {
        const auto value = get (record);
        switch (kind)
        {
            case Kind::flag: return value != 0.0;
            case Kind::whole: return static_cast<int> (value);
            case Kind::real: return value;
        }
        return {};
    }

    // Takes the value when it is usable, clamped to the range; false otherwise.
    bool read (Record& record, const juce::var& value) const
    {
        if (kind == Kind::flag)
        {
            const auto f = saved::flag (value);
            if (f)
                set (record, *f ? 1.0 : 0.0);
            return f.has_value();
        }
        const auto n = number (value);
        if (!n || (positiveOnly && !(*n > 0.0)))
            return false;
        const auto clamped = juce::jlimit (lowest, highest, *n);
        set (record, kind == Kind::whole ? std::trunc (clamped) : clamped);
        return true;
    }

    void reset (Record& record) const noexcept { set (record, defaultValue); }
    bool equal (const Record& a, const Record& b) const noexcept { return get (a) == get (b); }
};

// Member access through a pointer to member known at compile time, so that a table
// of fields is a constant array of plain function pointers.
template <typename>
struct MemberOf;
template <typename Record, typename Value>
struct MemberOf<Value Record::*>
{
    using RecordType = Record;
    using ValueType = Value;
};

template <typename T>
double toNumber (const T& value) noexcept
{
    return static_cast<double> (value);
}
template <typename T>
double toNumber (const RelaxedAtomic<T>& value) noexcept
{
    return static_cast<double> (value.get());
}
template <typename T>
void fromNumber (T& target, double value) noexcept
{
    if constexpr (std::is_same_v<T, bool>)
        target = value != 0.0;
    else
        target = static_cast<T> (value);
}
template <typename T>
void fromNumber (RelaxedAtomic<T>& target, double value) noexcept
{
    T plain {};
    fromNumber (plain, value);
    target = plain;
}

template <auto member>
double getMember (const typename MemberOf<decltype (member)>::RecordType& record) noexcept
{
    return toNumber (record.*member);
}
template <auto member>
void setMember (typename MemberOf<decltype (member)>::RecordType& record, double value) noexcept
{
    fromNumber (record.*member, value);
}

template <auto member, typename Record = typename MemberOf<decltype (member)>::RecordType>
constexpr Field<Record> flagField (const char* key, bool defaultValue)
{
    return { key, Field<Record>::Kind::flag, defaultValue ? 1.0 : 0.0, 0.0, 1.0, &getMember<member>, &setMember<member> };
}
template <auto member, typename Record = typename MemberOf<decltype (member)>::RecordType>
constexpr Field<Record> wholeField (const char* key, int defaultValue, int lowest, int highest)
{
    return { key, Field<Record>::Kind::whole, static_cast<double> (defaultValue), static_cast<double> (lowest),
        static_cast<double> (highest), &getMember<member>, &setMember<member> };
}
template <auto member, typename Record = typename MemberOf<decltype (member)>::RecordType>
constexpr Field<Record> realField (const char* key, double defaultValue, double lowest, double highest, bool positiveOnly = false)
{
    return { key, Field<Record>::Kind::real, defaultValue, lowest, highest, &getMember<member>, &setMember<member>, positiveOnly };
}

// The operations over a whole table.
template <typename Fields, typename Record>
void writeAll (const Fields& fields, const Record& record, juce::DynamicObject& object)
{
    for (const auto& field : fields)
        object.setProperty (field.key, field.write (record));
}

template <typename Fields, typename Record>
void readAll (const Fields& fields, Record& record, const juce::DynamicObject& object)
{
    for (const auto& field : fields)
        if (object.hasProperty (field.key))
            field.read (record, object.getProperty (field.key));
}

template <typename Fields, typename Record>
bool allEqual (const Fields& fields, const Record& a, const Record& b) noexcept
{
    for (const auto& field : fields)
        if (!field.equal (a, b))
            return false;
    return true;
}

template <typename Fields, typename Record>
void resetAll (const Fields& fields, Record& record) noexcept
{
    for (const auto& field : fields)
        field.reset (record);
}
} // namespace saved
} // namespace zarnquill
