// The linear-phase EQ's convolution kernels against the plain tap-by-tap loop they replace,
// bit for bit, and against the convolution sum itself.

#include <gtest/gtest.h>

#include "dsp/tone/SymmetricFir.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>
#include <vector>

namespace
{
namespace fir = orvane::symmetricfir;

/** The loop the kernels replace: the centre tap over the whole block, then every mirrored
    pair added over the whole block in turn. */
void tapByTap (const float* taps, const float* input, float* out, int n)
{
    const auto* x = input + 256;
    for (int i = 0; i < n; ++i)
        out[i] = taps[128] * x[i - 128];
    for (int k = 0; k < 128; ++k)
        for (int i = 0; i < n; ++i)
            out[i] += taps[k] * (x[i - k] + x[i - 256 + k]);
}

/** A symmetric response with taps of every size and sign (a negative zero among them). */
std::array<float, 257> symmetricTaps (int seed)
{
    juce::Random random (seed);
    std::array<float, 257> taps {};
    for (int k = 0; k <= 128; ++k)
    {
        const auto t = (random.nextFloat() * 2.0f - 1.0f) * std::pow (10.0f, -4.0f * random.nextFloat());
        taps[(size_t) k] = taps[(size_t) (256 - k)] = t;
    }
    taps[5] = taps[251] = -0.0f;
    return taps;
}

/** 256 samples of history and then the block. */
std::vector<float> historyAndBlock (int n, int seed)
{
    juce::Random random (seed);
    std::vector<float> input ((size_t) (256 + n));
    for (auto& s : input)
        s = (random.nextFloat() * 2.0f - 1.0f) * (random.nextInt (8) == 0 ? 8.0f : 0.5f);
    return input;
}

using Kernel = void (*) (const float*, const float*, float*, int) noexcept;

struct NamedKernel
{
    const char* name;
    Kernel kernel;
};

const NamedKernel kernels[] = { { "baseline", fir::runBaseline },
                                { "wide", fir::runWide },
                                { "dispatched", fir::run } };

// Odd sizes and sizes either side of every chunk width the kernels use.
const int blockSizes[] = { 1,  2,  3,  4,  5,  7,  8,   9,   15,  16,  17,  23,  24,  25,  31,
                           32, 33, 47, 63, 64, 65, 100, 127, 128, 129, 255, 256, 257, 1031 };
} // namespace

TEST (SymmetricFir, EveryKernelMatchesTheTapByTapLoopBitForBit)
{
    if (! fir::hasWideKernel())
        GTEST_LOG_ (INFO) << "no AVX2 here: the wide kernel runs the baseline one";

    for (const auto n : blockSizes)
    {
        const auto taps = symmetricTaps (n);
        const auto input = historyAndBlock (n, 1000 + n);
        std::vector<float> expected ((size_t) n);
        tapByTap (taps.data(), input.data(), expected.data(), n);

        for (const auto& k : kernels)
        {
            std::vector<float> out ((size_t) n, 12345.0f);
            k.kernel (taps.data(), input.data(), out.data(), n);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (out[(size_t) i], expected[(size_t) i])
                    << k.name << " kernel, block of " << n << ", sample " << i << " differs from the tap-by-tap loop";
        }
    }
}

TEST (SymmetricFir, ComputesTheConvolutionSum)
{
    // Each output against sum_k h[k] x[i - k] in double precision, over all 257 taps in order.
    const auto taps = symmetricTaps (7);
    const auto n = 300;
    const auto input = historyAndBlock (n, 8);
    for (const auto& k : kernels)
    {
        std::vector<float> out ((size_t) n);
        k.kernel (taps.data(), input.data(), out.data(), n);
        for (int i = 0; i < n; ++i)
        {
            double sum = 0.0, scale = 0.0;
            for (int t = 0; t < 257; ++t)
            {
                const auto term = (double) taps[(size_t) t] * input[(size_t) (256 + i - t)];
                sum += term;
                scale += std::abs (term);
            }
            ASSERT_NEAR (out[(size_t) i], sum, 1.0e-6 * scale + 1.0e-9) << k.name << " kernel, sample " << i;
        }
    }
}

TEST (SymmetricFir, SilenceGivesSilenceAndAnImpulseGivesTheTaps)
{
    const auto taps = symmetricTaps (3);
    const auto n = 257 + 40;
    std::vector<float> silence ((size_t) (256 + n), 0.0f), impulse = silence;
    impulse[256] = 1.0f; // the block's first sample
    for (const auto& k : kernels)
    {
        std::vector<float> out ((size_t) n, 1.0f);
        k.kernel (taps.data(), silence.data(), out.data(), n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (out[(size_t) i], 0.0f) << k.name << " kernel, sample " << i;

        k.kernel (taps.data(), impulse.data(), out.data(), n);
        for (int i = 0; i < n; ++i)
        {
            const auto expected = i < 257 ? taps[(size_t) i] : 0.0f;
            ASSERT_EQ (std::abs (out[(size_t) i]), std::abs (expected)) << k.name << " kernel, sample " << i;
        }
    }
}
