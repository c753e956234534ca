/*
 * Builds the per-block stage flags with plain boolean rules. Several flags read flags set earlier
 * in this function, so their assignment order matters.
 */
#include "dsp/chain/ParameterSnapshot.h"

namespace orvane
{
ChainFlags deriveFlags (const ParameterSnapshot& s) noexcept
{
    ChainFlags f;
    // Index 0 selects mix/master; any other index clears it.
    f.mixMasterChain = s.chainMode < 1;
    f.wildcardOnly = s.wildcardMode && ! s.wildcardHybridFx;
    f.eqPathActive = s.eqOn && ! f.wildcardOnly;
    f.linearPhaseEqActive = f.eqPathActive && (s.linearEq || f.mixMasterChain);
    f.antiFeedbackActive = s.antiFeedback && ! f.mixMasterChain;
    f.loudnessMeterActive = s.loudnessMeter || (f.mixMasterChain && s.outputTarget >= 1);
    f.beastSaturationAllowed = ! f.mixMasterChain && s.mixMode >= 1;
    f.homeVenue = s.venue >= 1;
    return f;
}
} // namespace orvane
