#include "dsp/output/OutputLimiter.h"

#include "dsp/blocks/Units.h"

#include "dsp/blocks/DryCopy.h"
#include "dsp/blocks/FastTanh.h"

#include <cmath>

#include "dsp/blocks/Simd.h"

namespace orvane
{
namespace
{
    using Lanes = StereoOversampler::Lanes;
    using Mask = int __attribute__ ((vector_size (16)));

    constexpr float finalLowPassHz = 18000.0f;

    Lanes splat (float x) noexcept
    {
        return Lanes { x, x, x, x };
    }

    /** One sample of the first-order TPT low-pass on every lane, in the framework filter's
        order of operations. */
    inline Lanes lowPassStep (Lanes x, Lanes& s, Lanes g) noexcept
    {
        const auto v = g * (x - s);
        const auto y = v + s;
        s = y + v;
        return y;
    }

    /** Lanes 0 and 2 (left) from updated, 1 and 3 (right) from previous: what a mono block
        leaves of a state. */
    Lanes keepRight (Lanes updated, Lanes previous) noexcept
    {
        return __builtin_shufflevector (updated, previous, 0, 5, 2, 7);
    }

    /** True when every lane's magnitude is at or below the knee (a NaN is not). */
    bool allAtOrBelow (Lanes x, Lanes knee) noexcept
    {
        const auto magnitude = (Lanes) ((Mask) x & Mask { 0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff });
        const Mask below = magnitude <= knee;
#if ORVANE_SSE2
        return _mm_movemask_ps ((__m128) below) == 0xf;
#else
        return (below[0] & below[1] & below[2] & below[3]) != 0;
#endif
    }

    /** The soft clip of OutputLimiter::softClip on four samples at once, with the fast tanh
        (within two float ulps of the library's): a loud master sends many of its frames over
        the knee, and the library's tanh is a call per sample. */
    Lanes softClipLanes (Lanes x, float ceiling, float knee) noexcept
    {
#if ORVANE_SSE2
        const auto signBit = (int) 0x80000000u;
        const auto sign = (Mask) x & Mask { signBit, signBit, signBit, signBit };
        const auto magnitude = (Lanes) ((Mask) x & ~Mask { signBit, signBit, signBit, signBit });
        const auto range = juce::jmax (0.0001f, ceiling - knee);
        const auto t = (Lanes) fastTanh ((__m128) ((magnitude - splat (knee)) / splat (range)));
        const auto shaped = (Lanes) _mm_min_ps ((__m128) (splat (knee) + splat (range) * t), _mm_set1_ps (ceiling));
        const Mask over = magnitude > splat (knee);
        return (Lanes) ((over & ((Mask) shaped | sign)) | (~over & (Mask) x));
#else
        Lanes shaped;
        for (int lane = 0; lane < 4; ++lane)
            shaped[lane] = OutputLimiter::softClip (x[lane], ceiling, knee);
        return shaped;
#endif
    }
} // namespace

float OutputLimiter::lowPassGainAt (double sampleRate) noexcept
{
    // The framework's TPT one-pole: G = g / (1 + g), g = tan (pi fc / fs) in double, then float.
    const auto cornerHz = (double) cornerWithinNyquist (finalLowPassHz, sampleRate);
    const auto g = (float) std::tan (juce::MathConstants<double>::pi * cornerHz / sampleRate);
    return g / (1.0f + g);
}

void OutputLimiter::prepare (double sampleRate, int maximumBlockSize)
{
    lowPassGain = lowPassGainAt (sampleRate);

    // Two 2x stages (4x the rate) of polyphase IIR half-bands at their steepest.
    oversampler.prepare (juce::jmax (1, maximumBlockSize));
    dryDown.prepare (juce::jmax (1, maximumBlockSize));
    hold.prepare (sampleRate, juce::jmax (1, maximumBlockSize));
    reset();
}

void OutputLimiter::reset() noexcept
{
    lowPassState = Lanes {};
    oversampler.reset();
    dryDown.reset();
    hold.reset();
    dryDelay.reset();
    blending = false;
    clippedSinceReset = false;
    fadeInRemaining = 0;
}

float OutputLimiter::getOversamplerDelay() const noexcept
{
    return oversampler.getMaximumBlockSize() > 0 ? StereoOversampler::latencyInSamples() : 0.0f;
}

float OutputLimiter::ceilingGain (const LimiterSettings& s) noexcept
{
    const auto c = s.limiterOn ? gainFromDb (s.ceilingDb) : 1.0f;
    return juce::jlimit (0.05f, 1.0f, c);
}

float OutputLimiter::softClip (float x, float ceiling, float knee) noexcept
{
    const auto magnitude = std::abs (x);
    if (magnitude <= knee)
        return x;

    const auto range = juce::jmax (0.0001f, ceiling - knee);
    const auto shaped = juce::jmin (ceiling, knee + range * std::tanh ((magnitude - knee) / range));
    return x < 0.0f ? -shaped : shaped;
}

void OutputLimiter::lowPass (juce::AudioBuffer<float>& block) noexcept
{
    const auto numChannels = juce::jmin (block.getNumChannels(), 2);
    if (numChannels == 0)
        return;

    auto* left = block.getWritePointer (0);
    auto* right = numChannels > 1 ? block.getWritePointer (1) : nullptr;
    const auto g = splat (lowPassGain);
    auto s = lowPassState;

    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        const auto l = left[i];
        const auto r = right != nullptr ? right[i] : 0.0f;
        const auto y = lowPassStep (Lanes { l, r, l, r }, s, g);
        left[i] = y[0];
        if (right != nullptr)
            right[i] = y[1];
    }

    lowPassState = right != nullptr ? s : keepRight (s, lowPassState);
}

template <bool stereo>
OutputLimiter::Lanes* OutputLimiter::lowPassAndUpsample (float* left, float* right, int numSamples) noexcept
{
    const auto g = splat (lowPassGain);
    auto s = lowPassState;

    auto* frames = oversampler.processUp (numSamples, stereo,
                                          [left, right, g, &s] (int i)
                                          {
                                              const auto l = left[i];
                                              const auto r = stereo ? right[i] : 0.0f;
                                              const auto y = lowPassStep (Lanes { l, r, l, r }, s, g);
                                              left[i] = y[0];
                                              if constexpr (stereo)
                                                  right[i] = y[1];
                                              return y;
                                          });

    lowPassState = stereo ? s : keepRight (s, lowPassState);
    return frames;
}

void OutputLimiter::process (juce::AudioBuffer<float>& block, const LimiterSettings& settings,
                             juce::AudioBuffer<float>& dry) noexcept
{
    const auto numSamples = block.getNumSamples();
    if (numSamples == 0 || numSamples > oversampler.getMaximumBlockSize())
    {
        lowPass (block);
        limit (block, settings, dry);
        return;
    }

    clip (block, settings, dry, true);
}

void OutputLimiter::limit (juce::AudioBuffer<float>& block, const LimiterSettings& s,
                           juce::AudioBuffer<float>& dry) noexcept
{
    clip (block, s, dry, false);
}

void OutputLimiter::clip (juce::AudioBuffer<float>& block, const LimiterSettings& s, juce::AudioBuffer<float>& dry,
                          bool lowPassFirst) noexcept
{
    const auto numChannels = juce::jmin (block.getNumChannels(), 2);
    const auto numSamples = block.getNumSamples();
    if (numChannels == 0 || numSamples == 0)
        return;

    const auto blend = clamp01 (s.blend);
    const auto blended = s.limiterOn && blend < 0.999f;
    const auto ceiling =
        ceilingMemo.get ({ s.limiterOn ? 1.0 : 0.0, (double) s.ceilingDb }, [&s] { return ceilingGain (s); });
    const auto knee = ceiling * (s.limiterOn ? 0.78f : 0.94f);

    const auto oversampled = numSamples <= oversampler.getMaximumBlockSize();

    // The dry copy is the limiter's input: after the low-pass when that runs in this pass.
    // Oversampled, it is taken from the up-sampled frames instead, before they are clipped,
    // and brought down by filters of its own: it then arrives exactly as late, with the same
    // phase, as the clipped path it is mixed with, and the blend never combs.
    if (blended && ! oversampled && ! lowPassFirst)
        copyToDry (block, dry);

    if (oversampled)
    {
        auto* left = block.getWritePointer (0);
        auto* right = numChannels > 1 ? block.getWritePointer (1) : nullptr;

        Lanes* frames;
        if (lowPassFirst)
        {
            frames = right != nullptr ? lowPassAndUpsample<true> (left, right, numSamples)
                                      : lowPassAndUpsample<false> (left, nullptr, numSamples);
        }
        else
        {
            frames = oversampler.processUp (left, right, numSamples);
        }

        if (blended)
        {
            if (dry.getNumChannels() < numChannels || dry.getNumSamples() < numSamples)
                dry.setSize (juce::jmax (dry.getNumChannels(), numChannels),
                             juce::jmax (dry.getNumSamples(), numSamples), false, false, true);

            // A blend that starts continues from the clipped path's filter states (the same
            // history but for what the clip took) and fades its share in over the time those
            // states need to settle, so it starts without a click.
            if (! blending)
            {
                dryDown.copyStatesFrom (oversampler);
                // After a reset both paths start from silence, and the unclipped path's delay
                // holds silence too: nothing to fade.
                fadeInRemaining = clippedSinceReset ? hold.getLatencySamples() + fadeInSamples : 0;
            }
            dryDown.processDown (frames, dry.getWritePointer (0), right != nullptr ? dry.getWritePointer (1) : nullptr,
                                 numSamples);
        }

        // Frames under the knee pass untouched; a pair with any sample above it goes through
        // the curve, four samples at once.
        const auto kneeLanes = splat (knee);
        for (int j = 0; j < 2 * numSamples; ++j)
        {
            const auto x = frames[j];
            if (! allAtOrBelow (x, kneeLanes))
                frames[j] = softClipLanes (x, ceiling, knee);
        }

        oversampler.processDown (left, right, numSamples);
    }

    // The half-band filters can ring past the soft ceiling; no sample leaves above it.
    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::clip (block.getWritePointer (ch), block.getReadPointer (ch), -ceiling, ceiling,
                                           numSamples);

    // The samples are under the ceiling, but the signal they stand for can pass it between
    // them: with the limiter on, the hold lowers the gain ahead of those overs (clipping the
    // samples first costs less loudness than leaving their overs to the hold too, so the clip
    // stays). It delays the clipped path whether it holds or not, so switching the limiter
    // moves nothing in time.
    const auto holding = s.limiterOn;
    hold.process (block.getWritePointer (0), numChannels > 1 ? block.getWritePointer (1) : nullptr, numSamples, ceiling,
                  holding);

    blending = blended && oversampled;
    clippedSinceReset = clippedSinceReset || oversampled;
    if (! blended)
        return;

    // The unclipped path waits as long as the hold makes the clipped one wait.
    const auto delay = hold.getLatencySamples();
    juce::AudioBuffer<float> dryView (dry.getArrayOfWritePointers(), numChannels, 0, numSamples);
    dryDelay.writeAndDelay (dryView, delay);

    if (fadeInRemaining == 0)
    {
        mixWithDry (block, dry, blend, numChannels);
        return;
    }

    // A blend that just started: the unclipped path has no past yet, so the first samples
    // (as many as the delay) stay fully clipped, and the next ones move from the clipped
    // signal to the blend along a straight line: the dry copy's share is (1 - blend) x fade.
    const auto total = delay + fadeInSamples;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* y = block.getWritePointer (ch);
        const auto* d = dry.getReadPointer (juce::jmin (ch, dry.getNumChannels() - 1));
        for (int i = 0; i < numSamples; ++i)
        {
            const auto step = total - fadeInRemaining + i + 1 - delay;
            const auto fade = step <= 0 ? 0.0f : (step < fadeInSamples ? (float) step / (float) fadeInSamples : 1.0f);
            y[i] += (1.0f - blend) * fade * (d[i] - y[i]);
        }
    }
    fadeInRemaining = juce::jmax (0, fadeInRemaining - numSamples);
}
} // namespace orvane
