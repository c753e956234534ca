// The wide (AVX2) build of the decibel-to-gain loop against the baseline one it replaces on
// machines that have it: the same gains bit for bit, including the ties the library decides.

#include <gtest/gtest.h>

#include "dsp/blocks/DecibelGainPaths.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

/** A fine sweep over the gains a shaper or meter uses and far past them, random values, and
    the edges: silence at -100 dB and just above it, zeros, infinities, NaN, denormals. */
std::vector<float> decibelValues()
{
    std::vector<float> values;
    for (auto db = -130.0; db <= 60.0; db += 1.0 / 512.0)
        values.push_back ((float) db);

    std::mt19937 random (7);
    std::uniform_real_distribution<float> anywhere (-200.0f, 200.0f), shaperRange (-4.2f, 7.4f);
    for (int i = 0; i < 100000; ++i)
        values.push_back (i % 2 == 0 ? anywhere (random) : shaperRange (random));

    const auto inf = std::numeric_limits<float>::infinity();
    for (const auto v : { -100.0f, std::nextafter (-100.0f, 0.0f), std::nextafter (-100.0f, -inf), 0.0f, -0.0f, inf,
                          -inf, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min(),
                          1.0e-7f, -1.0e-7f, 1.0e30f, -1.0e30f, 770.0f, 7000.0f })
        values.push_back (v);

    values.push_back (3.0f); // an odd count, so the scalar tail runs too
    return values;
}
} // namespace

TEST (DecibelGainPaths, WideBuildGivesTheBaselineGainsBitForBit)
{
    if (! orvane::decibelgains::widePathAvailable())
        GTEST_SKIP() << "this processor has no AVX2: only the baseline build runs here";

    const auto decibels = decibelValues();
    const auto n = (int) decibels.size();
    std::vector<float> baseline ((size_t) n), wide ((size_t) n);
    orvane::decibelgains::baselinePath (decibels.data(), baseline.data(), n);
    orvane::decibelgains::widePath (decibels.data(), wide.data(), n);

    int differing = 0;
    for (int i = 0; i < n; ++i)
        if (bitsOf (baseline[(size_t) i]) != bitsOf (wide[(size_t) i]) && differing++ < 5)
            ADD_FAILURE() << decibels[(size_t) i] << " dB: baseline " << baseline[(size_t) i] << ", wide "
                          << wide[(size_t) i];
    EXPECT_EQ (differing, 0) << "of " << n << " values";

    // In place, as the shaper calls it, with lengths that leave every tail length, over the
    // random values (where the library decides some ties) and the sweep's loud end.
    for (const size_t start : { (size_t) 100000, (size_t) 95000 })
        for (const auto length : { 1, 2, 3, 4, 5, 7, 64, 257, 2000 })
        {
            auto inPlace =
                std::vector<float> (decibels.begin() + (long) start, decibels.begin() + (long) start + length);
            orvane::decibelgains::widePath (inPlace.data(), inPlace.data(), length);
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (bitsOf (inPlace[(size_t) i]), bitsOf (baseline[start + (size_t) i]))
                    << "length " << length << ", value " << i;
        }
}
