// Air exciter, sub harmonics and kick sub pulse: harmonics above 9.8 kHz, weight below about
// 155 Hz, and a 50 Hz burst under learned kicks. Chain: after the multiband dynamics, around
// the makeup gain, before width. Units: amounts and drives as plain factors, Hz, seconds.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>

#include "dsp/blocks/Biquad.h"

namespace orvane
{
struct PieceView;

/**
    The air exciter: harmonics of the band above 9.8 kHz, added back in proportion to how
    much real top there is. A 26 ms mean-square follower of the high band scales the
    exciter down to a floor of 0.16 of its amount when the highs are mostly hiss.
*/
class AirExciter final
{
public:
    static constexpr float levelGainFloor = 0.16f;

    struct Inputs
    {
        float air = 0.0f;   // air amount
        bool eqOn = true;   // "eqon"
        float eqMix = 1.0f; // "eqpct"
        bool voiceMode = false;
        bool popFilter = false;
        float cupped = 0.0f; // the smoothed cupped-grip factor

        /** The exciter's inputs for one piece, read from the chain's view of it. */
        static Inputs from (const PieceView& piece) noexcept;
    };

    AirExciter() = default;

    void prepare (double sampleRate);
    void reset() noexcept;

    /** E = (0.19 Air + 0.03) e w v u, limited to 0..0.3. */
    static float amountFor (const Inputs& inputs) noexcept;

    /** k = 4.6 Air + 1.75. */
    static float driveFor (float air) noexcept;

    /** 340 sqrt (envelope), at most 1 and never below the floor. */
    static float levelGain (float envelope) noexcept;

    void process (juce::AudioBuffer<float>& block, float amount, float drive) noexcept;

    float getEnvelope (int channel) const noexcept { return envelopes[(size_t) juce::jlimit (0, 1, channel)]; }

private:
    StereoBiquad highPass; // 9.8 kHz, left and right
    std::array<float, 2> envelopes {};
    float envelopeCoefficient = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AirExciter)
};

/**
    Sub harmonics: the signal under about 155 Hz, shaped by a tanh, with only the shaper's
    added harmonics mixed back, so kicks gain weight that small speakers can still show.
*/
class SubHarmonics final
{
public:
    /** At or below this sub amount the stage is off. */
    static constexpr float minimumSub = 0.03f;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** k = 3.4 Sub + 1.18. */
    static float driveFor (float sub) noexcept;

    /** a = (0.045 Sub + 0.01), times 0.45 in the Mix / Master chain. */
    static float amountFor (float sub, bool mixMasterChain) noexcept;

    /** x += amount (tanh (k s) - s), s the one-pole smoothed x; amount already holds "subharmpct". */
    void process (juce::AudioBuffer<float>& block, float amount, float drive) noexcept;

    float getCoefficient() const noexcept { return coefficient; }

private:
    std::array<float, 2> smoothed {};
    float coefficient = 0.0f;
};

/**
    A 50 Hz sine burst under each detected kick, with a 75 ms decay. The envelope jumps to the
    block's kick punch target and decays from there; with the burst off it only decays.
*/
class KickSubPulse final
{
public:
    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** Level L = 0.06 min (1, 0.35 + 0.65 Sub). */
    static float levelFor (float sub) noexcept;

    /** Adds the burst to the first two channels; target T = clamp01 (punch x mixCurve). */
    void process (juce::AudioBuffer<float>& block, float punch, float mixCurve, float sub) noexcept;

    /** The burst off: the envelope decays over n samples and the phase holds. */
    void decay (int numSamples) noexcept;

    double getPhase() const noexcept { return phase; }
    float getEnvelope() const noexcept { return envelope; }

private:
    double sampleRate = 44100.0;
    double phase = 0.0;
    float envelope = 0.0f;
    double decayPerSample = 0.0; // in double: r^n over long silences stays exact
};
} // namespace orvane
