/*
 * Turns filter specifications into five coefficients divided by a0, and evaluates their complex
 * response. The cookbook designs build all six raw terms from w0 and alpha and divide them in
 * normalised. The bilinear designs form c = 1 / a0 themselves and return terms already divided.
 * Each family clamps its frequency in its own helper, omega or prewarp, before any trigonometry.
 */
#include "dsp/blocks/Biquad.h"

#include <algorithm>
#include <cmath>

namespace orvane
{
namespace
{
    constexpr double pi = 3.14159265358979323846;
} // namespace

BiquadCoefficients BiquadCoefficients::normalised (double b0, double b1, double b2, double a0, double a1,
                                                   double a2) noexcept
{
    // Zero keeps the positive sign because 0 < 0 is false: a0 = 0 becomes 1e-9, and a0 = -5e-10
    // becomes -1e-9.
    if (std::abs (a0) < 1.0e-9)
        a0 = a0 < 0.0 ? -1.0e-9 : 1.0e-9;
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

BiquadCoefficients BiquadCoefficients::fromSinglePrecision (const std::array<float, 6>& c) noexcept
{
    const auto a0 = c[3];
    // In the makers' order c[3] is a0. Each quotient is taken in float and only then widened to
    // double.
    return { c[0] / a0, c[1] / a0, c[2] / a0, c[4] / a0, c[5] / a0 };
}

std::complex<double> BiquadCoefficients::response (double w) const noexcept
{
    // With z1 = e^-jw the quotient is H evaluated on the unit circle; w = 0 gives the DC gain (b0
    // + b1 + b2) / (1 + a1 + a2).
    const auto z1 = std::polar (1.0, -w);
    const auto z2 = z1 * z1;
    return (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
}

//==============================================================================
namespace cookbook
{
    namespace
    {
        double omega (double sampleRate, double frequencyHz) noexcept
        {
            // At 48 kHz a 30 kHz request becomes 23040 Hz (w0 = 0.96 pi), and a 10 Hz request
            // becomes 18 Hz.
            auto f = std::min (frequencyHz, 0.48 * sampleRate);
            if (! (f >= 18.0)) // also catches NaN
                f = 18.0;
            return 2.0 * pi * f / sampleRate;
        }
    } // namespace

    BiquadCoefficients peak (double sampleRate, double frequencyHz, double q, double gainDb) noexcept
    {
        const auto w0 = omega (sampleRate, frequencyHz);
        // At 0 dB a = 1, so each b term equals its a term and the section passes its input
        // unchanged.
        const auto a = std::pow (10.0, gainDb / 40.0);
        const auto alpha = std::sin (w0) / (2.0 * q);
        const auto cosW = std::cos (w0);
        return BiquadCoefficients::normalised (1.0 + alpha * a, -2.0 * cosW, 1.0 - alpha * a, 1.0 + alpha / a,
                                               -2.0 * cosW, 1.0 - alpha / a);
    }

    BiquadCoefficients highPass (double sampleRate, double frequencyHz, double q) noexcept
    {
        const auto w0 = omega (sampleRate, frequencyHz);
        const auto alpha = std::sin (w0) / (2.0 * q);
        const auto cosW = std::cos (w0);
        // The b terms factor as b0 (1 - z^-1)^2, a double zero at DC.
        return BiquadCoefficients::normalised ((1.0 + cosW) / 2.0, -(1.0 + cosW), (1.0 + cosW) / 2.0, 1.0 + alpha,
                                               -2.0 * cosW, 1.0 - alpha);
    }

    BiquadCoefficients bandPass (double sampleRate, double frequencyHz, double q) noexcept
    {
        const auto w0 = omega (sampleRate, frequencyHz);
        const auto alpha = std::sin (w0) / (2.0 * q);
        const auto cosW = std::cos (w0);
        return BiquadCoefficients::normalised (alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * cosW, 1.0 - alpha);
    }

    BiquadCoefficients highShelf (double sampleRate, double frequencyHz, double slope, double gainDb) noexcept
    {
        const auto w0 = omega (sampleRate, frequencyHz);
        const auto a = std::pow (10.0, gainDb / 40.0);
        const auto cosW = std::cos (w0);
        // A slope of 1 makes the bracket exactly 2, so alpha = sin(w0) / sqrt 2.
        const auto alpha = std::sin (w0) / 2.0 * std::sqrt ((a + 1.0 / a) * (1.0 / slope - 1.0) + 2.0);
        const auto twoRootAAlpha = 2.0 * std::sqrt (a) * alpha;
        return BiquadCoefficients::normalised (
            a * ((a + 1.0) + (a - 1.0) * cosW + twoRootAAlpha), -2.0 * a * ((a - 1.0) + (a + 1.0) * cosW),
            a * ((a + 1.0) + (a - 1.0) * cosW - twoRootAAlpha), (a + 1.0) - (a - 1.0) * cosW + twoRootAAlpha,
            2.0 * ((a - 1.0) - (a + 1.0) * cosW), (a + 1.0) - (a - 1.0) * cosW - twoRootAAlpha);
    }
} // namespace cookbook

//==============================================================================
namespace bilinear
{
    namespace
    {
        double prewarp (double sampleRate, double cutoffHz) noexcept
        {
            const auto rate = std::max (1.0, sampleRate);
            const auto high = 0.49 * rate;
            const auto low = std::min (1.0, high);
            // At 16 kHz a 9.8 kHz corner is held at 7840 Hz, giving tan(0.49 pi), about 31.8. low
            // falls under 1 Hz only when rate is below about 2.04.
            const auto safeHz = cutoffHz < low ? low : (cutoffHz > high ? high : cutoffHz);
            return std::tan (pi * safeHz / rate);
        }
    } // namespace

    BiquadCoefficients lowPass (double sampleRate, double cutoffHz, double q) noexcept
    {
        const auto n = 1.0 / prewarp (sampleRate, cutoffHz);
        // Here n = cot(pi fc / fs). Both b0 + b1 + b2 and 1 + a1 + a2 come to 4c, so the DC gain
        // is exactly 1 for any q.
        const auto c = 1.0 / (1.0 + n / q + n * n);
        return { c, 2.0 * c, c, 2.0 * c * (1.0 - n * n), c * (1.0 - n / q + n * n) };
    }

    BiquadCoefficients highPass (double sampleRate, double cutoffHz, double q) noexcept
    {
        const auto n = prewarp (sampleRate, cutoffHz);
        // Here n = tan, and both b0 - b1 + b2 and 1 - a1 + a2 come to 4c, so the gain at Nyquist
        // is 1.
        const auto c = 1.0 / (1.0 + n / q + n * n);
        return { c, -2.0 * c, c, 2.0 * c * (n * n - 1.0), c * (1.0 - n / q + n * n) };
    }
} // namespace bilinear

} // namespace orvane
