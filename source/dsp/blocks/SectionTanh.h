// tanh for the voice EQ's analog sections, in double: one value at a time, and four at once
// with the same results bit for bit where the processor has AVX2.
#pragma once

#include "dsp/blocks/Simd.h"

#include <cmath>

namespace orvane
{
/** tanh to double precision: small arguments take the series (no cancellation in e^2x - 1),
    large ones the limit (no overflow), the rest (e - 1) / (e + 1) with e the library's
    exp (2v). */
inline double sectionTanh (double v) noexcept
{
    const auto a = std::abs (v);
    if (a < 1.0e-3)
    {
        const auto v2 = v * v;
        return v * (1.0 - v2 * (1.0 / 3.0 - v2 * (2.0 / 15.0)));
    }
    if (a > 20.0)
        return v > 0.0 ? 1.0 : -1.0;

    const auto e = std::exp (2.0 * v);
    return (e - 1.0) / (e + 1.0);
}

namespace sectiontanh
{
    /** 2^(j / 128) as a double (head) plus the double nearest to what it leaves out (tail). */
    struct PowerTable
    {
        alignas (64) double head[128];
        alignas (64) double tail[128];
        PowerTable() noexcept;
    };
    extern const PowerTable powers;

#if ORVANE_AVX2_PATHS
    /** sectionTanh's series for small arguments (|v| < 1e-3), four at once. */
    __attribute__ ((target ("avx2"), always_inline)) inline __m256d smallSeries (__m256d v) noexcept
    {
        const auto v2 = _mm256_mul_pd (v, v);
        return _mm256_mul_pd (
            v, _mm256_sub_pd (_mm256_set1_pd (1.0),
                              _mm256_mul_pd (v2, _mm256_sub_pd (_mm256_set1_pd (1.0 / 3.0),
                                                                _mm256_mul_pd (v2, _mm256_set1_pd (2.0 / 15.0))))));
    }

    /**
        sectionTanh of four values at once, the same bits, for callers built for AVX2 where simd::hasAvx2() (without
        fused multiply-add, so every operation rounds as the one-value form's does).

        Why the same bits matter: the float user trims after the sections turn any last-bit
        change of their input into rounding noise of their own, far above the change.

        How: exp is evaluated with about eight bits more than double holds (2^(k/128) from the
        two-double table, a degree-6 series for the rest, rounded once). That is the correctly
        rounded exp wherever the exact value is not within 2^-57 (relative) of a rounding tie,
        and the library's exp is within about a hundredth of an ulp of correctly rounded, so
        there the two agree. The lanes this cannot decide (that close to a tie, about 6 in 100,
        or NaN) come back as bits of `undecided`: the caller takes sectionTanh for them.
    */
    __attribute__ ((target ("avx2"), always_inline)) inline __m256d quad (__m256d v, int& undecided) noexcept
    {
        // ln 2 / 128 as a head with 36 significant bits (k x head is exact for every |k| < 2^13
        // the clamped arguments reach) and a tail: together about 2^-100 from the truth.
        const auto lnStepHead = _mm256_set1_pd (0x1.62e42fefa0000p-8);
        const auto lnStepTail = _mm256_set1_pd (0x1.cf79abc9e3b3ap-47);
        const auto stepsPerUnit = _mm256_set1_pd (0x1.71547652b82fep+7); // 128 / ln 2
        const auto roundingShift = _mm256_set1_pd (0x1.8p52);            // adding it rounds to an integer
        const auto one = _mm256_set1_pd (1.0);
        const auto signBit = _mm256_set1_pd (-0.0);

        const auto magnitude = _mm256_andnot_pd (signBit, v);
        const auto small = _mm256_cmp_pd (magnitude, _mm256_set1_pd (1.0e-3), _CMP_LT_OQ);
        const auto large = _mm256_cmp_pd (magnitude, _mm256_set1_pd (20.0), _CMP_GT_OQ);
        const auto notANumber = _mm256_cmp_pd (v, v, _CMP_UNORD_Q);

        // exp (x) = 2^(k / 128) e^r with x = k ln2 / 128 + r, |r| <= ln2 / 256. The clamp only
        // keeps the lanes that take the series or the limit harmlessly in range.
        auto x = _mm256_add_pd (v, v);
        x = _mm256_min_pd (_mm256_max_pd (x, _mm256_set1_pd (-40.0)), _mm256_set1_pd (40.0));
        const auto shifted = _mm256_add_pd (_mm256_mul_pd (x, stepsPerUnit), roundingShift);
        const auto kd = _mm256_sub_pd (shifted, roundingShift);
        const auto k = _mm256_sub_epi64 (_mm256_castpd_si256 (shifted), _mm256_castpd_si256 (roundingShift));
        const auto j = _mm256_and_si256 (k, _mm256_set1_epi64x (127));
        const auto r =
            _mm256_sub_pd (_mm256_sub_pd (x, _mm256_mul_pd (kd, lnStepHead)), _mm256_mul_pd (kd, lnStepTail));

        // e^r - 1 to degree 6.
        auto q = _mm256_add_pd (_mm256_mul_pd (r, _mm256_set1_pd (1.0 / 720.0)), _mm256_set1_pd (1.0 / 120.0));
        q = _mm256_add_pd (_mm256_mul_pd (q, r), _mm256_set1_pd (1.0 / 24.0));
        q = _mm256_add_pd (_mm256_mul_pd (q, r), _mm256_set1_pd (1.0 / 6.0));
        q = _mm256_add_pd (_mm256_mul_pd (q, r), _mm256_set1_pd (0.5));
        const auto p = _mm256_add_pd (r, _mm256_mul_pd (_mm256_mul_pd (r, r), q));

        // 2^(j/128) e^r = head + (tail + head p), rounded once; what that rounding left out is
        // exact (the head is the larger term).
        const auto head = _mm256_i64gather_pd (powers.head, j, 8);
        const auto tail = _mm256_i64gather_pd (powers.tail, j, 8);
        const auto c = _mm256_add_pd (_mm256_mul_pd (head, p), tail);
        const auto s = _mm256_add_pd (head, c);
        const auto leftOut = _mm256_sub_pd (c, _mm256_sub_pd (s, head));

        const auto sBits = _mm256_castpd_si256 (s);
        const auto scale = _mm256_castsi256_pd (_mm256_and_si256 (sBits, _mm256_set1_epi64x (0x7ff0000000000000LL)));
        const auto distance =
            _mm256_sub_pd (_mm256_mul_pd (scale, _mm256_set1_pd (0x1p-53)), _mm256_andnot_pd (signBit, leftOut));
        // How close to a tie the library may decide: the evaluation here is good to about
        // 2^-59, the library's exp to about 0.011 ulp (2^-58.5); 2^-57 covers both.
        const auto nearTie = _mm256_cmp_pd (distance, _mm256_set1_pd (0x1p-57), _CMP_LT_OQ);
        const auto powerOfTwo = _mm256_castsi256_pd (_mm256_cmpeq_epi64 (
            _mm256_and_si256 (sBits, _mm256_set1_epi64x (0x000fffffffffffffLL)), _mm256_setzero_si256()));
        const auto open = _mm256_or_pd (
            _mm256_andnot_pd (_mm256_or_pd (small, large), _mm256_or_pd (nearTie, powerOfTwo)), notANumber);
        undecided = _mm256_movemask_pd (open);

        const auto e = _mm256_castsi256_pd (_mm256_add_epi64 (sBits, _mm256_slli_epi64 (_mm256_sub_epi64 (k, j), 45)));
        const auto ratio = _mm256_div_pd (_mm256_sub_pd (e, one), _mm256_add_pd (e, one));

        const auto series = smallSeries (v);
        const auto limit = _mm256_or_pd (_mm256_and_pd (signBit, v), one);

        return _mm256_blendv_pd (_mm256_blendv_pd (ratio, limit, large), series, small);
    }
#endif
} // namespace sectiontanh
} // namespace orvane
