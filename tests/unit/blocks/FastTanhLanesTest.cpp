// The lane template of the fast tanh, four lanes and eight (where the processor has AVX2),
// against its scalar form bit for bit, over the whole range, the edges of its two branches
// and the inputs that are not plain numbers.

#include <gtest/gtest.h>

#include "dsp/blocks/FastTanh.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

std::vector<float> inputs()
{
    std::vector<float> x;
    for (auto v = -12.0f; v < 12.0f; v += 2.9e-4f)
        x.push_back (v);

    // Both sides of the branch at 0.625 and of the limit at 9, a float ulp apart.
    for (const auto edge : { 0.625f, 9.0f })
        for (const auto towards : { 0.0f, 100.0f })
        {
            const auto next = std::nextafter (edge, towards);
            x.insert (x.end(), { edge, -edge, next, -next });
        }

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto infinity = std::numeric_limits<float>::infinity();
    x.insert (x.end(), { 0.0f, -0.0f, 1.0e-30f, -1.0e-30f, 1.0e-40f, -1.0e-40f, 3.0e38f, -3.0e38f, infinity, -infinity,
                         nan, -nan });

    // An odd count, so the four- and eight-lane loops leave a scalar tail too.
    x.push_back (0.3f);
    return x;
}
} // namespace

TEST (FastTanhLanes, EveryWidthGivesTheScalarFormsBitsWithTheInputsSign)
{
    // The lanes keep the input's sign bit where the scalar form tests x < 0: the same value
    // everywhere except that -0 stays -0 and a NaN with its sign bit set gives -1.
    const auto x = inputs();
    std::vector<float> expected;
    for (const auto v : x)
        expected.push_back (std::copysign (orvane::fastTanh (v), v));

    std::vector<float> four (x.size()), widest (x.size());
    orvane::fasttanh::scaledFourLanes (x.data(), four.data(), 1.0f, (int) x.size());
    orvane::fastTanhScaled (x.data(), widest.data(), 1.0f, (int) x.size());

    // The last n % 4 samples (after the eight- and the four-lane loops) run the scalar form itself.
    const auto tail = x.size() % 4;
    int differing = 0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const auto scalar = orvane::fastTanh (x[i]);
        const auto want = i >= x.size() - tail ? scalar : expected[i];
        if (bitsOf (four[i]) != bitsOf (want) || bitsOf (widest[i]) != bitsOf (want))
        {
            ++differing;
            ADD_FAILURE() << "x = " << x[i] << ": four lanes " << four[i] << ", widest " << widest[i] << ", scalar "
                          << scalar;
        }
        if (differing > 5)
            break;
    }
    EXPECT_EQ (differing, 0);
}

TEST (FastTanhLanes, TheDriveScalesTheInputFirst)
{
    // out = tanh (drive x), in place as well.
    std::vector<float> x { -2.0f, -0.5f, 0.1f, 0.4f, 1.5f, 3.0f, 7.0f, -7.5f, 0.0f };
    auto inPlace = x;
    std::vector<float> out (x.size());
    orvane::fastTanhScaled (x.data(), out.data(), 1.7f, (int) x.size());
    orvane::fastTanhScaled (inPlace.data(), inPlace.data(), 1.7f, (int) x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        EXPECT_NEAR (out[i], std::tanh (1.7 * (double) x[i]), 2.0e-7) << "x = " << x[i];
        EXPECT_EQ (bitsOf (inPlace[i]), bitsOf (out[i]));
    }
}
