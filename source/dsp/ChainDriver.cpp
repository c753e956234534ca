/*
 * Runs the effect chain over a host block. The block is split into in-place pieces of at most the
 * prepared block size. For each piece, flags and macro amounts come from the parameter snapshot,
 * and the stages then run in a fixed order, each under its own condition. prepare must come first:
 * it sizes the shared dryCopy and scratch buffers and sets flags and amounts. release empties
 * those buffers and zeroes preparedBlockSize, so process and processBypassed return without
 * touching the audio until the next prepare. Stages that blend with dry audio reuse the single
 * dryCopy buffer. Values passed between stages go through context.
 */
#include "ChainDriver.h"

#include "AdaptiveHitState.h"
#include "DryCopy.h"
#include "LinearPhaseEqEngine.h"

#include <cmath>

namespace orvane
{
namespace
{
    // Air and width amounts at or below this level count as off, and their stages are skipped.
    constexpr float fullyOffFactor = 0.001f;

    // Packs the four module switches in the order dynamics, saturation, reverb, width. This is
    // used both at prepare and for every piece.
    ModuleSwitches::States switchStates (const ParameterSnapshot& s) noexcept
    {
        return { s.dynamicsOn, s.saturationOn, s.reverbOn, s.widthOn };
    }
} // namespace

// Either engine pointer may be null. Uses in this file check for null before use, or run only
// after a caller has checked.
ChainDriver::ChainDriver (Engines ownedEngines)
    : engines (ownedEngines)
{
}

void ChainDriver::prepare (double newSampleRate, int maximumBlockSize, const ParameterSnapshot& snapshot)
{
    sampleRate = newSampleRate;
    // The size is clamped to at least 1, so the piece loops always advance and a prepared chain is
    // never mistaken for a released one.
    preparedBlockSize = juce::jmax (1, maximumBlockSize);

    antiPop.prepare (sampleRate, preparedBlockSize);
    gate.prepare (sampleRate, preparedBlockSize);
    transientShaper.prepare (sampleRate);
    bodySaturator.prepare (sampleRate);
    beastSaturator.prepare (preparedBlockSize);
    exciter.prepare (sampleRate);
    subHarmonic.prepare (sampleRate);
    kickPulse.prepare (sampleRate);
    multiband.prepare (sampleRate, preparedBlockSize);
    glue.prepare (sampleRate, preparedBlockSize);

    // The work buffers are sized to one piece here, so the processing paths do not allocate.
    dryCopy.setSize (2, preparedBlockSize, false, false, false);
    scratch.setSize (2, preparedBlockSize, false, false, false);
    dryCopy.clear();
    scratch.clear();
    // Values left over from earlier blocks are dropped. The sample rate is then restored for the
    // stages that read it.
    context = BlockContext {};
    context.sampleRate = sampleRate;

    if (engines.adaptiveHit != nullptr)
        engines.adaptiveHit->prepare (sampleRate);

    if (engines.linearPhaseEq != nullptr)
        engines.linearPhaseEq->prepare (sampleRate, preparedBlockSize);

    switches.initialise (switchStates (snapshot));
    bypassDelay.reset();

    // Flags and both amount copies are set now, so the state holds values before the first block
    // arrives.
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
    bodySaturator.reset();
    beastSaturator.reset();
    exciter.reset();
    subHarmonic.reset();
    kickPulse.reset();
    multiband.reset();
    glue.reset();
    bypassDelay.reset();

    if (engines.linearPhaseEq != nullptr)
        engines.linearPhaseEq->reset();

    // Shrinking to zero samples keeps the channel count but releases the piece-sized storage.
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
    // Latency is reported only while the linear-phase EQ is both active and present. Otherwise it
    // is 0.
    return chainFlags.linearPhaseEqActive && engines.linearPhaseEq != nullptr ? LinearPhaseEqEngine::latencySamples : 0;
}

void ChainDriver::processBypassed (juce::AudioBuffer<float>& buffer, int latencySamples,
                                   const ParameterSnapshot& snapshot) noexcept
{
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();
    // With no channels, no samples or a released chain, the buffer is returned unchanged.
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
            // Pieces are capped at the scratch size. For example, 1000 samples at 256 give pieces
            // of 256, 256, 256 and 232.
            const auto n = juce::jmin (preparedBlockSize, numSamples - start);
            for (int ch = 0; ch < numChannels; ++ch)
                scratch.copyFrom (ch, 0, buffer, ch, start, n);

            // The piece views scratch, not the host buffer, so the EQ's output is discarded and
            // the host audio is left alone.
            juce::AudioBuffer<float> piece (scratch.getArrayOfWritePointers(), numChannels, 0, n);
            eq->process (piece, snapshot.eqPct, dryCopy);
        }
    }
    else if (eq != nullptr)
    {
        // When the EQ flag is off, the engine is told so on every bypassed block, as the
        // processing path also does.
        eq->markInactive();
    }

    // The host buffer itself passes through bypassDelay, using the latency the caller supplies.
    bypassDelay.writeAndDelay (buffer, latencySamples);
}

void ChainDriver::process (juce::AudioBuffer<float>& buffer, const ParameterSnapshot& snapshot) noexcept
{
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();
    if (numChannels == 0 || numSamples == 0 || preparedBlockSize == 0)
        return;

    // bypassDelay receives the input of every processed block before any stage changes it.
    bypassDelay.write (buffer);

    // Steps 6 and 9: the snapshot's knobs become this block's amounts.
    flags = deriveFlags (snapshot);
    mappedAmounts = mapMacros (snapshot.knobs);

    // A view built over the channel pointers does not carry the cleared state. Clearing each piece
    // marks it cleared, so checks such as the one in makeupGain can skip work.
    const auto silent = buffer.hasBeenCleared();
    auto* const* channels = buffer.getArrayOfWritePointers();

    // For example, a host block of 1024 at a prepared size of 256 is processed as four pieces of
    // 256.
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

    // The switches advance by this piece's length before any isRunning or factor query below reads
    // them.
    switches.step (switchStates (s), n, sampleRate);

    amounts = mappedAmounts;
    HitOffsets offsets;
    // The Mix/Master chain skips hit analysis. The offsets keep their defaults and the hit state
    // stays zero.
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

    // The gate runs only when its amount is above 0.01.
    if (amounts.gate > 0.01f)
        gateStage (block);

    // The gain is skipped when it is within 1e-5 of unity: for example, 0 dB gives 1.0, so nothing
    // is applied.
    if (const auto gain = juce::Decibels::decibelsToGain (s.inputGainDb);
        ! wildcardOnly && std::abs (gain - 1.0f) > 1.0e-5f)
        inputGain (block, gain);

    // In wildcard-only mode the voice EQ still runs if EQ is switched on.
    if (flags.eqPathActive || (wildcardOnly && s.eqOn))
        voiceEq (block, s);

    // When the linear-phase EQ does not run, it is marked inactive on every piece.
    if (flags.linearPhaseEqActive && engines.linearPhaseEq != nullptr)
        linearPhaseEqStage (block, s);
    else if (engines.linearPhaseEq != nullptr)
        engines.linearPhaseEq->markInactive();

    // The order matters. bodySaturation stores the dry copy, beast saturation then works on the
    // body output, and the blend mixes the result against the audio from before both saturators.
    if (switches.isRunning (ModuleSwitches::saturation, s.saturationOn) && ! wildcardOnly && ! s.voiceMode
        && beastSaturator.isReady())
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

    // Makeup gain runs on every piece. It skips the multiply itself when the gain is unity or the
    // piece is cleared.
    makeupGain (block, s);

    if (amounts.sub > 0.03f && ! s.voiceMode && ! wildcardOnly)
        subHarmonics (block, s);

    if (! flags.mixMasterChain && ! s.voiceMode && ! wildcardOnly)
        kickSubPulse (block, s);

    if (amounts.width > fullyOffFactor && switches.isRunning (ModuleSwitches::width, s.widthOn))
        widthStage (block, s);

    // The glue compressor is skipped when multiband ran and dynPct is at least 0.35. For example,
    // dynPct 0.5 after multiband leaves glueWeight at the 0 set in multibandDynamics.
    if (switches.isRunning (ModuleSwitches::dynamics, s.dynamicsOn) && ! (multibandRan && s.dynPct >= 0.35f))
        glueCompressor (block, s);

    if (switches.isRunning (ModuleSwitches::reverb, s.reverbOn) && ! wildcardOnly && ! s.voiceMode)
        reverbs (block, s);

    if (s.autoGain && ! wildcardOnly && s.dynamicsOn)
        autoGain (block, s);

    // Loudness is measured when a target of 1 or more is chosen or the meter is on.
    if (s.outputTarget >= 1 || s.loudnessMeter)
        loudnessMeasurement (block);

    loudnessMatch (s);
    outputGain (block, s);

    if (s.speaker > 0)
        listeningSimulation (block, s);

    // The limiter and clip stage always runs last on each piece.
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

    // Hit class and confidence are zeroed on every analysed piece.
    hitClass = 0;
    hitConfidence = 0.0f;
}

void ChainDriver::designBlockFilters (const ParameterSnapshot&) noexcept {}

void ChainDriver::antiPopHighPass (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept
{
    // The cutoff depends on the pop filter setting and on whether the home venue is off.
    antiPop.process (block, AntiPopFilter::cutoffFor (s.popFilter, ! flags.homeVenue), s.antiPopPct, dryCopy);
}

void ChainDriver::gateStage (juce::AudioBuffer<float>& block) noexcept
{
    // The threshold comes from the gate amount, with a separate mapping for the Mix/Master chain.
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

//==============================================================================
// Saturation, enhancers and dynamics.

void ChainDriver::bodySaturation (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept
{
    copyToDry (block, dryCopy);
    // satPct is clamped to 0..1 and then scaled by the switch factor. For example, satPct 1.2
    // gives 1.0 × factor.
    const auto mix = juce::jlimit (0.0f, 1.0f, s.satPct) * switches.factor (ModuleSwitches::saturation);
    bodySaturator.process (block, BodySaturator::amountFor (mix, amounts.sub, amounts.beast, amounts.loud),
                           BodySaturator::driveFor (amounts.sub, amounts.beast, amounts.loud));
}

void ChainDriver::beastSaturation (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept
{
    beastSaturator.process (block, BeastSaturator::driveFor (s.mixMode, amounts.beast, amounts.sub, amounts.punch));
}

void ChainDriver::saturationBlend (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept
{
    blendWithDry (block, dryCopy, juce::jlimit (0.0f, 1.0f, s.satPct) * switches.factor (ModuleSwitches::saturation));
}

bool ChainDriver::multibandDynamics (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept
{
    // Both context fields are reset on every piece, so later stages never see a previous piece's
    // values.
    context.multibandRan = false;
    context.glueWeight = 0.0f; // until the glue compressor runs later in the piece
    if (flags.wildcardOnly || ! switches.isRunning (ModuleSwitches::dynamics, s.dynamicsOn))
        return false;

    // This overwrites dryCopy. The saturation blend, which needed the earlier copy, has already
    // run.
    copyToDry (block, dryCopy);

    MultibandDynamics::Inputs in;
    in.mixMasterChain = flags.mixMasterChain;
    in.voiceMode = s.voiceMode;
    in.homeVenue = flags.homeVenue;
    in.lookahead = s.lookahead;
    in.loud = amounts.loud;
    in.sub = amounts.sub;
    in.detail = amounts.detail;
    in.smack = amounts.smack;
    in.beast = amounts.beast;
    in.air = amounts.air;
    in.smart = amounts.smart;
    multiband.apply (MultibandDynamics::settingsFor (in));
    multiband.process (block);

    // The multiband result is blended with the audio from before multiband, weighted by dynPct
    // clamped to 0..1 and by the dynamics switch factor.
    blendWithDry (block, dryCopy, juce::jlimit (0.0f, 1.0f, s.dynPct) * switches.factor (ModuleSwitches::dynamics));
    context.multibandRan = true;
    return true;
}

void ChainDriver::airExciter (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept
{
    AirExciter::Inputs in;
    in.air = amounts.air;
    in.eqOn = s.eqOn;
    in.eqPct = s.eqPct;
    in.voiceMode = s.voiceMode;
    in.popFilter = s.popFilter;
    in.cupped = context.cuppedFactor;
    exciter.process (block, AirExciter::amountFor (in), AirExciter::driveFor (amounts.air));
}

void ChainDriver::makeupGain (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept
{
    MakeupGain::Inputs in;
    in.voiceMode = s.voiceMode;
    in.popFilter = s.popFilter;
    in.mic = s.mic;
    in.loud = amounts.loud;
    in.sub = amounts.sub;
    in.makeupPct = s.makeupPct;
    const auto gain = MakeupGain::gainFor (in);
    // The gain is published in context even when it is unity and not applied.
    context.makeupGain = gain;

    // Only the first two channels are scaled.
    if (! block.hasBeenCleared() && gain != 1.0f)
        for (int ch = 0; ch < juce::jmin (block.getNumChannels(), 2); ++ch)
            juce::FloatVectorOperations::multiply (block.getWritePointer (ch), gain, block.getNumSamples());
}

void ChainDriver::subHarmonics (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept
{
    // The sub-harmonic amount is further scaled by subHarmPct.
    subHarmonic.process (block, SubHarmonics::amountFor (amounts.sub, flags.mixMasterChain) * s.subHarmPct,
                         SubHarmonics::driveFor (amounts.sub));
}

void ChainDriver::kickSubPulse (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept
{
    // Without Adaptive Hit or its engine, the pulse is not processed but only decayed by the block
    // length.
    if (s.adaptiveHit && engines.adaptiveHit != nullptr)
        kickPulse.process (block, context.kickPunch, amounts.adaptiveMix, amounts.sub);
    else
        kickPulse.decay (block.getNumSamples());
}

void ChainDriver::glueCompressor (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept
{
    // multibandRan is read from context, where multibandDynamics set it earlier in the same piece.
    const auto multibandRan = context.multibandRan;
    copyToDry (block, dryCopy);
    glue.apply (GlueCompressor::settingsFor (amounts.loud, amounts.smart, flags.mixMasterChain));
    glue.process (block);

    // The blend weight depends on whether multiband ran. It is stored in context after blending,
    // for later readers.
    const auto weight =
        GlueCompressor::blendWeight (s.dynPct, switches.factor (ModuleSwitches::dynamics), multibandRan);
    blendWithDry (block, dryCopy, weight);
    context.glueWeight = weight;
}

//==============================================================================
// Stages whose engines are not part of the chain yet: they leave the audio as it is.

void ChainDriver::voiceEq (juce::AudioBuffer<float>&, const ParameterSnapshot&) noexcept {}
void ChainDriver::widthStage (juce::AudioBuffer<float>&, const ParameterSnapshot&) noexcept {}
void ChainDriver::reverbs (juce::AudioBuffer<float>&, const ParameterSnapshot&) noexcept {}
void ChainDriver::autoGain (juce::AudioBuffer<float>&, const ParameterSnapshot&) noexcept {}
void ChainDriver::loudnessMeasurement (const juce::AudioBuffer<float>&) noexcept {}
void ChainDriver::loudnessMatch (const ParameterSnapshot&) noexcept {}
void ChainDriver::outputGain (juce::AudioBuffer<float>&, const ParameterSnapshot&) noexcept {}
void ChainDriver::listeningSimulation (juce::AudioBuffer<float>&, const ParameterSnapshot&) noexcept {}
void ChainDriver::limiterAndClip (juce::AudioBuffer<float>&, const ParameterSnapshot&) noexcept {}
} // namespace orvane
