// Rounding a power computed in double to float as the library's powf rounds it, so a gain law
// can leave the per-sample library call and still give the same gains bit for bit.
// Units: none (plain values).
#pragma once

#include "dsp/blocks/Simd.h"

namespace orvane
{
/**
    A power evaluated in double to within 1e-11 of its size rounds to the correctly rounded
    float wherever it is farther than that from a rounding tie. The library's powf is accurate to a few thousandths of a
   float ulp, so the two differ only where the exact value lies that close to halfway between two floats (about 7 in
   10000 values, never farther than 0.003 ulp from the tie in a search of 4 x 10^7 powers).

    These checks flag the values near a tie: those whose roundings after a nudge of 2^-30 of
    their size up and down differ. Since a float ulp is 2^-24 to 2^-23 of the value, that
    guard is 1/128 to 1/64 ulp wide on each side of every tie (about 2 values in 100 are
    flagged); for those the caller takes the library's result, for all others the rounded
    double is exactly what the library returns. Infinite results are never flagged.
*/
namespace powerrounding
{
    constexpr double nudge = 1.0 / 1073741824.0; // 2^-30

    inline bool nearTie (double value) noexcept
    {
        return (float) (value * (1.0 + nudge)) != (float) (value * (1.0 - nudge));
    }

#if ORVANE_SSE2
    /** Two doubles rounded to float (in the low two lanes of the result) and a two-bit mask
        (bit 0 for the low lane) of those near a tie. */
    inline __m128 roundPair (__m128d value, int& nearTieMask) noexcept
    {
        const auto up = _mm_cvtpd_ps (_mm_mul_pd (value, _mm_set1_pd (1.0 + nudge)));
        const auto down = _mm_cvtpd_ps (_mm_mul_pd (value, _mm_set1_pd (1.0 - nudge)));
        nearTieMask = _mm_movemask_ps (_mm_cmpneq_ps (up, down)) & 3;
        return _mm_cvtpd_ps (value);
    }
#endif
} // namespace powerrounding
} // namespace orvane
