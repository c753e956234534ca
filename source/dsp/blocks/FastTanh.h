// A vectorisable tanh for the saturators and the exciter: four samples at a time, within two
// float ulps of the library's. Units: plain sample values.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "dsp/blocks/Simd.h"

namespace orvane
{
/**
    tanh to within two float ulps (7.7e-8 absolute, 1.4e-7 relative), without library calls,
    so four samples go through it at once: the library's tanh is a scalar call per sample and
    was the largest cost of the shapers.

    |x| < 0.625 uses tanh's odd minimax polynomial x + x^3 P(x^2); above, 1 - 2 / (exp (2|x|) + 1)
    with exp by range reduction (2^n exp (r), |r| <= ln2 / 2, Cody-Waite split of ln2) and a
    degree-6 polynomial. Beyond |x| = 9 tanh is 1 in float. A NaN gives 1 instead of NaN.
*/
namespace fasttanh
{
    constexpr float smallLimit = 0.625f, largeLimit = 9.0f;
    constexpr float p0 = -5.70498872745e-3f, p1 = 2.06390887954e-2f, p2 = -5.37397155531e-2f, p3 = 1.33314422036e-1f,
                    p4 = -3.33332819422e-1f;
    constexpr float log2e = 1.44269504089f, ln2Hi = 0.693359375f, ln2Lo = -2.12194440e-4f;
    constexpr float e0 = 1.9875691500e-4f, e1 = 1.3981999507e-3f, e2 = 8.3334519073e-3f, e3 = 4.1665795894e-2f,
                    e4 = 1.6666665459e-1f, e5 = 5.0000001201e-1f;
} // namespace fasttanh

inline float fastTanh (float x) noexcept
{
    using namespace fasttanh;
    const auto absX = std::fabs (x);
    const auto a = absX < largeLimit ? absX : largeLimit;

    const auto z = a * a;
    const auto small = ((((p0 * z + p1) * z + p2) * z + p3) * z + p4) * z * a + a;

    const auto y = 2.0f * a;
    const auto exponent = (std::int32_t) (y * log2e + 0.5f); // y >= 0: truncation rounds
    const auto n = (float) exponent;
    const auto r = (y - n * ln2Hi) - n * ln2Lo;
    const auto p = (((((e0 * r + e1) * r + e2) * r + e3) * r + e4) * r + e5) * r * r + r + 1.0f;
    const auto bits = (exponent + 127) << 23;
    float scale;
    std::memcpy (&scale, &bits, sizeof (scale));
    const auto large = 1.0f - 2.0f / (p * scale + 1.0f);

    const auto magnitude = a < smallLimit ? small : large;
    return x < 0.0f ? -magnitude : magnitude;
}

namespace fasttanh
{
    /**
        fastTanh on every lane of one of the compiler's vector types (Lanes, with Ints its
        integer lanes of the same width): the scalar form's operations in the same order, so
        each lane gives its result bit for bit, except that a lane keeps its input's sign bit
        (tanh (-0) is -0 here, +0 there). Always inlined, so the eight-lane form takes the
        instructions of the AVX2 function that calls it.
    */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi" // eight lanes returned by value: always inlined, see lanes::Float8
    /** min (magnitude, limit) for magnitudes of 0 or more, as the scalar form's comparison
        gives it: a NaN lane takes the limit. */
    template <typename Lanes, typename Ints>
    __attribute__ ((always_inline)) inline Lanes belowLimit (const Lanes& magnitude, const Lanes& limit) noexcept
    {
#if ORVANE_SSE2
        if constexpr (sizeof (Lanes) == 16)
            return _mm_min_ps (magnitude, limit); // the second operand where either is a NaN
#endif
        // Floats of 0 or more, and the NaNs with the sign bit clear above them, order as their
        // bit patterns do: the integer minimum gives the same lanes (one instruction with AVX2).
        const auto a = (Ints) magnitude, b = (Ints) limit;
        return (Lanes) (a < b ? a : b);
    }

    template <typename Lanes, typename Ints>
    __attribute__ ((always_inline)) inline Lanes lanesTanh (const Lanes& x) noexcept
    {
        const auto signBit = (Ints) x & std::numeric_limits<std::int32_t>::min();
        const auto absX = (Lanes) ((Ints) x & std::numeric_limits<std::int32_t>::max());

        const auto a = belowLimit<Lanes, Ints> (absX, Lanes {} + largeLimit);

        const auto z = a * a;
        const auto small = ((((p0 * z + p1) * z + p2) * z + p3) * z + p4) * z * a + a;

        const auto y = 2.0f * a;
        const auto exponent = __builtin_convertvector(y * log2e + 0.5f, Ints); // truncates, as the cast does
        const auto n = __builtin_convertvector(exponent, Lanes);
        const auto r = (y - n * ln2Hi) - n * ln2Lo;
        const auto p = (((((e0 * r + e1) * r + e2) * r + e3) * r + e4) * r + e5) * r * r + r + 1.0f;
        const auto scale = (Lanes) ((exponent + 127) << 23);
        const auto large = 1.0f - 2.0f / (p * scale + 1.0f);

        const auto magnitude = a < Lanes {} + smallLimit ? small : large;
        return (Lanes) ((Ints) magnitude | signBit);
    }
#pragma GCC diagnostic pop
} // namespace fasttanh

#if ORVANE_SSE2
/** Four lanes of fastTanh (see lanesTanh). */
inline __m128 fastTanh (__m128 x) noexcept
{
    return (__m128) fasttanh::lanesTanh<lanes::Float4, lanes::Int4> ((lanes::Float4) x);
}
#endif

namespace fasttanh
{
    /** fastTanhScaled four lanes at a time, as every x86-64 runs it. */
    inline void scaledFourLanes (const float* in, float* out, float drive, int n) noexcept
    {
        int i = 0;
#if ORVANE_SSE2
        const auto d = _mm_set1_ps (drive);
        for (; i + 4 <= n; i += 4)
            _mm_storeu_ps (out + i, fastTanh (_mm_mul_ps (d, _mm_loadu_ps (in + i))));
#endif
        for (; i < n; ++i)
            out[i] = fastTanh (drive * in[i]);
    }

#if ORVANE_AVX2_PATHS
    /** fastTanhScaled eight lanes at a time, where simd::hasAvx2(): the same values. */
    void scaledEightLanes (const float* in, float* out, float drive, int n) noexcept;
#endif
} // namespace fasttanh

/** out[i] = tanh (drive x in[i]) for n samples; in and out may be the same array. */
inline void fastTanhScaled (const float* in, float* out, float drive, int n) noexcept
{
#if ORVANE_AVX2_PATHS
    if (simd::hasAvx2())
    {
        fasttanh::scaledEightLanes (in, out, drive, n);
        return;
    }
#endif
    fasttanh::scaledFourLanes (in, out, drive, n);
}
} // namespace orvane
