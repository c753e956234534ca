// Four float lanes in one register, so a per-sample recursion runs the left and right channel
// side by side: each lane does exactly the IEEE operation scalar code does, so results match.
// Units: plain sample values.
#pragma once

#include <cmath>

#include "dsp/blocks/Simd.h"

namespace orvane
{
/**
    Four floats handled as one value: the left and right channel of a filter or envelope in
    lanes 0 and 1 (lanes 2 and 3 carry whatever the caller puts there, usually zeros).

    Every operation is the per-lane IEEE operation of the scalar expression it replaces, and
    min, max and clamp keep std::min, std::max and juce::jlimit's rules for equal operands,
    signed zeros and NaN, so a kernel written with these gives the scalar code's results bit
    for bit. Comparisons give lane masks (all bits set where true) for select.
*/
struct FloatLanes
{
#if ORVANE_SSE2
    __m128 v;

    static FloatLanes broadcast (float x) noexcept
    {
        return { _mm_set1_ps (x) };
    }
    static FloatLanes zero() noexcept
    {
        return { _mm_setzero_ps() };
    }
    /** left in lane 0, right in lane 1, zeros above. */
    static FloatLanes pair (float left, float right) noexcept
    {
        return { _mm_setr_ps (left, right, 0.0f, 0.0f) };
    }

    float lane0() const noexcept
    {
        return _mm_cvtss_f32 (v);
    }
    float lane1() const noexcept
    {
        return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1)));
    }
#else
    float v[4];

    static FloatLanes broadcast (float x) noexcept
    {
        return { { x, x, x, x } };
    }
    static FloatLanes zero() noexcept
    {
        return { { 0.0f, 0.0f, 0.0f, 0.0f } };
    }
    static FloatLanes pair (float left, float right) noexcept
    {
        return { { left, right, 0.0f, 0.0f } };
    }

    float lane0() const noexcept
    {
        return v[0];
    }
    float lane1() const noexcept
    {
        return v[1];
    }
#endif
};

#if ORVANE_SSE2
inline FloatLanes operator+ (FloatLanes a, FloatLanes b) noexcept
{
    return { _mm_add_ps (a.v, b.v) };
}
inline FloatLanes operator- (FloatLanes a, FloatLanes b) noexcept
{
    return { _mm_sub_ps (a.v, b.v) };
}
inline FloatLanes operator* (FloatLanes a, FloatLanes b) noexcept
{
    return { _mm_mul_ps (a.v, b.v) };
}
inline FloatLanes operator/ (FloatLanes a, FloatLanes b) noexcept
{
    return { _mm_div_ps (a.v, b.v) };
}

/** Masks: all bits set in the lanes where the comparison holds. */
inline FloatLanes lessThan (FloatLanes a, FloatLanes b) noexcept
{
    return { _mm_cmplt_ps (a.v, b.v) };
}
inline FloatLanes greaterThan (FloatLanes a, FloatLanes b) noexcept
{
    return { _mm_cmpgt_ps (a.v, b.v) };
}
inline FloatLanes operator| (FloatLanes a, FloatLanes b) noexcept
{
    return { _mm_or_ps (a.v, b.v) };
}

/** mask ? a : b, lane by lane. */
inline FloatLanes select (FloatLanes mask, FloatLanes a, FloatLanes b) noexcept
{
    return { _mm_or_ps (_mm_and_ps (mask.v, a.v), _mm_andnot_ps (mask.v, b.v)) };
}

/** std::min (a, b): b < a ? b : a. */
inline FloatLanes lanesMin (FloatLanes a, FloatLanes b) noexcept
{
    return { _mm_min_ps (b.v, a.v) };
}
/** std::max (a, b): a < b ? b : a. */
inline FloatLanes lanesMax (FloatLanes a, FloatLanes b) noexcept
{
    return { _mm_max_ps (b.v, a.v) };
}
/** std::abs of a float: the sign bit cleared. */
inline FloatLanes lanesAbs (FloatLanes a) noexcept
{
    return { _mm_andnot_ps (_mm_set1_ps (-0.0f), a.v) };
}
inline FloatLanes lanesSqrt (FloatLanes a) noexcept
{
    return { _mm_sqrt_ps (a.v) };
}
#else
namespace lanesdetail
{
    template <typename Op>
    FloatLanes map (FloatLanes a, FloatLanes b, Op op) noexcept
    {
        FloatLanes r;
        for (int i = 0; i < 4; ++i)
            r.v[i] = op (a.v[i], b.v[i]);
        return r;
    }

    inline float maskOf (bool condition) noexcept
    {
        const unsigned int bits = condition ? 0xffffffffu : 0u;
        float mask;
        __builtin_memcpy (&mask, &bits, sizeof (mask));
        return mask;
    }

    inline bool isSet (float mask) noexcept
    {
        unsigned int bits;
        __builtin_memcpy (&bits, &mask, sizeof (bits));
        return bits != 0;
    }
} // namespace lanesdetail

inline FloatLanes operator+ (FloatLanes a, FloatLanes b) noexcept
{
    return lanesdetail::map (a, b, [] (float x, float y) { return x + y; });
}
inline FloatLanes operator- (FloatLanes a, FloatLanes b) noexcept
{
    return lanesdetail::map (a, b, [] (float x, float y) { return x - y; });
}
inline FloatLanes operator* (FloatLanes a, FloatLanes b) noexcept
{
    return lanesdetail::map (a, b, [] (float x, float y) { return x * y; });
}
inline FloatLanes operator/ (FloatLanes a, FloatLanes b) noexcept
{
    return lanesdetail::map (a, b, [] (float x, float y) { return x / y; });
}
inline FloatLanes lessThan (FloatLanes a, FloatLanes b) noexcept
{
    return lanesdetail::map (a, b, [] (float x, float y) { return lanesdetail::maskOf (x < y); });
}
inline FloatLanes greaterThan (FloatLanes a, FloatLanes b) noexcept
{
    return lanesdetail::map (a, b, [] (float x, float y) { return lanesdetail::maskOf (x > y); });
}
inline FloatLanes operator| (FloatLanes a, FloatLanes b) noexcept
{
    return lanesdetail::map (
        a, b, [] (float x, float y) { return lanesdetail::maskOf (lanesdetail::isSet (x) || lanesdetail::isSet (y)); });
}
inline FloatLanes select (FloatLanes mask, FloatLanes a, FloatLanes b) noexcept
{
    FloatLanes r;
    for (int i = 0; i < 4; ++i)
        r.v[i] = lanesdetail::isSet (mask.v[i]) ? a.v[i] : b.v[i];
    return r;
}
inline FloatLanes lanesMin (FloatLanes a, FloatLanes b) noexcept
{
    return lanesdetail::map (a, b, [] (float x, float y) { return y < x ? y : x; });
}
inline FloatLanes lanesMax (FloatLanes a, FloatLanes b) noexcept
{
    return lanesdetail::map (a, b, [] (float x, float y) { return x < y ? y : x; });
}
inline FloatLanes lanesAbs (FloatLanes a) noexcept
{
    return lanesdetail::map (a, a, [] (float x, float) { return std::fabs (x); });
}
inline FloatLanes lanesSqrt (FloatLanes a) noexcept
{
    return lanesdetail::map (a, a, [] (float x, float) { return std::sqrt (x); });
}
#endif

/** juce::jlimit (low, high, x): x < low ? low : (high < x ? high : x), for low <= high. */
inline FloatLanes lanesClamp (FloatLanes low, FloatLanes high, FloatLanes x) noexcept
{
    return lanesMax (lanesMin (x, high), low);
}

/** Loads left[i] and right[i] into lanes 0 and 1. */
inline FloatLanes loadPair (const float* left, const float* right, int i) noexcept
{
#if ORVANE_SSE2
    return { _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i)) };
#else
    return FloatLanes::pair (left[i], right[i]);
#endif
}

/** Stores lanes 0 and 1 to left[i] and right[i]. */
inline void storePair (FloatLanes x, float* left, float* right, int i) noexcept
{
#if ORVANE_SSE2
    _mm_store_ss (left + i, x.v);
    _mm_store_ss (right + i, _mm_shuffle_ps (x.v, x.v, _MM_SHUFFLE (1, 1, 1, 1)));
#else
    left[i] = x.v[0];
    right[i] = x.v[1];
#endif
}
/** Stores the four lanes to values[0..3]. */
inline void storeLanes (FloatLanes x, float* values) noexcept
{
#if ORVANE_SSE2
    _mm_storeu_ps (values, x.v);
#else
    for (int i = 0; i < 4; ++i)
        values[i] = x.v[i];
#endif
}

/** A mask's lanes as bits (bit 0 for lane 0). */
inline int lanesMask (FloatLanes mask) noexcept
{
#if ORVANE_SSE2
    return _mm_movemask_ps (mask.v);
#else
    int bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= lanesdetail::isSet (mask.v[i]) ? 1 << i : 0;
    return bits;
#endif
}
} // namespace orvane
