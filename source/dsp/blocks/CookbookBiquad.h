#pragma once

#include <complex>

namespace orvane
{
/** One second-order section's coefficients, normalised by a0 (double precision). */
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    /** The complex response at the normalised angular frequency w (radians per sample). */
    std::complex<double> response (double w) const noexcept;
};

/**
    The audio-EQ cookbook designs the voice tone is built from. The frequency is held to at
    most 0.48 x sampleRate and at least 18 Hz, and a normalising a0 closer to zero than 1e-9
    is held at +-1e-9, so no setting can produce an infinite or NaN section.
*/
namespace cookbook
{
    BiquadCoefficients peak (double sampleRate, double frequencyHz, double q, double gainDb) noexcept;
    BiquadCoefficients highPass (double sampleRate, double frequencyHz, double q) noexcept;
    /** Band-pass with a constant 0 dB peak gain. */
    BiquadCoefficients bandPass (double sampleRate, double frequencyHz, double q) noexcept;
    /** High shelf with the cookbook's shelf slope S (1 is the steepest monotonic slope). */
    BiquadCoefficients highShelf (double sampleRate, double frequencyHz, double slope, double gainDb) noexcept;
} // namespace cookbook
} // namespace orvane
