// The analog sections' tanh four values at a time against the one-value form, which uses the
// library's exp: both must give the same bits, ties and all.

#include <gtest/gtest.h>

#include "dsp/blocks/SectionTanh.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
std::uint64_t bitsOf (double x)
{
    std::uint64_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

/** Arguments the sections produce (drive x filter output) and far past them: log-spaced
    magnitudes of both signs, a fine sweep where the sections live, and the edges of the three
    branches, zeros, infinities, NaN, denormals and huge values. */
std::vector<double> arguments()
{
    std::vector<double> values;
    std::mt19937_64 random (11);
    std::uniform_real_distribution<double> exponent (-7.0, 1.6), linear (-1.5, 1.5);
    for (int i = 0; i < 1500000; ++i)
    {
        const auto magnitude = std::pow (10.0, exponent (random));
        values.push_back (i % 2 == 0 ? magnitude : -magnitude);
        values.push_back (linear (random));
    }
    for (auto v = -1.2; v <= 1.2; v += 1.0 / 65536.0)
        values.push_back (v);

    const auto inf = std::numeric_limits<double>::infinity();
    for (const auto edge : { 1.0e-3, 20.0, 0.5 * std::log (2.0), 1.0 })
        for (const auto v : { edge, std::nextafter (edge, 0.0), std::nextafter (edge, inf) })
        {
            values.push_back (v);
            values.push_back (-v);
        }
    for (const auto v : { 0.0, -0.0, inf, -inf, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::denorm_min(), 1.0e300, -1.0e300, 40.0, -40.0 })
        values.push_back (v);

    values.push_back (0.25); // a count that leaves a tail for the four-wide path
    return values;
}

#if ORVANE_AVX2_PATHS
/** quad over a run of values, four at a time, the undecided lanes one by one, as the sections
    use it; the tail that leaves fewer than four goes one by one too. */
__attribute__ ((target ("avx2"))) void fourAtATime (const double* in, double* out, int count)
{
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        alignas (32) double results[4];
        int undecided = 0;
        _mm256_store_pd (results, orvane::sectiontanh::quad (_mm256_loadu_pd (in + i), undecided));
        for (int lane = 0; lane < 4; ++lane)
            out[i + lane] = (undecided & (1 << lane)) != 0 ? orvane::sectionTanh (in[i + lane]) : results[lane];
    }
    for (; i < count; ++i)
        out[i] = orvane::sectionTanh (in[i]);
}

/** How many lanes of the values quad leaves to the library. */
__attribute__ ((target ("avx2"))) int undecidedLanes (const double* values, int count)
{
    int undecided = 0;
    for (int i = 0; i + 4 <= count; i += 4)
    {
        int lanes = 0;
        orvane::sectiontanh::quad (_mm256_loadu_pd (values + i), lanes);
        undecided += __builtin_popcount ((unsigned) lanes);
    }
    return undecided;
}
#endif

std::vector<double> expected (const std::vector<double>& values)
{
    std::vector<double> out;
    out.reserve (values.size());
    for (const auto v : values)
        out.push_back (orvane::sectionTanh (v));
    return out;
}

void expectSameBits (const std::vector<double>& values, const std::vector<double>& got, const std::vector<double>& want,
                     const char* path)
{
    int differing = 0;
    for (size_t i = 0; i < values.size(); ++i)
        if (bitsOf (got[i]) != bitsOf (want[i]) && ! (std::isnan (got[i]) && std::isnan (want[i])))
            if (differing++ < 5)
                ADD_FAILURE() << path << ": tanh (" << values[i] << ") gave " << got[i] << ", one by one " << want[i];
    EXPECT_EQ (differing, 0) << path << ", of " << values.size() << " values";
}
} // namespace

TEST (SectionTanh, FourAtATimeGivesTheOneByOneResultsBitForBit)
{
#if ORVANE_AVX2_PATHS
    if (! orvane::simd::hasAvx2())
        GTEST_SKIP() << "this processor has no AVX2: only the one-by-one form runs here";

    const auto values = arguments();
    const auto want = expected (values);
    const auto n = (int) values.size();

    std::vector<double> got ((size_t) n);
    fourAtATime (values.data(), got.data(), n);
    expectSameBits (values, got, want, "four at a time");

    // How many lanes are left to the library: a handful in a hundred, or the four-wide form
    // would not pay (and a margin gone wrong would show here first).
    EXPECT_LT (undecidedLanes (values.data(), n), n / 10);
#else
    GTEST_SKIP() << "no four-wide form in this build";
#endif
}

TEST (SectionTanh, IsTanh)
{
    // Worked values of tanh, and the series and the limit on their sides of the branches.
    for (const auto& [v, t] : std::vector<std::pair<double, double>> { { 0.5, 0.46211715726000974 },
                                                                       { -1.0, -0.76159415595576489 },
                                                                       { 3.0, 0.99505475368673046 },
                                                                       { 5.0e-4, 4.9999995833333646e-4 },
                                                                       { 25.0, 1.0 },
                                                                       { -25.0, -1.0 } })
        EXPECT_NEAR (orvane::sectionTanh (v), t, 4.0e-16) << v;
}
