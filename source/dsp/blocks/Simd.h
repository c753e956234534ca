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

#include <cstdint>

namespace orvane::lanes
{
/** Four float lanes, two double lanes and their companions, as the compiler's vector types:
    SSE2 registers on the baseline x86-64 build, plain vector code elsewhere. Their operators
    are the per-lane IEEE operations, so a kernel written with them gives each lane what the
    same scalar expression gives. */
using Float4 = float __attribute__ ((vector_size (16)));
using Int4 = std::int32_t __attribute__ ((vector_size (16)));
using Float2 = float __attribute__ ((vector_size (8)));
using Double2 = double __attribute__ ((vector_size (16)));

/** Eight float lanes for the AVX2 paths. Only plain vector code handles them, always inlined,
    so it takes the instructions of the AVX2 function it is inlined into (a file that uses them
    silences GCC's -Wpsabi note about passing them by value, which no call ever does). */
using Float8 = float __attribute__ ((vector_size (32)));
using Int8 = std::int32_t __attribute__ ((vector_size (32)));
} // namespace orvane::lanes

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
