// The audio path: runs every stage in the fixed chain order under its condition, from the
// conditioned input to the limiter, in prepared-size pieces. Owns the stage engines.
// Units: blocks of float samples, sample rate in Hz, latency in samples.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

#include "dsp/input/AntiPopFilter.h"
#include "dsp/input/BeatGate.h"
#include "dsp/chain/BlockContext.h"
#include "dsp/blocks/DelayLine.h"
#include "dsp/blocks/ElapsedTime.h"
#include "dsp/chain/ChannelConditioning.h"
#include "dsp/colour/Enhancers.h"
#include "dsp/dynamics/GlueCompressor.h"
#include "dsp/chain/MacroMapping.h"
#include "dsp/chain/ModuleSwitches.h"
#include "dsp/dynamics/MultibandDynamics.h"
#include "dsp/output/LoudnessAnalyzer.h"
#include "dsp/output/OutputSection.h"
#include "dsp/output/OutputStage.h"
#include "dsp/chain/ParameterSnapshot.h"
#include "dsp/chain/PieceView.h"
#include "dsp/space/ReverbStage.h"
#include "dsp/colour/Saturation.h"
#include "dsp/chain/StagePlan.h"
#include "dsp/input/TransientShaper.h"
#include "dsp/space/WidthStage.h"
#include "dsp/tone/VoiceEq.h"

namespace orvane
{
class AdaptiveHitState;
class LinearPhaseEqEngine;
class LoudnessAnalyzer;

/**
    The audio path from the conditioned input to the output, as one call per stage in the
    fixed chain order. Each stage runs under its own condition; stages whose engines are not
    part of the chain yet leave the audio as it is, in their place.

    Host blocks are cut into pieces, each handled like a block of its own: where the prepared
    size runs out (so every engine only ever sees blocks it was prepared for) and where an
    analysis window ends.

    Nothing depends on how the host cuts the audio. What moved once per block in the chain's
    design (the module switch fades, the cupped factor, the loudness match, the Adaptive Hit
    smoothing) moves by each piece's duration, as tuned on a reference block of 512 samples at
    48 kHz. What was measured over a block (Adaptive Hit's features, the short-term loudness,
    the width guard's correlation, the ducking level, the auto-gain levels) is measured over
    analysis windows of that duration, carried across host blocks and pieces; a window's result
    applies from the piece that completes it. At 48 kHz with 512-sample blocks every piece is
    one window, as the design has it.
*/
class ChainDriver final
{
public:
    /** The engines the stages reach through a pointer; a missing one skips its stage. */
    struct Engines
    {
        AdaptiveHitState* adaptiveHit = nullptr; // owned by the processor: the editor and the state use it too
        LinearPhaseEqEngine* linearPhaseEq = nullptr;
        LoudnessAnalyzer* loudnessAnalyzer = nullptr;
    };

    /** Creates the chain's engines; the Adaptive Hit state (shared with the editor and the saved
        state) stays its owner's. */
    explicit ChainDriver (AdaptiveHitState* adaptiveHitState);
    ~ChainDriver();

    /** Sizes and clears everything; the module switches start at the snapshot's positions. */
    void prepare (double sampleRate, int maximumBlockSize, const ParameterSnapshot& snapshot);

    /** Returns the engines to idle and forgets what depends on the last run. */
    void release();

    /**
        For offline hosts that prime the chain: everything that holds audio (filters, delays,
        oversamplers, reverb tails, compressor envelopes, the limiter) goes back to rest, as at
        the start of a render, while what follows the programme's level stays where the audio
        heard so far took it: the loudness history and short-term reading, the loudness match,
        the auto-gain, the module fades, the Adaptive Hit lean and the input's DC estimate. A
        host that plays the first seconds of a take, restarts the audio and then plays the take
        from its start gets a master whose first bar is as loud as the rest.
    */
    void restartAudio() noexcept;

    /** The latency the chain needs with these flags: the linear-phase EQ's while it runs, and
        the oversamplers' delay always, rounded to whole samples. */
    int requiredLatency (const ChainFlags& flags) const noexcept;

    /** How long the chain rings on after its input stops with these settings: the engaged
        reverbs' longest decay and pre-delay, 0 with the reverbs off. */
    static double tailSeconds (const ParameterSnapshot& snapshot) noexcept;

    /** The bypassed path: the conditioned input, delayed by the latency the host compensates.
        The linear-phase EQ keeps listening meanwhile, so leaving bypass continues seamlessly. */
    void processBypassed (juce::AudioBuffer<float>& buffer, int latencySamples,
                          const ParameterSnapshot& snapshot) noexcept;

    /** Takes a conditioned block that is about to be processed (and that the level captures
        have measured as it came): records it for a later bypass and takes its DC offset out. */
    void takeInput (juce::AudioBuffer<float>& buffer) noexcept;

    /** Runs the chain in place on a block that takeInput() has had (the first two channels). */
    void process (juce::AudioBuffer<float>& buffer, const ParameterSnapshot& snapshot) noexcept;

    /** An offline host's tap on the signal entering the output section (nullptr: none). Set
        while audio is stopped. */
    void setOutputTap (OutputTap* tap) noexcept { outputTap = tap; }

    // What the last block used, for publishing and for tests.
    const ModuleSwitches& getSwitches() const noexcept { return switches; }
    int getHitClass() const noexcept { return context.hitClass; }
    float getHitConfidence() const noexcept { return context.hitConfidence; }
    const BlockContext& getContext() const noexcept { return context; }
    const StagePlan& getStagePlan() const noexcept { return plan; }
    const VoiceEq& getVoiceEq() const noexcept { return voice; }

private:
    /** Every stage that shapes the sound back to rest (shared by release and restartAudio). */
    void resetSoundStages() noexcept;
    void processPiece (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept;

    /** What the current piece's stages read their settings from. */
    PieceView piece (const ParameterSnapshot& s) const noexcept
    {
        return { s, flags, amounts, switches, context, plan };
    }

    /** Whole samples each of the two 4x oversamplers counts for in the latency. */
    int oversamplerDelay() const noexcept;

    // Per-block steps before the stages.
    void analyseHits (juce::AudioBuffer<float>& block, const ParameterSnapshot& s, HitOffsets& offsets) noexcept;
    void designBlockFilters (const ParameterSnapshot& s) noexcept;

    // The stages, in chain order.
    void antiPopHighPass (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept;
    void gateStage (juce::AudioBuffer<float>& block) noexcept;
    void inputGain (juce::AudioBuffer<float>& block, float gain) noexcept;
    void voiceEq (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept;
    void linearPhaseEqStage (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept;
    void saturationStage (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept;
    void transientShaperStage (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept;
    void multibandDynamics (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept;
    void airExciter (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept;
    void makeupGain (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept;
    void subHarmonics (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept;
    void kickSubPulse (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept;
    void widthStage (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept;
    void glueCompressor (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept;
    void measureReverbInput (const juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept;
    void reverbs (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept;
    void autoGain (juce::AudioBuffer<float>& block, const ParameterSnapshot& s) noexcept;
    void loudnessMeasurement (const juce::AudioBuffer<float>& block) noexcept;
    void loudnessMeterOff() noexcept;
    void loudnessMatch (const ParameterSnapshot& s) noexcept;

    std::unique_ptr<LinearPhaseEqEngine> linearPhaseEq; // its convolution starts a loader thread
    std::unique_ptr<LoudnessAnalyzer> loudnessAnalyzer;
    Engines engines;

    double sampleRate = 44100.0;
    int preparedBlockSize = 0;

    AntiPopFilter antiPop;
    BeatGate gate;
    TransientShaper transientShaper;
    VoiceEq voice;
    ToneTargets tone; // this piece's tone curve, for the voice EQ and the linear-phase EQ
    DcBlocker dcBlocker;
    // While bypassed, the conditioned input held back by the latency the host compensates; it
    // records every processed block too, so switching into bypass continues seamlessly.
    DelayLine bypassDelay;
    ReverbStage reverbStage; // the Live and Flavour reverbs
    ModuleSwitches switches;

    // Width and the output stage.
    WidthStage width;
    OutputAutoGain outputAutoGain;
    LoudnessMatch loudnessMatcher;
    OutputSection output;
    OutputSectionSettings outputSettings; // this host block's
    OutputTap* outputTap = nullptr;

    // Saturation, enhancers and dynamics.
    BodySaturator bodySaturator;
    BeastSaturator beastSaturator;
    DelayLine mixChainCarrier;   // the Beast's delay, carried in Mix / Master
    bool carryingLive = false;   // which chain the carriers last served
    bool wetPathRunning = false; // the Live chain's shaping oversampler has the current history
    AirExciter exciter;
    SubHarmonics subHarmonic;
    KickSubPulse kickPulse;
    MultibandDynamics multiband;
    GlueCompressor glue;

    // Work buffers: the shared dry copy and a scratch buffer, sized in prepare.
    juce::AudioBuffer<float> dryCopy;
    juce::AudioBuffer<float> scratch;

    // Time: the grid of analysis windows, and the windowed measurements the driver keeps.
    AnalysisWindow analysisWindow;
    WindowMean duckWindow; // channel 0's mean square before the reverbs
    ShortTermLoudness shortTerm;

    ChainFlags flags;
    StagePlan plan;             // which stages run in the current piece
    BlockContext context;       // what the stages of the current piece pass on
    MacroAmounts mappedAmounts; // the knobs' mapping, once per host block
    MacroKnobs mappedKnobs;     // the knobs mappedAmounts was mapped from
    bool knobsMapped = false;
    MacroAmounts amounts; // what the stages of the current piece read

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChainDriver)
};
} // namespace orvane
