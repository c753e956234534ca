/*
 * Computes the audio-EQ cookbook peak, high-pass, band-pass and high-shelf sections in double, and
 * evaluates any section's complex response. Every design first maps its frequency through omega,
 * which clamps it. It then builds six raw terms from w0, alpha and, for peak and shelf, the
 * amplitude a = 10^(gainDb / 40). normalise divides those terms by a0, and response gives H(e^jw)
 * for checking the result.
 */
#include "dsp/blocks/CookbookBiquad.h"

#include <algorithm>
#include <cmath>

namespace orvane
{
std::complex<double> BiquadCoefficients::response (double w) const noexcept
{
    // With z1 = e^-jw, at w = pi (Nyquist) the quotient becomes (b0 - b1 + b2) / (1 - a1 + a2).
    const auto z1 = std::polar (1.0, -w);
    const auto z2 = z1 * z1;
    return (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
}

namespace cookbook
{
    namespace
    {
        constexpr double pi = 3.14159265358979323846;

        double omega (double sampleRate, double frequencyHz) noexcept
        {
            auto f = std::min (frequencyHz, 0.48 * sampleRate);
            // A NaN frequency survives std::min, because every comparison with it is false, and
            // lands here at 18 Hz.
            if (! (f >= 18.0)) // also catches NaN
                f = 18.0;
            return 2.0 * pi * f / sampleRate;
        }

        BiquadCoefficients normalise (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
        {
            if (std::abs (a0) < 1.0e-9)
                a0 = a0 < 0.0 ? -1.0e-9 : 1.0e-9;
            return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
        }
    } // namespace

    BiquadCoefficients peak (double sampleRate, double frequencyHz, double q, double gainDb) noexcept
    {
        const auto w0 = omega (sampleRate, frequencyHz);
        const auto a = std::pow (10.0, gainDb / 40.0);
        // At +6 dB a = 1.413, and the centre gain (1 + alpha a) / (1 + alpha / a) is a^2, about
        // 1.995.
        const auto alpha = std::sin (w0) / (2.0 * q);
        const auto cosW = std::cos (w0);
        return normalise (1.0 + alpha * a, -2.0 * cosW, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * cosW, 1.0 - alpha / a);
    }

    BiquadCoefficients highPass (double sampleRate, double frequencyHz, double q) noexcept
    {
        const auto w0 = omega (sampleRate, frequencyHz);
        const auto alpha = std::sin (w0) / (2.0 * q);
        const auto cosW = std::cos (w0);
        return normalise ((1.0 + cosW) / 2.0, -(1.0 + cosW), (1.0 + cosW) / 2.0, 1.0 + alpha, -2.0 * cosW, 1.0 - alpha);
    }

    BiquadCoefficients bandPass (double sampleRate, double frequencyHz, double q) noexcept
    {
        const auto w0 = omega (sampleRate, frequencyHz);
        const auto alpha = std::sin (w0) / (2.0 * q);
        const auto cosW = std::cos (w0);
        // b1 = 0 and b2 = -b0 place one zero at DC and one at Nyquist.
        return normalise (alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * cosW, 1.0 - alpha);
    }

    BiquadCoefficients highShelf (double sampleRate, double frequencyHz, double slope, double gainDb) noexcept
    {
        const auto w0 = omega (sampleRate, frequencyHz);
        const auto a = std::pow (10.0, gainDb / 40.0);
        const auto cosW = std::cos (w0);
        const auto alpha = std::sin (w0) / 2.0 * std::sqrt ((a + 1.0 / a) * (1.0 / slope - 1.0) + 2.0);
        // At 0 dB a = 1, so every b term equals its matching a term and the shelf passes its input
        // unchanged.
        const auto twoRootAAlpha = 2.0 * std::sqrt (a) * alpha;
        return normalise (a * ((a + 1.0) + (a - 1.0) * cosW + twoRootAAlpha), -2.0 * a * ((a - 1.0) + (a + 1.0) * cosW),
                          a * ((a + 1.0) + (a - 1.0) * cosW - twoRootAAlpha),
                          (a + 1.0) - (a - 1.0) * cosW + twoRootAAlpha, 2.0 * ((a - 1.0) - (a + 1.0) * cosW),
                          (a + 1.0) - (a - 1.0) * cosW - twoRootAAlpha);
    }
} // namespace cookbook
} // namespace orvane
