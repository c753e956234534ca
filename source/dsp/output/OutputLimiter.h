// The end of the chain: the final 18 kHz low-pass, the oversampled soft clip, the hard clip
// at the ceiling and the true-peak hold, blended with the unclipped signal by "limpct".
// Chain: after the listening simulation, before the meters. Units: ceiling in dB, blend 0..1.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/blocks/DelayLine.h"
#include "dsp/blocks/DesignMemo.h"
#include "dsp/blocks/StereoOversampler.h"
#include "dsp/output/TruePeakHold.h"

namespace orvane
{
/** What the limiter reads each block. */
struct LimiterSettings
{
    bool limiterOn = true;
    float ceilingDb = -1.0f; // the effective ceiling: the target's or "limiterceiling", whichever is lower
    float blend = 1.0f;      // "limpct"; honoured only while the limiter is on
};

/**
    The end of the chain: the final 18 kHz low-pass, then a soft-knee clip at four times the
    sample rate and a hard clip at the ceiling. With the limiter on the knee starts at 78 % of
    the ceiling, the true-peak hold then keeps the signal between the samples under the
    ceiling too (TruePeakHold), and "limpct" can blend the unclipped signal back in (which the
    hold does not hold); with it off a safety clip still holds the output's samples at 0 dBFS,
    with its knee at 94 %.

    The oversampler's half-band filters delay the signal by a few samples and the hold by about
    a millisecond more, whether it holds or not; the chain reports both as part of its latency.
    The unclipped copy that "limpct" mixes back in is brought down from the same up-sampled
    signal by filters of its own and waits as long as the hold, so it is delayed (and
    phase-shifted) exactly alike.
*/
class OutputLimiter final
{
public:
    OutputLimiter() = default;

    void prepare (double sampleRate, int maximumBlockSize);
    void reset() noexcept;

    /** The final low-pass alone (channels 0 and 1). */
    void lowPass (juce::AudioBuffer<float>& block) noexcept;

    /** Soft clip, hard clip and blend; the block must not be longer than the prepared size. */
    void limit (juce::AudioBuffer<float>& block, const LimiterSettings& settings,
                juce::AudioBuffer<float>& dry) noexcept;

    /** Low-pass, then limit: the same result as the two calls, with the low-pass done in the
        limiter's up-sampling pass. */
    void process (juce::AudioBuffer<float>& block, const LimiterSettings& settings,
                  juce::AudioBuffer<float>& dry) noexcept;

    /** The linear ceiling the clips hold: 10^(C/20) with the limiter on, else 1, within [0.05, 1]. */
    static float ceilingGain (const LimiterSettings& settings) noexcept;

    /** The soft-knee curve applied to every oversampled sample. */
    static float softClip (float x, float ceiling, float knee) noexcept;

    /** The oversampler's own estimate of its delay, in samples at the base rate. */
    float getOversamplerDelay() const noexcept;

    /** The true-peak hold's delay in whole samples at the prepared rate (0 before prepare):
        carried whether the limiter is on or off. */
    int getTruePeakHoldDelay() const noexcept { return hold.getLatencySamples(); }

private:
    using Lanes = StereoOversampler::Lanes;

    /** Soft clip, hard clip and blend; with lowPassFirst the final low-pass runs in the same
        pass as the up-sampling (the block then must not be longer than the prepared size). */
    void clip (juce::AudioBuffer<float>& block, const LimiterSettings& settings, juce::AudioBuffer<float>& dry,
               bool lowPassFirst) noexcept;

    template <bool stereo>
    Lanes* lowPassAndUpsample (float* left, float* right, int numSamples) noexcept;

    // The final low-pass is a first-order TPT filter (y = v + s, s = y + v, v = G (x - s)),
    // both channels in one register: left, right, left, right.
    static float lowPassGainAt (double sampleRate) noexcept;

    Lanes lowPassState {};
    float lowPassGain = lowPassGainAt (44100.0);

    StereoOversampler oversampler;
    StereoOversampler dryDown;        // brings the unclipped frames down for "limpct", filters of its own
    TruePeakHold hold;                // the clipped path's true peak under the ceiling
    DesignMemo<float, 2> ceilingMemo; // ceilingGain of the last settings
    DelayLine dryDelay;               // the unclipped path, as late as the hold makes the clipped one
    bool blending = false;
    bool clippedSinceReset = false;
    static constexpr int fadeInSamples = 64; // about as long as the down-sampling filters take to settle
    int fadeInRemaining = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputLimiter)
};
} // namespace orvane
