#include "dsp/output/TruePeakMeter.h"

#include "dsp/blocks/Units.h"

#include <cmath>

#include "dsp/blocks/Simd.h"

namespace orvane
{
namespace
{
    using Lanes = StereoOversampler::Lanes;

    /** The largest magnitude among numLanes Lanes. */
    float largestMagnitude (const Lanes* frames, int numLanes) noexcept
    {
#if ORVANE_SSE2
        const auto signBits = _mm_set1_ps (-0.0f);
        auto largest = _mm_setzero_ps();
        for (int j = 0; j < numLanes; ++j)
            largest = _mm_max_ps (largest, _mm_andnot_ps (signBits, (__m128) frames[j]));
        largest = _mm_max_ps (largest, _mm_movehl_ps (largest, largest));
        largest = _mm_max_ss (largest, _mm_shuffle_ps (largest, largest, 1));
        return _mm_cvtss_f32 (largest);
#else
        auto largest = 0.0f;
        for (int j = 0; j < numLanes; ++j)
            for (int lane = 0; lane < 4; ++lane)
                largest = juce::jmax (largest, std::abs (frames[j][lane]));
        return largest;
#endif
    }
} // namespace

void TruePeakMeter::prepare (double, int maximumBlockSize)
{
    oversampler.prepare (juce::jmax (1, maximumBlockSize));
}

void TruePeakMeter::reset() noexcept
{
    oversampler.reset();
}

float TruePeakMeter::measurePeak (const juce::AudioBuffer<float>& block) noexcept
{
    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();
    const auto preparedBlockSize = oversampler.getMaximumBlockSize();
    if (preparedBlockSize == 0 || numChannels == 0 || numSamples == 0)
        return 0.0f;

    const auto silent = block.hasBeenCleared();
    const auto* left = block.getReadPointer (0);
    const auto* right = block.getReadPointer (numChannels > 1 ? 1 : 0); // mono counts as both channels
    auto peak = 0.0f;

    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const auto n = juce::jmin (preparedBlockSize, numSamples - start);
        const auto* frames = silent ? oversampler.processUp (n, true, [] (int) { return Lanes {}; })
                                    : oversampler.processUp (left + start, right + start, n);
        peak = juce::jmax (peak, largestMagnitude (frames, 2 * n));

        // No down-sampling: its result would go unused, and the up-sampling filters keep
        // their own state, so the readings are the same without it at half the cost.
    }

    return peak;
}

float TruePeakMeter::nextReading (const juce::AudioBuffer<float>& block, float previousDb) noexcept
{
    if (oversampler.getMaximumBlockSize() == 0)
        return idleDb;

    const auto peak = measurePeak (block);
    const auto db = dbFromGain (juce::jmax (peak, 0.000001f));
    return juce::jmax (db, previousDb - fallPerBlockDb);
}
} // namespace orvane
