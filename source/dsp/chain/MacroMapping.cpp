/*
 * Turns one block's knob values into 0..1 amounts for the stages and keeps no state between calls.
 * Each macro passes its toggle (off reads as 0), then logCurve or macroCurve, for some a soft knee
 * or a linear lift, then the response profile's power-and-scale row. Smack and air then get the
 * chain's scale and lift. applyHitOffsets runs on the result afterwards and clamps sub, detail,
 * smack, air and loud back into 0..1.
 */
#include "dsp/chain/MacroMapping.h"

#include "dsp/blocks/Units.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace orvane
{
namespace
{
    float knob (float value, bool toggleOn) noexcept
    {
        // An off toggle reads as a knob at 0, which every curve fed from here maps to 0.
        return toggleOn ? value : 0.0f;
    }

    /** Rises faster than the plain curve below the knee and meets 1 with the same slope shape above it. */
    double softKnee (double x, double knee, double exponent) noexcept
    {
        // Both branches give knee at x = knee and the upper one gives 1 at x = 1, so the curve is
        // continuous; x below 0 gives 0 and x above 1 gives 1.
        const auto upper = 1.0 - knee;
        if (x <= knee)
            return knee * std::pow (std::max (x, 0.0) / knee, exponent);
        return knee + upper * std::pow (std::min (1.0, (x - knee) / upper), exponent);
    }

    struct ProfileShape
    {
        double power, scale;
    };

    // Rows: Subtle, Balanced, Aggressive.
    constexpr std::array<ProfileShape, 3> smackProfile { { { 1.24, 0.88 }, { 0.94, 1.18 }, { 0.74, 1.52 } } };
    constexpr std::array<ProfileShape, 3> airProfile { { { 1.24, 0.88 }, { 0.94, 1.18 }, { 0.72, 1.54 } } };
    constexpr std::array<ProfileShape, 3> subProfile { { { 1.26, 0.9 }, { 0.96, 1.18 }, { 0.74, 1.56 } } };
    constexpr std::array<ProfileShape, 3> detailProfile { { { 1.22, 0.9 }, { 0.92, 1.18 }, { 0.70, 1.5 } } };
    constexpr std::array<ProfileShape, 3> loudProfile { { { 1.22, 0.88 }, { 0.94, 1.16 }, { 0.74, 1.42 } } };

    /** What each chain does to the amounts after the response profile: smack and air lifted as
        lines (then clamped to 0..1), and whether Smart listens at all. */
    struct ChainShaping
    {
        double smackScale, smackLift, airScale, airLift;
        bool smartListens; // Smart listens to the performance, which only the Live chain analyses
    };

    constexpr ChainShaping mixMasterShaping { 1.02, 0.0, 1.08, 0.03, false };
    constexpr ChainShaping liveShaping { 1.22, 0.06, 1.26, 0.07, true };

    double shape (double v, const ProfileShape& profile) noexcept
    {
        // Balanced (0.94, 1.18) at v = 0.5: 0.5^0.94 ≈ 0.521, times 1.18 ≈ 0.615; scales above 1
        // let a row reach 1 before the knob's end.
        return clamp01 (profile.scale * std::pow (std::max (v, 0.0), profile.power));
    }

    double punchAmount (float attack, float sustain, bool punchOn) noexcept
    {
        // Attack weighs 0.62 and the inverse of sustain 0.38; with punch off raw is 0, every term
        // below is 0, and the result is exactly 0.078.
        const auto raw = punchOn ? clamp01 ((1.0 - (double) sustain) * 0.38 + (double) attack * 0.62) : 0.0;
        const auto c = logCurve (raw);
        const auto m = macroCurve (raw);

        constexpr auto knee = 0.791453;
        const auto p = softKnee (m, knee, 0.56);
        // The macro curve applied again to the log curve raised to 0.54, which lifts small values
        // further.
        const auto e = c < 0.0 ? 0.0 : std::min (1.0, 1.16 * std::pow (std::min (std::pow (c, 0.54), 1.0), 0.82));

        // The constant keeps a little punch even with the shaper off.
        const auto sum = (e * 0.72 + p * 0.28) * 1.38 + 0.078;
        return sum < 0.0 ? 0.0 : std::min (1.0, sum);
    }

    double reverbWidth (float x) noexcept
    {
        // Negative widths give 0 and widths above 1 are held at 1; the 0.88 power bends the rest
        // slightly upward.
        return x < 0.0f ? 0.0 : std::pow (std::min ((double) x, 1.0), 0.88);
    }
} // namespace

double logCurve (double x) noexcept
{
    // The negated test also sends NaN to 0.
    if (! (x > 0.0))
        return 0.0;
    return std::log10 (1.0 + 9.0 * std::min (x, 1.0));
}

double macroCurve (double x) noexcept
{
    const auto l = logCurve (x);
    if (l < 0.0)
        return 0.0;
    // logCurve(0.5) = log10(5.5) ≈ 0.740, so this gives 1.16·0.740^0.82 ≈ 0.906; the 1.16 factor
    // lets the curve reach the cap of 1 before the knob's end.
    return std::min (1.0, 1.16 * std::pow (l, 0.82));
}

MacroAmounts mapMacros (const MacroKnobs& k) noexcept
{
    MacroAmounts out;

    out.gate = (float) macroCurve (knob (k.gate, k.gateOn));
    auto smack = macroCurve (knob (k.smack, k.smackOn));
    out.punch = (float) punchAmount (k.transientAttack, k.transientSustain, k.punchOn);

    const auto b = macroCurve (knob (k.beast, k.beastOn));
    // The 0.035 is added only once b exceeds 0.001, so an off or zero knob stays exactly 0; b =
    // 0.5 gives 0.725.
    out.beast = (float) std::min (1.0, b * 1.38 + (b > 0.001 ? 0.035 : 0.0));

    auto sub = macroCurve (knob (k.sub, k.subOn));
    auto detail = macroCurve (knob (k.detail, k.detailOn));
    auto loud = macroCurve (knob (k.loudness, k.loudOn));

    const auto w = macroCurve (knob (k.width, k.widthOn));
    // The (1 − w)·0.055 lift fades out as w nears 1; w = 0.5 gives 0.66 + 0.0275 = 0.6875.
    out.width = (float) std::min (1.0, w * 1.32 + (w > 0.001 ? (1.0 - w) * 0.055 : 0.0));

    auto air = softKnee (macroCurve (knob (k.air, k.airOn)), 0.7297096, 0.58);

    const auto smart = macroCurve (knob (k.smart, k.smartOn));
    out.live = (float) logCurve (knob (k.live, k.liveOn));
    out.flavourRaw = knob (k.flavour, k.flavourOn);
    out.flavour = (float) logCurve (out.flavourRaw);
    out.adaptiveMix = (float) logCurve (k.adaptMix);

    out.revLiveWidth = (float) reverbWidth (k.revLiveWidth);
    out.revFlavourWidth = (float) reverbWidth (k.revFlavourWidth);
    // Each control divided by its default gives a scale of 1 at the default, held within a narrow
    // band; a revDecay of 2.1 gives 1.0, and anything above about 2.56 gives 1.22.
    out.revDecayScale = (float) std::clamp ((double) k.revDecay / 2.1, 0.78, 1.22);
    out.revLowCutScale = (float) std::clamp ((double) k.revLowCut / 95.0, 0.72, 1.28);
    out.revDampingScale = (float) std::clamp ((double) k.revDamping / 6800.0, 0.82, 1.18);

    // An index out of range is clamped to Subtle or Aggressive instead of reading past the tables.
    const auto profile = (size_t) std::clamp (k.responseProfile, 0, 2);
    smack = shape (smack, smackProfile[profile]);
    // For in-range input softKnee already stays in 0..1; clamp01 holds it there before the power.
    air = shape (clamp01 (air), airProfile[profile]);
    sub = shape (sub, subProfile[profile]);
    detail = shape (detail, detailProfile[profile]);
    loud = shape (loud, loudProfile[profile]);

    const auto& chain = k.mixMasterChain ? mixMasterShaping : liveShaping;
    smack = smack * chain.smackScale + chain.smackLift;
    // The lift can push smack and air past 1, so they are clamped below; sub, detail and loud come
    // from shape already clamped.
    air = air * chain.airScale + chain.airLift;

    out.smack = (float) clamp01 (smack);
    out.air = (float) clamp01 (air);
    out.sub = (float) sub;
    out.detail = (float) detail;
    out.loud = (float) loud;

    // The mix/master chain forces smart to 0, whatever its knob.
    out.smart = chain.smartListens ? (float) smart : 0.0f;

    return out;
}

void applyHitOffsets (MacroAmounts& amounts, const HitOffsets& offsets) noexcept
{
    // Offsets may be negative; the clamp holds each amount in 0..1 either way.
    const auto add = [] (float& amount, float offset) { amount = std::clamp (amount + offset, 0.0f, 1.0f); };
    add (amounts.sub, offsets.sub);
    add (amounts.detail, offsets.detail);
    add (amounts.smack, offsets.smack);
    add (amounts.air, offsets.air);
    add (amounts.loud, offsets.loud);
}
} // namespace orvane
