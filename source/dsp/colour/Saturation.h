// Body saturation (a tanh on the band under 415 Hz) and Beast saturation (a hard tanh at four
// times the rate), blended with the dry signal by "satpct".
// Chain: after the linear-phase EQ, before the transient shaper. Units: amounts and drives.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>

#include "dsp/blocks/Biquad.h"
#include "dsp/blocks/StereoOversampler.h"

namespace orvane
{
/**
    The body saturator: a tanh shaper fed by the low-mid band under 415 Hz, added back onto
    the full signal, so the voice's chest thickens without the highs getting gritty.
    Per channel (the first two); further channels are left alone.
*/
class BodySaturator final
{
public:
    /** Below this amount the shaper is inaudible and skipped. */
    static constexpr float minimumAmount = 0.0008f;

    BodySaturator() = default;

    void prepare (double sampleRate);
    void reset() noexcept;

    /** A = m x clamp01(0.095 + 0.15 Sub + 0.07 Beast + 0.055 Loud), m the saturation mix. */
    static float amountFor (float mix, float sub, float beast, float loud) noexcept;

    /** k = 1.38 + 0.52 Sub + 0.28 Beast + 0.18 Loud. */
    static float driveFor (float sub, float beast, float loud) noexcept;

    /** x += A (tanh (k f) - 0.935 f), f the 415 Hz low-pass of x. Skipped at or below minimumAmount. */
    void process (juce::AudioBuffer<float>& block, float amount, float drive) noexcept;

private:
    StereoBiquad lowPass; // 415 Hz, left and right

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BodySaturator)
};

/**
    The Beast saturator: a hard-driven tanh at four times the sample rate, for the Live
    Performance chain's "Small Beast" and "Total Beast" modes. The oversampler (two half-band
    polyphase IIR stages) keeps the harmonics of the drive from folding back into the band.

    The oversampler delays the signal by a few samples. So that engaging the Beast never moves
    the audio in time, the Live chain always carries that delay: the unsaturated input runs
    through a second, identical oversampler (the carrier) without shaping, and the "satpct"
    blend mixes the wet path with that carried copy, whose phase matches the wet path's
    exactly, so no blend combs.
*/
class BeastSaturator final
{
public:
    struct Weights
    {
        float wet, dry;
    };

    BeastSaturator() = default;

    /** Sizes the oversampler for this block size; the only place it allocates. */
    void prepare (int maximumBlockSize);
    void reset() noexcept;

    /** The shaping stage is only available once prepared. */
    bool isReady() const noexcept { return oversampler.getMaximumBlockSize() > 0; }

    /** D = 1 + a[t] Beast + b[t] Sub + c[t] Punch, t = 1 for "Total Beast" (index 2), else 0. */
    static float driveFor (int mixMode, float beast, float sub, float punch) noexcept;

    /** (0.82, 0.18) up to a drive of 3, (0.90, 0.10) beyond. */
    static Weights weightsFor (float drive) noexcept;

    /** Every oversampled sample u becomes wet tanh (D u) + dry u. */
    void process (juce::AudioBuffer<float>& block, float drive) noexcept;

    /** The carrier: up- and down-samples through the second oversampler, every block the Live
        chain runs, the saturation stage's dry copy or, when the stage rests, the block itself. */
    void carry (juce::AudioBuffer<float>& block) noexcept;

    /** A shaping path that starts again after resting continues from the carrier's filter
        states (nearly the same signal), not from silence. */
    void restartWetPath() noexcept;

    /** The delay the oversampler reports, in base-rate samples. */
    float getOversamplerLatency() const noexcept;

private:
    /** Runs a block through an oversampler in prepared-size pieces, shaping the up-sampled
        frames with shape (frames, count) in between. */
    template <typename Shape>
    static void run (StereoOversampler& os, juce::AudioBuffer<float>& block, Shape&& shape) noexcept;

    StereoOversampler oversampler, carrier;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BeastSaturator)
};
} // namespace orvane
