/*
 * Checks the macro mapping against values worked out here on their own: the log curve L and the
 * macro curve M at sample points and at their ends, then a table of cases. Each case changes knobs
 * on a base where every knob is 0 and every toggle is on, runs mapMacros, and compares one chosen
 * field of the result with its expected value. Two more tests check that a zero knob gives zero in
 * every chain and profile for the amounts that carry no offset, and that applyHitOffsets clamps
 * each shifted amount into 0 to 1.
 */
#include <gtest/gtest.h>

#include "dsp/chain/MacroMapping.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using orvane::MacroAmounts;
using orvane::MacroKnobs;

namespace
{
// The curves written out again from their definitions, independent of the code under test.
double refL (double x)
{
    // L(x) = log10(1 + 9x), so L(0) = 0 and L(1) = log10(10) = 1; x is clamped at 1 above, and
    // anything at or below 0 gives 0. For x = 0.25 this is log10(3.25) ≈ 0.512.
    return x <= 0.0 ? 0.0 : std::log10 (1.0 + 9.0 * std::min (x, 1.0));
}
double refM (double x)
{
    // M raises L to 0.82, scales by 1.16 and caps at 1. For x = 0.25 that is 1.16 × 0.512^0.82 ≈
    // 0.670; the cap is reached where L^0.82 = 1 / 1.16, that is L ≈ 0.834 and x ≈ 0.648.
    return std::min (1.0, 1.16 * std::pow (refL (x), 0.82));
}

/** Every knob at 0 with every toggle on: a clean base for one macro at a time. */
MacroKnobs allTogglesOn (bool mixMaster, int profile)
{
    MacroKnobs k;
    k.gate = k.smack = k.beast = k.sub = k.detail = k.loudness = k.width = k.air = k.smart = k.live = k.flavour = 0.0f;
    k.transientAttack = 0.0f;
    // A sustain of 1 removes the (1 − sustain) × 0.38 part of the punch raw value, so a case that
    // sets only the attack has raw = attack × 0.62.
    k.transientSustain = 1.0f;
    k.gateOn = k.smackOn = k.punchOn = k.beastOn = k.subOn = k.detailOn = k.loudOn = k.widthOn = k.airOn = k.smartOn =
        k.liveOn = k.flavourOn = true;
    k.mixMasterChain = mixMaster;
    k.responseProfile = profile;
    return k;
}

// One table row: a name for output, a callback that edits the base knobs, the chain mode and
// profile, the MacroAmounts field to read, and its expected value.
struct MappingCase
{
    std::string name;
    std::function<void (MacroKnobs&)> setKnobs;
    bool mixMaster;
    int profile;
    // Pointer to a float member of MacroAmounts, read with .* so that one case type can check any
    // amount.
    float MacroAmounts::*amount;
    double expected;
};

// googletest calls this to print a parameter, so listings and failures show the case name instead
// of the struct's bytes.
void PrintTo (const MappingCase& c, std::ostream* os)
{
    *os << c.name;
}

class MacroMappingCases : public ::testing::TestWithParam<MappingCase>
{
};
} // namespace

TEST (MacroCurves, MatchTheWorkedValues)
{
    // The worked values are given to three decimals.
    EXPECT_NEAR (orvane::logCurve (0.25), 0.512, 1.0e-3);
    EXPECT_NEAR (orvane::logCurve (0.5), 0.740, 1.0e-3);
    EXPECT_NEAR (orvane::macroCurve (0.25), 0.670, 1.0e-3);
    EXPECT_NEAR (orvane::macroCurve (0.5), 0.906, 1.0e-3);

    // M reaches 1 at x = 0.648 and stays there.
    EXPECT_LT (orvane::macroCurve (0.64), 1.0);
    EXPECT_DOUBLE_EQ (orvane::macroCurve (0.65), 1.0);
    EXPECT_DOUBLE_EQ (orvane::macroCurve (1.0), 1.0);

    // Out-of-range knobs: 0 below, clamped above.
    EXPECT_EQ (orvane::logCurve (-0.3), 0.0);
    EXPECT_EQ (orvane::macroCurve (-0.3), 0.0);
    EXPECT_DOUBLE_EQ (orvane::logCurve (3.0), 1.0);
}

TEST_P (MacroMappingCases, GivesTheExpectedAmount)
{
    const auto& c = GetParam();
    auto knobs = allTogglesOn (c.mixMaster, c.profile);
    // The callback runs on the all-zero, all-on base, so each case states only what differs from
    // it.
    c.setKnobs (knobs);
    const auto amounts = orvane::mapMacros (knobs);
    // The 1e-4 tolerance allows for float results compared with double references.
    EXPECT_NEAR (amounts.*(c.amount), c.expected, 1.0e-4) << c.name;
}

namespace
{
// Independent punch reference: the soft-knee and second-branch formula for a raw value.
double refPunch (double raw)
{
    // c and m are L and M of the raw value. For attack 0.5 and sustain 0.6 the cases pass raw =
    // 0.4 × 0.38 + 0.5 × 0.62 = 0.152 + 0.31 = 0.462.
    const auto c = refL (raw);
    const auto m = refM (raw);
    const auto k = 0.791453;
    // Soft knee at k: below it, m is bent by (m/k)^0.56 and scaled back to k. Above it, the rest
    // of the range (0.208547 = 1 − k) is bent the same way, so p runs through 0, k and 1 at m = 0,
    // k and 1.
    const auto p =
        m <= k ? k * std::pow (m / k, 0.56) : k + 0.208547 * std::pow (std::min (1.0, (m - k) / 0.208547), 0.56);
    // e is a second branch that takes c^0.54 through the same 1.16 and 0.82 shaping as M, capped
    // at 1.
    const auto e = std::min (1.0, 1.16 * std::pow (std::min (std::pow (c, 0.54), 1.0), 0.82));
    // At raw 0 every term is 0 and only the 0.078 floor is left, which is what the punch-off case
    // expects.
    return std::min (1.0, (e * 0.72 + p * 0.28) * 1.38 + 0.078);
}

double refAirKnee (double a)
{
    // The same knee shape with exponent 0.58; 0.27029037 is 1 − k to the precision shown, so the
    // upper branch ends at 1 when a = 1.
    const auto k = 0.7297096;
    return a <= k ? k * std::pow (a / k, 0.58) : k + 0.27029037 * std::pow (std::min (1.0, (a - k) / 0.27029037), 0.58);
}

// Where a curve is involved, the expected values are built from the reference functions above;
// constants appear only for clamps, offsets and the Subtle profile at knob 1.
const std::vector<MappingCase> mappingCases {
    // Plain macro curve.
    { "gate at 0.25 is M(0.25)", [] (MacroKnobs& k) { k.gate = 0.25f; }, true, 1, &MacroAmounts::gate, refM (0.25) },
    { "gate toggle off gives 0",
      [] (MacroKnobs& k)
      {
          k.gate = 0.8f;
          // With the toggle off, the amount must be 0 even with the knob at 0.8.
          k.gateOn = false;
      },
      true, 1, &MacroAmounts::gate, 0.0 },

    // Punch: the 0.078 floor with the shaper off, and the full formula with it on.
    { "punch off is the 0.078 floor",
      [] (MacroKnobs& k)
      {
          k.punchOn = false;
          // A high attack with punchOn false must still give only the floor.
          k.transientAttack = 0.9f;
      },
      true, 1, &MacroAmounts::punch, 0.078 },
    { "punch at attack 0.5 sustain 0.6",
      [] (MacroKnobs& k)
      {
          k.transientAttack = 0.5f;
          k.transientSustain = 0.6f;
      },
      true, 1, &MacroAmounts::punch, refPunch ((1.0 - 0.6) * 0.38 + 0.5 * 0.62) },
    { "punch at attack 0.05 sustain 1 (below the knee)", [] (MacroKnobs& k) { k.transientAttack = 0.05f; }, true, 1,
      &MacroAmounts::punch, refPunch (0.05 * 0.62) },

    // Beast and width lifts.
    { "beast 0.1 gets the 0.035 lift", [] (MacroKnobs& k) { k.beast = 0.1f; }, true, 1, &MacroAmounts::beast,
      refM (0.1) * 1.38 + 0.035 },
    { "width 0.3 gets the lift", [] (MacroKnobs& k) { k.width = 0.3f; }, true, 1, &MacroAmounts::width,
      std::min (1.0, refM (0.3) * 1.32 + (1.0 - refM (0.3)) * 0.055) },
    // The lift hangs on the curved value w, which stays at or below 0.001 only for knob values
    // below about 4.7e-5; a knob of 0.001 already gives w = 0.012 and so gets the lift.
    { "width amount w below 0.001 has no lift", [] (MacroKnobs& k) { k.width = 3.0e-5f; }, true, 1,
      &MacroAmounts::width, refM (3.0e-5) * 1.32 },
    { "width knob at 0.001 has the lift", [] (MacroKnobs& k) { k.width = 0.001f; }, true, 1, &MacroAmounts::width,
      refM (0.001) * 1.32 + (1.0 - refM (0.001)) * 0.055 },

    // Profiles at knob 1: Balanced and Aggressive clamp to 1, Subtle scales.
    { "Balanced sub at 1", [] (MacroKnobs& k) { k.sub = 1.0f; }, true, 1, &MacroAmounts::sub, 1.0 },
    { "Aggressive loud at 1", [] (MacroKnobs& k) { k.loudness = 1.0f; }, true, 2, &MacroAmounts::loud, 1.0 },
    { "Subtle sub at 1", [] (MacroKnobs& k) { k.sub = 1.0f; }, true, 0, &MacroAmounts::sub, 0.9 },
    { "Subtle detail at 1", [] (MacroKnobs& k) { k.detail = 1.0f; }, true, 0, &MacroAmounts::detail, 0.9 },
    { "Subtle loud at 1", [] (MacroKnobs& k) { k.loudness = 1.0f; }, true, 0, &MacroAmounts::loud, 0.88 },
    { "Subtle smack at 1, Mix / Master", [] (MacroKnobs& k) { k.smack = 1.0f; }, true, 0, &MacroAmounts::smack,
      0.8976 },
    { "Subtle air at 1, Mix / Master", [] (MacroKnobs& k) { k.air = 1.0f; }, true, 0, &MacroAmounts::air, 0.9804 },
    { "Balanced sub at 0.25", [] (MacroKnobs& k) { k.sub = 0.25f; }, true, 1, &MacroAmounts::sub,
      std::min (1.0, 1.18 * std::pow (refM (0.25), 0.96)) },

    // Chain-mode offsets with the knob at 0.
    { "Live smack offset at 0", [] (MacroKnobs&) {}, false, 1, &MacroAmounts::smack, 0.06 },
    { "Live air offset at 0", [] (MacroKnobs&) {}, false, 1, &MacroAmounts::air, 0.07 },
    { "Mix / Master air offset at 0", [] (MacroKnobs&) {}, true, 1, &MacroAmounts::air, 0.03 },
    { "Mix / Master smack at 0", [] (MacroKnobs&) {}, true, 1, &MacroAmounts::smack, 0.0 },
    { "Live smack at 0.2, Subtle", [] (MacroKnobs& k) { k.smack = 0.2f; }, false, 0, &MacroAmounts::smack,
      std::min (1.0, 0.88 * std::pow (refM (0.2), 1.24) * 1.22 + 0.06) },
    { "Live air at 0.3 through the knee, Aggressive", [] (MacroKnobs& k) { k.air = 0.3f; }, false, 2,
      &MacroAmounts::air,
      std::min (1.0, std::min (1.0, 1.54 * std::pow (refAirKnee (refM (0.3)), 0.72)) * 1.26 + 0.07) },
    { "Mix / Master air at 0.1 through the knee, Balanced", [] (MacroKnobs& k) { k.air = 0.1f; }, true, 1,
      &MacroAmounts::air,
      std::min (1.0, std::min (1.0, 1.18 * std::pow (refAirKnee (refM (0.1)), 0.94)) * 1.08 + 0.03) },

    // Smart only in the live chain.
    { "smart is 0 in Mix / Master", [] (MacroKnobs& k) { k.smart = 0.5f; }, true, 1, &MacroAmounts::smart, 0.0 },
    { "smart is M(x) in Live", [] (MacroKnobs& k) { k.smart = 0.5f; }, false, 1, &MacroAmounts::smart, refM (0.5) },

    // Log-curve-only amounts and the raw flavour value.
    { "live is L(x)", [] (MacroKnobs& k) { k.live = 0.5f; }, true, 1, &MacroAmounts::live, refL (0.5) },
    { "flavour is L(x)", [] (MacroKnobs& k) { k.flavour = 0.25f; }, true, 1, &MacroAmounts::flavour, refL (0.25) },
    { "flavour raw passes the knob", [] (MacroKnobs& k) { k.flavour = 0.25f; }, true, 1, &MacroAmounts::flavourRaw,
      0.25 },
    { "flavour raw is 0 with its toggle off",
      [] (MacroKnobs& k)
      {
          k.flavour = 0.25f;
          // flavourRaw follows its toggle as well, giving 0 instead of the 0.25 knob.
          k.flavourOn = false;
      },
      true, 1, &MacroAmounts::flavourRaw, 0.0 },
    { "adaptive mix is L(x)", [] (MacroKnobs& k) { k.adaptMix = 0.5f; }, true, 1, &MacroAmounts::adaptiveMix,
      refL (0.5) },

    // Reverb shaping.
    { "live reverb width", [] (MacroKnobs& k) { k.revLiveWidth = 0.5f; }, true, 1, &MacroAmounts::revLiveWidth,
      std::pow (0.5, 0.88) },
    { "flavour reverb width below 0", [] (MacroKnobs& k) { k.revFlavourWidth = -0.2f; }, true, 1,
      &MacroAmounts::revFlavourWidth, 0.0 },
    { "decay scale", [] (MacroKnobs& k) { k.revDecay = 2.4f; }, true, 1, &MacroAmounts::revDecayScale, 2.4 / 2.1 },
    { "decay scale clamps high", [] (MacroKnobs& k) { k.revDecay = 8.0f; }, true, 1, &MacroAmounts::revDecayScale,
      1.22 },
    { "low-cut scale clamps low", [] (MacroKnobs& k) { k.revLowCut = 20.0f; }, true, 1, &MacroAmounts::revLowCutScale,
      0.72 },
    { "damping scale clamps high", [] (MacroKnobs& k) { k.revDamping = 18000.0f; }, true, 1,
      &MacroAmounts::revDampingScale, 1.18 },
};
} // namespace

// Runs GivesTheExpectedAmount once for each row of mappingCases.
INSTANTIATE_TEST_SUITE_P (WorkedValues, MacroMappingCases, ::testing::ValuesIn (mappingCases));

TEST (MacroMapping, EveryProfileAndChainGivesZeroForAKnobAtZero)
{
    // Both chain modes, each with the three profiles 0 to 2.
    for (const auto mixMaster : { true, false })
    {
        for (int profile = 0; profile < 3; ++profile)
        {
            auto knobs = allTogglesOn (mixMaster, profile);
            // Smack, air and punch are left out of the check, because chain offsets and the 0.078
            // floor keep them above 0 at a zero knob.
            knobs.gate = knobs.sub = knobs.detail = knobs.loudness = knobs.beast = knobs.width = 0.0f;
            const auto a = orvane::mapMacros (knobs);
            for (const auto value : { a.gate, a.sub, a.detail, a.loud, a.beast, a.width, a.smart, a.live, a.flavour })
                EXPECT_EQ (value, 0.0f) << "chain " << mixMaster << " profile " << profile;
        }
    }
}

TEST (MacroMapping, HitOffsetsAreClampedIntoRange)
{
    // The amounts are set by hand rather than by mapMacros, so each expected value follows from a
    // plain sum.
    MacroAmounts amounts;
    amounts.sub = 0.9f;
    amounts.detail = 0.1f;
    amounts.smack = 0.5f;
    amounts.air = 0.5f;
    amounts.loud = 0.5f;

    orvane::HitOffsets offsets;
    offsets.sub = 0.3f;     // past 1
    offsets.detail = -0.4f; // below 0
    offsets.smack = 0.1f;

    // sub: 0.9 + 0.3 = 1.2, clamped to 1; detail: 0.1 − 0.4 = −0.3, clamped to 0; smack: 0.5 + 0.1
    // = 0.6, within range; air, given no offset here, is expected to stay at 0.5.
    orvane::applyHitOffsets (amounts, offsets);
    EXPECT_EQ (amounts.sub, 1.0f);
    EXPECT_EQ (amounts.detail, 0.0f);
    EXPECT_NEAR (amounts.smack, 0.6f, 1.0e-6f);
    EXPECT_EQ (amounts.air, 0.5f);
}
