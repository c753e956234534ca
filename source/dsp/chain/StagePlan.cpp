/*
 * Turns one piece's chain flags, parameter snapshot, final macro amounts and module switches into
 * a StagePlan of stage on/off flags, plus the anti-pop cutoff and the linear input gain.
 * planStages keeps no state and returns a fresh plan each call. The wildcard-only flag turns many
 * stages off, and voice mode turns off several more.
 */
#include "dsp/chain/StagePlan.h"

#include "dsp/input/AntiPopFilter.h"
#include "dsp/dynamics/GlueCompressor.h"
#include "dsp/chain/MacroMapping.h"
#include "dsp/chain/ModuleSwitches.h"
#include "dsp/chain/ParameterSnapshot.h"

#include <cmath>

namespace orvane
{
StagePlan planStages (const ChainFlags& flags, const ParameterSnapshot& s, const MacroAmounts& amounts,
                      const ModuleSwitches& switches, bool linearPhaseEngine) noexcept
{
    // Air and width count as off at or below this amount; gate and sub harmonics use their own
    // thresholds of 0.01 and 0.03.
    constexpr float fullyOff = 0.001f;
    const auto wildcardOnly = flags.wildcardOnly;

    StagePlan p;
    p.antiPop = ! flags.mixMasterChain && ! wildcardOnly;
    p.antiPopCutoffHz = AntiPopFilter::cutoffFor (s.popFilter, ! flags.homeVenue);
    p.gate = amounts.gate > 0.01f;
    p.inputGainFactor = juce::Decibels::decibelsToGain (s.inputGainDb);
    // The stage is skipped within 1e-5 of unity gain. For example, 0 dB gives 1.0 and no stage,
    // while 0.1 dB gives about 1.0116 and the stage runs.
    p.inputGain = ! wildcardOnly && std::abs (p.inputGainFactor - 1.0f) > 1.0e-5f;
    p.voiceEq = flags.eqPathActive || (wildcardOnly && s.eqOn);
    p.linearPhaseEq = flags.linearPhaseEqActive && linearPhaseEngine;
    p.saturation = switches.isRunning (ModuleSwitches::saturation, s.saturationOn) && ! wildcardOnly && ! s.voiceMode;
    p.beastSaturation = p.saturation && flags.beastSaturationAllowed;
    p.transientShaper = ! s.voiceMode && ! wildcardOnly;
    const auto dynamicsRunning = switches.isRunning (ModuleSwitches::dynamics, s.dynamicsOn);
    p.multiband = dynamicsRunning && ! wildcardOnly;
    p.airExciter = s.knobs.airOn && ! wildcardOnly && amounts.air > fullyOff;
    p.subHarmonics = amounts.sub > 0.03f && ! s.voiceMode && ! wildcardOnly;
    p.kickSubPulse = ! flags.mixMasterChain && ! s.voiceMode && ! wildcardOnly;
    p.width = amounts.width > fullyOff && switches.isRunning (ModuleSwitches::width, s.widthOn);
    // Reads p.multiband, so it must stay after the multiband decision above.
    p.glue = dynamicsRunning && GlueCompressor::runsBeside (p.multiband, s.dynamicsMix);
    p.reverbs = switches.isRunning (ModuleSwitches::reverb, s.reverbOn) && ! wildcardOnly && ! s.voiceMode;
    p.autoGain = s.autoGain && ! wildcardOnly && s.dynamicsOn;
    p.loudnessMeasurement = s.outputTarget >= 1 || s.loudnessMeter;
    p.listeningSimulation = s.speaker > 0;
    return p;
}
} // namespace orvane
