// The scoring behind Adaptive Hit: four cheap features of a block's mono sum and the per-class
// scores, fingerprint bonus and decision. Measures only; the sound is changed elsewhere.
// Units: transient and ratios 0..1, zero crossings per sample, scores 0..1.
#pragma once

#include "dsp/analysis/AdaptiveHitState.h"
#include "dsp/chain/BlockContext.h"
#include "dsp/chain/MacroMapping.h"

namespace orvane
{
/** The hit classes, as published to the editor. */
namespace hitclass
{
    constexpr int none = 0;
    constexpr int kick = 1;
    constexpr int snare = 2;
    constexpr int hiHat = 3;
    constexpr int inwardK = 4;
} // namespace hitclass

/** The four cheap features of one block of the mono sum. */
struct HitFeatures
{
    float transient = 0.0f; // mean of the fast-over-slow envelope excess
    float lowRatio = 0.0f;  // share of the band below 220 Hz in the low + high magnitude
    float highRatio = 0.0f; // share of the band above it
    float zcr = 0.0f;       // zero crossings per sample
};

/** One score per class; the index of a class is its number minus one. */
struct HitScores
{
    float kick = 0.0f, snare = 0.0f, hiHat = 0.0f, inwardK = 0.0f;

    float of (int hitClass) const noexcept;
};

struct HitDecision
{
    int hitClass = hitclass::none;
    float confidence = 0.0f;
};

/** The base scores of the four classes, with the low-heavy correction and the bass penalty
    on the bright classes. */
HitScores baseHitScores (const HitFeatures& features) noexcept;

/** How closely a block resembles a learned fingerprint, 0..1. */
float fingerprintSimilarity (const HitFeatures& features, const HitFingerprint& fingerprint) noexcept;

/** Raises the score of each learned class by its similarity, weighted by how often it was
    learned. Unlearned classes (count 0) add nothing. */
void addFingerprintBonus (HitScores& scores, const HitFeatures& features,
                          const HitFingerprintSet& fingerprints) noexcept;

/** The winning class and its confidence (the margin over the runner-up), then the kick
    rescue for low, sharp blocks that a brighter class beat only narrowly. */
HitDecision decideHit (const HitScores& scores, const HitFeatures& features) noexcept;

/** Whether a decision is strong enough to become the current hit: kicks need 0.5, the
    other classes 0.58. */
bool isAccepted (const HitDecision& decision) noexcept;

/** The learned-kick punch P (0..1): how much a detected kick resembles the learned kick,
    in transient strength and character. 0 without a learned kick, for throat bass (a low
    block without the kick's clicks and attack) and for anything but a kick. */
float learnedKickPunch (const HitDecision& published, const HitFeatures& features,
                        const HitFingerprint& kickFingerprint) noexcept;

/** The per-hit offsets the macro amounts lean toward for a published hit. */
HitOffsets hitModulationTargets (const HitDecision& published, float adaptiveMix, float kickPunch) noexcept;

/** The smoothed per-hit modulation over elapsedBlocks reference blocks (512 samples at 48 kHz):
    toward the targets by 0.22 of the difference per reference block while active, else
    decaying by 0.08 of each value per reference block. Returns the new values. */
HitOffsets stepHitModulation (BlockContext::HitModulation& state, bool active, const HitOffsets& targets,
                              double elapsedBlocks = 1.0) noexcept;
} // namespace orvane
