/*
 * Two saturators. The body saturator low-passes the first two channels at 415 Hz in 64-sample
 * chunks and adds a tanh-shaped copy of that band back. The Beast saturator up-samples the block,
 * shapes the frames and down-samples them back in place. A second oversampler, the carrier, runs
 * the same path without shaping, and restartWetPath copies its states into the wet one. Beast
 * processing does nothing until prepare has given the oversampler a nonzero size.
 */
#include "dsp/colour/Saturation.h"
#include "dsp/blocks/DryCopy.h"

#include "dsp/blocks/FastTanh.h"
#include "dsp/blocks/Biquad.h"

#include "dsp/blocks/Units.h"

#include <cmath>

namespace orvane
{
namespace
{
    constexpr double bodyCutoffHz = 415.0;
    constexpr double bodyQ = 0.72;
    constexpr int chunkSize = 64; // samples shaped per pass, on the stack

    /** fastTanh on the four lanes of an up-sampled pair of frames. */
    StereoOversampler::Lanes tanhLanes (StereoOversampler::Lanes x) noexcept
    {
#if ORVANE_SSE2
        // With SSE2, all four lanes go through one vector fastTanh; otherwise each lane is shaped
        // on its own.
        return (StereoOversampler::Lanes) fastTanh ((__m128) x);
#else
        for (int lane = 0; lane < 4; ++lane)
            x[lane] = fastTanh (x[lane]);
        return x;
#endif
    }
} // namespace

//==============================================================================
void BodySaturator::prepare (double sampleRate)
{
    lowPass.setCoefficients (bilinear::lowPass (sampleRate, bodyCutoffHz, bodyQ));
    reset();
}

void BodySaturator::reset() noexcept
{
    lowPass.reset();
}

float BodySaturator::amountFor (float mix, float sub, float beast, float loud) noexcept
{
    // With mix 1 and sub, beast and loud all 1, the sum is 0.37. With all three at 0, it is 0.095
    // times the mix.
    return mix * clamp01 (0.095f + 0.15f * sub + 0.07f * beast + 0.055f * loud);
}

float BodySaturator::driveFor (float sub, float beast, float loud) noexcept
{
    // For inputs from 0 to 1, the drive spans 1.38 to 2.36.
    return 1.38f + 0.52f * sub + 0.28f * beast + 0.18f * loud;
}

void BodySaturator::process (juce::AudioBuffer<float>& block, float amount, float drive) noexcept
{
    // Written as a negation so that a NaN amount also returns early.
    if (! (amount > minimumAmount))
        return;

    const auto numChannels = juce::jmin (block.getNumChannels(), 2);
    const auto numSamples = block.getNumSamples();

    auto* left = block.getWritePointer (0);
    auto* right = numChannels > 1 ? block.getWritePointer (1) : nullptr;

    // The filter is a recursion, the shaper is not: filter a chunk, then shape it four
    // samples at a time.
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto m = juce::jmin (chunkSize, numSamples - start);
        float f[2][chunkSize], t[chunkSize];
        lowPass.process (left + start, right != nullptr ? right + start : nullptr, f[0], f[1], m);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* x = (ch == 0 ? left : right) + start;
            fastTanhScaled (f[ch], t, drive, m);
            // Only tanh's departure from 0.935 of the band is added. For small f, tanh(k f) is
            // about k f, so the band grows by about amount × (k − 0.935): amount 0.095 with k 1.38
            // gives roughly 4%.
            for (int i = 0; i < m; ++i)
                x[i] += amount * (t[i] - 0.935f * f[ch][i]);
        }
    }
}

//==============================================================================
void BeastSaturator::prepare (int maximumBlockSize)
{
    // A size of zero or less is raised to 1. Both oversamplers get the same size, so their states
    // stay interchangeable for restartWetPath.
    oversampler.prepare (juce::jmax (1, maximumBlockSize));
    carrier.prepare (juce::jmax (1, maximumBlockSize));
}

void BeastSaturator::reset() noexcept
{
    oversampler.reset();
    carrier.reset();
}

template <typename Shape>
void BeastSaturator::run (StereoOversampler& os, juce::AudioBuffer<float>& block, Shape&& shape) noexcept
{
    const auto preparedBlockSize = os.getMaximumBlockSize();
    const auto numChannels = juce::jmin (block.getNumChannels(), 2);
    const auto numSamples = block.getNumSamples();
    // Before prepare, the oversampler's size is 0 and the block passes through untouched.
    if (preparedBlockSize == 0 || numChannels == 0 || numSamples == 0)
        return;

    auto* left = block.getWritePointer (0);
    auto* right = numChannels > 1 ? block.getWritePointer (1) : nullptr;

    // A block longer than prepared goes through in prepared-size pieces.
    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const auto n = juce::jmin (preparedBlockSize, numSamples - start);
        auto* frames = os.processUp (left + start, right != nullptr ? right + start : nullptr, n);
        // At four times the rate, n base samples become 4n stereo frames, held two to a Lanes
        // value, so there are 2n entries.
        shape (frames, 2 * n);
        os.processDown (left + start, right != nullptr ? right + start : nullptr, n);
    }
}

void BeastSaturator::carry (juce::AudioBuffer<float>& block) noexcept
{
    // The no-op shape keeps the carrier's filter states and delay in step with the wet path
    // without altering the signal.
    run (carrier, block, [] (StereoOversampler::Lanes*, int) {});
}

void BeastSaturator::restartWetPath() noexcept
{
    oversampler.copyStatesFrom (carrier);
}

float BeastSaturator::driveFor (int mixMode, float beast, float sub, float punch) noexcept
{
    static constexpr float a[] = { 1.22f, 2.05f };
    static constexpr float b[] = { 0.78f, 1.18f };
    static constexpr float c[] = { 1.22f, 2.08f };
    // Only mode 2 picks the second column; any other mode picks the first. Example: Total Beast
    // with beast 1, sub 0 and punch 0.5 gives 1 + 2.05 + 1.04 = 4.09.
    const auto t = mixMode == 2 ? 1 : 0;
    return 1.0f + a[t] * beast + b[t] * sub + c[t] * punch;
}

BeastSaturator::Weights BeastSaturator::weightsFor (float drive) noexcept
{
    // A drive of exactly 3 still takes the lighter-wet pair (0.82, 0.18).
    return drive <= 3.0f ? Weights { 0.82f, 0.18f } : Weights { 0.90f, 0.10f };
}

void BeastSaturator::process (juce::AudioBuffer<float>& block, float drive) noexcept
{
    using Lanes = StereoOversampler::Lanes;
    const auto weights = weightsFor (drive);
    const auto d = Lanes { drive, drive, drive, drive };
    const auto wet = Lanes { weights.wet, weights.wet, weights.wet, weights.wet };
    const auto dry = Lanes { weights.dry, weights.dry, weights.dry, weights.dry };

    run (oversampler, block,
         [&] (Lanes* frames, int count)
         {
             for (int j = 0; j < count; ++j)
             {
                 const auto u = frames[j];
                 frames[j] = wet * tanhLanes (d * u) + dry * u;
             }
         });
}

float BeastSaturator::getOversamplerLatency() const noexcept
{
    // Reports 0 before prepare, so no delay is claimed for an oversampler that cannot run.
    return isReady() ? StereoOversampler::latencyInSamples() : 0.0f;
}
} // namespace orvane
