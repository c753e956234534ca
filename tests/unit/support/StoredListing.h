#pragma once

// The parameter set as the renderer's --list-params printed it once, stored as test data
// (tests/unit/processor/data): what hosts, saved projects and automation rely on, compared
// with what the code builds now.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace listing
{
/** One line of a stored --list-params listing. */
struct Row
{
    int number = 0;
    std::string id, name, type; // type: float, bool or choice
    double defaultValue = 0.0, currentValue = 0.0;
    double start = 0.0, end = 1.0;    // float ranges
    std::vector<std::string> choices; // choice entries in index order
};

/** The interval, skew and version hint of one parameter (what the listing does not show). */
struct Steps
{
    double interval = 0.0, skew = 1.0;
    int version = 0;
};

inline juce::File dataFile (const juce::String& name)
{
    return juce::File (ORVANE_TEST_DATA_DIR).getChildFile (name);
}

/** A listed value: a float as printed (4 decimals at most), a bool as off/on, a choice as
    its index followed by its quoted entry. */
inline double parseValue (const juce::String& text)
{
    const auto t = text.trim();
    if (t == "on")
        return 1.0;
    if (t == "off")
        return 0.0;
    return t.upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
}

/** The rows of a stored listing, in listed order. The columns sit where the header puts them. */
inline std::vector<Row> read (const juce::String& fileName)
{
    juce::StringArray lines;
    dataFile (fileName).readLines (lines);
    lines.removeEmptyStrings();
    EXPECT_GT (lines.size(), 1) << fileName;
    if (lines.isEmpty())
        return {};

    const auto& header = lines[0];
    const auto column = [&header] (const char* title) { return header.indexOf (title); };
    const auto idAt = column ("identifier"), nameAt = column ("name"), typeAt = column ("type"),
               defaultAt = column ("default"), currentAt = column ("current"), rangeAt = column ("range");

    std::vector<Row> rows;
    for (int i = 1; i < lines.size(); ++i)
    {
        const auto& line = lines[i];
        Row row;
        row.number = line.substring (0, idAt).getIntValue();
        row.id = line.substring (idAt, nameAt).trim().toStdString();
        row.name = line.substring (nameAt, typeAt).trim().toStdString();
        row.type = line.substring (typeAt, defaultAt).trim().toStdString();
        row.defaultValue = parseValue (line.substring (defaultAt, currentAt));
        row.currentValue = parseValue (line.substring (currentAt, rangeAt));

        const auto range = line.substring (rangeAt).trim();
        if (row.type == "float")
        {
            row.start = range.upToFirstOccurrenceOf (" to ", false, false).getDoubleValue();
            row.end = range.fromFirstOccurrenceOf (" to ", false, false).getDoubleValue();
        }
        else if (row.type == "choice")
        {
            // 0 "First", 1 "Second", ...: the entries are the quoted parts.
            juce::StringArray parts;
            parts.addTokens (range, ",", "\"");
            for (const auto& part : parts)
                row.choices.push_back (part.fromFirstOccurrenceOf ("\"", false, false)
                                           .upToLastOccurrenceOf ("\"", false, false)
                                           .toStdString());
            row.start = 0.0;
            row.end = (double) row.choices.size() - 1.0;
        }
        rows.push_back (row);
    }
    return rows;
}

/** The stored interval, skew and version hint of every parameter, by identifier. */
inline std::map<std::string, Steps> readSteps()
{
    juce::StringArray lines;
    dataFile ("parameter-steps.txt").readLines (lines);

    std::map<std::string, Steps> steps;
    for (const auto& line : lines)
    {
        if (line.startsWith ("#") || line.trim().isEmpty())
            continue;
        juce::StringArray fields;
        fields.addTokens (line, " ", "");
        steps[fields[0].toStdString()] = { fields[1].getDoubleValue(), fields[2].getDoubleValue(),
                                           fields[3].getIntValue() };
    }
    return steps;
}

/** A stored value read back: within the rounding of the four decimals it was printed with. */
inline double tolerance (double value)
{
    return 6.0e-5 + 1.0e-6 * std::abs (value);
}
} // namespace listing
