// The compressor arithmetic of the dynamics stages, several compressors side by side in one
// vector: peak ballistics and the gain law above threshold, for the multiband bands and limiters
// and the glue compressor. Units: linear levels and gains, times in ms, sample rate in Hz.
#pragma once

#include <cstdint>

#include "dsp/blocks/Simd.h"

namespace orvane::lanes
{
// The lane types (Float4, Double2, Float8 ...) are the compiler's vector types of Simd.h.

inline Float4 splat (float v) noexcept
{
    return Float4 { v, v, v, v };
}

/** mask ? a : b, lane by lane (mask lanes are all ones or all zeros). */
inline Float4 select (Int4 mask, Float4 a, Float4 b) noexcept
{
    return (Float4) (((Int4) a & mask) | ((Int4) b & ~mask));
}

inline Float4 absolute (Float4 x) noexcept
{
    return (Float4) ((Int4) x & 0x7fffffff);
}

inline Float4 maximum (Float4 a, Float4 b) noexcept
{
#if ORVANE_SSE2
    return _mm_max_ps (a, b);
#else
    return select (a > b, a, b);
#endif
}

inline Float4 minimum (Float4 a, Float4 b) noexcept
{
#if ORVANE_SSE2
    return _mm_min_ps (a, b);
#else
    return select (a < b, a, b);
#endif
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi" // see Float8
/** The eight-lane select and maximum: plain vector code, inlined into the AVX2 paths. */
__attribute__ ((always_inline)) inline Float8 select (Int8 mask, Float8 a, Float8 b) noexcept
{
    return (Float8) (((Int8) a & mask) | ((Int8) b & ~mask));
}
__attribute__ ((always_inline)) inline Float8 maximum (Float8 a, Float8 b) noexcept
{
    return select (a > b, a, b);
}
#pragma GCC diagnostic pop

/** Whether every lane of a mask is set. */
inline bool allLanes (Int4 mask) noexcept
{
#if ORVANE_SSE2
    return _mm_movemask_ps ((Float4) mask) == 0xf;
#else
    return (mask[0] & mask[1] & mask[2] & mask[3]) != 0;
#endif
}

/**
    One compressor as the framework's peak compressor designs it: the threshold as a gain and
    its inverse, the gain-law exponent 1 / ratio - 1, and the attack and release coefficients
    of the ballistics filter, exp (-2 pi 1000 / (fs t)) for a time t in ms (0 below 1 us).
    Every value is rounded as the framework rounds it, so the envelopes come out identical.
*/
struct CompressorDesign
{
    float threshold = 1.0f, thresholdInverse = 1.0f, exponent = 0.0f, attack = 0.0f, release = 0.0f;

    static CompressorDesign make (double sampleRate, float thresholdDb, float ratio, float attackMs,
                                  float releaseMs) noexcept;
};

/**
    Four compressors side by side (one per lane): the designs spread over the lanes. The gain
    law's exponent is also kept split into a 12-bit head and the rest, so that its product with
    the integer part of a logarithm is exact (see power()).
*/
struct CompressorLanes
{
    Float4 threshold = splat (1.0f), thresholdInverse = splat (1.0f), exponent = splat (0.0f);
    Float4 exponentHead = splat (0.0f), exponentTail = splat (0.0f);
    Float4 attack = splat (0.0f), release = splat (0.0f);
    Int4 attackFlip = Int4 {}; // the bits that turn the release coefficient into the attack one

    void setLane (int lane, const CompressorDesign& design) noexcept;
    void setAll (const CompressorDesign& design) noexcept;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi" // see Float8
namespace detail
{
    /** power() for any width of lanes: F the float lanes, I the matching integer lanes. */
    template <typename F, typename I>
    __attribute__ ((always_inline)) inline F power (F base, F exponentHead, F exponentTail, F exponent) noexcept
    {
        // base = 2^k m with m in [sqrt 0.5, sqrt 2): shift the bits so the split lands there.
        const auto bits = (I) base;
        const auto k = (bits - 0x3f3504f3) >> 23;
        const auto m = (F) (bits - (k << 23));
        const auto kf = __builtin_convertvector(k, F);
        const auto t = m - 1.0f;

        // log2 (1 + t) / t, minimax on [sqrt 0.5 - 1, sqrt 2 - 1].
        auto p = F {} + 1.258361042e-01f;
        p = p * t - 2.072692961e-01f;
        p = p * t + 2.157157362e-01f;
        p = p * t - 2.389448881e-01f;
        p = p * t + 2.879162431e-01f;
        p = p * t - 3.607036769e-01f;
        p = p * t + 4.809106290e-01f;
        p = p * t - 7.213473320e-01f;
        p = p * t + 1.442695022e+00f;
        const auto log2m = p * t;

        // z = exponent (k + log2m) = head k (exact: 12 x 8 bits) + rest, n = round (z), f = z - n.
        const auto head = exponentHead * kf;
        const auto rest = exponentTail * kf + exponent * log2m;
        const auto z = maximum (head + rest, F {} - 126.0f);
        constexpr auto roundingBias = 12582912.0f; // 1.5 x 2^23: adding it rounds to an integer
        const auto n = (z + roundingBias) - roundingBias;
        const auto f = (head - n) + rest;

        // 2^f, minimax on [-0.5, 0.5].
        auto e = F {} + 1.535336050e-04f;
        e = e * f + 1.339887502e-03f;
        e = e * f + 9.618436918e-03f;
        e = e * f + 5.550332367e-02f;
        e = e * f + 2.402264774e-01f;
        e = e * f + 6.931471825e-01f;
        e = e * f + 1.000000000e+00f;

        const auto scale = (F) ((__builtin_convertvector(n, I) + 127) << 23);
        return e * scale;
    }
} // namespace detail
#pragma GCC diagnostic pop

/**
    base^exponent for normal bases up to 2^126 and exponents from -1 to 0, as
    2^(exponent log2 (base)), in float: log2 from the exponent bits and a degree-9 polynomial of
    the mantissa (reduced to [0.707, 1.414)), 2^f from a degree-6 polynomial on [-0.5, 0.5].
    The product exponent x log2 (base) is formed as head x integer part (exact) + the rest, and
    its integer part is split off exactly, so the only roundings are the two polynomials'.
    Relative error against the exact power: below 2.5e-7 (about 4 float ulps) over the bases
    and exponents the compressors meet; the gain multiplies the sample, so the output differs
    from the framework's by at most that fraction of the sample.
*/
inline Float4 power (Float4 base, const CompressorLanes& c) noexcept
{
    return detail::power<Float4, Int4> (base, c.exponentHead, c.exponentTail, c.exponent);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi" // see Float8

/** Four compressors' gain law twice over, lanes 0-3 and 4-7, for two frames in eight lanes. */
struct GainLaw8
{
    Float8 threshold, thresholdInverse, exponentHead, exponentTail, exponent;

    explicit GainLaw8 (const CompressorLanes& c) noexcept
        : threshold (twice (c.threshold))
        , thresholdInverse (twice (c.thresholdInverse))
        , exponentHead (twice (c.exponentHead))
        , exponentTail (twice (c.exponentTail))
        , exponent (twice (c.exponent))
    {
    }

    __attribute__ ((always_inline)) static Float8 twice (Float4 x) noexcept
    {
        return __builtin_shufflevector (x, x, 0, 1, 2, 3, 0, 1, 2, 3);
    }
};

/** gainFor over eight lanes: the same law, lane for lane. */
__attribute__ ((always_inline)) inline Float8 gainFor (Float8 envelope, const GainLaw8& g) noexcept
{
    return select (
        envelope < g.threshold, Float8 {} + 1.0f,
        detail::power<Float8, Int8> (envelope * g.thresholdInverse, g.exponentHead, g.exponentTail, g.exponent));
}
#pragma GCC diagnostic pop

/** One step of the peak envelope: attack while the level rises above it, release otherwise. */
inline Float4 follow (Float4 envelope, Float4 level, const CompressorLanes& c) noexcept
{
    const auto coefficient = (Float4) ((Int4) c.release ^ ((level > envelope) & c.attackFlip));
    return level + coefficient * (envelope - level);
}

/** Whether an envelope is below the threshold in every lane, where every gain is 1. */
inline bool allBelow (Float4 envelope, const CompressorLanes& c) noexcept
{
    return allLanes (envelope < c.threshold);
}

/** The gain for an envelope: 1 below the threshold, (envelope / threshold)^(1 / ratio - 1) from it on. */
inline Float4 gainFor (Float4 envelope, const CompressorLanes& c) noexcept
{
    return select (envelope < c.threshold, splat (1.0f), power (envelope * c.thresholdInverse, c));
}

/**
    The framework's linear ramp of a limiter's output gain: a new target is reached in a fixed
    number of steps of equal size, computed as it computes them.
*/
struct LinearRamp
{
    float current = 0.0f, target = 0.0f, step = 0.0f;
    int countdown = 0, stepsToTarget = 0;

    void setTarget (float newTarget) noexcept;
    /** Jumps to the target and sets the ramp length in samples. */
    void reset (int newStepsToTarget) noexcept;
    bool isRamping() const noexcept { return countdown > 0; }

    float next() noexcept
    {
        if (countdown <= 0)
            return target;
        --countdown;
        current = countdown > 0 ? current + step : target;
        return current;
    }
};
} // namespace orvane::lanes
