#pragma once

#include <juce_core/juce_core.h>

namespace orvane
{
/**
    Second-order low- and high-pass designs by the bilinear transform with prewarping, in the
    n = cot / tan form the saturation, exciter and crossover filters are specified in
    (normalised so that a0 = 1).

    The corner is kept between 1 Hz and 0.49 of the sample rate: at low sample rates the
    fixed 9.8 kHz exciter corner would otherwise land past Nyquist and flip the section's
    poles outside the unit circle.
*/
struct SecondOrderDesign
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0; // a0 = 1

    static SecondOrderDesign lowPass (double sampleRate, double cutoffHz, double q) noexcept;
    static SecondOrderDesign highPass (double sampleRate, double cutoffHz, double q) noexcept;
};

/**
    One second-order section in transposed direct form II with double-precision state. The
    low crossovers sit far below the sample rate, where a float section's own rounding noise
    is amplified by its poles close to z = 1 (about -80 dB below the signal at 160 Hz and
    48 kHz, and different for every block partition); in double it is far below audibility.
*/
class SecondOrderSection
{
public:
    void setDesign (const SecondOrderDesign& newDesign) noexcept { d = newDesign; }
    const SecondOrderDesign& getDesign() const noexcept { return d; }

    void reset() noexcept { s1 = s2 = 0.0; }

    float processSample (float sample) noexcept
    {
        const auto x = (double) sample;
        const auto y = d.b0 * x + s1;
        s1 = d.b1 * x - d.a1 * y + s2;
        s2 = d.b2 * x - d.a2 * y;
        return (float) y;
    }

private:
    SecondOrderDesign d;
    double s1 = 0.0, s2 = 0.0;
};
} // namespace orvane
