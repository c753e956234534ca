/*
 * Tests the hit classifier and the adaptive engine with synthetic drums at 48 kHz. Kick, snare and
 * hi-hat are built from fixed-seed noise through two one-pole filters, a decaying 60 Hz sine, and
 * mixes of these. analyse feeds a signal block by block as the driver does, calling
 * beginAnalysedBlock before each block, and learn wraps one learn window around it. The cases
 * cover first-block classification, silence, acceptance bars, the kick rescue, the hold after a
 * hit, blending and progress, learned kick punch, modulation targets, and the gating by chain mode
 * in the driver and processor.
 */
#include <gtest/gtest.h>

#include "support/DriverTestHelpers.h"
#include "dsp/chain/ChainDriver.h"
#include "dsp/analysis/HitClassifier.h"

#include <cmath>
#include <vector>

using orvane::AdaptiveHitState;
using orvane::HitDecision;
using orvane::HitFeatures;
using orvane::HitFingerprint;
using orvane::HitScores;
namespace hitclass = orvane::hitclass;

namespace
{
// Every generator, filter coefficient and expected window length below assumes this rate.
constexpr double rate = 48000.0;
constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;

using Samples = std::vector<float>;

/** White noise from a fixed recipe, the same on every machine. */
class Noise
{
public:
    explicit Noise (juce::uint32 seed)
        : state (seed)
    {
    }

    float next()
    {
        // A 32-bit linear congruential step that wraps modulo 2^32. On the next line, the top 24
        // bits are scaled by 2^-23 and shifted down by one, giving a value in [-1, 1).
        state = state * 1664525u + 1013904223u;
        return (float) (state >> 8) / 8388608.0f - 1.0f;
    }

private:
    juce::uint32 state;
};

/** One-pole coefficient for a corner frequency, as the analysis itself designs them. */
double onePole (double hz)
{
    // alpha = dt / (dt + RC) with RC = 1 / (2 pi f). At 1 kHz, dt is about 2.08e-5 and RC about
    // 1.59e-4, giving about 0.116.
    const auto dt = 1.0 / rate;
    return dt / (dt + 1.0 / (twoPi * hz));
}

/** Noise between two one-pole corners, times a decaying envelope. */
Samples noiseBurst (int n, double lowHz, double highHz, double amplitude, double decayPerSecond, juce::uint32 seed)
{
    // The first filter low-passes at highHz. Subtracting a slower low-pass at lowHz removes what
    // lies below it, which leaves a band. The fixed seed makes each burst identical on every run.
    Noise noise (seed);
    const auto a = onePole (highHz);
    const auto b = onePole (lowHz);
    double lowPassed = 0.0, floor = 0.0;
    Samples out ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        lowPassed += (noise.next() - lowPassed) * a;
        floor += (lowPassed - floor) * b;
        // exp(-t x decayPerSecond) decays with a time constant of 1 / decayPerSecond seconds; for
        // example, 30 per second gives about 33 ms.
        out[(size_t) i] = (float) (amplitude * std::exp (-i / rate * decayPerSecond) * (lowPassed - floor));
    }
    return out;
}

/** A low, sharp burst: 60 Hz, full attack at once, 40 ms decay. */
Samples kickBurst (int n)
{
    Samples out ((size_t) n);
    for (int i = 0; i < n; ++i)
        out[(size_t) i] = (float) (0.8 * std::exp (-i / rate * 25.0) * std::sin (twoPi * 60.0 * i / rate));
    return out;
}

/** A noisy mid burst: a 300 Hz body under noise mostly between 200 Hz and 1 kHz. */
Samples snareBurst (int n)
{
    // Seeds 2 and 3 keep the snare and hat noise different from each other but repeatable.
    auto out = noiseBurst (n, 200.0, 1000.0, 1.0, 30.0, 2);
    for (int i = 0; i < n; ++i)
        out[(size_t) i] += (float) (0.8 * std::exp (-i / rate * 30.0) * std::sin (twoPi * 300.0 * i / rate));
    return out;
}

/** A bright, short burst: noise above 6 kHz, 8 ms decay. */
Samples hatBurst (int n)
{
    return noiseBurst (n, 6000.0, 20000.0, 1.0, 120.0, 3);
}

Samples silence (int n)
{
    return Samples ((size_t) n, 0.0f);
}

// This concatenates rather than adds. The left vector is taken by value and grown, so a chain of +
// builds a timeline.
Samples operator+ (Samples a, const Samples& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

/** Runs a mono signal through the engine block by block, the way the driver calls it. */
std::vector<AdaptiveHitState::Analysis> analyse (AdaptiveHitState& state, const Samples& signal, int blockSize)
{
    std::vector<AdaptiveHitState::Analysis> blocks;
    for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
    {
        const auto n = (int) std::min ((size_t) blockSize, signal.size() - start);
        state.beginAnalysedBlock();
        blocks.push_back (state.analyse (signal.data() + start, signal.data() + start, n));
    }
    return blocks;
}

/** Learns one window of the signal for a class (the signal must cover 1.15 s). */
void learn (AdaptiveHitState& state, int hitClass, const Samples& signal, int blockSize = 512)
{
    // At 48 kHz the signal must reach the 55200-sample window, or the window stays open and
    // nothing is stored.
    state.requestLearn (hitClass);
    analyse (state, signal, blockSize);
    state.beginAnalysedBlock(); // a finished window that had to wait is stored here
}

/** A performance of the same burst again and again, every 250 ms, long enough to learn. */
Samples repeated (Samples (*burst) (int), double seconds)
{
    // Each call fills exactly 12000 samples. 1.2 s takes five bursts (60000 samples, past the
    // window), while 0.6 s takes three (36000).
    const auto spacing = (int) (rate * 0.25);
    Samples out;
    while ((double) out.size() < seconds * rate)
        out = out + burst (spacing);
    return out;
}
} // namespace

//==============================================================================
struct HitCase
{
    const char* name;
    Samples (*burst) (int);
    int expectedClass;
};

class SyntheticHits : public ::testing::TestWithParam<HitCase>
{
};

TEST_P (SyntheticHits, AreClassifiedFromTheirFirstBlock)
{
    const auto& c = GetParam();
    AdaptiveHitState state;
    state.prepare (rate);

    // Block 0 is silence and block 1 holds the burst's first 512 samples, so the class must be
    // right from that first block.
    const auto blocks = analyse (state, silence (512) + c.burst (1024), 512);
    EXPECT_EQ (blocks[1].hitClass, c.expectedClass);
    EXPECT_TRUE (orvane::isAccepted ({ blocks[1].hitClass, blocks[1].confidence })) << blocks[1].confidence;
    EXPECT_EQ (blocks[1].kickPunch, 0.0f) << "nothing learned, no punch";
}

INSTANTIATE_TEST_SUITE_P (Fixtures, SyntheticHits,
                          ::testing::Values (HitCase { "Kick", kickBurst, hitclass::kick },
                                             HitCase { "Snare", snareBurst, hitclass::snare },
                                             HitCase { "HiHat", hatBurst, hitclass::hiHat }),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (SilentBlocks, AreNoHit)
{
    // Scored as written, all-zero features make an "inward K" with confidence 0.618 that would
    // be accepted in every pause; silence is no hit at all.
    AdaptiveHitState state;
    state.prepare (rate);
    for (const auto& block : analyse (state, silence (4096), 512))
    {
        EXPECT_EQ (block.hitClass, hitclass::none);
        EXPECT_EQ (block.confidence, 0.0f);
    }

    // Default features run through baseHitScores still give inward K 0.32. The engine's silent
    // blocks report none while this raw score is unchanged.
    const HitFeatures zero;
    const auto scores = orvane::baseHitScores (zero);
    EXPECT_NEAR (scores.inwardK, 0.32, 1.0e-6) << "the scores themselves are left as they are";
}

//==============================================================================
TEST (HitAcceptance, KicksNeedHalfTheOthers058)
{
    // Features with LR at 0.5 keep the kick rescue out of the way.
    HitFeatures features;
    features.lowRatio = 0.5f;
    features.highRatio = 0.5f;

    // Confidence is 0.48 plus 2.7 times the lead over the runner-up. Here 0.80 against 0.79 gives
    // 0.507, which clears the kick's bar of 0.5 but not the 0.58 the other classes need.
    HitScores kickLeads { 0.80f, 0.79f, 0.5f, 0.5f };
    const auto kick = orvane::decideHit (kickLeads, features);
    EXPECT_EQ (kick.hitClass, hitclass::kick);
    EXPECT_NEAR (kick.confidence, 0.48 + 2.7 * 0.01, 1.0e-5);
    EXPECT_TRUE (orvane::isAccepted (kick));

    HitScores snareLeads { 0.79f, 0.80f, 0.5f, 0.5f };
    const auto snare = orvane::decideHit (snareLeads, features);
    EXPECT_EQ (snare.hitClass, hitclass::snare);
    EXPECT_NEAR (snare.confidence, 0.507, 1.0e-5);
    EXPECT_FALSE (orvane::isAccepted (snare));

    // Each pair brackets one bar: 0.5 for kick, 0.58 for snare, hi-hat and inward K. none is
    // refused even at full confidence.
    const std::tuple<int, float, bool> thresholds[] = {
        { hitclass::kick, 0.5f, true },      { hitclass::kick, 0.4999f, false },    { hitclass::snare, 0.58f, true },
        { hitclass::snare, 0.5799f, false }, { hitclass::hiHat, 0.58f, true },      { hitclass::hiHat, 0.5799f, false },
        { hitclass::inwardK, 0.58f, true },  { hitclass::inwardK, 0.5799f, false }, { hitclass::none, 1.0f, false },
    };
    for (const auto& [hitClass, confidence, accepted] : thresholds)
        EXPECT_EQ (orvane::isAccepted ({ hitClass, confidence }), accepted) << hitClass << " at " << confidence;
}

TEST (HitAcceptance, RunnerUpIsTheBestOfTheOthersAndTinyScoresGiveNoConfidence)
{
    HitFeatures features;
    features.lowRatio = 0.3f;

    // Scores run kick, snare, hi-hat, inward K. Hi-hat 0.6 over inward K 0.5 gives 0.48 + 0.27 =
    // 0.75. A tie at the top picks the kick with no lead, and a best score under 0.01 gives
    // confidence 0.
    const std::tuple<HitScores, int, double> cases[] = {
        { { 0.2f, 0.1f, 0.6f, 0.5f }, hitclass::hiHat, 0.48 + 2.7 * 0.1 },     // inward K is the runner-up
        { { 0.2f, 0.3f, 0.1f, 0.45f }, hitclass::inwardK, 0.48 + 2.7 * 0.15 }, // snare is
        { { 0.5f, 0.5f, 0.1f, 0.1f }, hitclass::kick, 0.48 },                  // a tie goes to the kick
        { { 0.005f, 0.0f, -0.2f, -0.1f }, hitclass::kick, 0.0 },               // best below 0.01
    };
    for (const auto& [scores, expectedClass, expectedConfidence] : cases)
    {
        const auto decision = orvane::decideHit (scores, features);
        EXPECT_EQ (decision.hitClass, expectedClass);
        EXPECT_NEAR (decision.confidence, expectedConfidence, 1.0e-5);
    }
}

struct RescueCase
{
    const char* name;
    float lowRatio, transient, snareMargin;
    bool rescued;
};

class KickRescue : public ::testing::TestWithParam<RescueCase>
{
};

TEST_P (KickRescue, TurnsANarrowLowSharpLossIntoAKick)
{
    const auto& c = GetParam();
    HitFeatures features;
    features.lowRatio = c.lowRatio;
    features.highRatio = 1.0f - c.lowRatio;
    features.transient = c.transient;

    // The snare beats a kick score of 1.0 by snareMargin, so without a rescue the decision is a
    // snare at 0.48 + 2.7 x margin.
    const HitScores scores { 1.0f, 1.0f + c.snareMargin, 0.2f, 0.2f };
    const auto decision = orvane::decideHit (scores, features);

    // When rescued, the confidence is the larger of the plain value and 0.25 k + 0.52. For
    // lowRatio 0.6 and margin 0.05, k = 0.36 gives 0.61, so the plain 0.615 is kept.
    const auto k = std::clamp ((c.lowRatio - 0.48) * 3.0, 0.0, 1.0);
    const auto plain = 0.48 + 2.7 * c.snareMargin;
    EXPECT_EQ (decision.hitClass, c.rescued ? hitclass::kick : hitclass::snare);
    EXPECT_NEAR (decision.confidence, c.rescued ? std::max (plain, 0.25 * k + 0.52) : plain, 1.0e-5);
}

// Each refused case moves one value of the first case past its bar: lowRatio 0.56, transient
// 0.0012, or a margin of 0.1.
INSTANTIATE_TEST_SUITE_P (Rules, KickRescue,
                          ::testing::Values (RescueCase { "Rescued", 0.6f, 0.002f, 0.05f, true },
                                             RescueCase { "RescuedWithItsOwnConfidence", 0.7f, 0.002f, 0.09f, true },
                                             RescueCase { "NotLowEnough", 0.56f, 0.002f, 0.05f, false },
                                             RescueCase { "NotSharpEnough", 0.6f, 0.0012f, 0.05f, false },
                                             RescueCase { "LostByTooMuch", 0.6f, 0.002f, 0.1f, false }),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

//==============================================================================
struct HoldCase
{
    const char* name;
    Samples (*burst) (int);
    int expectedClass;
    double holdSeconds;
};

class HitHold : public ::testing::TestWithParam<HoldCase>
{
};

TEST_P (HitHold, KeepsTheClassWhileItsConfidenceFades)
{
    const auto& c = GetParam();
    constexpr int blockSize = 256;
    AdaptiveHitState state;
    state.prepare (rate);

    // One block of the hit, cut off dead: every later block is silent and not accepted.
    const auto blocks =
        analyse (state, silence (blockSize) + c.burst (blockSize) + silence (blockSize * 20), blockSize);
    ASSERT_EQ (blocks[1].hitClass, c.expectedClass);

    // Kick: 60 ms is 2880 samples, which rounds up to 12 blocks of 256, so blocks 2 to 13 hold and
    // block 14 is none. Hi-hat: 42 ms is 2016 samples, or eight blocks. Each held 256-sample block
    // loses 0.015.
    const auto holdSamples = std::lround (rate * c.holdSeconds);
    const auto heldBlocks = (int) ((holdSamples + blockSize - 1) / blockSize); // blocks that start with hold left
    const auto confidence = blocks[1].confidence;

    for (int k = 1; k <= heldBlocks; ++k)
    {
        const auto& b = blocks[(size_t) (1 + k)];
        EXPECT_EQ (b.hitClass, c.expectedClass) << "held block " << k;
        // 0.03 per 512 samples at 48 kHz, by elapsed time.
        const auto fall = 0.03 * k * blockSize / 512.0 * 48000.0 / rate;
        EXPECT_NEAR (b.confidence, std::max (confidence - fall, 0.0), 1.0e-5) << "held block " << k;
    }

    const auto& after = blocks[(size_t) (2 + heldBlocks)];
    EXPECT_EQ (after.hitClass, hitclass::none);
    EXPECT_EQ (after.confidence, 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Classes, HitHold,
                          ::testing::Values (HoldCase { "Kick60ms", kickBurst, hitclass::kick, 0.06 },
                                             HoldCase { "HiHat42ms", hatBurst, hitclass::hiHat, 0.042 }),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

//==============================================================================
TEST (HitLearning, ANewPassBlends36PercentAndTheCountStopsAtNine)
{
    AdaptiveHitState state;
    state.prepare (rate);

    // 1.2 s of repeated kicks fills one window, giving count 1 and setting the kick bit.
    learn (state, 1, repeated (kickBurst, 1.2));
    const auto first = state.readFingerprints()[0];
    ASSERT_EQ (first.count, 1);
    EXPECT_EQ (state.learnedMask.load(), 1);
    EXPECT_GT (first.lowRatio, 0.6f);
    EXPECT_GT (first.transient, 0.0f);

    // A pass over silence measures all-zero features: each field keeps 64 % of itself.
    analyse (state, silence (24000), 512); // let the filters ring out first
    // 56000 silent samples cover the 55200-sample window, so each field becomes 0.36 x 0 + 0.64 x
    // its old value.
    learn (state, 1, silence (56000));
    const auto second = state.readFingerprints()[0];
    EXPECT_EQ (second.count, 2);
    EXPECT_NEAR (second.transient, 0.64 * first.transient, 1.0e-7);
    EXPECT_NEAR (second.lowRatio, 0.64 * first.lowRatio, 1.0e-6);
    EXPECT_NEAR (second.highRatio, 0.64 * first.highRatio, 1.0e-6);
    EXPECT_NEAR (second.zcr, 0.64 * first.zcr, 1.0e-7);

    // Eight more passes would take the count to 10; it must stay at 9.
    for (int pass = 3; pass <= 10; ++pass)
        learn (state, 1, silence (56000));
    EXPECT_EQ (state.readFingerprints()[0].count, 9);
    EXPECT_EQ (state.readFingerprints()[1].count, 0) << "only the learned class changes";
}

TEST (HitLearning, ProgressCountsTheWindowAndEveryBlockContributes)
{
    AdaptiveHitState state;
    state.prepare (rate);
    state.requestLearn (3);

    const auto window = (int) std::lround (rate * 1.15); // 55200
    // With 480-sample blocks, 27600 samples is 57 full blocks plus one of 240. Every sample,
    // including those in the short block, counts, so progress is 27600 / 55200 = 0.5.
    analyse (state, silence (window / 2), 480);
    EXPECT_EQ (state.learnClassPublished.load(), 3);
    EXPECT_NEAR (state.learnProgress.load(), (double) (window / 2) / window, 1.0e-6);

    // The second half brings the total to exactly 55200, so the window finishes inside this call
    // and class 3 lands at index 2.
    analyse (state, silence (window / 2), 480);
    EXPECT_EQ (state.learnClassPublished.load(), 0) << "the window is over";
    EXPECT_EQ (state.learnProgress.load(), 0.0f);
    EXPECT_EQ (state.readFingerprints()[2].count, 1);
}

//==============================================================================
TEST (KickPunch, FollowsTheLearnedKicksTransientAndCharacter)
{
    HitFingerprint kick;
    kick.count = 1;
    kick.transient = 0.004f;
    kick.lowRatio = 0.7f;
    kick.highRatio = 0.3f;
    kick.zcr = 0.01f;

    const auto features = [&] (float transient, float lowRatio, float zcr)
    {
        HitFeatures f;
        f.transient = transient;
        f.lowRatio = lowRatio;
        f.highRatio = 1.0f - lowRatio;
        f.zcr = zcr;
        return f;
    };

    const HitDecision detected { hitclass::kick, 0.9f };
    HitFingerprint unlearned = kick;
    unlearned.count = 0;

    struct Case
    {
        const char* name;
        HitDecision decision;
        HitFeatures block;
        const HitFingerprint* fingerprint;
        double expected;
    };

    // Non-zero expectations are the decision's confidence scaled by similarity factors. A wrong
    // class, near-zero confidence, or a fingerprint with count 0 gives no punch.
    const Case cases[] = {
        { "TheLearnedKickItself", detected, features (0.004f, 0.7f, 0.01f), &kick, 0.9 },
        // s = 1 - 220 x 0.001 = 0.78, r = 0.75.
        { "ASofterKick", detected, features (0.003f, 0.7f, 0.01f), &kick, 0.78 * 0.9 * 0.75 },
        // Half the attack and under half the crossings: throat bass.
        { "ThroatBass", detected, features (0.002f, 0.7f, 0.004f), &kick, 0.0 },
        { "TooLittleAttack", detected, features (0.0015f, 0.7f, 0.01f), &kick, 0.0 }, // below 0.38 t
        // Both ratios off by 0.17: s = 1 - 3.6 x 0.17 = 0.388, just enough; by 0.18: 0.352, not.
        { "SimilarEnough", detected, features (0.004f, 0.53f, 0.01f), &kick, 0.388 * 0.9 },
        { "TooUnlike", detected, features (0.004f, 0.52f, 0.01f), &kick, 0.0 },
        { "NotAKick", { hitclass::snare, 0.9f }, features (0.004f, 0.7f, 0.01f), &kick, 0.0 },
        { "AlmostNoConfidence", { hitclass::kick, 0.015f }, features (0.004f, 0.7f, 0.01f), &kick, 0.0 },
        { "NothingLearned", detected, features (0.004f, 0.7f, 0.01f), &unlearned, 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (orvane::learnedKickPunch (c.decision, c.block, *c.fingerprint), c.expected, 1.0e-5) << c.name;
}

TEST (KickPunch, RealKicksGetItOnceAKickIsLearned)
{
    AdaptiveHitState state;
    state.prepare (rate);

    // The punch rewards blocks whose attack is like the learned window's mean, so it lands
    // somewhere in each kick rather than necessarily on its first block. The kick starts on a
    // block boundary, as in the learned take: how the blocks cut a kick changes its features.
    const auto strongestPunch = [&state]
    {
        auto strongest = 0.0f;
        for (const auto& block : analyse (state, silence (47 * 512) + kickBurst (12000), 512))
        {
            EXPECT_TRUE (block.kickPunch == 0.0f || block.hitClass == hitclass::kick);
            strongest = std::max (strongest, block.kickPunch);
        }
        return strongest;
    };

    EXPECT_EQ (strongestPunch(), 0.0f) << "no kick learned";

    learn (state, 1, repeated (kickBurst, 1.2));
    const auto punch = strongestPunch();
    EXPECT_GT (punch, 0.1f);
    EXPECT_LE (punch, 1.0f);

    // A learned snare does nothing for kicks.
    AdaptiveHitState other;
    other.prepare (rate);
    // Learning class 2 from kick material fills only the snare record, so with no kick learned,
    // the punch stays 0.
    learn (other, 2, repeated (kickBurst, 1.2));
    for (const auto& block : analyse (other, silence (47 * 512) + kickBurst (12000), 512))
        EXPECT_EQ (block.kickPunch, 0.0f);
}

//==============================================================================
TEST (HitModulation, TargetsFollowTheClassConfidenceAndMix)
{
    // a is confidence 0.8 times adaptive mix 0.5. The kick row is further scaled by punch 0.6, and
    // at confidence 0.01 every target is 0.
    const auto a = 0.8 * 0.5;
    const std::tuple<HitDecision, float, std::array<double, 5>> cases[] = {
        // sub, detail, smack, air, loud
        { { hitclass::kick, 0.8f }, 0.6f, { 0.24 * a * 0.6, -0.04 * a * 0.6, 0.0, 0.0, 0.1 * a * 0.6 } },
        { { hitclass::snare, 0.8f }, 0.0f, { 0.0, 0.2 * a, 0.25 * a, 0.0, 0.05 * a } },
        { { hitclass::hiHat, 0.8f }, 0.0f, { -0.1 * a, 0.16 * a, 0.0, 0.28 * a, 0.0 } },
        { { hitclass::inwardK, 0.8f }, 0.0f, { 0.0, 0.32 * a, 0.1 * a, 0.11 * a, 0.0 } },
        { { hitclass::snare, 0.01f }, 0.0f, { 0.0, 0.0, 0.0, 0.0, 0.0 } },
    };

    for (const auto& [decision, punch, expected] : cases)
    {
        const auto t = orvane::hitModulationTargets (decision, 0.5f, punch);
        const double got[] = { t.sub, t.detail, t.smack, t.air, t.loud };
        for (size_t i = 0; i < 5; ++i)
            EXPECT_NEAR (got[i], expected[i], 1.0e-6) << decision.hitClass << " offset " << i;
    }
}

TEST (HitModulation, TheDriverLeansTowardHitsOnlyWithAdaptiveHitInTheLiveChain)
{
    AdaptiveHitState state;
    orvane::ChainDriver driver (&state);

    orvane::ParameterSnapshot snapshot;
    snapshot.chainMode = 1;
    snapshot.knobs.mixMasterChain = false;
    snapshot.knobs.adaptMix = 1.0f; // the log curve gives an adaptive mix of 1
    snapshot.adaptiveHit = true;
    driver.prepare (rate, 512, snapshot);

    const auto play = [&] (const Samples& mono)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        for (size_t start = 0; start < mono.size(); start += 512)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, mono.data() + start, 512);
            driver.process (buffer, snapshot);
        }
    };

    // The snare starts in the second block. The driver's lean is 0.22 times each class weight
    // times the detected confidence.
    play (silence (512) + snareBurst (512));
    const auto& context = driver.getContext();
    ASSERT_EQ (context.hitClass, hitclass::snare);
    const auto a = context.hitConfidence;
    EXPECT_NEAR (context.hitModulation.smack, 0.22 * 0.25 * a, 1.0e-6);
    EXPECT_NEAR (context.hitModulation.detail, 0.22 * 0.2 * a, 1.0e-6);
    EXPECT_NEAR (context.hitModulation.loud, 0.22 * 0.05 * a, 1.0e-6);
    EXPECT_EQ (context.hitModulation.sub, 0.0f);

    // Switched off: no new lean, the old one decays by 8 % per block.
    snapshot.adaptiveHit = false;
    const auto smack = context.hitModulation.smack;
    play (snareBurst (512));
    EXPECT_NEAR (context.hitModulation.smack, 0.92 * smack, 1.0e-7);
    EXPECT_EQ (context.hitClass, hitclass::snare) << "the analysis itself still runs";

    // The Mix / Master chain analyses nothing and decays the same way.
    snapshot.adaptiveHit = true;
    snapshot.chainMode = 0;
    snapshot.knobs.mixMasterChain = true;
    // With chain mode 0 and the Mix / Master knob set, a second decay leaves 0.92 squared of the
    // snare's smack.
    play (snareBurst (512));
    EXPECT_EQ (context.hitClass, hitclass::none);
    EXPECT_EQ (context.kickPunch, 0.0f);
    EXPECT_NEAR (context.hitModulation.smack, 0.92 * 0.92 * smack, 1.0e-7);
}

TEST (HitChains, LearnAndClearWaitInMixMasterAndStartInLive)
{
    KavriProcessor processor;
    processor.prepareToPlay (rate, 512);
    // Chain mode 0 is Mix / Master; the take below plays without the learn request being taken.
    drivertest::set (processor, "chainmode", 0.0f);

    auto& state = *processor.adaptiveHit;
    const auto kicks = repeated (kickBurst, 0.6);
    juce::AudioBuffer<float> take (2, (int) kicks.size());
    for (int ch = 0; ch < 2; ++ch)
        take.copyFrom (ch, 0, kicks.data(), (int) kicks.size());

    state.requestLearn (1);
    drivertest::run (processor, take, 512);
    EXPECT_EQ (state.learnRequest.load(), 1) << "still waiting";
    EXPECT_EQ (state.learnClassPublished.load(), 0);
    EXPECT_EQ (processor.hitClass.load(), 0) << "no hits in Mix / Master";

    drivertest::set (processor, "chainmode", 1.0f);
    juce::AudioBuffer<float> one (2, 512);
    one.clear();
    juce::MidiBuffer midi;
    // One silent Live block is enough to take the waiting request and open the window.
    processor.processBlock (one, midi);
    EXPECT_EQ (state.learnRequest.load(), 0);
    EXPECT_EQ (state.learnClassPublished.load(), 1) << "starts at the first Live block";

    // Two 36000-sample takes give 72000 samples, past the 55200-sample window, so the kick record
    // gets its first pass.
    drivertest::run (processor, take, 512);
    drivertest::run (processor, take, 512);
    ASSERT_EQ (state.readFingerprints()[0].count, 1);

    // A clear waits the same way.
    drivertest::set (processor, "chainmode", 0.0f);
    state.requestClear();
    // In Mix / Master the clear stays pending; the first Live block after the switch performs it.
    processor.processBlock (one, midi);
    EXPECT_EQ (state.readFingerprints()[0].count, 1);
    drivertest::set (processor, "chainmode", 1.0f);
    processor.processBlock (one, midi);
    EXPECT_EQ (state.readFingerprints()[0].count, 0);
}
