// Factory presets: each one must leave every parameter exactly where the published preset
// tables put it, whatever was loaded before.

#include <gtest/gtest.h>

#include "support/ExpectedTables.h"
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

#include <map>
#include <string>

namespace
{
using Values = std::map<std::string, double>;

Values currentValues (const KavriProcessor& processor)
{
    Values values;
    for (const auto& p : expected::parameters)
        values[p.id] = orvane::params::readPlain (processor.apvts, p.id);
    return values;
}

// What a preset should leave behind, built from the tables alone: every default but
// "chainmode", the preset's writes in order, and the venue rule for "loudness".
Values expectedAfter (const Values& before, std::initializer_list<const std::vector<expected::PresetWrite>*> writes)
{
    Values values;
    for (const auto& p : expected::parameters)
        values[p.id] = p.defaultValue;
    values["chainmode"] = before.at ("chainmode");

    // The reset writes "loudness" before "venue", so coming back from Stage lands on Home's value.
    if (before.at ("venue") < 0.5)
        values["loudness"] = 0.28;

    for (const auto* table : writes)
    {
        for (const auto& w : *table)
        {
            const auto venueBefore = values["venue"];
            values[w.id] = w.value;
            if (std::string (w.id) == "venue" && w.value != venueBefore)
                values["loudness"] = w.value >= 0.5 ? 0.28 : 0.09;
        }
    }
    return values;
}

void expectValues (const KavriProcessor& processor, const Values& wanted)
{
    const auto actual = currentValues (processor);
    for (const auto& [id, value] : wanted)
        EXPECT_NEAR (actual.at (id), value, 1e-5) << id;
}

struct PresetCase
{
    const char* name;
    void (KavriProcessor::*load)();
    std::vector<const std::vector<expected::PresetWrite>*> tables;
};

void PrintTo (const PresetCase& preset, std::ostream* os)
{
    *os << preset.name;
}

class Presets : public ::testing::TestWithParam<PresetCase>
{
};

TEST_P (Presets, LeaveEveryParameterWhereTheTablesSay)
{
    const auto& preset = GetParam();

    // From a fresh instance, and again from a Live Performance / Stage session with
    // everything moved, so nothing depends on what came before.
    for (const auto fromSession : { false, true })
    {
        SCOPED_TRACE (fromSession ? "after a moved session" : "from a new instance");
        KavriProcessor processor;

        if (fromSession)
        {
            for (const auto& p : expected::parameters)
                orvane::params::writePlain (processor.apvts, p.id, (float) (p.start + 0.37 * (p.end - p.start)));
            orvane::params::writePlain (processor.apvts, "venue", 0.0f);
            orvane::params::writePlain (processor.apvts, "chainmode", 1.0f);
        }

        const auto before = currentValues (processor);
        (processor.*preset.load)();

        Values wanted;
        if (preset.tables.size() == 1)
            wanted = expectedAfter (before, { preset.tables[0] });
        else
            wanted = expectedAfter (before, { preset.tables[0], preset.tables[1] });
        expectValues (processor, wanted);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Factory, Presets,
    ::testing::Values (
        PresetCase {
            "MixClean", &KavriProcessor::loadMixCleanPreset, { &expected::mixMasterBase, &expected::mixClean } },
        PresetCase {
            "YTPunch", &KavriProcessor::loadMixYouTubePunchPreset, { &expected::mixMasterBase, &expected::ytPunch } },
        PresetCase { "StreamingSafe",
                     &KavriProcessor::loadMixStreamingSafePreset,
                     { &expected::mixMasterBase, &expected::streamingSafe } },
        PresetCase {
            "Minimal", &KavriProcessor::loadMixMinimalPreset, { &expected::mixMasterBase, &expected::minimal } },
        PresetCase { "BeatboxTight", &KavriProcessor::loadBeatboxTightPreset, { &expected::beatboxTight } }),
    [] (const ::testing::TestParamInfo<PresetCase>& testInfo) { return std::string (testInfo.param.name); });

TEST (PresetOutcomes, TheStatedResults)
{
    KavriProcessor processor;
    const auto& state = processor.apvts;
    const auto read = [&] (const char* id) { return orvane::params::readPlain (state, id); };

    processor.loadBeatboxTightPreset();
    EXPECT_FLOAT_EQ (read ("loudness"), 0.09f);
    EXPECT_EQ (read ("venue"), 0.0f);
    EXPECT_EQ (read ("chainmode"), 1.0f);
    for (const auto* toggle : { "gateknobon", "punchknobon", "smartknobon", "liveknobon", "beastknobon" })
        EXPECT_EQ (read (toggle), 0.0f) << toggle;

    processor.loadMixMinimalPreset();
    for (const auto* off : { "dynamicson", "saturationon", "reverbon", "widthon", "flavourknobon", "punchknobon" })
        EXPECT_EQ (read (off), 0.0f) << off;
    for (const auto* blend : { "dynpct", "satpct", "revpct", "widpct", "subharmpct", "transientattack" })
        EXPECT_EQ (read (blend), 0.0f) << blend;
    EXPECT_FLOAT_EQ (read ("eqpct"), 1.0f);
    EXPECT_FLOAT_EQ (read ("makeuppct"), 0.65f);
    EXPECT_FLOAT_EQ (read ("limpct"), 1.0f);

    for (auto load : { &KavriProcessor::loadMixCleanPreset, &KavriProcessor::loadMixYouTubePunchPreset,
                       &KavriProcessor::loadMixStreamingSafePreset, &KavriProcessor::loadMixMinimalPreset })
    {
        (processor.*load)();
        EXPECT_EQ (read ("chainmode"), 0.0f);
        EXPECT_EQ (read ("mic"), 3.0f);
        EXPECT_EQ (read ("lineareq"), 1.0f);
        EXPECT_EQ (read ("venue"), 1.0f);
        EXPECT_EQ (read ("outputgain"), 0.0f);
        EXPECT_EQ (read ("output"), 0.0f);
    }
}

TEST (PresetOutcomes, ResetKeepsChainModeAndLandsOnHomeLoudness)
{
    KavriProcessor processor;
    auto& state = processor.apvts;
    processor.loadBeatboxTightPreset(); // Live Performance, Stage

    processor.resetToDefaults();

    EXPECT_EQ (orvane::params::readPlain (state, "chainmode"), 1.0f);
    EXPECT_EQ (orvane::params::readPlain (state, "venue"), 1.0f);
    EXPECT_FLOAT_EQ (orvane::params::readPlain (state, "loudness"), 0.28f);
    for (const auto& p : expected::parameters)
    {
        if (std::string (p.id) == "chainmode" || std::string (p.id) == "loudness")
            continue;
        EXPECT_NEAR (orvane::params::readPlain (state, p.id), p.defaultValue, 1e-5) << p.id;
    }
}

TEST (PresetOutcomes, MixCleanTwiceEqualsOnce)
{
    KavriProcessor once;
    once.loadBeatboxTightPreset();
    once.loadMixCleanPreset();

    KavriProcessor twice;
    twice.loadBeatboxTightPreset();
    twice.loadMixCleanPreset();
    twice.loadMixCleanPreset();

    EXPECT_EQ (currentValues (once), currentValues (twice));
}
} // namespace
