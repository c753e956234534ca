/*
 * Runs a 257-tap symmetric FIR over one channel's block, pairing mirrored taps so that each tap
 * pair costs one multiply. runBlock splits the block into wide groups of several SIMD registers,
 * then single registers, then scalar samples. All three paths add in the same order: the centre
 * tap first, then pairs k = 0..127. run always goes through runWide, which picks the eight-lane
 * AVX2 instantiation when it was built in and the processor reports AVX2, and the four-lane one
 * otherwise.
 */
#include "dsp/tone/SymmetricFir.h"

#include "dsp/blocks/Simd.h"

#include <cstddef>
#include <cstring>

namespace orvane
{
namespace symmetricfir
{
    namespace
    {
        using Four = float __attribute__ ((vector_size (16)));
        using Eight = float __attribute__ ((vector_size (32)));

        /** numChunks x lanes outputs from x onwards (x[j] is the input sample of output j).
            The accumulators stay in registers while all the taps run over them, so the outputs
            are loaded and stored once instead of once per tap pair. */
        template <typename Lanes, size_t numChunks>
        __attribute__ ((always_inline)) inline void runChunks (const float* taps, const float* x, float* out) noexcept
        {
            // The lane count is 4 for Four and 8 for Eight.
            constexpr int lanes = (int) (sizeof (Lanes) / sizeof (float));
            Lanes acc[numChunks];
            Lanes a, b;

            // Tap 128 multiplies x[-128], the sample 128 before each output, and starts every
            // accumulator so that the addition order matches runOne.
            const auto hc = taps[centre];
#pragma GCC unroll 16
            for (size_t c = 0; c < numChunks; ++c)
            {
                // memcpy loads unaligned lanes from the history line without breaking aliasing
                // rules.
                std::memcpy (&a, x + (int) c * lanes - centre, sizeof (a));
                acc[c] = hc * a;
            }

            for (int k = 0; k < centre; ++k)
            {
                const auto h = taps[k];
                const auto* near = x - k;
                // The far sample is x[k - 256], the mirror of x[-k] around the centre. It shares
                // tap k because taps[k] equals taps[256 - k].
                const auto* far = x - (historyLength - k);
#pragma GCC unroll 16
                for (size_t c = 0; c < numChunks; ++c)
                {
                    std::memcpy (&a, near + (int) c * lanes, sizeof (a));
                    std::memcpy (&b, far + (int) c * lanes, sizeof (b));
                    acc[c] += h * (a + b);
                }
            }

#pragma GCC unroll 16
            for (size_t c = 0; c < numChunks; ++c)
                std::memcpy (out + (int) c * lanes, &acc[c], sizeof (acc[c]));
        }

        /** One output as the chunks compute each of theirs. */
        __attribute__ ((always_inline)) inline float runOne (const float* taps, const float* x) noexcept
        {
            auto acc = taps[centre] * x[-centre];
            for (int k = 0; k < centre; ++k)
                acc += taps[k] * (x[-k] + x[k - historyLength]);
            return acc;
        }

        template <typename Lanes, size_t numChunks>
        __attribute__ ((always_inline)) inline void runBlock (const float* taps, const float* input, float* out,
                                                              int n) noexcept
        {
            constexpr int lanes = (int) (sizeof (Lanes) / sizeof (float));
            constexpr int wide = (int) numChunks * lanes;
            // x[i] is block sample i, and x[-256] is the oldest history sample.
            const auto* x = input + historyLength;

            int i = 0;
            // For example, n = 100 with Four and 8 chunks runs three 32-sample groups, then one
            // 4-sample chunk, and no scalar tail. With Eight it runs one 64-sample group, four
            // 8-sample chunks and four scalar samples.
            for (; i + wide <= n; i += wide)
                runChunks<Lanes, numChunks> (taps, x + i, out + i);
            for (; i + lanes <= n; i += lanes)
                runChunks<Lanes, 1> (taps, x + i, out + i);
            for (; i < n; ++i)
                out[i] = runOne (taps, x + i);
        }

#if ORVANE_AVX2_PATHS
        // AVX2 without FMA: wider registers, the same multiplies and adds.
        __attribute__ ((target ("avx2"))) void runAvx2 (const float* taps, const float* input, float* out,
                                                        int n) noexcept
        {
            runBlock<Eight, 8> (taps, input, out, n);
        }
#endif
    } // namespace

    void runBaseline (const float* taps, const float* input, float* out, int n) noexcept
    {
        runBlock<Four, 8> (taps, input, out, n);
    }

    bool hasWideKernel() noexcept
    {
        // This reports simd::hasAvx2() as it stands, even in a build where runWide has no AVX2
        // path compiled in.
        return simd::hasAvx2();
    }

    void runWide (const float* taps, const float* input, float* out, int n) noexcept
    {
#if ORVANE_AVX2_PATHS
        if (hasWideKernel())
        {
            runAvx2 (taps, input, out, n);
            return;
        }
#endif
        runBaseline (taps, input, out, n);
    }

    void run (const float* taps, const float* input, float* out, int n) noexcept
    {
        runWide (taps, input, out, n);
    }
} // namespace symmetricfir
} // namespace orvane
