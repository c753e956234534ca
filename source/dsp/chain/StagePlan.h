// Which stages run in a piece, decided in one place from the flags, the amounts and the module
// switches, so the conditions read like the stage table. Units: flags, Hz for the anti-pop
// cutoff, a linear input gain.
#pragma once

namespace orvane
{
struct ChainFlags;
struct ParameterSnapshot;
struct MacroAmounts;
class ModuleSwitches;

/**
    Which stages of the chain run in one piece, decided in one place from the flags, the
    snapshot, the piece's final macro amounts and the module switch factors.
*/
struct StagePlan
{
    bool antiPop = false;
    float antiPopCutoffHz = 35.0f; // the cutoff the anti-pop filter gets when it runs
    bool gate = false;
    bool inputGain = false;
    float inputGainFactor = 1.0f; // the linear gain of the input gain stage
    bool voiceEq = false;
    bool linearPhaseEq = false;
    bool saturation = false; // body saturation and the "satpct" blend
    bool beastSaturation = false;
    bool transientShaper = false;
    bool multiband = false; // the multiband dynamics and their "dynpct" blend
    bool airExciter = false;
    bool subHarmonics = false;
    bool kickSubPulse = false;
    bool width = false;
    bool glue = false; // the glue compressor, which steps aside when the multiband stage has the job
    bool reverbs = false;
    bool autoGain = false;
    bool loudnessMeasurement = false;
    bool listeningSimulation = false;
};

StagePlan planStages (const ChainFlags& flags, const ParameterSnapshot& s, const MacroAmounts& amounts,
                      const ModuleSwitches& switches, bool linearPhaseEngine) noexcept;
} // namespace orvane
