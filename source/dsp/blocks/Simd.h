// Whether the build may use SSE2 (every x86-64 has it): the kernels that run both channels, or
// several bands, side by side in one register test ORVANE_SSE2 and keep plain code for other
// machines. Wider AVX2 kernels (ORVANE_AVX2_PATHS) are built beside the baseline ones with a
// target attribute, never by compiler flags, and taken where simd::hasAvx2() says so.
#pragma once

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ORVANE_SSE2 1
#else
#define ORVANE_SSE2 0
#endif

#if ORVANE_SSE2 && defined(__GNUC__) && defined(__x86_64__) && ! defined(__clang__)
#include <immintrin.h>
#define ORVANE_AVX2_PATHS 1
#else
#define ORVANE_AVX2_PATHS 0
#endif

namespace orvane::simd
{
/** True where the processor running this has AVX2 (and this build has the paths that use it). */
inline bool hasAvx2() noexcept
{
#if ORVANE_AVX2_PATHS
    static const bool available = __builtin_cpu_supports ("avx2") != 0;
    return available;
#else
    return false;
#endif
}
} // namespace orvane::simd
