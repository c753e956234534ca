// tanh in double precision for two values at once (a left and right sample in one SSE2
// register), without library calls, for soft saturators that must stay in double.
// Units: plain sample values.
#pragma once

#include <emmintrin.h>

namespace orvane
{
/**
    tanh of both lanes to within a few double ulps (5e-16 absolute), without calls, branches or
    lane-by-lane work, so a saturator running its left and right channel side by side pays one
    evaluation for both.

    With a = |v| and e^-2a = 2^n e^r (n the nearest integer to -2a / ln 2, ln 2 split in two
    parts so r is exact, |r| <= ln 2 / 2), e^r is the [6/6] Pade approximant (E + P) / (E - P),
    E even and P odd in r. Then tanh a = (1 - 2^n e^r) / (1 + 2^n e^r)
    = (E (1 - 2^n) - P (1 + 2^n)) / (E (1 + 2^n) - P (1 - 2^n)): for n = 0 the numerator is
    -2P with no cancellation, so small arguments keep their relative accuracy. Above a = 20 the
    result is 1 (tanh rounds to 1 in double from 18.7 on). The sign is v's; a NaN stays NaN.
*/
inline __m128d tanhPair (__m128d v) noexcept
{
    const auto k = [] (double c) { return _mm_set1_pd (c); };
    const auto signMask = k (-0.0);

    const auto a = _mm_andnot_pd (signMask, v);
    const auto x = _mm_mul_pd (a, k (-2.0));

    // Adding 1.5 x 2^52 rounds to an integer, which then sits in the low mantissa bits.
    const auto shifter = k (6755399441055744.0);
    const auto t = _mm_add_pd (_mm_mul_pd (x, k (1.4426950408889634074)), shifter);
    const auto n = _mm_sub_pd (t, shifter);
    constexpr double ln2High = 0.693145751953125; // 15 significant bits: n x ln2High is exact
    constexpr double ln2Low = 1.428606820309417232e-6;
    const auto r = _mm_sub_pd (_mm_sub_pd (x, _mm_mul_pd (n, k (ln2High))), _mm_mul_pd (n, k (ln2Low)));

    // The [6/6] Pade approximant of e^r: sum over j of (12 - j)! 6! / (12! j! (6 - j)!) r^j
    // over the same sum at -r.
    const auto z = _mm_mul_pd (r, r);
    auto even = _mm_add_pd (_mm_mul_pd (k (1.0 / 665280.0), z), k (1.0 / 792.0));
    even = _mm_add_pd (_mm_mul_pd (even, z), k (5.0 / 44.0));
    even = _mm_add_pd (_mm_mul_pd (even, z), k (1.0));
    auto odd = _mm_add_pd (_mm_mul_pd (k (1.0 / 15840.0), z), k (1.0 / 66.0));
    odd = _mm_add_pd (_mm_mul_pd (odd, z), k (0.5));
    odd = _mm_mul_pd (odd, r);

    // 2^n from the integer in t's low bits: (n + 1023) moved into the exponent field.
    const auto power =
        _mm_castsi128_pd (_mm_slli_epi64 (_mm_add_epi64 (_mm_castpd_si128 (t), _mm_set1_epi64x (1023)), 52));
    const auto oneMinus = _mm_sub_pd (k (1.0), power);
    const auto onePlus = _mm_add_pd (k (1.0), power);
    const auto numerator = _mm_sub_pd (_mm_mul_pd (even, oneMinus), _mm_mul_pd (odd, onePlus));
    const auto denominator = _mm_sub_pd (_mm_mul_pd (even, onePlus), _mm_mul_pd (odd, oneMinus));
    const auto quotient = _mm_div_pd (numerator, denominator);

    const auto saturated = _mm_cmpgt_pd (a, k (20.0));
    const auto magnitude = _mm_or_pd (_mm_and_pd (saturated, k (1.0)), _mm_andnot_pd (saturated, quotient));
    return _mm_or_pd (magnitude, _mm_and_pd (v, signMask));
}

/** One value through tanhPair: the same result as its lane would give. */
inline double tanhPair (double v) noexcept
{
    return _mm_cvtsd_f64 (tanhPair (_mm_set_sd (v)));
}
} // namespace orvane
