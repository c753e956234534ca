#include "ChainDriver.h"

#include "AdaptiveHitState.h"
#include "LinearPhaseEqEngine.h"

#include <cmath>

namespace orvane
{
namespace
{
    constexpr float fullyOffFactor = 0.001f;

    ModuleSwitches::States switchStates (const ParameterSnapshot& s) noexcept
    {
        return { s.dynamicsOn, s.saturationOn, s.reverbOn, s.widthOn };
    }
} // namespace

ChainDriver::ChainDriver (Engines ownedEngines)
    : engines (ownedEngines)
{
}

void ChainDriver::prepare (double newSampleRate, int maximumBlockSize, const ParameterSnapshot& snapshot)
{
    sampleRate = newSampleRate;
    preparedBlockSize = juce::jmax (1, maximumBlockSize);

    antiPop.prepare (sampleRate, preparedBlockSize);
    gate.prepare (sampleRate, preparedBlockSize);
    transientShaper.prepare (sampleRate);
    reverbStage.prepare (sampleRate, preparedBlockSize);

    dryCopy.setSize (2, preparedBlockSize, false, false, false);
    scratch.setSize (2, preparedBlockSize, false, false, false);
    dryCopy.clear();
    scratch.clear();
    context = BlockContext {};
    context.sampleRate = sampleRate;

    if (engines.adaptiveHit != nullptr)
        engines.adaptiveHit->prepare (sampleRate);

    if (engines.linearPhaseEq != nullptr)
        engines.linearPhaseEq->prepare (sampleRate, preparedBlockSize);

    switches.initialise (switchStates (snapshot));
    bypassDelay.reset();

    flags = deriveFlags (snapshot);
    mappedAmounts = amounts = mapMacros (snapshot.knobs);
    hitClass = 0;
    hitConfidence = 0.0f;
}

void ChainDriver::release()
{
    antiPop.reset();
    gate.reset();
    transientShaper.reset();
    transientShaper.forgetDetectorFrequency();
    bypassDelay.reset();

    if (engines.linearPhaseEq != nullptr)
        engines.linearPhaseEq->reset();

    dryCopy.setSize (dryCopy.getNumChannels(), 0, false, false, false);
    scratch.setSize (scratch.getNumChannels(), 0, false, false, false);

    // With the work buffers gone, a host that sends audio before preparing again gets it back
    // untouched rather than the chain running on buffers it no longer has.
    preparedBlockSize = 0;

    hitClass = 0;
    hitConfidence = 0.0f;
}

int ChainDriver::requiredLatency (const ChainFlags& chainFlags) const noexcept
{
    return chainFlags.linearPhaseEqActive && engines.linearPhaseEq != nullptr ? LinearPhaseEqEngine::latencySamples : 0;
}

void ChainDriver::processBypassed (juce::AudioBuffer<float>& buffer, int latencySamples,
                                   const ParameterSnapshot& snapshot) noexcept
{
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();
    if (numChannels == 0 || numSamples == 0 || preparedBlockSize == 0)
        return;

    flags = deriveFlags (snapshot);
    auto* eq = engines.linearPhaseEq;

    if (eq != nullptr && flags.linearPhaseEqActive)
    {
        // The EQ keeps hearing the input (its output unused), so its 257-sample history is
        // current when bypass ends instead of replaying audio from before bypass began.
        for (int start = 0; start < numSamples; start += preparedBlockSize)
        {
            const auto n = juce::jmin (preparedBlockSize, numSamples - start);
            for (int ch = 0; ch < numChannels; ++ch)
                scratch.copyFrom (ch, 0, buffer, ch, start, n);

            juce::AudioBuffer<float> piece (scratch.getArrayOfWritePointers(), numChannels, 0, n);
            eq->process (piece, snapshot.eqPct, dryCopy);
        }
    }
    else if (eq != nullptr)
    {
        eq->markInactive();
    }

    bypassDelay.writeAndDelay (buffer, latencySamples);
}

void ChainDriver::process (juce::AudioBuffer<float>& buffer, const ParameterSnapshot& snapshot) noexcept
{
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();
    if (numChannels == 0 || numSamples == 0 || preparedBlockSize == 0)
        return;

    bypassDelay.write (buffer);

    // Steps 6 and 9: the snapshot's knobs become this block's amounts.
    flags = deriveFlags (snapshot);
    mappedAmounts = mapMacros (snapshot.knobs);

    const auto silent = buffer.hasBeenCleared();
    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        // A view onto the host's memory: no copy, no allocation.
        juce::AudioBuffer<float> piece (channels, numChannels, start,
                                        juce::jmin (preparedBlockSize, numSamples - start));
        if (silent)
            piece.clear();

        processPiece (piece, snapshot);
    }
}

void ChainDriver::processPiece (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept
{
    const auto n = block.getNumSamples();
    const auto wildcardOnly = flags.wildcardOnly;

    context.sampleRate = sampleRate;
    context.numSamples = n;

    switches.step (switchStates (s), n, sampleRate);

    amounts = mappedAmounts;
    HitOffsets offsets;
    if (flags.mixMasterChain)
    {
        hitClass = 0;
        hitConfidence = 0.0f;
    }
    else
    {
        analyseHits (block, s, offsets);
    }
    applyHitOffsets (amounts, offsets);

    designBlockFilters (s);

    //==============================================================================
    // The chain, in order. Each line is one stage under its condition.

    if (! flags.mixMasterChain && ! wildcardOnly)
        antiPopHighPass (block, s);

    if (amounts.gate > 0.01f)
        gateStage (block);

    if (const auto gain = juce::Decibels::decibelsToGain (s.inputGainDb);
        ! wildcardOnly && std::abs (gain - 1.0f) > 1.0e-5f)
        inputGain (block, gain);

    if (flags.eqPathActive || (wildcardOnly && s.eqOn))
        voiceEq (block, s);

    if (flags.linearPhaseEqActive && engines.linearPhaseEq != nullptr)
        linearPhaseEqStage (block, s);
    else if (engines.linearPhaseEq != nullptr)
        engines.linearPhaseEq->markInactive();

    if (switches.isRunning (ModuleSwitches::saturation, s.saturationOn) && ! wildcardOnly && ! s.voiceMode)
    {
        bodySaturation (block, s);
        if (flags.beastSaturationAllowed)
            beastSaturation (block, s);
        saturationBlend (block, s);
    }

    if (! s.voiceMode && ! wildcardOnly)
        transientShaperStage (block, s);

    const auto multibandRan = multibandDynamics (block, s);

    if (s.knobs.airOn && ! wildcardOnly && amounts.air > fullyOffFactor)
        airExciter (block, s);

    makeupGain (block, s);

    if (amounts.sub > 0.03f && ! s.voiceMode && ! wildcardOnly)
        subHarmonics (block, s);

    if (! flags.mixMasterChain && ! s.voiceMode && ! wildcardOnly)
        kickSubPulse (block, s);

    if (amounts.width > fullyOffFactor && switches.isRunning (ModuleSwitches::width, s.widthOn))
        widthStage (block, s);

    if (switches.isRunning (ModuleSwitches::dynamics, s.dynamicsOn) && ! (multibandRan && s.dynPct >= 0.35f))
        glueCompressor (block, s);

    measureReverbInput (block, s);
    if (switches.isRunning (ModuleSwitches::reverb, s.reverbOn) && ! wildcardOnly && ! s.voiceMode)
        reverbs (block, s);

    if (s.autoGain && ! wildcardOnly && s.dynamicsOn)
        autoGain (block, s);

    if (s.outputTarget >= 1 || s.loudnessMeter)
        loudnessMeasurement (block);

    loudnessMatch (s);
    outputGain (block, s);

    if (s.speaker > 0)
        listeningSimulation (block, s);

    limiterAndClip (block, s);

    // The true-peak and output peak meters read the whole host block once it is complete.
}

//==============================================================================
void ChainDriver::analyseHits (juce::AudioBuffer<float>&, const ParameterSnapshot&, HitOffsets&) noexcept
{
    // The classification and its per-hit offsets land with the Adaptive Hit analysis; until
    // then only the learn and clear requests are taken, so they are never lost.
    if (engines.adaptiveHit != nullptr)
        engines.adaptiveHit->beginAnalysedBlock();

    hitClass = 0;
    hitConfidence = 0.0f;
}

void ChainDriver::designBlockFilters (const ParameterSnapshot&) noexcept {}

void ChainDriver::antiPopHighPass (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept
{
    antiPop.process (block, AntiPopFilter::cutoffFor (s.popFilter, ! flags.homeVenue), s.antiPopPct, dryCopy);
}

void ChainDriver::gateStage (juce::AudioBuffer<float>& block) noexcept
{
    gate.process (block, BeatGate::thresholdDbFor (amounts.gate, flags.mixMasterChain));
}

void ChainDriver::inputGain (juce::AudioBuffer<float>& block, float gain) noexcept
{
    block.applyGain (gain);
}

void ChainDriver::linearPhaseEqStage (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept
{
    engines.linearPhaseEq->process (block, s.eqPct, dryCopy);
}

void ChainDriver::transientShaperStage (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept
{
    TransientSettings settings;
    settings.punchOn = s.knobs.punchOn;
    settings.attack = s.knobs.transientAttack;
    settings.sustain = s.knobs.transientSustain;
    settings.bandHz = s.transientBandHz;
    settings.snap = s.transientSnap;
    settings.ceiling = s.transientCeiling;
    settings.smooth = s.transientSmooth;
    settings.mixMasterChain = flags.mixMasterChain;
    transientShaper.process (block, settings);
}

void ChainDriver::measureReverbInput (const juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept
{
    const auto n = block.getNumSamples();
    context.duckLevel = reverbDuckLevel (block.getReadPointer (0), n, s.voiceMode);

    const auto* left = block.getReadPointer (0);
    const auto* right = block.getNumChannels() > 1 ? block.getReadPointer (1) : left;
    auto sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += 0.5 * ((double) left[i] * left[i] + (double) right[i] * right[i]);
    context.preReverbEnergySum = sum;
}

void ChainDriver::reverbs (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept
{
    ReverbBlockSettings r;
    r.mixMasterChain = flags.mixMasterChain;
    r.duckLevel = context.duckLevel;
    r.reverbFactor = switches.factor (ModuleSwitches::reverb);
    r.revPct = s.revPct;
    r.liveAmount = amounts.live;
    r.flavourAmount = amounts.flavour;
    r.flavourRaw = amounts.flavourRaw;
    r.liveWidth = amounts.revLiveWidth;
    r.flavourWidth = amounts.revFlavourWidth;
    r.decayScale = amounts.revDecayScale;
    r.lowCutScale = amounts.revLowCutScale;
    r.dampingScale = amounts.revDampingScale;
    r.liveDecay = s.revLiveDecay;
    r.livePredelayMs = s.revLivePreDelayMs;
    r.liveDamping = s.revLiveDamping;
    r.liveLowCut = s.revLiveLowCut;
    r.liveHighCut = s.revLiveHiCut;
    r.liveDuck = s.revDuckLive;
    r.flavourDecay = s.revFlavourDecay;
    r.flavourPredelayMs = s.revFlavourPreDelayMs;
    r.flavourDamping = s.revFlavourDamping;
    r.flavourLowCut = s.revFlavourLowCut;
    r.flavourHighCut = s.revFlavourHiCut;
    r.flavourDuck = s.revDuckFlavour;
    reverbStage.process (block, r);
}

//==============================================================================
// Stages whose engines are not part of the chain yet: they leave the audio as it is.

void ChainDriver::voiceEq (juce::AudioBuffer<float>&, const ParameterSnapshot&) noexcept {}
void ChainDriver::bodySaturation (juce::AudioBuffer<float>&, const ParameterSnapshot&) noexcept {}
void ChainDriver::beastSaturation (juce::AudioBuffer<float>&, const ParameterSnapshot&) noexcept {}
void ChainDriver::saturationBlend (juce::AudioBuffer<float>&, const ParameterSnapshot&) noexcept {}
bool ChainDriver::multibandDynamics (juce::AudioBuffer<float>&, const ParameterSnapshot&) noexcept
{
    return false;
}
void ChainDriver::airExciter (juce::AudioBuffer<float>&, const ParameterSnapshot&) noexcept {}
void ChainDriver::makeupGain (juce::AudioBuffer<float>&, const ParameterSnapshot&) noexcept {}
void ChainDriver::subHarmonics (juce::AudioBuffer<float>&, const ParameterSnapshot&) noexcept {}
void ChainDriver::kickSubPulse (juce::AudioBuffer<float>&, const ParameterSnapshot&) noexcept {}
void ChainDriver::widthStage (juce::AudioBuffer<float>&, const ParameterSnapshot&) noexcept {}
void ChainDriver::glueCompressor (juce::AudioBuffer<float>&, const ParameterSnapshot&) noexcept {}
void ChainDriver::autoGain (juce::AudioBuffer<float>&, const ParameterSnapshot&) noexcept {}
void ChainDriver::loudnessMeasurement (const juce::AudioBuffer<float>&) noexcept {}
void ChainDriver::loudnessMatch (const ParameterSnapshot&) noexcept {}
void ChainDriver::outputGain (juce::AudioBuffer<float>&, const ParameterSnapshot&) noexcept {}
void ChainDriver::listeningSimulation (juce::AudioBuffer<float>&, const ParameterSnapshot&) noexcept {}
void ChainDriver::limiterAndClip (juce::AudioBuffer<float>&, const ParameterSnapshot&) noexcept {}
} // namespace orvane
