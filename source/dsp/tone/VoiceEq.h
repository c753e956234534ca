#pragma once

#include "dsp/tone/AnalogEqEngine.h"
#include "dsp/tone/VoiceTone.h"

#include <juce_dsp/juce_dsp.h>

namespace orvane
{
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
    float eqPct = 1.0f;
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
};

/**
    Stage 6 of the chain: the per-sample voice loop. Cupped-grip correction, the microphone
    and voice tone curve, the anti-feedback notches and the sibilance control run in the
    analog EQ bank; the user trims and the wildcard EQ are float biquads with the framework's
    shelf, peak and high-pass designs, redesigned in place, so a block allocates nothing.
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

    /** The sample loop, in place on the first two channels (a mono block feeds its one channel
        to both sides). */
    void process (juce::AudioBuffer<float>& block, const VoiceEqSettings& settings) noexcept;

    float getCuppedFactor() const noexcept { return cuppedFactor; }
    float getSibilanceEnvelope() const noexcept { return sibilanceEnvelope; }
    AnalogEqEngine& getAnalogEq() noexcept { return analog; }
    const AnalogEqEngine& getAnalogEq() const noexcept { return analog; }

    /** The block's sum of (L^2 + R^2) / 2, a mono block counting its one channel twice. */
    static double inputEnergySum (const juce::AudioBuffer<float>& block) noexcept;

private:
    /** A pair of float biquads (transposed direct form II, as the framework's IIR filter)
        sharing one design from the framework's coefficient makers: the designs are the
        framework's, the per-sample call is inlined instead of going through its generic
        any-order filter. */
    struct StereoBiquad
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float s1[2] {}, s2[2] {};

        void reset() noexcept;
        void set (const std::array<float, 6>& designed) noexcept; // b0, b1, b2, a0, a1, a2

        float process (int channel, float x) noexcept
        {
            const auto y = b0 * x + s1[channel];
            s1[channel] = b1 * x - a1 * y + s2[channel];
            s2[channel] = b2 * x - a2 * y;
            return y;
        }
    };

    AnalogEqEngine analog;
    double sampleRate = 44100.0;

    StereoBiquad userLow, userMid, userHigh;
    StereoBiquad wildcardHighPass, wildcardPresence, wildcardAir;

    float cuppedFactor = 0.0f;
    float cuppedStep = 0.0f;
    float sibilanceEnvelope = 0.0f;
    float sibilanceThreshold = 0.075f, sibilanceSlope = 2.8f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoiceEq)
};
} // namespace orvane
