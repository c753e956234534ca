#include "dsp/chain/ChainDriver.h"

#include <cstring>
#include <type_traits>

#include "dsp/blocks/ElapsedTime.h"
#include "dsp/blocks/Units.h"

#include "dsp/analysis/AdaptiveHitState.h"
#include "dsp/blocks/DryCopy.h"
#include "dsp/analysis/HitClassifier.h"
#include "dsp/tone/LinearPhaseEqEngine.h"
#include "dsp/output/LoudnessAnalyzer.h"

#include <cmath>

namespace orvane
{
namespace
{
    ModuleSwitches::States switchStates (const ParameterSnapshot& s) noexcept
    {
        return { s.dynamicsOn, s.saturationOn, s.reverbOn, s.widthOn };
    }
} // namespace

ChainDriver::ChainDriver (AdaptiveHitState* adaptiveHitState)
    : linearPhaseEq (std::make_unique<LinearPhaseEqEngine>())
    , loudnessAnalyzer (std::make_unique<LoudnessAnalyzer>())
    , engines { adaptiveHitState, linearPhaseEq.get(), loudnessAnalyzer.get() }
{
}

ChainDriver::~ChainDriver() = default;

void ChainDriver::prepare (double newSampleRate, int maximumBlockSize, const ParameterSnapshot& snapshot)
{
    sampleRate = newSampleRate;
    preparedBlockSize = juce::jmax (1, maximumBlockSize);

    dcBlocker.prepare (sampleRate);
    antiPop.prepare (sampleRate, preparedBlockSize);
    gate.prepare (sampleRate, preparedBlockSize);
    transientShaper.prepare (sampleRate);
    width.prepare (sampleRate);
    outputAutoGain.reset();
    loudnessMatcher.reset();
    output.prepare (sampleRate, preparedBlockSize);
    voice.prepare (sampleRate);
    reverbStage.prepare (sampleRate, preparedBlockSize);
    bodySaturator.prepare (sampleRate);
    beastSaturator.prepare (preparedBlockSize);
    carryingLive = ! deriveFlags (snapshot).mixMasterChain;
    wetPathRunning = false;
    exciter.prepare (sampleRate);
    subHarmonic.prepare (sampleRate);
    kickPulse.prepare (sampleRate);
    multiband.prepare (sampleRate, preparedBlockSize);
    glue.prepare (sampleRate, preparedBlockSize);

    dryCopy.setSize (2, preparedBlockSize, false, false, false);
    scratch.setSize (2, preparedBlockSize, false, false, false);
    dryCopy.clear();
    scratch.clear();
    context = BlockContext {};
    analysisWindow.prepare (sampleRate);
    duckWindow.clear();
    shortTerm.reset();

    if (engines.adaptiveHit != nullptr)
        engines.adaptiveHit->prepare (sampleRate);

    if (engines.linearPhaseEq != nullptr)
        engines.linearPhaseEq->prepare (sampleRate, preparedBlockSize);

    if (engines.loudnessAnalyzer != nullptr)
        engines.loudnessAnalyzer->prepare (sampleRate);

    switches.initialise (switchStates (snapshot));
    bypassDelay.reset();

    flags = deriveFlags (snapshot);
    mappedAmounts = amounts = mapMacros (snapshot.knobs);
    std::memcpy (&mappedKnobs, &snapshot.knobs, sizeof (MacroKnobs));
    knobsMapped = true;
}

void ChainDriver::resetSoundStages() noexcept
{
    antiPop.reset();
    gate.reset();
    transientShaper.reset();
    voice.reset();
    bodySaturator.reset();
    beastSaturator.reset();
    mixChainCarrier.reset();
    wetPathRunning = false;
    exciter.reset();
    subHarmonic.reset();
    kickPulse.reset();
    multiband.reset();
    glue.reset();
    bypassDelay.reset();
    width.reset();

    if (engines.linearPhaseEq != nullptr)
        engines.linearPhaseEq->reset();
}

void ChainDriver::release()
{
    resetSoundStages();
    transientShaper.forgetDetectorFrequency();
    dcBlocker.reset();
    outputAutoGain.reset();
    loudnessMatcher.reset();
    output.reset(); // the loudness history survives: only a new prepare clears it

    dryCopy.setSize (dryCopy.getNumChannels(), 0, false, false, false);
    scratch.setSize (scratch.getNumChannels(), 0, false, false, false);

    // With the work buffers gone, a host that sends audio before preparing again gets it back
    // untouched rather than the chain running on buffers it no longer has.
    preparedBlockSize = 0;

    context.hitClass = 0;
    context.hitConfidence = 0.0f;
    context.kickPunch = 0.0f;
    context.hitModulation = {};
    analysisWindow.reset();
    duckWindow.clear();
}

void ChainDriver::restartAudio() noexcept
{
    if (preparedBlockSize == 0)
        return;

    resetSoundStages();
    dcBlocker.restartFromMeanHeard();
    reverbStage.reset();
    output.reset();
    dryCopy.clear();
    scratch.clear();

    if (engines.adaptiveHit != nullptr)
        engines.adaptiveHit->restartAnalysis();

    // The windows start again with the audio; the readings they made stay.
    analysisWindow.reset();
    duckWindow.clear();
    shortTerm.forgetWindow();
    outputAutoGain.forgetWindow();
}

int ChainDriver::requiredLatency (const ChainFlags& chainFlags) const noexcept
{
    // Unprepared, the chain passes audio through untouched, so it delays nothing.
    if (preparedBlockSize == 0)
        return 0;

    // The linear-phase EQ's delay while it runs, and the two oversamplers' and the limiter's
    // true-peak hold always: the limiter's runs in every block, the hold delays whether it
    // holds or not, and the Beast's is carried whether the Beast is engaged or not (see
    // saturationStage), so that only a host-announced change moves the audio in time.
    const auto fir =
        chainFlags.linearPhaseEqActive && engines.linearPhaseEq != nullptr ? LinearPhaseEqEngine::latencySamples : 0;
    return fir + 2 * oversamplerDelay() + output.getLimiter().getTruePeakHoldDelay();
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
            eq->process (piece, snapshot.eqMix, dryCopy);
        }
    }
    else if (eq != nullptr)
    {
        eq->markInactive();
    }

    bypassDelay.writeAndDelay (buffer, latencySamples);
}

int ChainDriver::oversamplerDelay() const noexcept
{
    // The half-band filters delay low frequencies by their figure (4.43 samples) and the top of
    // the band a little more, so an impulse (a hit's attack) comes out at the next whole
    // sample: that is the delay each oversampler counts for.
    return (int) std::ceil (beastSaturator.getOversamplerLatency());
}

void ChainDriver::takeInput (juce::AudioBuffer<float>& buffer) noexcept
{
    if (preparedBlockSize == 0)
        return;

    // Bypass passes the input as it came, so its history is recorded before the offset goes.
    bypassDelay.write (buffer);
    dcBlocker.process (buffer, juce::jmin (buffer.getNumChannels(), 2));
}

void ChainDriver::process (juce::AudioBuffer<float>& buffer, const ParameterSnapshot& snapshot) noexcept
{
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();
    if (numChannels == 0 || numSamples == 0 || preparedBlockSize == 0)
        return;

    // Steps 6 and 9: the snapshot's knobs become this block's amounts.
    flags = deriveFlags (snapshot);

    // The mapping depends on the knobs alone and costs a few dozen powers: while the knobs stay
    // put (most blocks), the amounts already mapped stand. Compared as bytes: equal bytes are
    // equal knobs.
    static_assert (std::is_trivially_copyable_v<MacroKnobs>);
    if (! knobsMapped || std::memcmp (&mappedKnobs, &snapshot.knobs, sizeof (MacroKnobs)) != 0)
    {
        mappedAmounts = mapMacros (snapshot.knobs);
        std::memcpy (&mappedKnobs, &snapshot.knobs, sizeof (MacroKnobs));
        knobsMapped = true;
    }

    outputSettings = OutputSectionSettings::from (snapshot);

    const auto silent = buffer.hasBeenCleared();
    auto* const* channels = buffer.getArrayOfWritePointers();

    // Pieces end where the prepared size runs out and where an analysis window ends, so every
    // window's result is known at the end of the piece that completes it, whatever the host's
    // block sizes.
    for (int start = 0; start < numSamples;)
    {
        const auto length = juce::jmin (preparedBlockSize, numSamples - start, analysisWindow.remaining());

        // A view onto the host's memory: no copy, no allocation.
        juce::AudioBuffer<float> piece (channels, numChannels, start, length);
        if (silent)
            piece.clear();

        processPiece (piece, snapshot);
        start += length;
    }
}

void ChainDriver::processPiece (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept
{
    const auto n = block.getNumSamples();
    context.elapsedBlocks = referenceblock::elapsed (n, sampleRate);
    context.completesWindow = analysisWindow.completedBy (n);

    switches.step (switchStates (s), n, sampleRate);

    amounts = mappedAmounts;
    HitOffsets offsets;
    analyseHits (block, s, offsets);
    applyHitOffsets (amounts, offsets);

    designBlockFilters (s);

    // The voice EQ's input level, for the output auto-gain: measured whether or not the EQ
    // runs, so auto-gain compares real levels with "eqon" off too.
    context.inputEnergySum = VoiceEq::inputEnergySum (block);

    plan = planStages (flags, s, amounts, switches, engines.linearPhaseEq != nullptr);

    //==============================================================================
    // The chain, in order. Each line is one stage under its condition.

    if (plan.antiPop)
        antiPopHighPass (block, s);

    if (plan.gate)
        gateStage (block);

    if (plan.inputGain)
        inputGain (block, plan.inputGainFactor);

    if (plan.voiceEq)
        voiceEq (block, s);

    if (plan.linearPhaseEq)
        linearPhaseEqStage (block, s);
    else if (engines.linearPhaseEq != nullptr)
        engines.linearPhaseEq->markInactive();

    saturationStage (block, s);

    if (plan.transientShaper)
        transientShaperStage (block, s);

    context.multibandRan = plan.multiband;
    context.glueWeight = 0.0f; // until the glue compressor runs later in the piece
    if (plan.multiband)
        multibandDynamics (block, s);

    if (plan.airExciter)
        airExciter (block, s);

    makeupGain (block, s);

    if (plan.subHarmonics)
        subHarmonics (block, s);

    if (plan.kickSubPulse)
        kickSubPulse (block, s);

    if (plan.width)
        widthStage (block, s);

    if (plan.glue)
        glueCompressor (block, s);

    measureReverbInput (block, s);

    if (plan.reverbs)
        reverbs (block, s);

    if (plan.autoGain)
        autoGain (block, s);
    else
        outputAutoGain.relax (n, sampleRate);

    if (plan.loudnessMeasurement)
        loudnessMeasurement (block);
    else
        loudnessMeterOff();

    loudnessMatch (s);

    if (outputTap != nullptr)
        outputTap->pieceBeforeOutput (block, loudnessMatcher.getGainDb());

    // Output gain product, listening simulation, final low-pass, limiter and safety clip.
    output.process (block, outputSettings, loudnessMatcher.getGainDb());
    analysisWindow.advance (n);

    // The true-peak and output peak meters read the whole host block once it is complete.
}

//==============================================================================
void ChainDriver::analyseHits (juce::AudioBuffer<float>& block, const ParameterSnapshot& s,
                               HitOffsets& offsets) noexcept
{
    // Only the Live Performance chain listens for hits; in the Mix / Master chain nothing is
    // analysed and the learn and clear requests wait for the next Live block.
    auto* const state = engines.adaptiveHit;
    AdaptiveHitState::Analysis hit;

    if (! flags.mixMasterChain && state != nullptr)
    {
        if (state->isAtWindowStart())
            state->beginAnalysedBlock();
        const auto* left = block.getReadPointer (0);
        const auto* right = block.getNumChannels() > 1 ? block.getReadPointer (1) : left;
        hit = state->analyse (left, right, block.getNumSamples(), context.completesWindow);
    }

    context.hitClass = hit.hitClass;
    context.hitConfidence = hit.confidence;
    context.kickPunch = hit.kickPunch;

    // The macros lean toward each hit only with "adaptivehit" on; otherwise the last lean
    // fades out instead of stopping.
    const auto active = ! flags.mixMasterChain && s.adaptiveHit && state != nullptr;
    const HitDecision published { hit.hitClass, hit.confidence };
    offsets =
        stepHitModulation (context.hitModulation, active,
                           hitModulationTargets (published, amounts.adaptiveMix, hit.kickPunch), context.elapsedBlocks);
}

void ChainDriver::designBlockFilters (const ParameterSnapshot& s) noexcept
{
    // Voice tone, notches, trims and the per-block switches of the voice EQ.
    tone = computeToneTargets (VoiceToneInputs::from (piece (s)), amounts);
    voice.design (tone, VoiceEqDesign::from (piece (s)));
    context.cuppedFactor = voice.getCuppedFactor();
}

void ChainDriver::antiPopHighPass (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept
{
    antiPop.process (block, plan.antiPopCutoffHz, s.antiPopMix, dryCopy);
}

void ChainDriver::gateStage (juce::AudioBuffer<float>& block) noexcept
{
    gate.process (block, BeatGate::thresholdDbFor (amounts.gate, flags.mixMasterChain));
}

void ChainDriver::inputGain (juce::AudioBuffer<float>& block, float gain) noexcept
{
    block.applyGain (gain);
}

void ChainDriver::voiceEq (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept
{
    voice.process (block, VoiceEqSettings::from (piece (s)));
}

void ChainDriver::linearPhaseEqStage (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept
{
    auto& eq = *engines.linearPhaseEq;

    eq.setTarget (LinearPhaseEqEngine::Target::from (piece (s), tone));

    eq.process (block, s.eqMix, dryCopy);
}

void ChainDriver::transientShaperStage (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept
{
    transientShaper.process (block, TransientSettings::from (piece (s)));
}

void ChainDriver::measureReverbInput (const juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept
{
    // Ducking follows channel 0's level over each analysis window.
    const auto* channel0 = block.getReadPointer (0);
    auto energy = 0.0;
    for (int i = 0; i < block.getNumSamples(); ++i)
        energy += (double) channel0[i] * (double) channel0[i];
    duckWindow.add (energy, block.getNumSamples());
    if (context.completesWindow)
    {
        context.duckLevel = reverbDuckLevel (duckWindow.mean(), s.voiceMode);
        duckWindow.clear();
    }

    context.preReverbEnergySum = VoiceEq::inputEnergySum (block);
}

void ChainDriver::reverbs (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept
{
    reverbStage.process (block, ReverbBlockSettings::from (piece (s)));
}

double ChainDriver::tailSeconds (const ParameterSnapshot& s) noexcept
{
    // The reverbs are the only stages that ring on: what they would run with these settings.
    const auto chainFlags = deriveFlags (s);
    if (chainFlags.wildcardOnly || s.voiceMode || ! s.reverbOn)
        return 0.0;

    auto r = ReverbBlockSettings::from (s, mapMacros (s.knobs), chainFlags.mixMasterChain);
    r.reverbFactor = 1.0f;
    return reverbTailSeconds (r);
}

//==============================================================================
// Saturation, enhancers and dynamics.

void ChainDriver::saturationStage (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept
{
    if (! beastSaturator.isReady())
        return;

    // Whatever runs here, the block leaves as late as the Beast oversampler makes it: in the
    // Live chain through the oversamplers themselves, in Mix / Master (where the Beast never
    // engages) through a plain delay of the samples its impulse takes. So neither engaging the
    // Beast nor switching the stage on or off moves the audio in time.
    const auto live = ! flags.mixMasterChain;
    if (live != carryingLive)
    {
        beastSaturator.reset();
        mixChainCarrier.reset();
        wetPathRunning = false;
        carryingLive = live;
    }

    // The delay of a block that is not shaped by the Beast.
    const auto carry = [this, live] (juce::AudioBuffer<float>& audio)
    {
        if (live)
            beastSaturator.carry (audio);
        else
            mixChainCarrier.writeAndDelay (audio, oversamplerDelay());
    };

    if (! plan.saturation)
    {
        wetPathRunning = false;
        carry (block);
        return;
    }

    copyToDry (block, dryCopy);
    const auto mix = clamp01 (s.saturationMix) * switches.factor (ModuleSwitches::saturation);
    bodySaturator.process (block, BodySaturator::amountFor (mix, amounts.sub, amounts.beast, amounts.loud),
                           BodySaturator::driveFor (amounts.sub, amounts.beast, amounts.loud));

    if (live && plan.beastSaturation)
    {
        // The shaping path takes over the carrier's states when it starts (the same history
        // but for the body saturation's little), and the dry copy goes on through the carrier,
        // exactly as late as the shaped path: the blend never combs.
        if (! wetPathRunning)
            beastSaturator.restartWetPath();
        wetPathRunning = true;

        beastSaturator.process (block, BeastSaturator::driveFor (s.mixMode, amounts.beast, amounts.sub, amounts.punch));

        juce::AudioBuffer<float> dry (dryCopy.getArrayOfWritePointers(), juce::jmin (dryCopy.getNumChannels(), 2), 0,
                                      block.getNumSamples());
        carry (dry);
        blendWithDry (block, dryCopy, mix);
        return;
    }

    // Without the Beast everything here is linear after the body saturator, so the blend can
    // come first and one delay serve both.
    wetPathRunning = false;
    blendWithDry (block, dryCopy, mix);
    carry (block);
}

void ChainDriver::multibandDynamics (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept
{
    copyToDry (block, dryCopy);

    multiband.apply (MultibandDynamics::settingsFor (MultibandDynamics::inputsFor (piece (s))));
    multiband.process (block);

    blendWithDry (block, dryCopy, clamp01 (s.dynamicsMix) * switches.factor (ModuleSwitches::dynamics));
}

void ChainDriver::airExciter (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept
{
    exciter.process (block, AirExciter::amountFor (AirExciter::Inputs::from (piece (s))),
                     AirExciter::driveFor (amounts.air));
}

void ChainDriver::makeupGain (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept
{
    const auto gain = MakeupGain::gainFor (MakeupGain::Inputs::from (piece (s)));
    context.makeupGain = gain;

    if (! block.hasBeenCleared() && gain != 1.0f)
        for (int ch = 0; ch < juce::jmin (block.getNumChannels(), 2); ++ch)
            juce::FloatVectorOperations::multiply (block.getWritePointer (ch), gain, block.getNumSamples());
}

void ChainDriver::subHarmonics (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept
{
    subHarmonic.process (block, SubHarmonics::amountFor (amounts.sub, flags.mixMasterChain) * s.subHarmonicsAmount,
                         SubHarmonics::driveFor (amounts.sub));
}

void ChainDriver::kickSubPulse (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept
{
    if (s.adaptiveHit && engines.adaptiveHit != nullptr)
        kickPulse.process (block, context.kickPunch, amounts.adaptiveMix, amounts.sub);
    else
        kickPulse.decay (block.getNumSamples());
}

void ChainDriver::glueCompressor (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept
{
    copyToDry (block, dryCopy);
    glue.apply (GlueCompressor::settingsFor (amounts.loud, amounts.smart, flags.mixMasterChain));
    glue.process (block);

    const auto weight =
        GlueCompressor::blendWeight (s.dynamicsMix, switches.factor (ModuleSwitches::dynamics), plan.multiband);
    blendWithDry (block, dryCopy, weight);
    context.glueWeight = weight;
}

//==============================================================================
// Width and the output stage.

void ChainDriver::widthStage (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept
{
    width.process (block, WidthSettings::from (piece (s)), dryCopy);
}

void ChainDriver::autoGain (juce::AudioBuffer<float>& block, const ParameterSnapshot&) noexcept
{
    outputAutoGain.process (block, context.inputEnergySum, context.preReverbEnergySum, sampleRate,
                            context.completesWindow);
}

void ChainDriver::loudnessMeasurement (const juce::AudioBuffer<float>& block) noexcept
{
    auto* analyzer = engines.loudnessAnalyzer;
    if (analyzer != nullptr)
        analyzer->process (block);

    context.integratedLufs = analyzer != nullptr ? analyzer->getIntegratedLufs() : LoudnessAnalyzer::silenceLufs;
    context.shortTermLufs = shortTerm.measure (block, context.completesWindow, sampleRate);
}

void ChainDriver::loudnessMeterOff() noexcept
{
    // The history stays as it is; switching back on continues it. The short-term follower
    // starts again from silence.
    context.integratedLufs = LoudnessAnalyzer::silenceLufs;
    shortTerm.reset();
    context.shortTermLufs = shortTerm.getLufs();
}

void ChainDriver::loudnessMatch (const ParameterSnapshot& s) noexcept
{
    context.targetLufs = outputtarget::loudnessLufs (s.outputTarget);

    MatchSettings settings;
    settings.targetIndex = s.outputTarget;
    settings.mixMasterChain = flags.mixMasterChain;
    settings.matchOn = s.loudnessMatch;
    settings.integratedLufs = context.integratedLufs;
    settings.shortTermLufs = context.shortTermLufs;
    settings.completesWindow = context.completesWindow;
    settings.windowBlocks = referenceblock::elapsed (analysisWindow.getLength(), sampleRate);
    loudnessMatcher.step (settings);
}

} // namespace orvane
