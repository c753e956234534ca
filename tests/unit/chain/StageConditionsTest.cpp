/*
 * Drives a whole processor through its parameters and checks what the chain decides from them. A
 * table of settings gives, for each row, which stages the stage plan runs, the anti-pop cutoff and
 * the latency. Further tests check four things: an unprepared or released processor passes audio
 * untouched and reports 0 latency; once-per-block smoothing follows elapsed samples rather than
 * the host's block count; each parameter identifier moves exactly one snapshot field; and the
 * input energy sum is measured even when the voice EQ is off.
 */
#include <gtest/gtest.h>

#include "support/DriverTestHelpers.h"

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

using drivertest::maxDifference;
using drivertest::percussiveTake;
using drivertest::run;
using drivertest::set;

//==============================================================================
// Which stages run, and the latency reported, for the settings that switch stages, set
// through the processor's parameters the way a host or the editor sets them.

namespace
{
// One row holds the settings applied with set() to a freshly constructed processor whose input
// gain is already +3 dB, the expected stage plan flags, the expected anti-pop cutoff, and the
// linear-phase part of the latency.
struct ConditionCase
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings; // on top of Mix Clean, input gain +3 dB
    bool antiPop, inputGain, voiceEq, linearPhaseEq, saturation, transientShaper, reverbs;
    // Compared with EXPECT_EQ, so each row's value must equal the chain's cutoff exactly.
    float antiPopCutoffHz;
    int linearPhaseDelay; // the latency without the oversamplers' delay, which is always there
};

// Parameterised fixture over ConditionCase; it adds nothing of its own.
class StageConditions : public ::testing::TestWithParam<ConditionCase>
{
};

// Prints the row name in googletest output instead of the struct's bytes.
void PrintTo (const ConditionCase& c, std::ostream* os)
{
    *os << c.name;
}
} // namespace

TEST_P (StageConditions, DecideWhichStagesRunAndTheLatency)
{
    const auto& c = GetParam();
    KavriProcessor processor;
    // The +3 dB gives the input gain stage work to do. A row that still expects inputGain false,
    // such as wildcard mode alone, shows that its other settings switch the stage off.
    set (processor, "inputgain", 3.0f);
    for (const auto& [id, value] : c.settings)
        set (processor, id, value);
    // All settings are applied before prepareToPlay, and one 256-sample block is processed before
    // the plan is read.
    processor.prepareToPlay (48000.0, 256);
    run (processor, percussiveTake (2, 256, 48000.0), 256);

    const auto& plan = processor.getChain().getStagePlan();
    EXPECT_EQ (plan.antiPop, c.antiPop);
    EXPECT_EQ (plan.inputGain, c.inputGain);
    EXPECT_EQ (plan.voiceEq, c.voiceEq);
    EXPECT_EQ (plan.linearPhaseEq, c.linearPhaseEq);
    EXPECT_EQ (plan.saturation, c.saturation);
    EXPECT_EQ (plan.transientShaper, c.transientShaper);
    EXPECT_EQ (plan.reverbs, c.reverbs);
    EXPECT_EQ (plan.antiPopCutoffHz, c.antiPopCutoffHz);
    // The row's part is 128 in every row where the linear-phase EQ runs and 0 in every row where
    // it does not; the oversamplers' delay from carriedLatency at 48 kHz is added on top.
    EXPECT_EQ (processor.getLatencySamples(), c.linearPhaseDelay + drivertest::carriedLatency (48000.0));
}

// Columns: anti-pop, input gain, voice EQ, linear-phase EQ, saturation, transient shaper,
// reverbs, anti-pop cutoff (Hz), the linear-phase EQ's part of the latency. Mix Clean is Home venue, no pop filter,
// "lineareq" on.
INSTANTIATE_TEST_SUITE_P (
    Table, StageConditions,
    ::testing::Values (
        ConditionCase { "MixClean", {}, false, true, true, true, true, true, true, 35.0f, 128 },
        ConditionCase {
            "WildcardOnly", { { "wildcardmode", 1.0f } }, false, false, true, false, false, false, false, 35.0f, 0 },
        ConditionCase { "WildcardOnlyEqOff",
                        { { "wildcardmode", 1.0f }, { "eqon", 0.0f } },
                        false,
                        false,
                        false,
                        false,
                        false,
                        false,
                        false,
                        35.0f,
                        0 },
        ConditionCase { "WildcardHybridFx",
                        { { "wildcardmode", 1.0f }, { "wildcardhybridfx", 1.0f } },
                        false,
                        true,
                        true,
                        true,
                        true,
                        true,
                        true,
                        35.0f,
                        128 },
        ConditionCase {
            "WildcardHybridFxLive",
            { { "wildcardmode", 1.0f }, { "wildcardhybridfx", 1.0f }, { "chainmode", 1.0f }, { "lineareq", 0.0f } },
            true,
            true,
            true,
            false,
            true,
            true,
            true,
            35.0f,
            0 },
        ConditionCase {
            "VoiceMode", { { "voicemode", 1.0f } }, false, true, true, true, false, false, false, 35.0f, 128 },
        ConditionCase { "EqOff", { { "eqon", 0.0f } }, false, true, false, false, true, true, true, 35.0f, 0 },
        ConditionCase { "LiveLinearEq",
                        { { "chainmode", 1.0f }, { "lineareq", 1.0f } },
                        true,
                        true,
                        true,
                        true,
                        true,
                        true,
                        true,
                        35.0f,
                        128 },
        ConditionCase { "LiveStage",
                        { { "chainmode", 1.0f }, { "lineareq", 0.0f }, { "venue", 0.0f } },
                        true,
                        true,
                        true,
                        false,
                        true,
                        true,
                        true,
                        55.0f,
                        0 },
        ConditionCase { "LivePopFilter",
                        { { "chainmode", 1.0f }, { "lineareq", 0.0f }, { "popfilter", 1.0f } },
                        true,
                        true,
                        true,
                        false,
                        true,
                        true,
                        true,
                        70.0f,
                        0 },
        ConditionCase { "LiveStagePopFilter",
                        { { "chainmode", 1.0f }, { "lineareq", 0.0f }, { "venue", 0.0f }, { "popfilter", 1.0f } },
                        true,
                        true,
                        true,
                        false,
                        true,
                        true,
                        true,
                        90.0f,
                        0 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
TEST (Lifecycle, UnpreparedTheProcessorReportsNoLatencyAndDelaysNothing)
{
    // Mix Clean needs the linear-phase EQ's 128 samples and the oversamplers' few once
    // prepared; unprepared (never, or after releaseResources) the audio passes untouched, so
    // the reported latency must be 0.
    const auto latency = drivertest::linearPhaseLatency + drivertest::carriedLatency (48000.0);
    // 512 samples run in 128-sample host blocks, four blocks per pass.
    const auto take = percussiveTake (2, 512, 48000.0);

    KavriProcessor neverPrepared;
    // A maxDifference of exactly 0 requires bit-identical output: no delay, no gain, no processing
    // of any kind.
    EXPECT_EQ (maxDifference (run (neverPrepared, take, 128), take), 0.0f);
    EXPECT_EQ (neverPrepared.getLatencySamples(), 0);

    // Once with bypass off and once with it on: while prepared, the processor must report the full
    // latency either way; once released, it must pass the take untouched and report 0.
    for (const auto bypass : { 0.0f, 1.0f })
    {
        KavriProcessor released;
        set (released, "bypass", bypass);
        released.prepareToPlay (48000.0, 128);
        run (released, take, 128);
        EXPECT_EQ (released.getLatencySamples(), latency);
        released.releaseResources();

        // The same run on the released processor must return the take unchanged.
        EXPECT_EQ (maxDifference (run (released, take, 128), take), 0.0f) << "bypass " << bypass;
        EXPECT_EQ (released.getLatencySamples(), 0) << "bypass " << bypass;

        // Preparing again brings the latency and the delay back together.
        released.prepareToPlay (48000.0, 128);
        EXPECT_EQ (released.getLatencySamples(), latency);
    }
}

//==============================================================================
TEST (OncePerBlockSteps, MoveByElapsedTimeWhateverTheHostBlocks)
{
    // The cupped factor moves by 1 - exp(-1 / (0.01 x 48000)) per 512 samples at 48 kHz, by
    // elapsed time. A host block of 4096 samples on a processor prepared for 256 moves it as
    // far as eight reference blocks; 100 samples more move it by 100 / 512 of one.
    const auto step = 1.0 - std::exp (-1.0 / (0.01 * 48000.0));
    // afterBlocks(n) is where a one-pole step from 0 toward 1 lands after n reference blocks.
    // Since 1 − step = exp(−1/480), it equals 1 − exp(−n/480); a fractional n covers a partial
    // block.
    const auto afterBlocks = [step] (double blocks) { return 1.0 - std::pow (1.0 - step, blocks); };

    KavriProcessor processor;
    set (processor, "chainmode", 1.0f);
    // Both are set before prepareToPlay, and the expectations below assume the factor starts at 0.
    set (processor, "cupped", 1.0f);
    processor.prepareToPlay (48000.0, 256);

    // One 4096-sample host block on a processor prepared for 256 is 4096 / 512 = 8 reference
    // blocks, so the factor should be 1 − exp(−8/480) ≈ 0.0165.
    run (processor, percussiveTake (2, 4096, 48000.0), 4096);
    EXPECT_NEAR (processor.getChain().getContext().cuppedFactor, afterBlocks (8.0), 1.0e-5);

    // 100 more samples add 100 / 512 ≈ 0.195 of a reference block, giving 1 − exp(−8.195/480).
    run (processor, percussiveTake (2, 100, 48000.0), 100);
    EXPECT_NEAR (processor.getChain().getContext().cuppedFactor, afterBlocks (8.0 + 100.0 / 512.0), 1.0e-5);
}

//==============================================================================
// The parameter reader pairs each identifier with a snapshot field by hand: setting one
// parameter must change its own field and no other.

namespace
{
using Snapshot = orvane::ParameterSnapshot;
using Field = std::function<double (const Snapshot&)>;

// Expands to a pair of the identifier and a lambda that reads the named snapshot member, array
// elements and nested knobs included, converted to double so every field is compared the same way.
#define FIELD(id, member)                                                                                              \
    {                                                                                                                  \
        id, [] (const Snapshot& s) { return (double) (s.member); }                                                     \
    }

// Built once, on the first call. Its row order defines the index that allFields and the test
// share.
const std::vector<std::pair<const char*, Field>>& readerTable()
{
    static const std::vector<std::pair<const char*, Field>> table {
        FIELD ("chainmode", chainMode),
        FIELD ("venue", venue),
        FIELD ("mic", mic),
        FIELD ("mixmode", mixMode),
        FIELD ("outputtarget", outputTarget),
        FIELD ("responseprofile", responseProfile),
        FIELD ("lookahead", lookahead),
        FIELD ("fbfreq1", feedbackNotches[0]),
        FIELD ("fbfreq2", feedbackNotches[1]),
        FIELD ("fbfreq3", feedbackNotches[2]),
        FIELD ("speaker", speaker),
        FIELD ("output", outputPad),
        FIELD ("bypass", bypass),
        FIELD ("voicemode", voiceMode),
        FIELD ("wildcardmode", wildcardMode),
        FIELD ("wildcardhybridfx", wildcardHybridFx),
        FIELD ("eqon", eqOn),
        FIELD ("lineareq", linearEq),
        FIELD ("dynamicson", dynamicsOn),
        FIELD ("saturationon", saturationOn),
        FIELD ("reverbon", reverbOn),
        FIELD ("widthon", widthOn),
        FIELD ("limiteron", limiterOn),
        FIELD ("autogain", autoGain),
        FIELD ("loudnessmeter", loudnessMeter),
        FIELD ("loudnessmatch", loudnessMatch),
        FIELD ("adaptivehit", adaptiveHit),
        FIELD ("cupped", cupped),
        FIELD ("popfilter", popFilter),
        FIELD ("antifeedback", antiFeedback),
        FIELD ("inputgain", inputGainDb),
        FIELD ("outputgain", outputGainDb),
        FIELD ("limiterceiling", limiterCeilingDb),
        FIELD ("eqpct", eqMix),
        FIELD ("dynpct", dynamicsMix),
        FIELD ("satpct", saturationMix),
        FIELD ("revpct", reverbMix),
        FIELD ("widpct", widthMix),
        FIELD ("limpct", limiterMix),
        FIELD ("antipoppct", antiPopMix),
        FIELD ("makeuppct", makeupScale),
        FIELD ("subharmpct", subHarmonicsAmount),
        FIELD ("eqlow", eqLowDb),
        FIELD ("eqmid", eqMidDb),
        FIELD ("eqhigh", eqHighDb),
        FIELD ("transientband", transientBandHz),
        FIELD ("transientsnap", transientSnap),
        FIELD ("transientceiling", transientCeiling),
        FIELD ("transientsmooth", transientSmooth),
        FIELD ("revlivedecay", revLiveDecay),
        FIELD ("revlivepredelay", revLivePreDelayMs),
        FIELD ("revlivedamping", revLiveDamping),
        FIELD ("revlivelowcut", revLiveLowCut),
        FIELD ("revlivehicut", revLiveHiCut),
        FIELD ("revflavourdecay", revFlavourDecay),
        FIELD ("revflavourpredelay", revFlavourPreDelayMs),
        FIELD ("revflavourdamping", revFlavourDamping),
        FIELD ("revflavourlowcut", revFlavourLowCut),
        FIELD ("revflavourhicut", revFlavourHiCut),
        FIELD ("revducklive", revDuckLive),
        FIELD ("revduckflavour", revDuckFlavour),
        FIELD ("gate", knobs.gate),
        FIELD ("smack", knobs.smack),
        FIELD ("transientattack", knobs.transientAttack),
        FIELD ("transientsustain", knobs.transientSustain),
        FIELD ("beast", knobs.beast),
        FIELD ("sub", knobs.sub),
        FIELD ("detail", knobs.detail),
        FIELD ("loudness", knobs.loudness),
        FIELD ("width", knobs.width),
        FIELD ("air", knobs.air),
        FIELD ("smart", knobs.smart),
        FIELD ("live", knobs.live),
        FIELD ("flavour", knobs.flavour),
        FIELD ("adaptmix", knobs.adaptMix),
        FIELD ("gateknobon", knobs.gateOn),
        FIELD ("smackknobon", knobs.smackOn),
        FIELD ("punchknobon", knobs.punchOn),
        FIELD ("beastknobon", knobs.beastOn),
        FIELD ("subknobon", knobs.subOn),
        FIELD ("detailknobon", knobs.detailOn),
        FIELD ("loudknobon", knobs.loudOn),
        FIELD ("widthknobon", knobs.widthOn),
        FIELD ("airknobon", knobs.airOn),
        FIELD ("smartknobon", knobs.smartOn),
        FIELD ("liveknobon", knobs.liveOn),
        FIELD ("flavourknobon", knobs.flavourOn),
        FIELD ("revlivewidth", knobs.revLiveWidth),
        FIELD ("revflavourwidth", knobs.revFlavourWidth),
        FIELD ("revdecay", knobs.revDecay),
        FIELD ("revlowcut", knobs.revLowCut),
        FIELD ("revdamping", knobs.revDamping),
    };
    return table;
}

#undef FIELD

// Evaluates every reader in table order, so values[i] belongs to table[i].first.
std::vector<double> allFields (const Snapshot& s)
{
    std::vector<double> values;
    for (const auto& entry : readerTable())
        values.push_back (entry.second (s));
    return values;
}
} // namespace

TEST (ParameterReader, EachIdentifierReachesItsOwnFieldOnly)
{
    const auto& table = readerTable();
    // The table must hold exactly 92 rows; adding or removing a row changes this count and fails
    // here.
    ASSERT_EQ (table.size(), 92u); // every parameter the chain reads ("kickpunch" and "revpredelay" it does not)

    KavriProcessor processor;
    orvane::ParameterReader reader (processor.apvts);

    for (size_t index = 0; index < table.size(); ++index)
    {
        const auto* id = table[index].first;
        // Each identifier starts from defaults, so a change left by an earlier identifier cannot
        // show up as a change here.
        processor.resetToDefaults();

        Snapshot before, after;
        reader.read (before);

        auto* parameter = processor.apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        const auto normalised = parameter->getValue();
        // Setting 0.8 from below 0.5, or 0.2 from 0.5 or above, moves the normalised value by more
        // than 0.3, which flips a 0/1 switch either way.
        parameter->setValueNotifyingHost (normalised < 0.5f ? 0.8f : 0.2f);
        reader.read (after);

        // The field holds the parameter's plain value (a choice as its index, a switch as 0/1).
        const auto expected = (double) orvane::params::readPlain (processor.apvts, id);
        const auto b = allFields (before), a = allFields (after);
        // An ASSERT failure here returns from the whole test, so the identifiers after this one go
        // unchecked.
        ASSERT_NE (a[index], b[index]) << id << " did not move its field";
        // The tolerance is 1e-4 for values up to 1 in size and 1e-4 × |expected| above that; for
        // 18000 this is ±1.8.
        EXPECT_NEAR (a[index], expected, 1.0e-4 * juce::jmax (1.0, std::abs (expected))) << id;

        for (size_t other = 0; other < table.size(); ++other)
        {
            // Changing the venue moves "loudness" to the venue's starting loudness by design.
            const auto venueMovesLoudness =
                juce::String (id) == "venue" && juce::String (table[other].first) == "loudness";
            // Every other field must be exactly equal before and after.
            if (other != index && ! venueMovesLoudness)
            {
                EXPECT_EQ (a[other], b[other]) << "setting " << id << " also changed " << table[other].first;
            }
        }
    }
}

//==============================================================================
TEST (BlockContext, InputEnergyIsMeasuredAlsoWhenTheVoiceEqDoesNotRun)
{
    // The output auto-gain compares the level at the voice EQ's input with the level before
    // the reverbs. With "eqon" off the EQ loop does not run, yet auto-gain still needs the
    // input level: a sum of 0 would read as silence and push the gain the wrong way.
    for (const auto eqOn : { 1.0f, 0.0f })
    {
        KavriProcessor processor;
        set (processor, "eqon", eqOn);
        // With the gate knob off and the input gain at 0 dB, the expected sum below can be
        // computed from the DC-free take alone.
        set (processor, "gateknobon", 0.0f);
        set (processor, "inputgain", 0.0f);
        processor.prepareToPlay (48000.0, 256);

        const auto take = percussiveTake (2, 256, 48000.0, 3);
        const auto dcFree = drivertest::withoutDc (take, 48000.0); // the chain takes its input in so
        // expected is the sum, over one 256-sample block, of the mean of the two channels' squared
        // samples.
        double expected = 0.0;
        for (int i = 0; i < 256; ++i)
            expected +=
                0.5
                * (std::pow ((double) dcFree.getSample (0, i), 2.0) + std::pow ((double) dcFree.getSample (1, i), 2.0));

        run (processor, take, 256);
        // The tolerance is relative, 1e-7 of expected, and both eqon values must give this same
        // sum.
        EXPECT_NEAR (processor.getChain().getContext().inputEnergySum, expected, 1.0e-7 * expected) << "eqon " << eqOn;
        // Guards against a trivial 0 = 0 pass: the take must carry energy.
        EXPECT_GT (expected, 0.0);
    }
}
