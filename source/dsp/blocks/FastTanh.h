// A vectorisable tanh for the saturators and the exciter: four samples at a time, within two
// float ulps of the library's. Units: plain sample values.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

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

#if ORVANE_SSE2
/** Four lanes of fastTanh, the same operations in the same order. */
inline __m128 fastTanh (__m128 x) noexcept
{
    using namespace fasttanh;
    const auto k = [] (float v) { return _mm_set1_ps (v); };
    const auto signMask = k (-0.0f);

    // min (NaN, 9) is 9, as in the scalar version.
    const auto a = _mm_min_ps (_mm_andnot_ps (signMask, x), k (largeLimit));

    const auto z = _mm_mul_ps (a, a);
    auto poly = _mm_add_ps (_mm_mul_ps (k (p0), z), k (p1));
    poly = _mm_add_ps (_mm_mul_ps (poly, z), k (p2));
    poly = _mm_add_ps (_mm_mul_ps (poly, z), k (p3));
    poly = _mm_add_ps (_mm_mul_ps (poly, z), k (p4));
    const auto small = _mm_add_ps (_mm_mul_ps (_mm_mul_ps (poly, z), a), a);

    const auto y = _mm_add_ps (a, a);
    const auto exponent = _mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (y, k (log2e)), k (0.5f)));
    const auto n = _mm_cvtepi32_ps (exponent);
    const auto r = _mm_sub_ps (_mm_sub_ps (y, _mm_mul_ps (n, k (ln2Hi))), _mm_mul_ps (n, k (ln2Lo)));
    auto p = _mm_add_ps (_mm_mul_ps (k (e0), r), k (e1));
    p = _mm_add_ps (_mm_mul_ps (p, r), k (e2));
    p = _mm_add_ps (_mm_mul_ps (p, r), k (e3));
    p = _mm_add_ps (_mm_mul_ps (p, r), k (e4));
    p = _mm_add_ps (_mm_mul_ps (p, r), k (e5));
    p = _mm_add_ps (_mm_add_ps (_mm_mul_ps (_mm_mul_ps (p, r), r), r), k (1.0f));
    const auto scale = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (exponent, _mm_set1_epi32 (127)), 23));
    const auto large = _mm_sub_ps (k (1.0f), _mm_div_ps (k (2.0f), _mm_add_ps (_mm_mul_ps (p, scale), k (1.0f))));

    const auto isSmall = _mm_cmplt_ps (a, k (smallLimit));
    const auto magnitude = _mm_or_ps (_mm_and_ps (isSmall, small), _mm_andnot_ps (isSmall, large));
    return _mm_or_ps (magnitude, _mm_and_ps (x, signMask));
}
#endif

#if ORVANE_AVX2_PATHS
/** Eight lanes of fastTanh, the same operations in the same order, for callers built for AVX2
    where simd::hasAvx2() (without fused multiply-add, so every lane rounds as the scalar does). */
__attribute__ ((target ("avx2"), always_inline)) inline __m256 fastTanh (__m256 x) noexcept
{
    using namespace fasttanh;
    const auto signMask = _mm256_set1_ps (-0.0f);

    const auto a = _mm256_min_ps (_mm256_andnot_ps (signMask, x), _mm256_set1_ps (largeLimit));

    const auto z = _mm256_mul_ps (a, a);
    auto poly = _mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (p0), z), _mm256_set1_ps (p1));
    poly = _mm256_add_ps (_mm256_mul_ps (poly, z), _mm256_set1_ps (p2));
    poly = _mm256_add_ps (_mm256_mul_ps (poly, z), _mm256_set1_ps (p3));
    poly = _mm256_add_ps (_mm256_mul_ps (poly, z), _mm256_set1_ps (p4));
    const auto small = _mm256_add_ps (_mm256_mul_ps (_mm256_mul_ps (poly, z), a), a);

    const auto y = _mm256_add_ps (a, a);
    const auto exponent =
        _mm256_cvttps_epi32 (_mm256_add_ps (_mm256_mul_ps (y, _mm256_set1_ps (log2e)), _mm256_set1_ps (0.5f)));
    const auto n = _mm256_cvtepi32_ps (exponent);
    const auto r = _mm256_sub_ps (_mm256_sub_ps (y, _mm256_mul_ps (n, _mm256_set1_ps (ln2Hi))),
                                  _mm256_mul_ps (n, _mm256_set1_ps (ln2Lo)));
    auto p = _mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (e0), r), _mm256_set1_ps (e1));
    p = _mm256_add_ps (_mm256_mul_ps (p, r), _mm256_set1_ps (e2));
    p = _mm256_add_ps (_mm256_mul_ps (p, r), _mm256_set1_ps (e3));
    p = _mm256_add_ps (_mm256_mul_ps (p, r), _mm256_set1_ps (e4));
    p = _mm256_add_ps (_mm256_mul_ps (p, r), _mm256_set1_ps (e5));
    p = _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (_mm256_mul_ps (p, r), r), r), _mm256_set1_ps (1.0f));
    const auto scale =
        _mm256_castsi256_ps (_mm256_slli_epi32 (_mm256_add_epi32 (exponent, _mm256_set1_epi32 (127)), 23));
    const auto one = _mm256_set1_ps (1.0f);
    const auto large =
        _mm256_sub_ps (one, _mm256_div_ps (_mm256_set1_ps (2.0f), _mm256_add_ps (_mm256_mul_ps (p, scale), one)));

    const auto isSmall = _mm256_cmp_ps (a, _mm256_set1_ps (smallLimit), _CMP_LT_OS);
    const auto magnitude = _mm256_or_ps (_mm256_and_ps (isSmall, small), _mm256_andnot_ps (isSmall, large));
    return _mm256_or_ps (magnitude, _mm256_and_ps (x, signMask));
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
