// The chain's small conversions: 0..1 clamping and decibels to gains and back, with -100 dB
// as silence.
#pragma once

#include <cmath>

namespace orvane
{
/** Levels at or below this many dB are silence: their gain is 0, and no level reads lower. */
constexpr float silenceDb = -100.0f;

/** x limited to 0..1; a NaN (a corrupt parameter or state) counts as 0. */
template <typename T>
constexpr T clamp01 (T x) noexcept
{
    return x > T (0) ? (x < T (1) ? x : T (1)) : T (0);
}

/** 10^(dB / 20), and 0 at or below silenceDb. */
template <typename T>
T gainFromDb (T decibels) noexcept
{
    return decibels <= T (silenceDb) ? T (0) : std::pow (T (10), decibels / T (20));
}

/** 20 log10 (gain), never below silenceDb (a gain of 0 or less reads silenceDb). */
template <typename T>
T dbFromGain (T gain) noexcept
{
    if (! (gain > T (0)))
        return T (silenceDb);
    const auto db = T (20) * std::log10 (gain);
    return db > T (silenceDb) ? db : T (silenceDb);
}
/** A filter corner the sample rate can hold: at most 0.49 of the rate, at least 1 Hz. A fixed
    corner at or past Nyquist (the 18 kHz final low-pass at 22.05 kHz, a 6.5 kHz all-pass at
    8 kHz) would turn the filter into another one, or make it unstable. */
template <typename T>
T cornerWithinNyquist (T cornerHz, double sampleRate) noexcept
{
    const auto highest = T (0.49 * (sampleRate > 1.0 ? sampleRate : 1.0));
    const auto lowest = highest < T (1) ? highest : T (1);
    return cornerHz > highest ? highest : (cornerHz < lowest ? lowest : cornerHz);
}
} // namespace orvane
