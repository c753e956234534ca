// Second-order filters for every stage: the coefficient type, the designs and the stereo runner.
// Units: frequencies in Hz, gains in dB, coefficients normalised by a0.
#pragma once

#include <array>
#include <complex>
#include <type_traits>

#include "dsp/blocks/FloatLanes.h"
#include "dsp/blocks/Simd.h"

namespace orvane
{
/**
    The second-order building block of the chain: one design type, the designs the stages are
    made of, and one runner.

    Every second-order filter of the chain is described by a BiquadCoefficients, designed in
    double precision; the designs follow the formula each stage is specified with (the
    audio-EQ cookbook for the voice tone, the bilinear n = cot / tan form for the crossovers,
    the saturation and exciter bands and the detectors, the framework's makers for the user
    trims), so they keep their own frequency guards.
*/
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0; // normalised by a0

    /** Divides by a0; an a0 closer to zero than 1e-9 is held at +-1e-9, so no setting gives an
        infinite or NaN section. */
    static BiquadCoefficients normalised (double b0, double b1, double b2, double a0, double a1, double a2) noexcept;

    /** A design made in single precision (b0, b1, b2, a0, a1, a2, as the framework's makers
        give it), divided by a0 in single precision as well, for the sections run in float. */
    static BiquadCoefficients fromSinglePrecision (const std::array<float, 6>& unnormalised) noexcept;

    /** The complex response at the normalised angular frequency w (radians per sample). */
    std::complex<double> response (double w) const noexcept;
};

/**
    The audio-EQ cookbook designs the voice tone is built from. The frequency is held to at
    most 0.48 x sampleRate and at least 18 Hz.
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

/**
    Low- and high-pass designs by the bilinear transform with prewarping, in the n = cot / tan
    form. The corner is kept between 1 Hz and 0.49 of the sample rate: at low sample rates a
    fixed corner such as the exciter's 9.8 kHz would otherwise land past Nyquist and flip the
    section's poles outside the unit circle.
*/
namespace bilinear
{
    BiquadCoefficients lowPass (double sampleRate, double cutoffHz, double q) noexcept;
    BiquadCoefficients highPass (double sampleRate, double cutoffHz, double q) noexcept;
} // namespace bilinear

/**
    The recursion of every second-order section of the chain, in transposed direct form II:
        y = b0 x + s1,   s1 = b1 x - a1 y + s2,   s2 = b2 x - a2 y.
    Value is what one step computes with: a float or a double for one channel, or a vector of
    lanes (both channels, or several filters side by side) whose lanes each do the IEEE
    operations the scalar step does, in the same order, so every lane gives exactly what a
    scalar section fed that lane's samples gives.
*/
template <typename Value>
inline Value biquadStep (Value x, Value b0, Value b1, Value b2, Value a1, Value a2, Value& s1, Value& s2) noexcept
{
    const auto y = b0 * x + s1;
    s1 = b1 * x - a1 * y + s2;
    s2 = b2 * x - a2 * y;
    return y;
}

/** A Value with every lane v, rounded to the lanes' precision: a float or double, one of
    the compiler's vector types, or FloatLanes. */
template <typename Value>
inline Value allLanes (double v) noexcept
{
    if constexpr (std::is_same_v<Value, FloatLanes>)
    {
        return FloatLanes::broadcast ((float) v);
    }
    else if constexpr (std::is_arithmetic_v<Value>)
    {
        return (Value) v;
    }
    else
    {
        Value lanes {};
        using Lane = std::decay_t<decltype (lanes[0])>;
        for (std::size_t i = 0; i < sizeof (Value) / sizeof (Lane); ++i)
            lanes[i] = (Lane) v;
        return lanes;
    }
}

/**
    One second-order section: a design rounded to Value's precision and its state, passing
    its input through until it is given a design. With a lanes type for Value, one section
    runs several channels (or several filters of one design) side by side.
*/
template <typename Value>
struct BiquadSection
{
    Value b0 = allLanes<Value> (1.0), b1 {}, b2 {}, a1 {}, a2 {};
    Value s1 {}, s2 {};

    /** Takes a new design, every lane alike; the state carries on. */
    void setCoefficients (const BiquadCoefficients& c) noexcept
    {
        b0 = allLanes<Value> (c.b0);
        b1 = allLanes<Value> (c.b1);
        b2 = allLanes<Value> (c.b2);
        a1 = allLanes<Value> (c.a1);
        a2 = allLanes<Value> (c.a2);
    }

    void reset() noexcept { s1 = s2 = Value {}; }

    /** One step: one sample of each lane. */
    Value process (Value x) noexcept { return biquadStep (x, b0, b1, b2, a1, a2, s1, s2); }
};

/**
    A left and a right second-order section sharing one design, in transposed direct form II.

    The state is double (StereoBiquad) unless a stage was voiced with float sections
    (FloatStereoBiquad). Low corners sit far below the sample rate, where a float section's
    rounding noise is amplified by poles close to z = 1 (about -80 dB below the signal at
    160 Hz and 48 kHz, and different for every block partition); in double it is far below
    audibility.

    In double, both channels run side by side in one vector register. The arithmetic is the
    same, operation for operation, as one scalar section per channel, so the results are too.
*/
template <typename State>
class BasicStereoBiquad
{
public:
    void setCoefficients (const BiquadCoefficients& newCoefficients) noexcept
    {
        design = newCoefficients;
        b0 = (State) design.b0;
        b1 = (State) design.b1;
        b2 = (State) design.b2;
        a1 = (State) design.a1;
        a2 = (State) design.a2;
    }

    const BiquadCoefficients& getCoefficients() const noexcept { return design; }

    void reset() noexcept { s1[0] = s1[1] = s2[0] = s2[1] = State (0); }

    /** Filters one frame in place. */
    void processFrame (float& left, float& right) noexcept
    {
#if ORVANE_SSE2
        if constexpr (std::is_same_v<State, double>)
        {
            auto st1 = _mm_loadu_pd (s1);
            auto st2 = _mm_loadu_pd (s2);
            const auto y = step (_mm_set_pd ((double) right, (double) left), st1, st2);
            _mm_storeu_pd (s1, st1);
            _mm_storeu_pd (s2, st2);
            left = (float) _mm_cvtsd_f64 (y);
            right = (float) _mm_cvtsd_f64 (_mm_unpackhi_pd (y, y));
            return;
        }
#endif
        left = processLane (0, left);
        right = processLane (1, right);
    }

    /**
        Filters numSamples frames from in to out (which may be the same memory). A missing
        right input reads the left one, a missing right output is not written: a mono block
        runs through the left section.
    */
    void process (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept
    {
        processThen (inLeft, inRight, outLeft, outRight, numSamples, [] (int, float, float) {});
    }

    /**
        As process(), calling then (i, left, right) with each filtered frame as it comes out, so a
        recursion that follows the filter (an envelope) runs in the same loop and the two
        overlap instead of one waiting for the other's pass over the block.
    */
    template <typename Then>
    void processThen (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples,
                      Then&& then) noexcept
    {
        if (inRight == nullptr)
            inRight = inLeft;

#if ORVANE_SSE2
        if constexpr (std::is_same_v<State, double>)
        {
            auto st1 = _mm_loadu_pd (s1);
            auto st2 = _mm_loadu_pd (s2);
            for (int i = 0; i < numSamples; ++i)
            {
                const auto y = step (_mm_set_pd ((double) inRight[i], (double) inLeft[i]), st1, st2);
                const auto l = (float) _mm_cvtsd_f64 (y);
                const auto r = (float) _mm_cvtsd_f64 (_mm_unpackhi_pd (y, y));
                outLeft[i] = l;
                if (outRight != nullptr)
                    outRight[i] = r;
                then (i, l, r);
            }
            _mm_storeu_pd (s1, st1);
            _mm_storeu_pd (s2, st2);
            return;
        }
#endif
        for (int i = 0; i < numSamples; ++i)
        {
            const auto l = processLane (0, inLeft[i]);
            const auto r = processLane (1, inRight[i]);
            outLeft[i] = l;
            if (outRight != nullptr)
                outRight[i] = r;
            then (i, l, r);
        }
    }

    /**
        Runs N sections one after the other on every frame, in place, in one loop over the
        block: the same operations per section as process() (each section's output rounded to
        float before the next takes it), but the sections' states live in locals and their
        recursions overlap instead of each waiting for a whole pass of the one before.
    */
    template <std::size_t N>
    static void processCascade (const std::array<BasicStereoBiquad*, N>& sections, float* left, float* right,
                                int numSamples) noexcept
    {
        // The float sections' process() runs lane by lane, as here. For double sections
        // (process() in a register pair) GCC 12 at -O3 was seen to give other last bits than
        // this loop for three passes in place; until that is understood, only float cascades.
        static_assert (std::is_same_v<State, float>, "a cascade of float sections only");
        State b0[N], b1[N], b2[N], a1[N], a2[N], s1[N][2], s2[N][2];
        for (std::size_t k = 0; k < N; ++k)
        {
            const auto& section = *sections[k];
            b0[k] = section.b0;
            b1[k] = section.b1;
            b2[k] = section.b2;
            a1[k] = section.a1;
            a2[k] = section.a2;
            for (int lane = 0; lane < 2; ++lane)
            {
                s1[k][lane] = section.s1[lane];
                s2[k][lane] = section.s2[lane];
            }
        }

        for (int i = 0; i < numSamples; ++i)
        {
            float frame[2] = { left[i], right[i] };
            for (std::size_t k = 0; k < N; ++k)
            {
                for (int lane = 0; lane < 2; ++lane)
                    frame[lane] = (float) biquadStep ((State) frame[lane], b0[k], b1[k], b2[k], a1[k], a2[k],
                                                      s1[k][lane], s2[k][lane]);
            }
            left[i] = frame[0];
            right[i] = frame[1];
        }

        for (std::size_t k = 0; k < N; ++k)
        {
            auto& section = *sections[k];
            for (int lane = 0; lane < 2; ++lane)
            {
                section.s1[lane] = s1[k][lane];
                section.s2[lane] = s2[k][lane];
            }
        }
    }

private:
#if ORVANE_SSE2
    /** Both channels in one register pair (the compiler's vector operators on it are the
        per-lane IEEE operations). */
    __m128d step (__m128d x, __m128d& st1, __m128d& st2) const noexcept
    {
        return biquadStep (x, _mm_set1_pd (b0), _mm_set1_pd (b1), _mm_set1_pd (b2), _mm_set1_pd (a1), _mm_set1_pd (a2),
                           st1, st2);
    }
#endif

    float processLane (int lane, float sample) noexcept
    {
        return (float) biquadStep ((State) sample, b0, b1, b2, a1, a2, s1[lane], s2[lane]);
    }

    BiquadCoefficients design;
    State b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    State s1[2] {}, s2[2] {};
};

using StereoBiquad = BasicStereoBiquad<double>;
using FloatStereoBiquad = BasicStereoBiquad<float>;
} // namespace orvane
