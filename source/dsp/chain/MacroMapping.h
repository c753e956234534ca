// The eleven macro knobs and their toggles turned into the 0..1 amounts every stage reads,
// through the log and macro curves, the response profile and the chain's shaping.
// Chain: once per block before the stages. Units: amounts 0..1.
#pragma once

namespace orvane
{
/** The log curve: a steep start that maps 0..1 onto 0..1; 0 below 0, 1 above 1. */
double logCurve (double x) noexcept;

/** The macro curve built on the log curve; reaches 1 a little past two thirds of the knob. */
double macroCurve (double x) noexcept;

/** The knob values the mapping reads, as plain values from one block's parameter snapshot. */
struct MacroKnobs
{
    float gate = 0.0f, smack = 0.0f, transientAttack = 0.0f, transientSustain = 1.0f, beast = 0.0f, sub = 0.0f,
          detail = 0.0f, loudness = 0.0f, width = 0.0f, air = 0.0f, smart = 0.0f, live = 0.0f, flavour = 0.0f,
          adaptMix = 0.0f;

    bool gateOn = false, smackOn = false, punchOn = false, beastOn = false, subOn = false, detailOn = false,
         loudOn = false, widthOn = false, airOn = false, smartOn = false, liveOn = false, flavourOn = false;

    // Reverb controls without a toggle.
    float revLiveWidth = 0.0f, revFlavourWidth = 0.0f, revDecay = 2.1f, revLowCut = 95.0f, revDamping = 6800.0f;

    int responseProfile = 1; // 0 Subtle, 1 Balanced, 2 Aggressive
    bool mixMasterChain = true;
};

/** The per-block 0..1 amounts that the stages read instead of the raw knobs. */
struct MacroAmounts
{
    float gate = 0.0f, smack = 0.0f, punch = 0.0f, beast = 0.0f, sub = 0.0f, detail = 0.0f, loud = 0.0f, width = 0.0f,
          air = 0.0f, smart = 0.0f, live = 0.0f, flavour = 0.0f, adaptiveMix = 0.0f;

    float flavourRaw = 0.0f; // the "flavour" knob itself, 0 when its toggle is off

    float revLiveWidth = 0.0f, revFlavourWidth = 0.0f;
    float revDecayScale = 1.0f, revLowCutScale = 1.0f, revDampingScale = 1.0f;
};

/** Per-hit offsets that Adaptive Hit adds on top of the mapped amounts. */
struct HitOffsets
{
    float sub = 0.0f, detail = 0.0f, smack = 0.0f, air = 0.0f, loud = 0.0f;
};

/** The whole knob-to-amount mapping of one block: curves, toggles, per-macro shaping,
    response profile and chain-mode offsets. Pure: keeps no state. */
MacroAmounts mapMacros (const MacroKnobs& knobs) noexcept;

/** Adds the Adaptive Hit offsets and clamps each touched amount back into 0..1. */
void applyHitOffsets (MacroAmounts& amounts, const HitOffsets& offsets) noexcept;
} // namespace orvane
