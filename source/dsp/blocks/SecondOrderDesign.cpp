/*
 * Computes bilinear-transform low- and high-pass coefficients from a prewarped corner: prewarp
 * clamps rate and corner and returns tan (pi f / fs), lowPass uses its reciprocal as n, highPass
 * uses it directly, and both divide through by the a0 term c.
 */
#include "dsp/blocks/SecondOrderDesign.h"

#include <cmath>

namespace orvane
{
namespace
{
    double prewarp (double sampleRate, double cutoffHz) noexcept
    {
        const auto rate = juce::jmax (1.0, sampleRate);
        // The lower bound is the smaller of 1 Hz and 0.49 of the rate so that it never exceeds the
        // upper bound; at a clamped rate of 1 both bounds are 0.49 Hz.
        const auto safeHz = juce::jlimit (juce::jmin (1.0, 0.49 * rate), 0.49 * rate, cutoffHz);
        return std::tan (juce::MathConstants<double>::pi * safeHz / rate);
    }
} // namespace

SecondOrderDesign SecondOrderDesign::lowPass (double sampleRate, double cutoffHz, double q) noexcept
{
    const auto n = 1.0 / prewarp (sampleRate, cutoffHz);
    // c is 1 / a0 of the unnormalised section, so every coefficient below is scaled to make a0 =
    // 1.
    const auto c = 1.0 / (1.0 + n / q + n * n);
    return { c, 2.0 * c, c, 2.0 * c * (1.0 - n * n), c * (1.0 - n / q + n * n) };
}

SecondOrderDesign SecondOrderDesign::highPass (double sampleRate, double cutoffHz, double q) noexcept
{
    const auto n = prewarp (sampleRate, cutoffHz);
    const auto c = 1.0 / (1.0 + n / q + n * n);
    return { c, -2.0 * c, c, 2.0 * c * (n * n - 1.0), c * (1.0 - n / q + n * n) };
}

} // namespace orvane
