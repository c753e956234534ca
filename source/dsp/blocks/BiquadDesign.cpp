/*
 * Designs a prewarped bilinear second-order low-pass in double and stores it, rounded to float, in
 * a JUCE coefficient object. makeLowPass allocates a pass-through object and hands it to
 * designLowPassInPlace, which overwrites its five stored terms.
 */
#include "dsp/blocks/BiquadDesign.h"

#include <cmath>

namespace orvane
{
namespace
{
    struct Biquad
    {
        double b0, b1, b2, a1, a2; // normalised by a0
    };

    Biquad lowPass (double sampleRate, double cutoffHz, double q) noexcept
    {
        // At 44.1 kHz a 30 kHz request becomes 22005.9 Hz, so tan stays finite and positive.
        const auto nyquistSafe = juce::jlimit (1.0, 0.499 * sampleRate, cutoffHz);
        const auto k = std::tan (juce::MathConstants<double>::pi * nyquistSafe / sampleRate);
        const auto k2 = k * k;
        const auto norm = 1.0 / (1.0 + k / q + k2);
        // b0 + b1 + b2 = 4 k2 norm, which also equals 1 + a1 + a2, so the DC gain is exactly 1.
        const auto b0 = k2 * norm;
        return { b0, 2.0 * b0, b0, 2.0 * (k2 - 1.0) * norm, (1.0 - k / q + k2) * norm };
    }
} // namespace

void designLowPassInPlace (juce::dsp::IIR::Coefficients<float>& coefficients, double sampleRate, double cutoffHz,
                           double q) noexcept
{
    // The raw entries are b0, b1, b2, a1, a2 with a0 already divided out, so only a second-order
    // object fits.
    jassert (coefficients.coefficients.size() == 5);
    const auto design = lowPass (sampleRate, cutoffHz, q);
    auto* raw = coefficients.getRawCoefficients();
    raw[0] = (float) design.b0;
    raw[1] = (float) design.b1;
    raw[2] = (float) design.b2;
    raw[3] = (float) design.a1;
    raw[4] = (float) design.a2;
}

juce::dsp::IIR::Coefficients<float>::Ptr makeLowPass (double sampleRate, double cutoffHz, double q)
{
    juce::dsp::IIR::Coefficients<float>::Ptr coefficients =
        new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    designLowPassInPlace (*coefficients, sampleRate, cutoffHz, q);
    return coefficients;
}
} // namespace orvane
