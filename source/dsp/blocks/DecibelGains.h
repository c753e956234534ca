// Decibels to linear gains for a run of samples at once, for per-sample gain curves.
// Units: decibels in, linear gains out (0 at or below -100 dB).
#pragma once

namespace orvane
{
/**
    gains[i] = 10^(decibels[i] x 0.05), 0 where decibels[i] <= -100 (or is NaN): what
    juce::Decibels::decibelsToGain gives for a float, without a library call per sample.

    The exponent decibels x 0.05 is rounded to float first, as the scalar conversion does.
    The power is evaluated in double, four at a time (2^n by the exponent bits, 2^f for
    |f| <= 1/2 by its Taylor series to degree 9: relative error below 2e-11) and rounded once
    to float, which is the correctly rounded 10^x. Where that lies within 1/128 to 1/64 ulp of
    a rounding tie the library's pow is called instead (about 2 values in 100), so the gains
    are the library's bit for bit wherever its powf is within 1/128 ulp of exact (glibc's is,
    by a wide margin), and within one ulp otherwise.

    decibels and gains may be the same array.
*/
void decibelsToGains (const float* decibels, float* gains, int numSamples) noexcept;
} // namespace orvane
