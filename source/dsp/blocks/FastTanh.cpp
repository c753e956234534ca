// The eight-lane tanh is always inlined into the AVX2 loop: no call passes or returns its
// vectors, which is all GCC's ABI note is about.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "dsp/blocks/FastTanh.h"

namespace orvane::fasttanh
{
#if ORVANE_AVX2_PATHS
__attribute__ ((target ("avx2"))) void scaledEightLanes (const float* in, float* out, float drive, int n) noexcept
{
    const auto d = _mm256_set1_ps (drive);
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const auto x = (lanes::Float8) _mm256_mul_ps (d, _mm256_loadu_ps (in + i));
        _mm256_storeu_ps (out + i, (__m256) lanesTanh<lanes::Float8, lanes::Int8> (x));
    }
    scaledFourLanes (in + i, out + i, drive, n - i);
}
#endif
} // namespace orvane::fasttanh
