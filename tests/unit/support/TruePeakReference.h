#pragma once

// The reference the true-peak tests measure against: the signal reconstructed at sixteen times
// its rate by a long Kaiser-windowed sinc (cut off at the base rate's Nyquist frequency), in
// double, by brute force: every one of the sixteen positions per sample, every tap. Slow and
// plain on purpose, and sharing nothing with the plug-in's detector. Plain C++, so a
// measurement program can use it as well.

#include <algorithm>
#include <cmath>
#include <vector>

namespace tpreference
{
/** A 16x windowed-sinc interpolator with tapsPerPhase taps for each of its sixteen phases. */
class Interpolator
{
public:
    static constexpr int factor = 16;

    explicit Interpolator (int tapsPerPhaseToUse = 128, double kaiserBeta = 10.0)
        : tapsPerPhase (tapsPerPhaseToUse)
        , coefficients ((size_t) (factor * tapsPerPhaseToUse))
    {
        // Phase j holds the kernel at j/16 of a sample past tap (half - 1): the value at
        // m + j/16 is the sum over p of x[m - half + 1 + p] k(j/16 + half - 1 - p).
        const auto half = tapsPerPhase / 2;
        for (int j = 0; j < factor; ++j)
            for (int p = 0; p < tapsPerPhase; ++p)
            {
                const auto u = (double) j / factor + half - 1 - p;
                coefficients[(size_t) (j * tapsPerPhase + p)] = sinc (u) * kaiser (u, (double) half, kaiserBeta);
            }
    }

    /** The largest reconstructed magnitude of a channel at every phaseStep-th of the sixteen
        positions per sample (1: all of them, the 16x reading; 4: a 4x reading), with silence
        before and after it, so the ringing past either end counts. */
    double peak (const std::vector<float>& x, int phaseStep = 1) const
    {
        const auto half = tapsPerPhase / 2;
        const auto n = (int) x.size();
        std::vector<double> padded ((size_t) (n + 2 * tapsPerPhase), 0.0);
        std::copy (x.begin(), x.end(), padded.begin() + tapsPerPhase);

        auto largest = 0.0;
        for (int m = tapsPerPhase - half; m < n + tapsPerPhase + half; ++m)
        {
            const auto* window = padded.data() + m - half + 1;
            for (int j = 0; j < factor; j += phaseStep)
            {
                const auto* c = coefficients.data() + j * tapsPerPhase;
                auto sum = 0.0;
                for (int p = 0; p < tapsPerPhase; ++p)
                    sum += window[p] * c[p];
                largest = std::max (largest, std::abs (sum));
            }
        }
        return largest;
    }

    /** The same over both channels of a stereo signal. */
    double peak (const std::vector<float>& left, const std::vector<float>& right, int phaseStep = 1) const
    {
        return std::max (peak (left, phaseStep), peak (right, phaseStep));
    }

private:
    static double sinc (double u)
    {
        if (u == 0.0)
            return 1.0;
        const auto a = 3.14159265358979323846 * u;
        return std::sin (a) / a;
    }

    static double besselI0 (double x)
    {
        auto sum = 1.0, term = 1.0;
        for (int k = 1; k < 60; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }
        return sum;
    }

    static double kaiser (double u, double half, double beta)
    {
        const auto r = u / half;
        return std::abs (r) >= 1.0 ? 0.0 : besselI0 (beta * std::sqrt (1.0 - r * r)) / besselI0 (beta);
    }

    int tapsPerPhase;
    std::vector<double> coefficients;
};

/** Decibels of a linear magnitude (-300 for silence). */
inline double decibels (double magnitude)
{
    return magnitude > 0.0 ? 20.0 * std::log10 (magnitude) : -300.0;
}
} // namespace tpreference
