/*
 * Gives independent reference responses for high-pass, peaking and high-shelf biquads, built from
 * the cookbook formulas, and measures a processor's magnitude at one frequency from its impulse
 * response, so a test can compare the two in decibels. Biquad holds unnormalised coefficients. The
 * helper functions fill them, at() evaluates the transfer function on the unit circle, and db()
 * converts a magnitude.
 */
#pragma once

#include <cmath>
#include <complex>
#include <functional>

/** Independent evaluations of the audio-EQ cookbook responses, written from the formulas. */
namespace eqtest
{
constexpr double pi = 3.14159265358979323846;

struct Biquad
{
    double b0, b1, b2, a0, a1, a2;

    std::complex<double> at (double hz, double fs) const
    {
        // z holds e^(-jw), which is z^-1, so the sums read in powers of z^-1 as the cookbook
        // writes them; a0 is divided out here rather than folded into the coefficients.
        const auto z = std::exp (std::complex<double> (0.0, -2.0 * pi * hz / fs));
        return (b0 + b1 * z + b2 * z * z) / (a0 + a1 * z + a2 * z * z);
    }
};

inline Biquad highPass (double f, double q, double fs)
{
    const auto w = 2.0 * pi * f / fs, alpha = std::sin (w) / (2.0 * q), c = std::cos (w);
    return { (1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha };
}

inline Biquad peak (double f, double q, double db, double fs)
{
    const auto w = 2.0 * pi * f / fs, alpha = std::sin (w) / (2.0 * q), c = std::cos (w);
    const auto a = std::pow (10.0, db / 40.0);
    return { 1.0 + alpha * a, -2.0 * c, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * c, 1.0 - alpha / a };
}

inline Biquad highShelf (double f, double slope, double db, double fs)
{
    const auto w = 2.0 * pi * f / fs, c = std::cos (w);
    const auto a = std::pow (10.0, db / 40.0);
    // With slope 1 the root becomes sqrt(2), whatever the gain.
    const auto alpha = std::sin (w) / 2.0 * std::sqrt ((a + 1.0 / a) * (1.0 / slope - 1.0) + 2.0);
    const auto r = 2.0 * std::sqrt (a) * alpha;
    return { a * ((a + 1.0) + (a - 1.0) * c + r), -2.0 * a * ((a - 1.0) + (a + 1.0) * c),
             a * ((a + 1.0) + (a - 1.0) * c - r), (a + 1.0) - (a - 1.0) * c + r,
             2.0 * ((a - 1.0) - (a + 1.0) * c),   (a + 1.0) - (a - 1.0) * c - r };
}

inline double db (double magnitude)
{
    // The floor reports a zero magnitude as -240 dB rather than minus infinity.
    return 20.0 * std::log10 (std::max (magnitude, 1.0e-12));
}

/** The magnitude of a mono processor at f, from its response to a small impulse (small, so
    the sections' soft saturation stays in its linear range). */
inline double measuredMagnitude (const std::function<double (double)>& process, double hz, double fs,
                                 int length = 1 << 15)
{
    constexpr double amplitude = 1.0e-4;
    std::complex<double> sum = 0.0;
    for (int n = 0; n < length; ++n)
    {
        const auto y = process (n == 0 ? amplitude : 0.0);
        // This sums one bin of the response's transform, so the response must die away within
        // length samples, and process must start from a fresh state because it is called once per
        // sample.
        sum += y * std::exp (std::complex<double> (0.0, -2.0 * pi * hz / fs * n));
    }
    return std::abs (sum) / amplitude;
}
} // namespace eqtest
