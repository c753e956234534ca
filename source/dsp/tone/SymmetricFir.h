// The convolution kernel of the linear-phase EQ: one 257-tap symmetric FIR over a block of
// one channel. It only filters; the engine around it owns the history, the fade and the blend.
// Units: samples in and out, taps as designed (unity at DC for a flat design).
#pragma once

namespace orvane
{
namespace symmetricfir
{
    constexpr int numTaps = 257;
    constexpr int centre = (numTaps - 1) / 2;
    constexpr int historyLength = numTaps - 1;

    /** out[i] = sum_k taps[k] x[i - k] for i = 0 .. n - 1, where x[i - k] is
        input[historyLength + i - k]: the input holds the historyLength samples before the block,
        then the block. The taps must be symmetric (taps[k] = taps[256 - k]); they are taken in
        mirrored pairs.

        Every output sample is computed with the same operations in the same order, whichever
        of the two kernels below runs and wherever in the block the sample falls: the centre
        tap first, then the pairs k = 0 .. 127 as taps[k] * (x[i - k] + x[i - 256 + k]), each
        added in turn, with no fused multiply-add. So both kernels give the same samples bit
        for bit. This one picks the widest kernel the processor runs. */
    void run (const float* taps, const float* input, float* out, int n) noexcept;

    /** The kernel every x86-64 processor runs (four outputs per SSE register). */
    void runBaseline (const float* taps, const float* input, float* out, int n) noexcept;

    /** The kernel for processors with AVX2 (eight outputs per register). Falls back to the
        baseline kernel where the build or the processor has no AVX2. */
    void runWide (const float* taps, const float* input, float* out, int n) noexcept;

    /** True when runWide() runs its AVX2 kernel on this processor. */
    bool hasWideKernel() noexcept;
} // namespace symmetricfir
} // namespace orvane
