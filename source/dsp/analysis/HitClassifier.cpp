/*
 * Turns one block's four features into per-class scores, a decision and macro offsets for Adaptive
 * Hit. baseHitScores gives fixed linear scores with two low-band corrections, addFingerprintBonus
 * raises the scores of learned classes, and decideHit picks the winner with a margin-based
 * confidence and a kick rescue, which isAccepted then gates. For a published decision,
 * learnedKickPunch and hitModulationTargets give the offsets the macros lean toward.
 * stepHitModulation smooths them in the caller's HitModulation state. That state is the only thing
 * any of these functions changes.
 */
#include "dsp/analysis/HitClassifier.h"

#include "dsp/blocks/ElapsedTime.h"

#include "dsp/blocks/Units.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane
{
namespace
{
    /** How strongly a block leans to the low band: 0 at an even split, 1 from LR 0.81. */
    float lowLean (float lowRatio) noexcept
    {
        // For example a low ratio of 0.6 gives 0.12 × 3 = 0.36; anything at or below 0.48 gives 0.
        return clamp01 ((lowRatio - 0.48f) * 3.0f);
    }
} // namespace

float HitScores::of (int hitClass) const noexcept
{
    switch (hitClass)
    {
        case hitclass::kick:
            return kick;
        case hitclass::snare:
            return snare;
        case hitclass::hiHat:
            return hiHat;
        case hitclass::inwardK:
            return inwardK;
        default:
            // Any other number, hitclass::none included, scores 0.
            return 0.0f;
    }
}

HitScores baseHitScores (const HitFeatures& f) noexcept
{
    const auto t = f.transient;
    const auto lr = f.lowRatio;
    const auto hr = f.highRatio;
    const auto z = f.zcr;
    const auto k = lowLean (lr);
    // h is not clamped and is used only by the bass penalty below; a high ratio of 0.56 gives 0.3.
    const auto h = (hr - 0.46f) * 3.0f;

    HitScores s;
    s.kick = 1.22f * t + 2.05f * lr + 0.62f * k - 0.68f * hr - 0.55f * z;
    s.snare = 0.56f * (1.0f - std::abs (lr - 0.52f)) + 1.18f * t + 0.2f * hr - 0.36f * k;
    s.hiHat = 1.85f * z + 1.42f * hr + 0.46f * t - 0.76f * lr - 0.4f * k;
    s.inwardK = 1.12f * z + 0.95f * t + 0.66f * hr + 0.32f * (1.0f - lr) - 0.26f * k;

    // A low-heavy block with some attack is a kick far more often than anything else.
    if (lr > 0.58f && t > 0.0014f)
    {
        // u grows from 0 at LR 0.58 to 1 near LR 0.87; at LR 0.7 it is 0.42, so kick gains about
        // 0.28 and hi-hat loses about 0.22.
        const auto u = clamp01 ((lr - 0.58f) * 3.5f);
        s.kick += 0.24f * u + 0.18f;
        s.snare -= 0.1f * u + 0.07f;
        s.hiHat -= 0.18f * u + 0.14f;
        s.inwardK -= 0.12f * u + 0.08f;
    }

    // Bass content makes the bright classes unlikely.
    if (lr > 0.64f || (k > 0.68f && h < 0.32f))
    {
        s.hiHat -= 0.2f;
        s.inwardK -= 0.13f;
    }

    return s;
}

float fingerprintSimilarity (const HitFeatures& f, const HitFingerprint& fp) noexcept
{
    // Transient and zero-crossing differences carry large weights because those features live on
    // small scales: a transient off by 0.002 alone costs 0.44. Similarity reaches 0 once the
    // weighted distance is 1.
    const auto distance = 220.0f * std::abs (f.transient - fp.transient) + 1.9f * std::abs (f.lowRatio - fp.lowRatio)
                          + 1.7f * std::abs (f.highRatio - fp.highRatio) + 140.0f * std::abs (f.zcr - fp.zcr);
    return clamp01 (1.0f - distance);
}

void addFingerprintBonus (HitScores& scores, const HitFeatures& features,
                          const HitFingerprintSet& fingerprints) noexcept
{
    // Record i adds to score i, so the three records map to kick, snare and hi-hat; inward K never
    // gets a bonus.
    float* const classScores[] = { &scores.kick, &scores.snare, &scores.hiHat };

    for (std::size_t i = 0; i < fingerprints.size(); ++i)
    {
        const auto& fp = fingerprints[i];
        if (fp.count < 1)
            continue;

        // Count 1 gives 0.325, count 3 gives 0.495, and from count 4 on the weight sits at the
        // 0.58 cap.
        const auto weight = std::clamp (0.085f * (float) fp.count + 0.24f, 0.15f, 0.58f);
        *classScores[i] += fingerprintSimilarity (features, fp) * weight;
    }
}

HitDecision decideHit (const HitScores& s, const HitFeatures& f) noexcept
{
    // Ties go to the class listed first: kick, snare, hi-hat, inward K.
    auto best = s.snare > s.kick ? hitclass::snare : hitclass::kick;
    if (s.hiHat > s.of (best))
        best = hitclass::hiHat;
    if (s.inwardK > s.of (best))
        best = hitclass::inwardK;

    // Always replaced, since three classes remain besides the winner.
    auto runnerUp = -std::numeric_limits<float>::infinity();
    for (const auto c : { hitclass::kick, hitclass::snare, hitclass::hiHat, hitclass::inwardK })
        if (c != best)
            runnerUp = std::max (runnerUp, s.of (c));

    const auto bestScore = s.of (best);
    HitDecision decision;
    decision.hitClass = best;
    // Equal top scores give 0.48, below both acceptance thresholds; a lead of 0.04 gives 0.588,
    // enough for any class. A best score under 0.01 gives no confidence at all.
    decision.confidence = bestScore < 0.01f ? 0.0f : clamp01 ((bestScore - runnerUp) * 2.7f + 0.48f);

    // A low, sharp block that a brighter class beat only narrowly is still a kick.
    if (f.lowRatio > 0.56f && best != hitclass::kick && bestScore - s.kick < 0.1f && f.transient > 0.0012f)
    {
        decision.hitClass = hitclass::kick;
        // The rescue confidence is at least 0.52, so a rescued kick always passes isAccepted; at
        // LR 0.6 it is 0.61.
        decision.confidence = std::max (decision.confidence, 0.25f * lowLean (f.lowRatio) + 0.52f);
    }

    return decision;
}

bool isAccepted (const HitDecision& decision) noexcept
{
    if (decision.hitClass == hitclass::kick)
        return decision.confidence >= 0.5f;

    // A none decision is never accepted, whatever its confidence.
    return decision.hitClass != hitclass::none && decision.confidence >= 0.58f;
}

float learnedKickPunch (const HitDecision& published, const HitFeatures& f, const HitFingerprint& kick) noexcept
{
    if (published.hitClass != hitclass::kick || published.confidence < 0.02f || kick.count < 1)
        return 0.0f;

    const auto similarity = fingerprintSimilarity (f, kick);
    if (similarity < 0.36f)
        return 0.0f;

    // An attack that is too quiet, or under 38 % of the learned kick's attack, gives no punch.
    if (f.transient < 0.001f || f.transient < 0.38f * kick.transient)
        return 0.0f;

    // Throat bass: as low as the kick but without its clicks and most of its attack.
    if (f.zcr < 0.52f * kick.zcr && f.transient < 0.75f * kick.transient)
        return 0.0f;

    // Dividing by at least 1e-5 keeps a zero learned transient finite. Example: similarity 0.8,
    // confidence 0.7 and half the learned attack give 0.8 × 0.7 × 0.5 = 0.28.
    const auto strength = std::clamp (f.transient / std::max (kick.transient, 1.0e-5f), 0.35f, 1.0f);
    return clamp01 (similarity * published.confidence * strength);
}

HitOffsets hitModulationTargets (const HitDecision& published, float adaptiveMix, float kickPunch) noexcept
{
    HitOffsets t;
    if (published.confidence <= 0.01f)
        return t;

    // Example: a snare at confidence 0.8 with a mix of 1 leans detail by 0.16, smack by 0.2 and
    // loud by 0.04.
    const auto a = published.confidence * adaptiveMix;

    switch (published.hitClass)
    {
        case hitclass::kick:
            // Kick offsets scale with the punch, so a kick that learnedKickPunch gave 0 leaves all
            // targets at 0.
            t.sub = 0.24f * a * kickPunch;
            t.detail = -0.04f * a * kickPunch;
            t.loud = 0.1f * a * kickPunch;
            break;
        case hitclass::snare:
            t.detail = 0.2f * a;
            t.smack = 0.25f * a;
            t.loud = 0.05f * a;
            break;
        case hitclass::hiHat:
            t.sub = -0.1f * a;
            t.detail = 0.16f * a;
            t.air = 0.28f * a;
            break;
        case hitclass::inwardK:
            t.detail = 0.32f * a;
            t.smack = 0.1f * a;
            t.air = 0.11f * a;
            break;
        default:
            break;
    }

    return t;
}

HitOffsets stepHitModulation (BlockContext::HitModulation& state, bool active, const HitOffsets& targets,
                              double elapsedBlocks) noexcept
{
    // The state turns the per-reference-block rates into rates for the elapsedBlocks that passed.
    const auto follow = state.follow (elapsedBlocks);
    const auto decay = state.decay (elapsedBlocks);
    const auto step = [active, follow, decay] (float& value, float target)
    {
        // While inactive the targets are ignored and every offset decays toward 0.
        if (active)
            value += (target - value) * follow;
        else
            value -= value * decay;
    };

    step (state.sub, targets.sub);
    step (state.detail, targets.detail);
    step (state.smack, targets.smack);
    step (state.air, targets.air);
    step (state.loud, targets.loud);

    // Returns the updated state values, not the targets.
    return { state.sub, state.detail, state.smack, state.air, state.loud };
}
} // namespace orvane
