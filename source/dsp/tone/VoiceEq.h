// The voice EQ: cupped-mic correction, the microphone and voice curves, feedback notches,
// sibilance control, the user trims and the "eqpct" blend (or the wildcard EQ), each a pass
// over the block. Chain: after the input gain, before the linear-phase EQ. Units: Hz, dB, blend 0..1.
#pragma once

#include "dsp/blocks/Biquad.h"

#include "dsp/blocks/DesignMemo.h"
#include "dsp/blocks/ElapsedTime.h"
#include "dsp/tone/AnalogEqEngine.h"
#include "dsp/tone/VoiceTone.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace orvane
{
struct PieceView;

/** What the voice EQ's sample loop does in this block, from the chain flags and the snapshot. */
struct VoiceEqSettings
{
    bool eqOn = true;
    bool eqPathActive = true;
    bool wildcardEq = false;        // wildcard-only mode with "eqon": the three-filter wildcard EQ
    bool linearPhaseActive = false; // the FIR replaces the tone sections and trims
    bool liveChain = false;
    bool antiFeedbackActive = false;
    bool voiceMode = false;
    float eqMix = 1.0f;

    /** The loop's switches for one piece, read from the chain's view of it. */
    static VoiceEqSettings from (const PieceView& piece) noexcept;
};

/** The per-block design inputs besides the tone curve. */
struct VoiceEqDesign
{
    float eqLowDb = 0.0f, eqMidDb = 0.0f, eqHighDb = 0.0f;
    float notchHz[3] {};
    bool stageVenue = false;
    bool antiFeedbackActive = false;
    bool cupped = false;
    bool mixMasterChain = true;
    float air = 0.0f, smart = 0.0f; // final amounts, for the sibilance threshold and slope
    double elapsedBlocks = 1.0;     // the piece's duration in reference blocks, for the cupped glide

    /** One piece's design inputs, read from the chain's view of it. */
    static VoiceEqDesign from (const PieceView& piece) noexcept;
};

/**
    Stage 6 of the chain: the voice loop. Cupped-grip correction, the microphone and voice
    tone curve, the anti-feedback notches and the sibilance control run in the analog EQ bank;
    the user trims and the wildcard EQ are float biquads with the framework's shelf, peak and
    high-pass designs, redesigned in place, so a block allocates nothing.

    Every step depends only on the signal at that point, so each runs as a pass over the block
    (in chunks of chunkFrames, in double between the bank's filters) in the order of the
    per-sample loop it replaces, and gives each sample the same operations.
*/
class VoiceEq final
{
public:
    VoiceEq();

    void prepare (double sampleRate);
    void reset() noexcept;

    /** Once per block (piece): designs the tone sections, notches, trims and wildcard filters
        and steps the cupped factor and the sibilance threshold. */
    void design (const ToneTargets& tone, const VoiceEqDesign& settings) noexcept;

    /** The voice loop, in place on the first two channels (a mono block feeds its one channel
        to both sides). Blocks of any length. */
    void process (juce::AudioBuffer<float>& block, const VoiceEqSettings& settings) noexcept;

    float getCuppedFactor() const noexcept { return cuppedFactor; }
    float getSibilanceEnvelope() const noexcept { return sibilance.envelope; }
    AnalogEqEngine& getAnalogEq() noexcept { return analog; }
    const AnalogEqEngine& getAnalogEq() const noexcept { return analog; }

    /** The block's sum of (L^2 + R^2) / 2, a mono block counting its one channel twice. */
    static double inputEnergySum (const juce::AudioBuffer<float>& block) noexcept;

    /** The frames one pass covers: the scratch signals are this long, so a block allocates
        nothing, and stay within the first-level cache. */
    static constexpr int chunkFrames = 256;

private:
    void processChunk (float* left, float* right, int numFrames, const VoiceEqSettings& settings) noexcept;

    AnalogEqEngine analog;
    double sampleRate = 44100.0;

    // The framework's designs, run in float sections as the trims were voiced.
    FloatStereoBiquad userLow, userMid, userHigh;
    FloatStereoBiquad wildcardHighPass, wildcardPresence, wildcardAir;

    // The block's designs, kept with their inputs: made again only when those move.
    DesignMemo<BiquadCoefficients, 2> highPassDesign, lowBodyDesign, lowMidDesign;
    DesignMemo<BiquadCoefficients, 3> presenceDesign, airDesign;
    DesignMemo<BiquadCoefficients, 2> userLowDesign, userMidDesign, userHighDesign, wildcardHighPassDesign;
    DesignMemo<BiquadCoefficients, 3> wildcardPresenceDesign, wildcardAirDesign;

    float cuppedFactor = 0.0f;
    StepShareMemo<float> cuppedShare { 0.0f }; // the glide's step per reference block, set in prepare
    AnalogEqEngine::SibilanceControl sibilance;

    // The chunk's signal between the bank's filters and the cupped branch (interleaved
    // left/right doubles), and the float signal of the trims.
    alignas (16) std::array<double, 2 * chunkFrames> work {};
    alignas (16) std::array<double, 2 * chunkFrames> cupBranch {};
    std::array<float, chunkFrames> trimmedLeft {}, trimmedRight {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoiceEq)
};
} // namespace orvane
