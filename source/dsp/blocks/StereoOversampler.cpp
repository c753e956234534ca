/*
 * Runs the oversampler's two half-band stages through the shared frame buffer: prepare sizes it
 * and clears everything, processUp fills it, and processDown reads it back or reads frames from
 * another oversampler. Each processing call works on local copies of the filter states and stores
 * them back at the end through keepStates, which flushes near-zero values and, for a mono block,
 * keeps the right lanes as they were. Processing before prepare does nothing, because the prepared
 * size is still 0.
 */
#include "dsp/blocks/StereoOversampler.h"

#include <algorithm>

namespace orvane
{
void StereoOversampler::prepare (int newMaximumBlockSize)
{
    maximumBlockSize = std::max (1, newMaximumBlockSize);
    // Each base-rate sample becomes four frames, stored two to a Lanes, so two Lanes per sample.
    frames.assign ((std::size_t) (2 * maximumBlockSize), Lanes {});
    reset();
}

void StereoOversampler::reset() noexcept
{
    firstUp = {};
    secondUp = {};
    secondDown = {};
    firstDown = {};
    secondDownHeld = firstDownHeld = Lanes {};
    std::fill (frames.begin(), frames.end(), Lanes {});
}

int StereoOversampler::clampToPrepared (int numSamples) const noexcept
{
    // Negative counts become 0, and counts above the prepared size are cut off rather than written
    // past the buffer.
    return std::clamp (numSamples, 0, maximumBlockSize);
}

StereoOversampler::Lanes StereoOversampler::flushTiny (Lanes s) noexcept
{
    // Kept only when clearly away from zero: a NaN state is flushed as well.
    using Mask = int __attribute__ ((vector_size (16)));
    constexpr auto limit = 1.0e-8f;
    // Comparisons with NaN are false, so a NaN lane gets an all-zero mask, and the bitwise AND
    // turns it into +0.
    const Mask keep = (s < Lanes { -limit, -limit, -limit, -limit }) | (s > Lanes { limit, limit, limit, limit });
    return (Lanes) ((Mask) s & keep);
}

StereoOversampler::Lanes* StereoOversampler::processUp (const float* left, const float* right, int numSamples) noexcept
{
    // In mono the right lanes are fed zeros; keepStates later discards the right-lane states they
    // produce.
    if (right == nullptr)
        return processUp (numSamples, false,
                          [left] (int i)
                          {
                              const auto l = left[i];
                              return Lanes { l, 0.0f, l, 0.0f };
                          });

    return processUp (numSamples, true,
                      [left, right] (int i)
                      {
                          const auto l = left[i];
                          const auto r = right[i];
                          return Lanes { l, r, l, r };
                      });
}

void StereoOversampler::processDown (float* left, float* right, int numSamples) noexcept
{
    processDown (frames.data(), left, right, numSamples);
}

// Only filter states are taken over; the frame buffer and the prepared size stay this object's
// own.
void StereoOversampler::copyStatesFrom (const StereoOversampler& other) noexcept
{
    firstUp = other.firstUp;
    secondUp = other.secondUp;
    secondDown = other.secondDown;
    firstDown = other.firstDown;
    secondDownHeld = other.secondDownHeld;
    firstDownHeld = other.firstDownHeld;
}

void StereoOversampler::processDown (const Lanes* upsampledFrames, float* left, float* right, int numSamples) noexcept
{
    numSamples = clampToPrepared (numSamples);
    const auto stereo = right != nullptr;
    const Lanes half { 0.5f, 0.5f, 0.5f, 0.5f };

    // Local copies let the loop run on the states in registers; they are written back only after
    // the whole block.
    auto second = secondDown;
    auto first = firstDown;
    auto secondHeld = secondDownHeld;
    auto firstHeld = firstDownHeld;
    const auto* in = upsampledFrames;

    for (int i = 0; i < numSamples; ++i)
    {
        // 4x to 2x: two frames at a time, the even one through the direct branch, the odd one
        // through the delayed branch.
        const auto a = runBranches<false> (in[2 * i], secondDownAlpha, second);
        // Only lanes 0 and 1 are meaningful: the previous delayed result plus this direct result,
        // halved.
        const auto even = (secondHeld + a) * half;
        secondHeld = __builtin_shufflevector (a, a, 2, 3, 2, 3);

        const auto b = runBranches<false> (in[2 * i + 1], secondDownAlpha, second);
        const auto odd = (secondHeld + b) * half;
        secondHeld = __builtin_shufflevector (b, b, 2, 3, 2, 3);

        // 2x to 1x.
        const auto c = runBranches<false> (__builtin_shufflevector (even, odd, 0, 1, 4, 5), firstDownAlpha, first);
        const auto y = (firstHeld + c) * half;
        firstHeld = __builtin_shufflevector (c, c, 2, 3, 2, 3);

        left[i] = y[0];
        if (stereo)
            right[i] = y[1];
    }

    keepStates (secondDown, second, stereo);
    keepStates (firstDown, first, stereo);
    // Held results are not flushed; in mono their right lanes are kept unchanged, as the states
    // are.
    secondDownHeld = stereo ? secondHeld : keepRight (secondHeld, secondDownHeld);
    firstDownHeld = stereo ? firstHeld : keepRight (firstHeld, firstDownHeld);
}
} // namespace orvane
