#include "StateValues.h"

#include "Parameters.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <string_view>

namespace orvane::state
{
namespace
{
    const juce::Identifier parameterTreeType ("PARAMS");
    const juce::Identifier idProperty ("id");
    const juce::Identifier valueProperty ("value");
    const juce::Identifier classProperty ("class");
    const juce::Identifier countProperty ("count");
    const juce::Identifier transientProperty ("transient");
    const juce::Identifier lowRatioProperty ("lowRatio");
    const juce::Identifier highRatioProperty ("highRatio");
    const juce::Identifier zcrProperty ("zcr");

    constexpr auto floatMax = (double) std::numeric_limits<float>::max();

    bool isBlank (char c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    }

    int saturateToInt (double value) noexcept
    {
        if (! std::isfinite (value))
            return 0;

        const auto truncated = std::trunc (value);
        if (truncated <= (double) std::numeric_limits<int>::min())
            return std::numeric_limits<int>::min();
        if (truncated >= (double) std::numeric_limits<int>::max())
            return std::numeric_limits<int>::max();

        return (int) truncated;
    }
} // namespace

int parseInteger (const juce::String& text) noexcept
{
    const auto* s = text.toRawUTF8();
    while (isBlank (*s))
        ++s;

    const auto negative = *s == '-';
    if (*s == '-' || *s == '+')
        ++s;

    constexpr auto limit = (juce::int64) std::numeric_limits<int>::max() + 1;
    juce::int64 magnitude = 0;

    for (; *s >= '0' && *s <= '9'; ++s)
        magnitude = std::min (limit, magnitude * 10 + (*s - '0'));

    const auto value = negative ? -magnitude : magnitude;
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(), value);
}

double parseReal (const juce::String& text) noexcept
{
    const auto* s = text.toRawUTF8();
    const auto* const end = s + text.getNumBytesAsUTF8();

    while (s != end && isBlank (*s))
        ++s;

    // from_chars takes a minus but no plus.
    if (s != end && *s == '+' && (s + 1) != end && s[1] != '-')
        ++s;

    auto value = 0.0;
    const auto result = std::from_chars (s, end, value, std::chars_format::general);

    if (result.ec == std::errc())
        return value;

    if (result.ec != std::errc::result_out_of_range)
        return 0.0;

    // A number too large for a double is infinite; one too small is zero.
    const auto number = std::string_view (s, static_cast<std::size_t> (result.ptr - s));
    const auto negative = ! number.empty() && number.front() == '-';
    const auto exponent = number.find_first_of ("eE");
    const auto tooLarge = exponent != std::string_view::npos ? number.substr (exponent + 1, 1) != "-"
                                                             : number.find_first_of ("123456789") < number.find ('.');

    if (! tooLarge)
        return negative ? -0.0 : 0.0;

    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
}

int readInteger (const juce::var& value) noexcept
{
    if (value.isString())
        return parseInteger (value.toString());

    if (value.isInt() || value.isBool())
        return (int) value;

    if (value.isInt64() || value.isDouble())
        return saturateToInt ((double) value);

    return 0;
}

double readReal (const juce::var& value) noexcept
{
    if (value.isString())
        return parseReal (value.toString());

    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        return (double) value;

    return 0.0;
}

float toFeature (double value) noexcept
{
    if (! std::isfinite (value))
        return 0.0f;

    return (float) juce::jlimit (-floatMax, floatMax, value);
}

bool isNamed (const juce::String& name, const char* expected) noexcept
{
    return name.equalsIgnoreCase (expected);
}

juce::ValueTree fingerprintsToTree (const HitFingerprintSet& records)
{
    juce::ValueTree tree ("ADAPTIVE_HIT_LEARN");

    for (std::size_t i = 0; i < records.size(); ++i)
    {
        const auto& record = records[i];
        juce::ValueTree hit ("HIT");
        hit.setProperty (classProperty, (int) i + 1, nullptr);
        hit.setProperty (countProperty, record.count, nullptr);
        hit.setProperty (transientProperty, (double) record.transient, nullptr);
        hit.setProperty (lowRatioProperty, (double) record.lowRatio, nullptr);
        hit.setProperty (highRatioProperty, (double) record.highRatio, nullptr);
        hit.setProperty (zcrProperty, (double) record.zcr, nullptr);
        tree.appendChild (hit, nullptr);
    }

    return tree;
}

HitFingerprintSet fingerprintsFromTree (const juce::ValueTree& tree)
{
    HitFingerprintSet records {};

    for (const auto& hit : tree)
    {
        if (! isNamed (hit.getType().toString(), "HIT"))
            continue;

        auto& record = records[(std::size_t) juce::jlimit (1, 3, readInteger (hit[classProperty])) - 1];
        record.count = std::max (0, readInteger (hit[countProperty]));
        record.transient = toFeature (readReal (hit[transientProperty]));
        record.lowRatio = toFeature (readReal (hit[lowRatioProperty]));
        record.highRatio = toFeature (readReal (hit[highRatioProperty]));
        record.zcr = toFeature (readReal (hit[zcrProperty]));
    }

    return records;
}

void makeParameterValuesSafe (juce::ValueTree& tree)
{
    for (auto child : tree)
    {
        if (! child.hasProperty (valueProperty))
            continue;

        const auto value = readReal (child[valueProperty]);
        child.setProperty (valueProperty, std::isnan (value) ? 0.0 : juce::jlimit (-floatMax, floatMax, value),
                           nullptr);
    }
}

void applyParameterTree (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree tree)
{
    // The parameters keep the tree they are given and save it under its own type. Whatever a
    // document called it, it is saved as "PARAMS" again, so it can never come back under a
    // name the loader reads as something else ("USER_PROFILES", say) and lose its values.
    if (tree.getType() != parameterTreeType)
    {
        juce::ValueTree renamed (parameterTreeType);
        renamed.copyPropertiesAndChildrenFrom (tree, nullptr);
        tree = renamed;
    }

    makeParameterValuesSafe (tree);

    // What the tree itself says: the framework connects each parameter to the last child
    // carrying its id, and a child without a value gives the parameter its default.
    std::map<juce::String, float> saved;

    for (const auto& child : tree)
    {
        if (! child.hasProperty (idProperty))
            continue;

        const auto id = child[idProperty].toString();
        if (auto* parameter = orvane::params::find (parameters, id))
        {
            saved[id] = child.hasProperty (valueProperty) ? (float) (double) child[valueProperty]
                                                          : parameter->convertFrom0to1 (parameter->getDefaultValue());
        }
    }

    // Left to itself the framework gives every parameter the tree does not name its default
    // value. They keep their current values instead: each gets a record at the front of the
    // tree, so it is applied (unchanged) before anything the tree does name, and a named
    // "venue" still moves an unnamed "loudness" through the venue listener.
    auto insertAt = 0;
    for (const auto& id : orvane::parameterIds())
    {
        if (saved.count (id) != 0 || orvane::params::find (parameters, id) == nullptr)
            continue;

        juce::ValueTree current ("PARAM");
        current.setProperty (idProperty, id, nullptr);
        current.setProperty (valueProperty, (double) orvane::params::readPlain (parameters, id), nullptr);
        tree.addChild (current, insertAt++, nullptr);
    }

    parameters.replaceState (tree);

    // The framework sets a parameter only when the tree's plain value differs from the one it
    // last heard of. A host reading the parameters back after a recall must get exactly what
    // was saved, though, and two things can leave the parameter elsewhere: a switch keeps the
    // normalised value a host gave it (0.3 is "off" as much as 0 is), and a value set without
    // telling the listeners is one the framework never heard of. Whatever the tree names is
    // therefore checked against the parameter itself, "loudness" last (see below).
    const auto putBack = [&parameters] (const juce::String& id, float plainValue)
    {
        auto* parameter = orvane::params::find (parameters, id);
        const auto normalised = parameter->convertTo0to1 (plainValue);

        // Rounding between plain and normalised values is not a difference.
        if (std::abs (parameter->getValue() - normalised) > 1.0e-6f)
            parameter->setValueNotifyingHost (normalised);
    };

    for (const auto& [id, plainValue] : saved)
        if (id != "loudness" && id != "venue")
            putBack (id, plainValue);

    // "venue" moves "loudness" when it changes; the tree's own "loudness", if it has one, is
    // what the user saved and wins.
    if (const auto venue = saved.find ("venue"); venue != saved.end())
        putBack (venue->first, venue->second);

    if (const auto loudness = saved.find ("loudness"); loudness != saved.end())
        putBack (loudness->first, loudness->second);
}
} // namespace orvane::state
