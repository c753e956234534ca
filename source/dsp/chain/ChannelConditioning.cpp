/*
 * Cleans the input buffer in place before the chain runs. It zeroes non-finite samples and turns a
 * mono or practically one-sided stereo input into matching channels. DcBlocker then subtracts a
 * running one-pole estimate of each channel's offset and keeps a running sum of everything it
 * heard. prepare must run before process: step stays 0 until then, and process returns without
 * touching the buffer. restartFromMeanHeard swaps the estimate for the mean of that sum.
 */
#include "dsp/chain/ChannelConditioning.h"

#include <cmath>

#include "dsp/blocks/Simd.h"

namespace orvane
{
void zeroNonFiniteSamples (juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    // A cleared buffer holds only zeros, so there is nothing to scan.
    if (buffer.hasBeenCleared())
        return;

    // Clamped to the buffer's channel count, so a larger numChannels cannot index past it.
    const auto channels = juce::jmin (numChannels, buffer.getNumChannels());
    const auto numSamples = buffer.getNumSamples();

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);
        auto i = 0;
#if ORVANE_SSE2
        // A float is infinite or NaN exactly when its exponent bits are all set.
        const auto exponent = _mm_set1_epi32 (0x7f800000);
        for (; i + 4 <= numSamples; i += 4)
        {
            const auto x = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (samples + i));
            // A lane becomes all ones where the exponent field is all ones; andnot then clears
            // that lane to the bits of 0.0f and keeps finite samples bit for bit.
            const auto nonFinite = _mm_cmpeq_epi32 (_mm_and_si128 (x, exponent), exponent);
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (samples + i), _mm_andnot_si128 (nonFinite, x));
        }
#endif
        // Finishes the numSamples mod 4 samples the four-wide loop left, or every sample without
        // SSE2.
        for (; i < numSamples; ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }
}

void conditionChannels (juce::AudioBuffer<float>& buffer, int numInputChannels) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    // A second channel is needed to write into; a mono buffer or an empty block is left as it is.
    if (numInputChannels < 1 || numSamples < 1 || buffer.getNumChannels() < 2)
        return;

    if (numInputChannels == 1)
    {
        // One input channel is duplicated over whatever channel 1 held.
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);
        return;
    }

    double sumLeft = 0.0, sumRight = 0.0;
    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (1);
    for (int i = 0; i < numSamples; ++i)
    {
        sumLeft += std::abs ((double) left[i]);
        sumRight += std::abs ((double) right[i]);
    }

    // A side counts as empty when its sum is under 1% of the other's, which must itself exceed
    // 1e-7; sums of 10 and 0.05 copy left over right, and two silent channels match neither
    // branch.
    if (sumLeft > 1.0e-7 && sumRight < 0.01 * sumLeft)
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);
    else if (sumRight > 1.0e-7 && sumLeft < 0.01 * sumRight)
        buffer.copyFrom (0, 0, buffer, 1, 0, numSamples);
}

void DcBlocker::prepare (double sampleRate) noexcept
{
    // At 48 kHz, step = 1 - exp(-2π·2/48000) ≈ 0.000262. A rate below 1 is taken as 1, so step
    // stays positive and finite.
    step = 1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * cornerHz / juce::jmax (1.0, sampleRate));
    // Unlike reset, prepare also restarts the long-term mean.
    sumHeard = {};
    samplesHeard = 0.0;
    reset();
}

void DcBlocker::reset() noexcept
{
    offset = {};
}

void DcBlocker::restartFromMeanHeard() noexcept
{
    // With nothing heard there is no mean, so the estimate falls back to zero.
    if (samplesHeard <= 0.0)
    {
        reset();
        return;
    }

    for (std::size_t ch = 0; ch < offset.size(); ++ch)
        offset[ch] = sumHeard[ch] / samplesHeard;
}

void DcBlocker::process (juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    const auto channels = juce::jmin (numChannels, buffer.getNumChannels(), (int) offset.size());
    const auto numSamples = buffer.getNumSamples();
    if (channels < 1 || numSamples < 1 || step <= 0.0)
        return;

    // Counted once per block and shared by both channels' sums.
    samplesHeard += numSamples;

#if ORVANE_SSE2
    if (channels == 2)
    {
        // Both channels side by side, the same operations as one channel at a time. What was
        // heard (for the long-term mean a primed start takes as its estimate) is summed in the
        // same loop, each channel in the same order as on its own: its additions run while
        // the filter waits on its recursion.
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);
        const auto k = _mm_set1_pd (step);
        auto dc = _mm_set_pd (offset[1], offset[0]);
        auto sum = _mm_setzero_pd();
        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = _mm_set_pd ((double) right[i], (double) left[i]);
            sum = _mm_add_pd (sum, x);
            // dc += step·(x − dc) on both lanes; _mm_set_pd takes the high lane first, so lane 0
            // is left and lane 1 is right.
            dc = _mm_add_pd (dc, _mm_mul_pd (k, _mm_sub_pd (x, dc)));
            const auto y = _mm_sub_pd (x, dc);
            left[i] = (float) _mm_cvtsd_f64 (y);
            right[i] = (float) _mm_cvtsd_f64 (_mm_unpackhi_pd (y, y));
        }
        sumHeard[0] += _mm_cvtsd_f64 (sum);
        sumHeard[1] += _mm_cvtsd_f64 (_mm_unpackhi_pd (sum, sum));
        offset[0] = _mm_cvtsd_f64 (dc);
        offset[1] = _mm_cvtsd_f64 (_mm_unpackhi_pd (dc, dc));
        return;
    }
#endif

    // What was heard, for the long-term mean a primed start takes as its estimate.
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* samples = buffer.getReadPointer (ch);
        auto sum = 0.0;
        for (int i = 0; i < numSamples; ++i)
            sum += (double) samples[i];
        sumHeard[(size_t) ch] += sum;
    }
    // A mono pass mirrors the left sum into the right, so a later restart gives both offsets the
    // same mean.
    if (channels == 1)
        sumHeard[1] = sumHeard[0];

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);
        auto dc = offset[(size_t) ch];
        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = (double) samples[i];
            // The estimate moves before it is subtracted, the same order as the two-lane path.
            dc += step * (x - dc);
            samples[i] = (float) (x - dc);
        }
        offset[(size_t) ch] = dc;
    }
}

float channelPeak (const juce::AudioBuffer<float>& buffer, int channel) noexcept
{
    // A channel out of range or an empty buffer returns 0 before getMagnitude is asked.
    if (channel < 0 || channel >= buffer.getNumChannels() || buffer.getNumSamples() == 0)
        return 0.0f;
    return buffer.getMagnitude (channel, 0, buffer.getNumSamples());
}
} // namespace orvane
