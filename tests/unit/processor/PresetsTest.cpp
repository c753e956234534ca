// Factory presets: each one must leave every parameter exactly where the renderer's listing
// of it, stored once, found it, whatever was loaded before.

#include <gtest/gtest.h>

#include "support/StoredListing.h"
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

#include <map>
#include <string>

namespace
{
using Values = std::map<std::string, double>;

// The defaults listing is read only once and shared by every test; its ids decide which parameters
// the other helpers read and compare.
const std::vector<listing::Row>& storedDefaults()
{
    static const auto rows = listing::read ("list-params-defaults.txt");
    return rows;
}

// Reads the plain value of every id in the defaults listing into a map keyed by id, so two maps
// compare equal only if every listed parameter matches exactly.
Values currentValues (const KavriProcessor& processor)
{
    Values values;
    for (const auto& p : storedDefaults())
        values[p.id] = orvane::params::readPlain (processor.apvts, p.id);
    return values;
}

// The size check makes the preset's listing cover as many ids as the defaults listing; then at()
// throws if a preset row names an id the defaults listing lacks.
void expectValues (const KavriProcessor& processor, const std::vector<listing::Row>& wanted)
{
    const auto actual = currentValues (processor);
    ASSERT_EQ (wanted.size(), actual.size());
    for (const auto& row : wanted)
        EXPECT_NEAR (actual.at (row.id), row.currentValue, listing::tolerance (row.currentValue)) << row.id;
}

struct PresetCase
{
    const char* name;
    // A member-function pointer, so each case can name which factory preset loader the test calls.
    void (KavriProcessor::*load)();
    const char* listingFile; // --list-params --preset NAME, stored once
};

// Lets the test framework print a case by its name in failure messages instead of as raw bytes.
void PrintTo (const PresetCase& preset, std::ostream* os)
{
    *os << preset.name;
}

class Presets : public ::testing::TestWithParam<PresetCase>
{
};

TEST_P (Presets, LeaveEveryParameterWhereTheStoredListingHasIt)
{
    const auto& preset = GetParam();
    const auto wanted = listing::read (preset.listingFile);

    // From a fresh instance, and again from a Live Performance / Stage session with
    // everything moved, so nothing depends on what came before.
    for (const auto fromSession : { false, true })
    {
        SCOPED_TRACE (fromSession ? "after a moved session" : "from a new instance");
        KavriProcessor processor;

        if (fromSession)
        {
            // Every parameter is moved to 37% of its range, for example −6.24 on a range of −24 to
            // 24, so any value a preset forgets to set shows up as a mismatch.
            for (const auto& p : storedDefaults())
                orvane::params::writePlain (processor.apvts, p.id, (float) (p.start + 0.37 * (p.end - p.start)));
            // Venue 0 and chain mode 1 are the Live Performance / Stage session the comment above
            // asks for.
            orvane::params::writePlain (processor.apvts, "venue", 0.0f);
            orvane::params::writePlain (processor.apvts, "chainmode", 1.0f);
        }

        (processor.*preset.load)();
        expectValues (processor, wanted);
    }
}

// The last argument names each instantiation after PresetCase::name, so those names must be unique
// and contain only identifier characters.
INSTANTIATE_TEST_SUITE_P (
    Factory, Presets,
    ::testing::Values (
        PresetCase { "MixClean", &KavriProcessor::loadMixCleanPreset, "list-params-mix-clean.txt" },
        PresetCase { "YTPunch", &KavriProcessor::loadMixYouTubePunchPreset, "list-params-yt-punch.txt" },
        PresetCase { "StreamingSafe", &KavriProcessor::loadMixStreamingSafePreset, "list-params-streaming-safe.txt" },
        PresetCase { "Minimal", &KavriProcessor::loadMixMinimalPreset, "list-params-minimal.txt" },
        PresetCase { "BeatboxTight", &KavriProcessor::loadBeatboxTightPreset, "list-params-beatbox-tight.txt" }),
    [] (const ::testing::TestParamInfo<PresetCase>& testInfo) { return std::string (testInfo.param.name); });

TEST (PresetOutcomes, TheStatedResults)
{
    KavriProcessor processor;
    const auto& state = processor.apvts;
    const auto read = [&] (const char* id) { return orvane::params::readPlain (state, id); };

    // Beatbox Tight is the preset that switches to chain mode 1 with venue 0, and it turns all
    // five knob toggles off.
    processor.loadBeatboxTightPreset();
    EXPECT_FLOAT_EQ (read ("loudness"), 0.09f);
    EXPECT_EQ (read ("venue"), 0.0f);
    EXPECT_EQ (read ("chainmode"), 1.0f);
    for (const auto* toggle : { "gateknobon", "punchknobon", "smartknobon", "liveknobon", "beastknobon" })
        EXPECT_EQ (read (toggle), 0.0f) << toggle;

    // Minimal zeroes the listed switches and blends but keeps EQ, limiter and part of the makeup
    // gain.
    processor.loadMixMinimalPreset();
    for (const auto* off : { "dynamicson", "saturationon", "reverbon", "widthon", "flavourknobon", "punchknobon" })
        EXPECT_EQ (read (off), 0.0f) << off;
    for (const auto* blend : { "dynpct", "satpct", "revpct", "widpct", "subharmpct", "transientattack" })
        EXPECT_EQ (read (blend), 0.0f) << blend;
    EXPECT_FLOAT_EQ (read ("eqpct"), 1.0f);
    EXPECT_FLOAT_EQ (read ("makeuppct"), 0.65f);
    EXPECT_FLOAT_EQ (read ("limpct"), 1.0f);

    // The four Mix presets are loaded one after another on the same instance, so each one must
    // also set these shared values regardless of the preset loaded before it.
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

    // The reset follows Beatbox Tight, so the chain-mode check shows that it keeps 1 rather than
    // the listing's default.
    processor.resetToDefaults();

    EXPECT_EQ (orvane::params::readPlain (state, "chainmode"), 1.0f);
    EXPECT_EQ (orvane::params::readPlain (state, "venue"), 1.0f);
    EXPECT_FLOAT_EQ (orvane::params::readPlain (state, "loudness"), 0.28f);
    for (const auto& p : storedDefaults())
    {
        // Chain mode and loudness are excluded from the default comparison because both were
        // checked above.
        if (p.id == "chainmode" || p.id == "loudness")
            continue;
        EXPECT_NEAR (orvane::params::readPlain (state, p.id), p.defaultValue, listing::tolerance (p.defaultValue))
            << p.id;
    }
}

// Both instances start from Beatbox Tight; exact map equality means a second Mix Clean load
// changes no listed value at all.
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
