#include "dsp/output/TruePeakDetector.h"

#include "dsp/blocks/Simd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvane
{
namespace
{
    constexpr int taps = TruePeakDetector::tapsPerPhase;
    constexpr int phases = TruePeakDetector::oversampling;
    constexpr int half = taps / 2;

    // The Kaiser window's shape: wide enough a main lobe to keep the passband flat to 0.46 of
    // the rate within a few thousandths of a decibel, side lobes low enough that what lies
    // past the Nyquist frequency adds nothing that shows.
    constexpr double kaiserBeta = 9.0;

    // A band-limited signal cannot rise between four positions per sample by more than
    // 1 / cos (pi / 8) (0.69 dB): anything within this of the level in question is computed
    // at all sixteen positions.
    const float refineBelow = (float) std::pow (10.0, -0.9 / 20.0);

    // The first pass reaches the quarter points in two steps: the half-sample points with a
    // symmetric interpolator (whose taps pair up), then the quarter points from
    // the sequence of samples and half-sample points, which holds nothing above half its
    // Nyquist frequency, so eight taps (four symmetric pairs) interpolate it within a few
    // hundredths of a decibel. The margin above (0.9 dB) covers both.
    constexpr int quarterPairs = 4;
    constexpr double quarterBeta = 4.0;

    // The half-sample points of the first pass need not be exact either: half as many taps
    // (centred on the same point) keep them within a few hundredths of a decibel of the full
    // interpolator's on everything but material clipped into noise, and halve the cost.
    constexpr int midHalf = half / 2;
    constexpr int midOffset = half - midHalf;
    constexpr double midBeta = 7.5;

    /**
        The interpolator's coefficients. Position j (1..16) of an interval is j/16 of a sample
        past the sample that opens it; its value is the sum over the taps p of
        x[first + p] k (j/16 + half - 1 - p), with k the windowed sinc and first the oldest of
        the window's samples. Two layouts: per position (the first pass runs each position
        along the time axis) and per tap (the second pass runs all sixteen positions of one
        interval side by side). Position 16 is the interval's closing sample itself.
    */
    struct Coefficients
    {
        alignas (32) float byPosition[phases][taps];
        alignas (32) float byTap[taps][phases];
        float midpoint[midHalf];     // the half-sample points' shorter interpolator, symmetric: pairs of taps
        float quarter[quarterPairs]; // the quarter points from the half-sample sequence, pair by pair

        // The most any position's taps can make of samples no larger than 1 (the largest sum
        // of their magnitudes), with room for the rounding of a float sum of 96 products.
        float reach;
    };

    double besselI0 (double x) noexcept
    {
        auto sum = 1.0, term = 1.0;
        for (int k = 1; k < 50; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }
        return sum;
    }

    Coefficients design() noexcept
    {
        Coefficients c {};
        const auto pi = 3.14159265358979323846;
        for (int j = 1; j <= phases; ++j)
            for (int p = 0; p < taps; ++p)
            {
                const auto u = (double) j / phases + half - 1 - p;
                const auto sinc = u == 0.0 ? 1.0 : std::sin (pi * u) / (pi * u);
                const auto r = u / half;
                const auto window =
                    std::abs (r) >= 1.0 ? 0.0 : besselI0 (kaiserBeta * std::sqrt (1.0 - r * r)) / besselI0 (kaiserBeta);
                auto value = sinc * window;
                if (j == phases)
                    value = p == half ? 1.0 : 0.0; // the sample itself, exactly
                c.byPosition[j - 1][p] = (float) value;
                c.byTap[p][j - 1] = (float) value;
            }

        for (int p = 0; p < midHalf; ++p)
        {
            const auto u = 0.5 + midHalf - 1 - p;
            const auto r = u / midHalf;
            c.midpoint[p] = (float) (std::sin (pi * u) / (pi * u) * besselI0 (midBeta * std::sqrt (1.0 - r * r))
                                     / besselI0 (midBeta));
        }

        // A windowed sinc at the half-sample sequence's rate, at the offsets 1/2, 3/2, ... of
        // its samples, scaled so a constant comes through exactly.
        double weights[quarterPairs], sum = 0.0;
        for (int k = 0; k < quarterPairs; ++k)
        {
            const auto u = k + 0.5;
            const auto r = u / (quarterPairs + 0.5);
            weights[k] = std::sin (pi * u) / (pi * u) * besselI0 (quarterBeta * std::sqrt (1.0 - r * r))
                         / besselI0 (quarterBeta);
            sum += 2.0 * weights[k];
        }
        for (int k = 0; k < quarterPairs; ++k)
            c.quarter[k] = (float) (weights[k] / sum);

        auto reach = 1.0;
        for (const auto& position : c.byPosition)
        {
            auto total = 0.0;
            for (const auto tap : position)
                total += std::abs ((double) tap);
            reach = std::max (reach, total);
        }
        c.reach = (float) (reach * 1.001);
        return c;
    }

    const Coefficients& coefficients() noexcept
    {
        static const Coefficients table = design();
        return table;
    }

    /** The half-sample points: mid[m] is the point half a sample before the middle sample of
        the full window that starts at line[m], from the middle half of that window. */
    void midPassPlain (const float* line, float* mid, int count, const Coefficients& c) noexcept
    {
        for (int m = 0; m < count; ++m)
        {
            auto sum = 0.0f;
            for (int p = 0; p < midHalf; ++p)
                sum += c.midpoint[p] * (line[m + midOffset + p] + line[m + taps - 1 - midOffset - p]);
            mid[m] = sum;
        }
    }

    /** The first pass's figure of interval i: the magnitudes of its two samples, its
        half-sample point and its two quarter points. The samples around the interval's closing
        one are x0..x3 (two before it, then it, then one after: line[i + half ...]), the
        half-sample points m0..m4 (mid[i ...], from two and a half samples before it). */
    void quarterPassPlain (const float* line, const float* mid, float* coarse, int n, const Coefficients& c) noexcept
    {
        const auto* g = c.quarter;
        for (int i = 0; i < n; ++i)
        {
            const auto* x = line + i + half;
            const auto* m = mid + i;
            const auto q1 =
                ((g[0] * (x[1] + m[2]) + g[1] * (m[1] + x[2])) + g[2] * (x[0] + m[3])) + g[3] * (m[0] + x[3]);
            const auto q3 =
                ((g[0] * (m[2] + x[2]) + g[1] * (x[1] + m[3])) + g[2] * (m[1] + x[3])) + g[3] * (x[0] + m[4]);
            coarse[i] = std::max (
                { coarse[i], std::abs (x[1]), std::abs (x[2]), std::abs (m[2]), std::abs (q1), std::abs (q3) });
        }
    }

    /** All sixteen positions of the interval whose window starts at line: the largest magnitude. */
    [[maybe_unused]] float finePassPlain (const float* line, const Coefficients& c) noexcept
    {
        float sums[phases] = {};
        for (int p = 0; p < taps; ++p)
            for (int j = 0; j < phases; ++j)
                sums[j] += c.byTap[p][j] * line[p];
        auto largest = 0.0f;
        for (const auto s : sums)
            largest = std::max (largest, std::abs (s));
        return largest;
    }

#if ORVANE_SSE2
    inline __m128 magnitude (__m128 x) noexcept
    {
        return _mm_andnot_ps (_mm_set1_ps (-0.0f), x);
    }

    /** The half-sample points, four at a time (each sum in the plain version's order). */
    void midPass (const float* line, float* mid, int count, const Coefficients& c) noexcept
    {
        auto m = 0;
        for (; m + 4 <= count; m += 4)
        {
            auto sum = _mm_setzero_ps();
            for (int p = 0; p < midHalf; ++p)
                sum = _mm_add_ps (sum, _mm_mul_ps (_mm_set1_ps (c.midpoint[p]),
                                                   _mm_add_ps (_mm_loadu_ps (line + m + midOffset + p),
                                                               _mm_loadu_ps (line + m + taps - 1 - midOffset - p))));
            _mm_storeu_ps (mid + m, sum);
        }
        midPassPlain (line + m, mid + m, count - m, c);
    }

    void quarterPass (const float* line, const float* mid, float* coarse, int n, const Coefficients& c) noexcept
    {
        const auto g0 = _mm_set1_ps (c.quarter[0]), g1 = _mm_set1_ps (c.quarter[1]);
        const auto g2 = _mm_set1_ps (c.quarter[2]), g3 = _mm_set1_ps (c.quarter[3]);
        auto i = 0;
        for (; i + 4 <= n; i += 4)
        {
            const auto* xp = line + i + half;
            const auto* mp = mid + i;
            const auto x0 = _mm_loadu_ps (xp), x1 = _mm_loadu_ps (xp + 1), x2 = _mm_loadu_ps (xp + 2),
                       x3 = _mm_loadu_ps (xp + 3);
            const auto m0 = _mm_loadu_ps (mp), m1 = _mm_loadu_ps (mp + 1), m2 = _mm_loadu_ps (mp + 2),
                       m3 = _mm_loadu_ps (mp + 3), m4 = _mm_loadu_ps (mp + 4);
            auto q1 = _mm_add_ps (_mm_mul_ps (g0, _mm_add_ps (x1, m2)), _mm_mul_ps (g1, _mm_add_ps (m1, x2)));
            q1 = _mm_add_ps (_mm_add_ps (q1, _mm_mul_ps (g2, _mm_add_ps (x0, m3))),
                             _mm_mul_ps (g3, _mm_add_ps (m0, x3)));
            auto q3 = _mm_add_ps (_mm_mul_ps (g0, _mm_add_ps (m2, x2)), _mm_mul_ps (g1, _mm_add_ps (x1, m3)));
            q3 = _mm_add_ps (_mm_add_ps (q3, _mm_mul_ps (g2, _mm_add_ps (m1, x3))),
                             _mm_mul_ps (g3, _mm_add_ps (x0, m4)));
            auto largest = _mm_max_ps (magnitude (x1), magnitude (x2));
            largest = _mm_max_ps (largest, _mm_max_ps (magnitude (m2), _mm_max_ps (magnitude (q1), magnitude (q3))));
            _mm_storeu_ps (coarse + i, _mm_max_ps (_mm_loadu_ps (coarse + i), largest));
        }
        quarterPassPlain (line + i, mid + i, coarse + i, n - i, c);
    }

    float finePass (const float* line, const Coefficients& c) noexcept
    {
        auto s0 = _mm_setzero_ps(), s1 = _mm_setzero_ps(), s2 = _mm_setzero_ps(), s3 = _mm_setzero_ps();
        for (int p = 0; p < taps; ++p)
        {
            const auto x = _mm_set1_ps (line[p]);
            const auto* k = c.byTap[p];
            s0 = _mm_add_ps (s0, _mm_mul_ps (_mm_load_ps (k), x));
            s1 = _mm_add_ps (s1, _mm_mul_ps (_mm_load_ps (k + 4), x));
            s2 = _mm_add_ps (s2, _mm_mul_ps (_mm_load_ps (k + 8), x));
            s3 = _mm_add_ps (s3, _mm_mul_ps (_mm_load_ps (k + 12), x));
        }
        auto m = _mm_max_ps (_mm_max_ps (magnitude (s0), magnitude (s1)), _mm_max_ps (magnitude (s2), magnitude (s3)));
        m = _mm_max_ps (m, _mm_movehl_ps (m, m));
        m = _mm_max_ss (m, _mm_shuffle_ps (m, m, 1));
        return _mm_cvtss_f32 (m);
    }
#else
    void midPass (const float* line, float* mid, int count, const Coefficients& c) noexcept
    {
        midPassPlain (line, mid, count, c);
    }

    void quarterPass (const float* line, const float* mid, float* coarse, int n, const Coefficients& c) noexcept
    {
        quarterPassPlain (line, mid, coarse, n, c);
    }

    float finePass (const float* line, const Coefficients& c) noexcept
    {
        return finePassPlain (line, c);
    }
#endif

#if ORVANE_AVX2_PATHS
    __attribute__ ((target ("avx2"), always_inline)) inline __m256 magnitude8 (__m256 x) noexcept
    {
        return _mm256_andnot_ps (_mm256_set1_ps (-0.0f), x);
    }

    /** Eight half-sample points from the window that starts at line; no fused multiply-add,
        so every sum rounds as in the other paths. */
    __attribute__ ((target ("avx2"), always_inline)) inline __m256 midPointsWide (const float* line,
                                                                                  const Coefficients& c) noexcept
    {
        auto sum = _mm256_setzero_ps();
        for (int p = 0; p < midHalf; ++p)
            sum =
                _mm256_add_ps (sum, _mm256_mul_ps (_mm256_set1_ps (c.midpoint[p]),
                                                   _mm256_add_ps (_mm256_loadu_ps (line + midOffset + p),
                                                                  _mm256_loadu_ps (line + taps - 1 - midOffset - p))));
        return sum;
    }

    /** The half-sample points, thirty-two at a time where they are that many: four sums side
        by side, so the processor need not wait on each addition (each sum in the same order as
        the other paths'). A last group of fewer than eight is computed eight wide too: its
        extra points read samples past the piece, are never used, and fit in the buffers. */
    __attribute__ ((target ("avx2"))) void midPassWide (const float* line, float* mid, int count,
                                                        const Coefficients& c) noexcept
    {
        auto m = 0;
        for (; m + 32 <= count; m += 32)
        {
            auto s0 = _mm256_setzero_ps(), s1 = _mm256_setzero_ps(), s2 = _mm256_setzero_ps(), s3 = _mm256_setzero_ps();
            for (int p = 0; p < midHalf; ++p)
            {
                const auto g = _mm256_set1_ps (c.midpoint[p]);
                const auto* early = line + m + midOffset + p;
                const auto* late = line + m + taps - 1 - midOffset - p;
                s0 = _mm256_add_ps (s0,
                                    _mm256_mul_ps (g, _mm256_add_ps (_mm256_loadu_ps (early), _mm256_loadu_ps (late))));
                s1 = _mm256_add_ps (
                    s1, _mm256_mul_ps (g, _mm256_add_ps (_mm256_loadu_ps (early + 8), _mm256_loadu_ps (late + 8))));
                s2 = _mm256_add_ps (
                    s2, _mm256_mul_ps (g, _mm256_add_ps (_mm256_loadu_ps (early + 16), _mm256_loadu_ps (late + 16))));
                s3 = _mm256_add_ps (
                    s3, _mm256_mul_ps (g, _mm256_add_ps (_mm256_loadu_ps (early + 24), _mm256_loadu_ps (late + 24))));
            }
            _mm256_storeu_ps (mid + m, s0);
            _mm256_storeu_ps (mid + m + 8, s1);
            _mm256_storeu_ps (mid + m + 16, s2);
            _mm256_storeu_ps (mid + m + 24, s3);
        }
        for (; m < count; m += 8)
            _mm256_storeu_ps (mid + m, midPointsWide (line + m, c));
    }

    __attribute__ ((target ("avx2"))) void quarterPassWide (const float* line, const float* mid, float* coarse, int n,
                                                            const Coefficients& c) noexcept
    {
        const auto g0 = _mm256_set1_ps (c.quarter[0]), g1 = _mm256_set1_ps (c.quarter[1]);
        const auto g2 = _mm256_set1_ps (c.quarter[2]), g3 = _mm256_set1_ps (c.quarter[3]);
        auto i = 0;
        for (; i + 8 <= n; i += 8)
        {
            const auto* xp = line + i + half;
            const auto* mp = mid + i;
            const auto x0 = _mm256_loadu_ps (xp), x1 = _mm256_loadu_ps (xp + 1), x2 = _mm256_loadu_ps (xp + 2),
                       x3 = _mm256_loadu_ps (xp + 3);
            const auto m0 = _mm256_loadu_ps (mp), m1 = _mm256_loadu_ps (mp + 1), m2 = _mm256_loadu_ps (mp + 2),
                       m3 = _mm256_loadu_ps (mp + 3), m4 = _mm256_loadu_ps (mp + 4);
            auto q1 =
                _mm256_add_ps (_mm256_mul_ps (g0, _mm256_add_ps (x1, m2)), _mm256_mul_ps (g1, _mm256_add_ps (m1, x2)));
            q1 = _mm256_add_ps (_mm256_add_ps (q1, _mm256_mul_ps (g2, _mm256_add_ps (x0, m3))),
                                _mm256_mul_ps (g3, _mm256_add_ps (m0, x3)));
            auto q3 =
                _mm256_add_ps (_mm256_mul_ps (g0, _mm256_add_ps (m2, x2)), _mm256_mul_ps (g1, _mm256_add_ps (x1, m3)));
            q3 = _mm256_add_ps (_mm256_add_ps (q3, _mm256_mul_ps (g2, _mm256_add_ps (m1, x3))),
                                _mm256_mul_ps (g3, _mm256_add_ps (x0, m4)));
            auto largest = _mm256_max_ps (magnitude8 (x1), magnitude8 (x2));
            largest = _mm256_max_ps (largest,
                                     _mm256_max_ps (magnitude8 (m2), _mm256_max_ps (magnitude8 (q1), magnitude8 (q3))));
            _mm256_storeu_ps (coarse + i, _mm256_max_ps (_mm256_loadu_ps (coarse + i), largest));
        }
        quarterPass (line + i, mid + i, coarse + i, n - i, c);
    }

    __attribute__ ((target ("avx2"))) float finePassWide (const float* line, const Coefficients& c) noexcept
    {
        auto s0 = _mm256_setzero_ps(), s1 = _mm256_setzero_ps();
        for (int p = 0; p < taps; ++p)
        {
            const auto x = _mm256_set1_ps (line[p]);
            const auto* k = c.byTap[p];
            s0 = _mm256_add_ps (s0, _mm256_mul_ps (_mm256_load_ps (k), x));
            s1 = _mm256_add_ps (s1, _mm256_mul_ps (_mm256_load_ps (k + 8), x));
        }
        const auto m8 = _mm256_max_ps (magnitude8 (s0), magnitude8 (s1));
        auto m = _mm_max_ps (_mm256_castps256_ps128 (m8), _mm256_extractf128_ps (m8, 1));
        m = _mm_max_ps (m, _mm_movehl_ps (m, m));
        m = _mm_max_ss (m, _mm_shuffle_ps (m, m, 1));
        return _mm_cvtss_f32 (m);
    }

    __attribute__ ((target ("avx2"), always_inline)) inline float largestOf (__m256 s0, __m256 s1) noexcept
    {
        const auto m8 = _mm256_max_ps (magnitude8 (s0), magnitude8 (s1));
        auto m = _mm_max_ps (_mm256_castps256_ps128 (m8), _mm256_extractf128_ps (m8, 1));
        m = _mm_max_ps (m, _mm_movehl_ps (m, m));
        m = _mm_max_ss (m, _mm_shuffle_ps (m, m, 1));
        return _mm_cvtss_f32 (m);
    }

    /** finePassWide on four windows at once. One window's sums form two chains of dependent
        additions, which leave the processor waiting on each addition's latency; four windows
        side by side keep it busy and load each tap's coefficients once. Every sum is taken in
        the same order as finePassWide's, so the figures are the same to the bit. */
    __attribute__ ((target ("avx2"))) void finePassWide4 (const float* const* lines, float* largest,
                                                          const Coefficients& c) noexcept
    {
        const auto *a = lines[0], *b = lines[1], *d = lines[2], *e = lines[3];
        auto a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps(), b0 = _mm256_setzero_ps(), b1 = _mm256_setzero_ps();
        auto d0 = _mm256_setzero_ps(), d1 = _mm256_setzero_ps(), e0 = _mm256_setzero_ps(), e1 = _mm256_setzero_ps();
        for (int p = 0; p < taps; ++p)
        {
            const auto k0 = _mm256_load_ps (c.byTap[p]), k1 = _mm256_load_ps (c.byTap[p] + 8);
            const auto xa = _mm256_set1_ps (a[p]), xb = _mm256_set1_ps (b[p]);
            const auto xd = _mm256_set1_ps (d[p]), xe = _mm256_set1_ps (e[p]);
            a0 = _mm256_add_ps (a0, _mm256_mul_ps (k0, xa));
            a1 = _mm256_add_ps (a1, _mm256_mul_ps (k1, xa));
            b0 = _mm256_add_ps (b0, _mm256_mul_ps (k0, xb));
            b1 = _mm256_add_ps (b1, _mm256_mul_ps (k1, xb));
            d0 = _mm256_add_ps (d0, _mm256_mul_ps (k0, xd));
            d1 = _mm256_add_ps (d1, _mm256_mul_ps (k1, xd));
            e0 = _mm256_add_ps (e0, _mm256_mul_ps (k0, xe));
            e1 = _mm256_add_ps (e1, _mm256_mul_ps (k1, xe));
        }
        largest[0] = largestOf (a0, a1);
        largest[1] = largestOf (b0, b1);
        largest[2] = largestOf (d0, d1);
        largest[3] = largestOf (e0, e1);
    }
#endif

    /** The first pass over n intervals of one channel, into coarse (kept where larger);
        mid must hold n + 4 values. */
    void runCoarsePass (const float* line, float* mid, float* coarse, int n, const Coefficients& c) noexcept
    {
#if ORVANE_AVX2_PATHS
        if (simd::hasAvx2())
        {
            midPassWide (line, mid, n + 4, c);
            quarterPassWide (line, mid, coarse, n, c);
            return;
        }
#endif
        midPass (line, mid, n + 4, c);
        quarterPass (line, mid, coarse, n, c);
    }

    float runFinePass (const float* line, const Coefficients& c) noexcept
    {
#if ORVANE_AVX2_PATHS
        if (simd::hasAvx2())
            return finePassWide (line, c);
#endif
        return finePass (line, c);
    }

    /** The largest of n figures, or of their magnitudes: eight lanes side by side, so the
        processor need not wait on each comparison (the largest is the same whatever the
        order). A NaN is passed over, as std::max passes over it. */
    template <bool ofMagnitudes = false>
    float largestOf (const float* x, int n) noexcept
    {
        const auto value = [] (auto v)
        {
            if constexpr (ofMagnitudes)
                return magnitude (v);
            else
                return v;
        };
        auto i = 0;
        auto largest = 0.0f;
#if ORVANE_SSE2
        auto lanes0 = _mm_setzero_ps(), lanes1 = _mm_setzero_ps();
        for (; i + 8 <= n; i += 8)
        {
            lanes0 = _mm_max_ps (value (_mm_loadu_ps (x + i)), lanes0);
            lanes1 = _mm_max_ps (value (_mm_loadu_ps (x + i + 4)), lanes1);
        }
        auto m = _mm_max_ps (lanes0, lanes1);
        m = _mm_max_ps (m, _mm_movehl_ps (m, m));
        m = _mm_max_ss (m, _mm_shuffle_ps (m, m, 1));
        largest = _mm_cvtss_f32 (m);
#endif
        for (; i < n; ++i)
            largest = std::max (largest, ofMagnitudes ? std::abs (x[i]) : x[i]);
        return largest;
    }

    /** The exact figure of count intervals, each given by the start of its window: all
        sixteen positions, with the sample that opens the interval (the first pass's figures
        are close to the reconstruction but not on it, so they are not kept). */
    void runExactPass (const float* const* windows, float* exact, int count, const Coefficients& c) noexcept
    {
        auto k = 0;
#if ORVANE_AVX2_PATHS
        if (simd::hasAvx2())
            for (; k + 4 <= count; k += 4)
                finePassWide4 (windows + k, exact + k, c);
#endif
        for (; k < count; ++k)
            exact[k] = runFinePass (windows[k], c);
        for (k = 0; k < count; ++k)
            exact[k] = std::max (std::abs (windows[k][half - 1]), exact[k]);
    }
} // namespace

TruePeakDetector::TruePeakDetector()
{
    coefficients(); // designed once, away from the audio thread
}

void TruePeakDetector::prepare (double, int) noexcept
{
    coefficients();
    reset();
}

void TruePeakDetector::reset() noexcept
{
    lineLeft.fill (0.0f);
    lineRight.fill (0.0f);
}

float TruePeakDetector::process (const float* left, const float* right, int numSamples, float floor) noexcept
{
    auto largest = 0.0f;
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto n = std::min (chunkSize, numSamples - start);
        largest = processChunk (left + start, right != nullptr ? right + start : nullptr, n, nullptr,
                                Threshold::runningMaximum, std::max (0.0f, floor), largest);
    }
    return largest;
}

float TruePeakDetector::flush() noexcept
{
    // The last intervals need the samples after them: silence, as long as the window and the
    // delay together.
    const std::array<float, taps + 4> silence {};
    const auto largest = process (silence.data(), silence.data(), (int) silence.size());
    reset();
    return largest;
}

void TruePeakDetector::skip (const float* left, const float* right, int numSamples) noexcept
{
    // Only the last historyLength samples matter.
    const auto keep = std::min (numSamples, historyLength);
    const auto from = numSamples - keep;
    std::memmove (lineLeft.data(), lineLeft.data() + keep, sizeof (float) * (size_t) (historyLength - keep));
    std::memmove (lineRight.data(), lineRight.data() + keep, sizeof (float) * (size_t) (historyLength - keep));
    std::memcpy (lineLeft.data() + historyLength - keep, left + from, sizeof (float) * (size_t) keep);
    std::memcpy (lineRight.data() + historyLength - keep, (right != nullptr ? right : left) + from,
                 sizeof (float) * (size_t) keep);
}

void TruePeakDetector::localPeaks (const float* left, const float* right, int numSamples, float* peaks,
                                   float level) noexcept
{
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto n = std::min (chunkSize, numSamples - start);
        processChunk (left + start, right != nullptr ? right + start : nullptr, n, peaks + start, Threshold::fixedLevel,
                      level, 0.0f);
    }
}

float TruePeakDetector::processChunk (const float* left, const float* right, int n, float* peaks, Threshold threshold,
                                      float level, float runningMaximum) noexcept
{
    const auto& c = coefficients();

    // A mono signal counts as both channels: its history is kept on both sides, so a stereo
    // block after it continues from the same past.
    std::memcpy (lineLeft.data() + historyLength, left, sizeof (float) * (size_t) n);
    std::memcpy (lineRight.data() + historyLength, right != nullptr ? right : left, sizeof (float) * (size_t) n);
    const auto stereo = right != nullptr;

    // Every figure of this piece is made from the samples in the lines. Where even the most
    // the interpolator can make of the largest of them stays under the level asked about, no
    // figure can reach it: none is computed (a meter's reading falls, a hold's gain stays), as
    // in the quiet between hits.
    if (level > 0.0f)
    {
        const auto span = historyLength + n;
        auto largestSample = largestOf<true> (lineLeft.data(), span);
        if (stereo)
            largestSample = std::max (largestSample, largestOf<true> (lineRight.data(), span));
        if (largestSample * c.reach < level)
        {
            if (peaks != nullptr)
                std::fill (peaks, peaks + n, 0.0f);
            keepHistoryAfter (n);
            return runningMaximum;
        }
    }

    std::fill (coarseLeft.begin(), coarseLeft.begin() + n, 0.0f);
    runCoarsePass (lineLeft.data(), mids.data(), coarseLeft.data(), n, c);
    if (stereo)
    {
        std::fill (coarseRight.begin(), coarseRight.begin() + n, 0.0f);
        runCoarsePass (lineRight.data(), mids.data(), coarseRight.data(), n, c);
    }

    // The intervals that came near the bar are computed at all sixteen positions, channel by
    // channel, a few at a time; a channel that did not come near keeps its coarse figure.
    const auto windowOf = [&] (const float* line, int i) { return line + i + 2; };

    auto largest = runningMaximum;
    if (threshold == Threshold::runningMaximum)
    {
        // Only where the four positions came near the largest value so far (and near the
        // floor the caller gave: level) can the sixteen find a new one that counts. The bar
        // rises with each batch measured, so a batch may hold a few intervals the sample-by-
        // sample order would have passed over; their figures are exact as well.
        const auto coarsest = stereo ? std::max (largestOf (coarseLeft.data(), n), largestOf (coarseRight.data(), n))
                                     : largestOf (coarseLeft.data(), n);
        const auto firstBar = refineBelow * std::max ({ largest, coarsest, level });
        auto bar = firstBar;
        auto count = 0;
        const auto measure = [&]
        {
            runExactPass (windows.data(), exact.data(), count, c);
            for (int k = 0; k < count; ++k)
                largest = std::max (largest, exact[(size_t) k]);
            bar = std::max (bar, refineBelow * largest);
            count = 0;
        };
        for (int i = 0; i < n && coarsest >= bar; ++i)
        {
            if (coarseLeft[(size_t) i] >= bar)
                windows[(size_t) count++] = windowOf (lineLeft.data(), i);
            if (stereo && coarseRight[(size_t) i] >= bar)
                windows[(size_t) count++] = windowOf (lineRight.data(), i);
            if (count >= exactBatch)
                measure();
        }
        measure();

        // On material clipped into noise the first pass can read a point high (its
        // half-sample points come from a shorter interpolator), and the largest exact figure
        // then stays under the coarsest: the bar that figure sets is lower than the one the
        // coarsest set, and what lies between the two is measured too. A figure found there
        // only raises the bar, so afterwards nothing unmeasured comes within 0.9 dB of the
        // largest exact figure.
        bar = refineBelow * std::max (largest, level);
        if (bar < firstBar && coarsest >= bar)
        {
            for (int i = 0; i < n; ++i)
            {
                const auto l = coarseLeft[(size_t) i];
                if (l >= bar && l < firstBar)
                    windows[(size_t) count++] = windowOf (lineLeft.data(), i);
                const auto r = coarseRight[(size_t) i];
                if (stereo && r >= bar && r < firstBar)
                    windows[(size_t) count++] = windowOf (lineRight.data(), i);
                if (count >= exactBatch)
                    measure();
            }
            measure();
        }
    }
    else
    {
        // The intervals to measure, left channel first, listed without a branch per sample
        // (whether one comes near the bar is as good as random along a loud master); their
        // exact figures then take the place of the coarse ones.
        const auto bar = refineBelow * level;
        auto count = 0;
        for (int i = 0; i < n; ++i)
        {
            windows[(size_t) count] = windowOf (lineLeft.data(), i);
            count += coarseLeft[(size_t) i] >= bar ? 1 : 0;
        }
        const auto leftCount = count;
        if (stereo)
            for (int i = 0; i < n; ++i)
            {
                windows[(size_t) count] = windowOf (lineRight.data(), i);
                count += coarseRight[(size_t) i] >= bar ? 1 : 0;
            }
        runExactPass (windows.data(), exact.data(), count, c);

        for (int k = 0; k < leftCount; ++k)
            coarseLeft[(size_t) (windows[(size_t) k] - windowOf (lineLeft.data(), 0))] = exact[(size_t) k];
        for (int k = leftCount; k < count; ++k)
            coarseRight[(size_t) (windows[(size_t) k] - windowOf (lineRight.data(), 0))] = exact[(size_t) k];

        if (stereo)
            for (int i = 0; i < n; ++i)
                peaks[i] = std::max (coarseLeft[(size_t) i], coarseRight[(size_t) i]);
        else
            std::copy (coarseLeft.begin(), coarseLeft.begin() + n, peaks);
        largest = std::max (largest, largestOf (peaks, n));
    }

    keepHistoryAfter (n);
    return largest;
}

void TruePeakDetector::keepHistoryAfter (int n) noexcept
{
    std::memmove (lineLeft.data(), lineLeft.data() + n, sizeof (float) * historyLength);
    std::memmove (lineRight.data(), lineRight.data() + n, sizeof (float) * historyLength);
}
} // namespace orvane
