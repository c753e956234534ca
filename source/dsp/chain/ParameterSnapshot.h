// Every parameter a block reads, read once at its start: plain values, choices as indices,
// switches as bools. Chain: taken before the macro mapping. Units: each parameter's own.
// Which parameter fills which field is declared with the parameter, in the parameter table
// (processor/Parameters.cpp), whose reader fills the snapshot.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

#include "dsp/chain/MacroMapping.h"

namespace orvane
{
/** Everything one block reads from the parameters, read once at its start. Choices are
    indices (rounded and clamped), switches are bools (on above 0.5). */
struct ParameterSnapshot
{
    MacroKnobs knobs; // macro knobs, their toggles, the reverb shaping inputs, profile and chain

    int chainMode = 0;
    int venue = 1;
    int mic = 3;
    int mixMode = 0;
    int outputTarget = 2;
    int responseProfile = 1;
    int lookahead = 1;
    std::array<int, 3> feedbackNotches {};
    int speaker = 0;
    int outputPad = 1;

    bool bypass = false;
    bool voiceMode = false;
    bool wildcardMode = false;
    bool wildcardHybridFx = false;
    bool eqOn = true;
    bool linearEq = false;
    bool dynamicsOn = true;
    bool saturationOn = true;
    bool reverbOn = true;
    bool widthOn = true;
    bool limiterOn = true;
    bool autoGain = false;
    bool loudnessMeter = true;
    bool loudnessMatch = true;
    bool adaptiveHit = false;
    bool cupped = false;
    bool popFilter = false;
    bool antiFeedback = false;

    float inputGainDb = 0.0f;
    float outputGainDb = 0.0f;
    float limiterCeilingDb = -1.0f;

    float eqMix = 0.9f, dynamicsMix = 0.58f, saturationMix = 0.15f, reverbMix = 0.44f, widthMix = 0.6f,
          limiterMix = 1.0f;
    float antiPopMix = 1.0f, makeupScale = 0.62f, subHarmonicsAmount = 0.1f; // clamped to 0..1 when read

    float eqLowDb = 0.0f, eqMidDb = 0.0f, eqHighDb = 0.0f;

    // The transient shaper's own controls (the attack and sustain knobs live in knobs).
    float transientBandHz = 160.0f, transientSnap = 0.58f, transientCeiling = 0.62f, transientSmooth = 0.4f;

    // Reverb controls read by the reverb stage itself.
    float revLiveDecay = 1.6f, revLivePreDelayMs = 10.5f, revLiveDamping = 7200.0f, revLiveLowCut = 105.0f,
          revLiveHiCut = 19850.0f;
    float revFlavourDecay = 2.0f, revFlavourPreDelayMs = 14.0f, revFlavourDamping = 7200.0f, revFlavourLowCut = 220.0f,
          revFlavourHiCut = 19950.0f;
    float revDuckLive = 1.0f, revDuckFlavour = 0.28f;
};

/** The flags the stage conditions are made of, derived once per block from the snapshot. */
struct ChainFlags
{
    bool mixMasterChain = true;
    bool wildcardOnly = false;
    bool eqPathActive = true;
    bool linearPhaseEqActive = true;
    bool antiFeedbackActive = false;
    bool loudnessMeterActive = true;
    bool beastSaturationAllowed = false;
    bool homeVenue = true;
};

ChainFlags deriveFlags (const ParameterSnapshot& snapshot) noexcept;
} // namespace orvane
