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
    const float refineBelow = (float) std::pow (10.0, -0.8 / 20.0);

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
                const auto window = std::abs (r) >= 1.0 ? 0.0 : besselI0 (kaiserBeta * std::sqrt (1.0 - r * r)) / besselI0 (kaiserBeta);
                auto value = sinc * window;
                if (j == phases)
                    value = p == half ? 1.0 : 0.0; // the sample itself, exactly
                c.byPosition[j - 1][p] = (float) value;
                c.byTap[p][j - 1] = (float) value;
            }
        return c;
    }

    const Coefficients& coefficients() noexcept
    {
        static const Coefficients table = design();
        return table;
    }

    /** The first pass on one channel: coarse[i] = max (coarse[i], the magnitudes at the
        quarter, half and three-quarter positions of interval i and at both its samples). */
    void coarsePassPlain (const float* line, float* coarse, int n, const Coefficients& c) noexcept
    {
        const auto* q1 = c.byPosition[3];
        const auto* q2 = c.byPosition[7];
        const auto* q3 = c.byPosition[11];
        for (int i = 0; i < n; ++i)
        {
            auto a = 0.0f, b = 0.0f, d = 0.0f;
            for (int p = 0; p < taps; ++p)
            {
                const auto x = line[i + p];
                a += q1[p] * x;
                b += q2[p] * x;
                d += q3[p] * x;
            }
            const auto ends = std::max (std::abs (line[i + half - 1]), std::abs (line[i + half]));
            coarse[i] = std::max ({ coarse[i], ends, std::abs (a), std::abs (b), std::abs (d) });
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

    /** The first pass, four intervals at a time (each sum in the plain version's order). */
    void coarsePass (const float* line, float* coarse, int n, const Coefficients& c) noexcept
    {
        const auto* q1 = c.byPosition[3];
        const auto* q2 = c.byPosition[7];
        const auto* q3 = c.byPosition[11];
        auto i = 0;
        for (; i + 4 <= n; i += 4)
        {
            auto a = _mm_setzero_ps(), b = _mm_setzero_ps(), d = _mm_setzero_ps();
            for (int p = 0; p < taps; ++p)
            {
                const auto x = _mm_loadu_ps (line + i + p);
                a = _mm_add_ps (a, _mm_mul_ps (_mm_set1_ps (q1[p]), x));
                b = _mm_add_ps (b, _mm_mul_ps (_mm_set1_ps (q2[p]), x));
                d = _mm_add_ps (d, _mm_mul_ps (_mm_set1_ps (q3[p]), x));
            }
            auto m = _mm_max_ps (magnitude (_mm_loadu_ps (line + i + half - 1)), magnitude (_mm_loadu_ps (line + i + half)));
            m = _mm_max_ps (m, _mm_max_ps (magnitude (a), _mm_max_ps (magnitude (b), magnitude (d))));
            _mm_storeu_ps (coarse + i, _mm_max_ps (_mm_loadu_ps (coarse + i), m));
        }
        coarsePassPlain (line + i, coarse + i, n - i, c);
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
    void coarsePass (const float* line, float* coarse, int n, const Coefficients& c) noexcept
    {
        coarsePassPlain (line, coarse, n, c);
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

    /** The first pass, eight intervals at a time; no fused multiply-add, so every sum rounds
        as in the other paths. */
    __attribute__ ((target ("avx2"))) void coarsePassWide (const float* line, float* coarse, int n,
                                                          const Coefficients& c) noexcept
    {
        const auto* q1 = c.byPosition[3];
        const auto* q2 = c.byPosition[7];
        const auto* q3 = c.byPosition[11];
        auto i = 0;
        for (; i + 8 <= n; i += 8)
        {
            auto a = _mm256_setzero_ps(), b = _mm256_setzero_ps(), d = _mm256_setzero_ps();
            for (int p = 0; p < taps; ++p)
            {
                const auto x = _mm256_loadu_ps (line + i + p);
                a = _mm256_add_ps (a, _mm256_mul_ps (_mm256_set1_ps (q1[p]), x));
                b = _mm256_add_ps (b, _mm256_mul_ps (_mm256_set1_ps (q2[p]), x));
                d = _mm256_add_ps (d, _mm256_mul_ps (_mm256_set1_ps (q3[p]), x));
            }
            auto m = _mm256_max_ps (magnitude8 (_mm256_loadu_ps (line + i + half - 1)),
                                    magnitude8 (_mm256_loadu_ps (line + i + half)));
            m = _mm256_max_ps (m, _mm256_max_ps (magnitude8 (a), _mm256_max_ps (magnitude8 (b), magnitude8 (d))));
            _mm256_storeu_ps (coarse + i, _mm256_max_ps (_mm256_loadu_ps (coarse + i), m));
        }
        coarsePass (line + i, coarse + i, n - i, c);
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
#endif

    void runCoarsePass (const float* line, float* coarse, int n, const Coefficients& c) noexcept
    {
#if ORVANE_AVX2_PATHS
        if (simd::hasAvx2())
        {
            coarsePassWide (line, coarse, n, c);
            return;
        }
#endif
        coarsePass (line, coarse, n, c);
    }

    float runFinePass (const float* line, const Coefficients& c) noexcept
    {
#if ORVANE_AVX2_PATHS
        if (simd::hasAvx2())
            return finePassWide (line, c);
#endif
        return finePass (line, c);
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

float TruePeakDetector::process (const float* left, const float* right, int numSamples) noexcept
{
    auto largest = 0.0f;
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto n = std::min (chunkSize, numSamples - start);
        largest = processChunk (left + start, right != nullptr ? right + start : nullptr, n, nullptr,
                                Threshold::runningMaximum, 0.0f, largest);
    }
    return largest;
}

float TruePeakDetector::flush() noexcept
{
    // The last intervals need the samples after them: silence, as long as the window.
    const std::array<float, taps> silence {};
    const auto largest = process (silence.data(), silence.data(), taps);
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

float TruePeakDetector::processChunk (const float* left, const float* right, int n, float* peaks,
                                      Threshold threshold, float level, float runningMaximum) noexcept
{
    const auto& c = coefficients();

    // A mono signal counts as both channels: its history is kept on both sides, so a stereo
    // block after it continues from the same past.
    std::memcpy (lineLeft.data() + historyLength, left, sizeof (float) * (size_t) n);
    std::memcpy (lineRight.data() + historyLength, right != nullptr ? right : left, sizeof (float) * (size_t) n);

    std::fill (coarseLeft.begin(), coarseLeft.begin() + n, 0.0f);
    runCoarsePass (lineLeft.data(), coarseLeft.data(), n, c);
    const auto stereo = right != nullptr;
    if (stereo)
    {
        std::fill (coarseRight.begin(), coarseRight.begin() + n, 0.0f);
        runCoarsePass (lineRight.data(), coarseRight.data(), n, c);
    }

    // An interval's fine figure: all sixteen positions of each channel that came near the
    // bar, and the coarse figure of the other (which also holds the sample opening the
    // interval, the closing sample of the one before).
    const auto fineAt = [&] (int i, float bar)
    {
        const auto l = coarseLeft[(size_t) i];
        const auto r = stereo ? coarseRight[(size_t) i] : 0.0f;
        return std::max (l >= bar ? std::max (l, runFinePass (lineLeft.data() + i, c)) : l,
                         r >= bar ? std::max (r, runFinePass (lineRight.data() + i, c)) : r);
    };
    const auto coarseAt = [&] (int i)
    { return stereo ? std::max (coarseLeft[(size_t) i], coarseRight[(size_t) i]) : coarseLeft[(size_t) i]; };

    auto largest = runningMaximum;
    if (threshold == Threshold::runningMaximum)
    {
        // Only where the four positions came near the largest value so far can the sixteen
        // find a new one.
        auto coarsest = 0.0f;
        for (int i = 0; i < n; ++i)
            coarsest = std::max (coarsest, coarseAt (i));
        auto bar = refineBelow * std::max (largest, coarsest);
        for (int i = 0; i < n && coarsest >= bar; ++i)
        {
            if (coarseAt (i) < bar)
                continue;
            const auto fine = fineAt (i, bar);
            if (fine > largest)
            {
                largest = fine;
                bar = std::max (bar, refineBelow * largest);
            }
        }
    }
    else
    {
        const auto bar = refineBelow * level;
        for (int i = 0; i < n; ++i)
        {
            const auto coarse = coarseAt (i);
            const auto value = coarse >= bar ? fineAt (i, bar) : coarse;
            peaks[i] = value;
            largest = std::max (largest, value);
        }
    }

    std::memmove (lineLeft.data(), lineLeft.data() + n, sizeof (float) * historyLength);
    std::memmove (lineRight.data(), lineRight.data() + n, sizeof (float) * historyLength);
    return largest;
}
} // namespace orvane
