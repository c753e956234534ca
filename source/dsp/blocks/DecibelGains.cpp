#include "dsp/blocks/DecibelGains.h"

#include "dsp/blocks/DecibelGainPaths.h"
#include "dsp/blocks/PowerRounding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "dsp/blocks/Simd.h"

namespace orvane
{
namespace
{
    constexpr float silenceDb = -100.0f;
    constexpr double log2Of10 = 3.321928094887362347870;
    constexpr double ln2 = 0.693147180559945309417;
    constexpr int degree = 9;

    // 2^f = sum of (f ln2)^k / k!: the coefficients of f^k.
    struct Series
    {
        double c[degree + 1] {};

        constexpr Series()
        {
            double term = 1.0;
            for (int k = 0; k <= degree; ++k)
            {
                c[k] = term;
                term = term * ln2 / (k + 1);
            }
        }
    };
    constexpr Series series;

    // Adding this rounds a double below 2^51 in magnitude to an integer and leaves n + 1023 in
    // the low mantissa bits, where a shift by 52 turns it into the exponent field of 2^n.
    constexpr double roundingShift = 6755399441055744.0 + 1023.0; // 1.5 x 2^52, plus the exponent bias
    constexpr double exponentLimit = 1000.0;                      // keeps 2^n a normal double

    double exp2Scalar (double t) noexcept
    {
        t = t < -exponentLimit ? -exponentLimit : (t > exponentLimit ? exponentLimit : t);
        const double shifted = t + roundingShift;
        const double n = shifted - roundingShift;
        const auto f = t - n;

        auto p = series.c[degree];
        for (int k = degree - 1; k >= 0; --k)
            p = p * f + series.c[k];

        std::uint64_t bits;
        std::memcpy (&bits, &shifted, sizeof (bits));
        bits <<= 52;
        double scale;
        std::memcpy (&scale, &bits, sizeof (scale));
        return p * scale;
    }

    /** The scalar conversion, for rounding ties and the tail of a run. */
    float libraryGain (float decibels) noexcept
    {
        return decibels > silenceDb ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
    }

    float gainScalar (float decibels) noexcept
    {
        if (! (decibels > silenceDb))
            return 0.0f;
        const auto gain = exp2Scalar ((double) (decibels * 0.05f) * log2Of10);
        return powerrounding::nearTie (gain) ? libraryGain (decibels) : (float) gain;
    }

#if ORVANE_SSE2
    __m128d exp2Pair (__m128d t) noexcept
    {
        t = _mm_min_pd (_mm_max_pd (t, _mm_set1_pd (-exponentLimit)), _mm_set1_pd (exponentLimit));
        const auto shifted = _mm_add_pd (t, _mm_set1_pd (roundingShift));
        const auto n = _mm_sub_pd (shifted, _mm_set1_pd (roundingShift));
        const auto f = _mm_sub_pd (t, n);

        auto p = _mm_set1_pd (series.c[degree]);
        for (int k = degree - 1; k >= 0; --k)
            p = _mm_add_pd (_mm_mul_pd (p, f), _mm_set1_pd (series.c[k]));

        const auto scale = _mm_castsi128_pd (_mm_slli_epi64 (_mm_castpd_si128 (shifted), 52));
        return _mm_mul_pd (p, scale);
    }
#endif
} // namespace

#if ORVANE_AVX2_PATHS
namespace
{
    /** c[k] + c[k + 1] f in each lane. */
    __attribute__ ((target ("avx2"), always_inline)) inline __m256d seriesPair (__m256d f, int k) noexcept
    {
        return _mm256_add_pd (_mm256_mul_pd (_mm256_set1_pd (series.c[k + 1]), f), _mm256_set1_pd (series.c[k]));
    }

    /** exp2Pair four lanes wide (no fused multiply-add), the series in another order. */
    __attribute__ ((target ("avx2"))) inline __m256d exp2Quad (__m256d t) noexcept
    {
        t = _mm256_min_pd (_mm256_max_pd (t, _mm256_set1_pd (-exponentLimit)), _mm256_set1_pd (exponentLimit));
        const auto shifted = _mm256_add_pd (t, _mm256_set1_pd (roundingShift));
        const auto n = _mm256_sub_pd (shifted, _mm256_set1_pd (roundingShift));
        const auto f = _mm256_sub_pd (t, n);

        // The series by Estrin's scheme: a third of Horner's dependent steps. It rounds
        // differently in the last bits, far below the series' own 2e-11, and the float gains
        // come from it only where they lie much further from a rounding tie than that.
        static_assert (degree == 9, "the scheme below is laid out for ten coefficients");
        const auto f2 = _mm256_mul_pd (f, f);
        const auto f4 = _mm256_mul_pd (f2, f2);
        const auto low = _mm256_add_pd (seriesPair (f, 0), _mm256_mul_pd (seriesPair (f, 2), f2));
        const auto high = _mm256_add_pd (seriesPair (f, 4), _mm256_mul_pd (seriesPair (f, 6), f2));
        const auto p = _mm256_add_pd (_mm256_add_pd (low, _mm256_mul_pd (high, f4)),
                                      _mm256_mul_pd (seriesPair (f, 8), _mm256_mul_pd (f4, f4)));

        const auto scale = _mm256_castsi256_pd (_mm256_slli_epi64 (_mm256_castpd_si256 (shifted), 52));
        return _mm256_mul_pd (p, scale);
    }
} // namespace
#endif

namespace decibelgains
{
    void baselinePath (const float* decibels, float* gains, int numSamples) noexcept
    {
        int i = 0;
#if ORVANE_SSE2
        const auto toExponent = _mm_set1_pd (log2Of10);
        for (; i + 4 <= numSamples; i += 4)
        {
            const auto db = _mm_loadu_ps (decibels + i);
            const auto x = _mm_mul_ps (db, _mm_set1_ps (0.05f));
            int lowTies, highTies;
            const auto low = powerrounding::roundPair (exp2Pair (_mm_mul_pd (_mm_cvtps_pd (x), toExponent)), lowTies);
            const auto high = powerrounding::roundPair (
                exp2Pair (_mm_mul_pd (_mm_cvtps_pd (_mm_movehl_ps (x, x)), toExponent)), highTies);
            const auto gain = _mm_and_ps (_mm_cmpgt_ps (db, _mm_set1_ps (silenceDb)), _mm_movelh_ps (low, high));

            if ((lowTies | highTies) == 0)
            {
                _mm_storeu_ps (gains + i, gain);
                continue;
            }

            // Near a rounding tie the library decides; the decibels are read before the gains
            // are written, as they may share the array.
            alignas (16) float lanes[4], lanesDb[4];
            _mm_store_ps (lanes, gain);
            _mm_store_ps (lanesDb, db);
            const auto ties = lowTies | (highTies << 2);
            for (int lane = 0; lane < 4; ++lane)
                gains[i + lane] = (ties & (1 << lane)) != 0 ? libraryGain (lanesDb[lane]) : lanes[lane];
        }
#endif
        for (; i < numSamples; ++i)
            gains[i] = gainScalar (decibels[i]);
    }

    bool widePathAvailable() noexcept
    {
        return simd::hasAvx2();
    }

#if ORVANE_AVX2_PATHS
    __attribute__ ((target ("avx2"))) void widePath (const float* decibels, float* gains, int numSamples) noexcept
    {
        // Near a rounding tie the library decides. Those groups of four (about one in twelve)
        // are noted without a branch as the loop passes, with their decibels (gains may share
        // the array), and settled after each run of groups: a branch per group would go the
        // unlikely way often enough to cost more than the arithmetic.
        struct Tie
        {
            alignas (16) float decibels[4];
            int at, lanes;
        };
        constexpr int groupsPerRun = 16;
        Tie ties[groupsPerRun];

        const auto toExponent = _mm256_set1_pd (log2Of10);
        const auto wholeGroups = numSamples & ~3;
        int i = 0;
        while (i < wholeGroups)
        {
            const auto end = std::min (wholeGroups, i + 4 * groupsPerRun);
            int noted = 0;
            for (; i < end; i += 4)
            {
                const auto db = _mm_loadu_ps (decibels + i);
                const auto x = _mm_mul_ps (db, _mm_set1_ps (0.05f));
                const auto power = exp2Quad (_mm256_mul_pd (_mm256_cvtps_pd (x), toExponent));

                // The tie check of powerrounding::roundPair, four lanes at once.
                const auto up = _mm256_cvtpd_ps (_mm256_mul_pd (power, _mm256_set1_pd (1.0 + powerrounding::nudge)));
                const auto down = _mm256_cvtpd_ps (_mm256_mul_pd (power, _mm256_set1_pd (1.0 - powerrounding::nudge)));
                const auto lanes = _mm_movemask_ps (_mm_cmpneq_ps (up, down));
                const auto gain = _mm_and_ps (_mm_cmpgt_ps (db, _mm_set1_ps (silenceDb)), _mm256_cvtpd_ps (power));
                _mm_storeu_ps (gains + i, gain);

                auto& tie = ties[noted];
                _mm_store_ps (tie.decibels, db);
                tie.at = i;
                tie.lanes = lanes;
                noted += lanes != 0 ? 1 : 0;
            }

            for (int k = 0; k < noted; ++k)
                for (int lane = 0; lane < 4; ++lane)
                    if ((ties[k].lanes & (1 << lane)) != 0)
                        gains[ties[k].at + lane] = libraryGain (ties[k].decibels[lane]);
        }
        for (; i < numSamples; ++i)
            gains[i] = gainScalar (decibels[i]);
    }
#else
    void widePath (const float* decibels, float* gains, int numSamples) noexcept
    {
        baselinePath (decibels, gains, numSamples);
    }
#endif
} // namespace decibelgains

void decibelsToGains (const float* decibels, float* gains, int numSamples) noexcept
{
    if (decibelgains::widePathAvailable())
        decibelgains::widePath (decibels, gains, numSamples);
    else
        decibelgains::baselinePath (decibels, gains, numSamples);
}
} // namespace orvane
