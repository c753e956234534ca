// Whether the build may use SSE2 (every x86-64 has it): the kernels that run both channels, or
// several bands, side by side in one register test ORVANE_SSE2 and keep plain code for other
// machines.
#pragma once

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ORVANE_SSE2 1
#else
#define ORVANE_SSE2 0
#endif
