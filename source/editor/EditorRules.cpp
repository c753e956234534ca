/*
 * Builds the editor's ChainState from one snapshot of the parameter tree. It takes the chain and
 * the wildcard from deriveFlags, so they match the chain's own derivation.
 */
#include "EditorRules.h"

namespace orvane
{
ChainStateReader::ChainStateReader (juce::AudioProcessorValueTreeState& state)
    : parameters (state)
{
}

ChainState ChainStateReader::read() const noexcept
{
    ParameterSnapshot snapshot;
    parameters.read (snapshot);
    const auto flags = deriveFlags (snapshot);

    ChainState chain;
    chain.liveChain = ! flags.mixMasterChain;
    chain.modulesMayRun = ! flags.wildcardOnly;
    chain.eqActive = flags.eqPathActive;
    // Each module is active only when its switch is on and modulesMayRun holds, so a blocking
    // wildcard turns every one off.
    chain.dynamicsActive = chain.modulesMayRun && snapshot.dynamicsOn;
    chain.saturationActive = chain.modulesMayRun && snapshot.saturationOn;
    chain.reverbActive = chain.modulesMayRun && snapshot.reverbOn;
    chain.widthActive = chain.modulesMayRun && snapshot.widthOn;
    chain.limiterActive = chain.modulesMayRun && snapshot.limiterOn;
    chain.transientShaperOn = snapshot.knobs.punchOn;
    chain.adaptiveHitOn = snapshot.adaptiveHit;
    chain.loudnessMeterOn = snapshot.loudnessMeter;
    chain.loudnessMatchOn = snapshot.loudnessMatch;
    return chain;
}
} // namespace orvane
