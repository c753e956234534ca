#include "dsp/tone/AnalogEqEngine.h"

#include "dsp/blocks/SectionTanh.h"

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

namespace orvane
{
namespace
{
    constexpr double coefficientGlide = 0.16;
    constexpr double driveMixGlide = 0.09;

    /** A glide that has come within this of its targets has arrived: it snaps there and stops
        gliding (a difference far below the float output's resolution), so a settled section
        skips the glide and a bypassed one the saturation as well. */
    constexpr double arrived = 1.0e-12;

    /**
        sectionTanh of both lanes, one after the other: the library's exp, result for result
        (see sectiontanh::quad for why). The calls are off the filter's recursion, so they run
        while the next samples' recursion waits.
    */
    inline __m128d pairTanh (__m128d v) noexcept
    {
        alignas (16) double lanes[2];
        _mm_store_pd (lanes, v);
        return _mm_set_pd (sectionTanh (lanes[1]), sectionTanh (lanes[0]));
    }

    /**
        One filter's left and right section side by side, lane 0 left, lane 1 right, loaded
        for a run over a block and stored back after it. Each lane does exactly what its
        section's process() does; a lane that is not gliding holds its targets already, so the
        glide arithmetic leaves it as it is.
    */
    struct SectionPair
    {
        SectionPair (AnalogEqEngine::Section& leftSection, AnalogEqEngine::Section& rightSection) noexcept
            : left (leftSection)
            , right (rightSection)
        {
            const auto pair = [] (double l, double r) { return _mm_set_pd (r, l); };
            b0 = pair (left.current.b0, right.current.b0);
            b1 = pair (left.current.b1, right.current.b1);
            b2 = pair (left.current.b2, right.current.b2);
            a1 = pair (left.current.a1, right.current.a1);
            a2 = pair (left.current.a2, right.current.a2);
            targetB0 = pair (left.target.b0, right.target.b0);
            targetB1 = pair (left.target.b1, right.target.b1);
            targetB2 = pair (left.target.b2, right.target.b2);
            targetA1 = pair (left.target.a1, right.target.a1);
            targetA2 = pair (left.target.a2, right.target.a2);
            s1 = pair (left.s1, right.s1);
            s2 = pair (left.s2, right.s2);
            drive = pair (left.drive, right.drive);
            driveTarget = pair (left.driveTarget, right.driveTarget);
            mix = pair (left.mix, right.mix);
            mixTarget = pair (left.mixTarget, right.mixTarget);
            inverseDrive = pair (left.inverseDrive, right.inverseDrive);
            gliding = (left.gliding ? 1 : 0) | (right.gliding ? 2 : 0);
        }

        ~SectionPair()
        {
            const auto store = [] (__m128d v, double& l, double& r)
            {
                l = _mm_cvtsd_f64 (v);
                r = _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v));
            };
            store (b0, left.current.b0, right.current.b0);
            store (b1, left.current.b1, right.current.b1);
            store (b2, left.current.b2, right.current.b2);
            store (a1, left.current.a1, right.current.a1);
            store (a2, left.current.a2, right.current.a2);
            store (s1, left.s1, right.s1);
            store (s2, left.s2, right.s2);
            store (drive, left.drive, right.drive);
            store (mix, left.mix, right.mix);
            store (inverseDrive, left.inverseDrive, right.inverseDrive);
            left.gliding = (gliding & 1) != 0;
            right.gliding = (gliding & 2) != 0;
        }

        /** One glide step and the arrival check, for both lanes. */
        void glide() noexcept
        {
            const auto toward = [] (__m128d value, __m128d target, __m128d step)
            { return _mm_add_pd (value, _mm_mul_pd (_mm_sub_pd (target, value), step)); };
            const auto coefficientStep = _mm_set1_pd (coefficientGlide);
            const auto driveMixStep = _mm_set1_pd (driveMixGlide);
            b0 = toward (b0, targetB0, coefficientStep);
            b1 = toward (b1, targetB1, coefficientStep);
            b2 = toward (b2, targetB2, coefficientStep);
            a1 = toward (a1, targetA1, coefficientStep);
            a2 = toward (a2, targetA2, coefficientStep);
            drive = toward (drive, driveTarget, driveMixStep);
            mix = toward (mix, mixTarget, driveMixStep);
            inverseDrive = _mm_div_pd (_mm_set1_pd (1.0), drive);

            const auto signMask = _mm_set1_pd (-0.0);
            const auto limit = _mm_set1_pd (arrived);
            const auto near = [&] (__m128d a, __m128d b)
            { return _mm_cmplt_pd (_mm_andnot_pd (signMask, _mm_sub_pd (a, b)), limit); };

            // A lane arrives when every value is near its target, so while a1 is not near in
            // either lane none has: most steps of a glide end here.
            const auto nearA1 = near (a1, targetA1);
            if (_mm_movemask_pd (nearA1) == 0)
                return;
            auto all = _mm_and_pd (near (b0, targetB0), near (b1, targetB1));
            all = _mm_and_pd (all, _mm_and_pd (near (b2, targetB2), nearA1));
            all = _mm_and_pd (all, _mm_and_pd (near (a2, targetA2), near (drive, driveTarget)));
            all = _mm_and_pd (all, near (mix, mixTarget));

            const auto arrivedLanes = _mm_movemask_pd (all);
            if (arrivedLanes == 0)
                return;

            const auto snap = [all] (__m128d value, __m128d target)
            { return _mm_or_pd (_mm_and_pd (all, target), _mm_andnot_pd (all, value)); };
            b0 = snap (b0, targetB0);
            b1 = snap (b1, targetB1);
            b2 = snap (b2, targetB2);
            a1 = snap (a1, targetA1);
            a2 = snap (a2, targetA2);
            drive = snap (drive, driveTarget);
            mix = snap (mix, mixTarget);
            inverseDrive = _mm_div_pd (_mm_set1_pd (1.0), drive);
            gliding &= ~arrivedLanes;
        }

        /** The transposed direct form II step: the filter output y for the input pair x. */
        __m128d filter (__m128d x) noexcept { return biquadStep (x, b0, b1, b2, a1, a2, s1, s2); }

        /** x + mix (tanh (drive y) / drive - x), computed as the one-sample process does. */
        __m128d saturate (__m128d x, __m128d y) const noexcept
        {
            const auto shaped = _mm_mul_pd (pairTanh (_mm_mul_pd (drive, y)), inverseDrive);
            return _mm_add_pd (x, _mm_mul_pd (mix, _mm_sub_pd (shaped, x)));
        }

        /** The saturated output, or x itself in a lane whose mix is 0. */
        __m128d saturateOrPass (__m128d x, __m128d y) const noexcept
        {
            const auto bypassed = _mm_cmpeq_pd (mix, _mm_setzero_pd());
            return _mm_or_pd (_mm_and_pd (bypassed, x), _mm_andnot_pd (bypassed, saturate (x, y)));
        }

        AnalogEqEngine::Section& left;
        AnalogEqEngine::Section& right;
        __m128d b0, b1, b2, a1, a2, targetB0, targetB1, targetB2, targetA1, targetA2;
        __m128d s1, s2, drive, driveTarget, mix, mixTarget, inverseDrive;
        int gliding = 0; // bit 0 left, bit 1 right
    };

    enum class Output
    {
        perLane,   // a lane with mix 0 passes its input (gliding, or the two lanes apart)
        saturated, // both lanes mix != 0
        input      // both lanes mix 0: only the filter state moves
    };

    /** Runs the pair over frames [start, end), giving each output pair to sink (frame, output);
        while gliding, stops after the frame where both lanes arrived and returns the next. */
    template <bool glide, Output output, typename Sink>
    int runFrames (SectionPair& pair, const double* in, int start, int end, Sink& sink) noexcept
    {
        for (int i = start; i < end; ++i)
        {
            if constexpr (glide)
                pair.glide();

            const auto x = _mm_load_pd (in + 2 * i);
            const auto y = pair.filter (x);
            if constexpr (output == Output::saturated)
                sink (i, pair.saturate (x, y));
            else if constexpr (output == Output::perLane)
                sink (i, pair.saturateOrPass (x, y));
            else
                sink (i, x);

            if constexpr (glide)
                if (pair.gliding == 0)
                    return i + 1;
        }
        return end;
    }

    /** One filter over numFrames frames of in; sink receives every output pair. With
        inputUnchanged, the sink leaves out a filter with both mixes settled at 0 (its output is
        its input, already in place). */
    template <bool inputUnchanged = false, typename Sink>
    void runFilter (AnalogEqEngine::Section& left, AnalogEqEngine::Section& right, const double* in, int numFrames,
                    Sink&& sink) noexcept
    {
        SectionPair pair (left, right);
        auto i = 0;
        if (pair.gliding != 0)
            i = runFrames<true, Output::perLane> (pair, in, 0, numFrames, sink);
        if (i == numFrames)
            return;

        const auto zeroLanes = _mm_movemask_pd (_mm_cmpeq_pd (pair.mix, _mm_setzero_pd()));
        if (zeroLanes == 0)
        {
            runFrames<false, Output::saturated> (pair, in, i, numFrames, sink);
        }
        else if (zeroLanes == 3)
        {
            if constexpr (inputUnchanged)
            {
                auto none = [] (int, __m128d) {};
                runFrames<false, Output::input> (pair, in, i, numFrames, none);
            }
            else
            {
                runFrames<false, Output::input> (pair, in, i, numFrames, sink);
            }
        }
        else
        {
            runFrames<false, Output::perLane> (pair, in, i, numFrames, sink);
        }
    }

#if ORVANE_AVX2_PATHS
    /** Pair a in lanes 0 and 1, pair b in lanes 2 and 3. */
    __attribute__ ((target ("avx2"), always_inline)) inline __m256d joinPairs (__m128d a, __m128d b) noexcept
    {
        return _mm256_insertf128_pd (_mm256_castpd128_pd256 (a), b, 1);
    }

    /** Frames first and first + 1 of in through the pair's recursion, one after the other:
        their inputs in x and their tanh arguments, drive x y, in v (the first frame in lanes 0
        and 1, the second in 2 and 3). */
    __attribute__ ((target ("avx2"), always_inline)) inline void
    filterTwoFrames (SectionPair& pair, const double* in, int first, __m256d drive, __m256d& x, __m256d& v) noexcept
    {
        const auto x0 = _mm_load_pd (in + 2 * first);
        const auto y0 = pair.filter (x0);
        const auto x1 = _mm_load_pd (in + 2 * first + 2);
        const auto y1 = pair.filter (x1);
        x = joinPairs (x0, x1);
        v = _mm256_mul_pd (drive, joinPairs (y0, y1));
    }

    /**
        The lanes sectiontanh::quad leaves undecided (near a rounding tie, about one in sixteen),
        noted without a branch and settled later with the library's tanh, all together: a
        branch per step would go the unlikely way in about one step of five, each time undoing
        the overlap the four-lane runs are for. A settled lane's output, x + mix (tanh (v) /
        drive - x) as the step computes it, is written where the step put its output: lanes 0
        and 1 at low, 2 and 3 at high. The caller settles often enough that nothing reads an
        output before it is settled, and at least every `capacity` notes.
    */
    class UndecidedLanes
    {
    public:
        static constexpr int capacity = 8;

        UndecidedLanes (const double (&mixes)[4], const double (&inverseDrives)[4]) noexcept
        {
            std::copy (std::begin (mixes), std::end (mixes), mix);
            std::copy (std::begin (inverseDrives), std::end (inverseDrives), inverseDrive);
        }

        /** The entry is written at every step and kept only when a lane is undecided. */
        __attribute__ ((target ("avx2"), always_inline)) void note (__m256d arguments, __m256d inputs, int lanes,
                                                                    double* low, double* high) noexcept
        {
            auto& n = notes[(size_t) noted];
            _mm256_store_pd (n.arguments, arguments);
            _mm256_store_pd (n.inputs, inputs);
            n.low = low;
            n.high = high;
            n.lanes = lanes;
            noted += lanes != 0 ? 1 : 0;
        }

        void settle() noexcept
        {
            for (int k = 0; k < noted; ++k)
            {
                const auto& n = notes[(size_t) k];
                for (int lane = 0; lane < 4; ++lane)
                    if ((n.lanes & (1 << lane)) != 0)
                    {
                        const auto x = n.inputs[lane];
                        (lane < 2 ? n.low : n.high)[lane % 2] =
                            x + mix[lane] * (sectionTanh (n.arguments[lane]) * inverseDrive[lane] - x);
                    }
            }
            noted = 0;
        }

    private:
        struct Note
        {
            alignas (32) double arguments[4];
            alignas (32) double inputs[4];
            double* low = nullptr;
            double* high = nullptr;
            int lanes = 0;
        };

        std::array<Note, capacity + 1> notes {};
        int noted = 0;
        double mix[4] {}, inverseDrive[4] {};
    };

    /**
        Two settled, saturating filters in a row, A then B, in one pass with four lanes: A's left
        and right section in lanes 0 and 1, B's in lanes 2 and 3. B runs `lag` frames behind A
        and takes A's outputs from a small ring, so B's input never waits for the tanh of the
        frame A just computed: the recursions of both filters and the four tanh of a frame all
        overlap. Each lane does what the two-lane run does, operation for operation (no fused
        multiply-add), so the samples are the same.

        The lanes the tanh leaves undecided are settled every settleEvery steps, before B reads
        them (see UndecidedLanes).
    */
    class SettledPair
    {
    public:
        static constexpr int lag = 8;
        static constexpr int ringFrames = 16;                        // a power of two, at least lag + settleEvery
        static constexpr int settleEvery = UndecidedLanes::capacity; // steps between settling

        __attribute__ ((target ("avx2"))) SettledPair (AnalogEqEngine::Section* s, double* output) noexcept
            : sections (s)
            , out (output)
            , undecided ({ s[0].mix, s[1].mix, s[2].mix, s[3].mix },
                         { s[0].inverseDrive, s[1].inverseDrive, s[2].inverseDrive, s[3].inverseDrive })
        {
            alignas (32) double lanes[10][4];
            for (int lane = 0; lane < 4; ++lane)
            {
                const auto& section = s[lane];
                const double values[] = { section.current.b0,  section.current.b1, section.current.b2,
                                          section.current.a1,  section.current.a2, section.s1,
                                          section.s2,          section.drive,      section.mix,
                                          section.inverseDrive };
                for (int k = 0; k < 10; ++k)
                    lanes[k][lane] = values[k];
            }
            b0 = _mm256_load_pd (lanes[0]);
            b1 = _mm256_load_pd (lanes[1]);
            b2 = _mm256_load_pd (lanes[2]);
            a1 = _mm256_load_pd (lanes[3]);
            a2 = _mm256_load_pd (lanes[4]);
            s1 = _mm256_load_pd (lanes[5]);
            s2 = _mm256_load_pd (lanes[6]);
            drive = _mm256_load_pd (lanes[7]);
            mix = _mm256_load_pd (lanes[8]);
            inverseDrive = _mm256_load_pd (lanes[9]);
        }

        /** Step `it`: A's frame it (from in) while A has frames, B's frame it - lag (from the
            ring) once it has. keep names the lanes of a filter with no frame at this step,
            whose states stay as they were. */
        template <int keep>
        __attribute__ ((target ("avx2"), always_inline)) void step (const double* in, int it) noexcept
        {
            const auto fromA = keep == 0b0011 ? _mm_setzero_pd() : _mm_load_pd (in + 2 * it);
            const auto fromRing = keep == 0b1100 ? _mm_setzero_pd() : _mm_load_pd (slot (it - lag));
            const auto x = joinPairs (fromA, fromRing);

            const auto y = _mm256_add_pd (_mm256_mul_pd (b0, x), s1);
            const auto nextS1 = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (b1, x), _mm256_mul_pd (a1, y)), s2);
            const auto nextS2 = _mm256_sub_pd (_mm256_mul_pd (b2, x), _mm256_mul_pd (a2, y));
            s1 = keep == 0 ? nextS1 : _mm256_blend_pd (nextS1, s1, keep);
            s2 = keep == 0 ? nextS2 : _mm256_blend_pd (nextS2, s2, keep);

            const auto v = _mm256_mul_pd (drive, y);
            int lanes = 0;
            const auto t = sectiontanh::quad (v, lanes);
            const auto shaped = _mm256_mul_pd (t, inverseDrive);
            const auto o = _mm256_add_pd (x, _mm256_mul_pd (mix, _mm256_sub_pd (shaped, x)));

            if constexpr (keep != 0b1100)
                _mm_store_pd (out + 2 * (it - lag), _mm256_extractf128_pd (o, 1));
            if constexpr (keep != 0b0011)
                _mm_store_pd (slot (it), _mm256_castpd256_pd128 (o));

            undecided.note (v, x, lanes & ~keep, slot (it), keep == 0b1100 ? nullptr : out + 2 * (it - lag));
        }

        void settle() noexcept { undecided.settle(); }

        __attribute__ ((target ("avx2"))) void storeStates() noexcept
        {
            alignas (32) double first[4], second[4];
            _mm256_store_pd (first, s1);
            _mm256_store_pd (second, s2);
            for (int lane = 0; lane < 4; ++lane)
            {
                sections[lane].s1 = first[lane];
                sections[lane].s2 = second[lane];
            }
        }

    private:
        double* slot (int frame) noexcept { return ring + 2 * (frame & (ringFrames - 1)); }

        AnalogEqEngine::Section* sections;
        double* out;
        UndecidedLanes undecided;
        __m256d b0, b1, b2, a1, a2, s1, s2, drive, mix, inverseDrive;
        alignas (16) double ring[2 * ringFrames] {};
    };

    /** Frames [0, numFrames) of in through filter A (sections s[0], s[1]) then B (s[2], s[3])
        into out (the same memory or apart). */
    __attribute__ ((target ("avx2"))) void runSettledPair (AnalogEqEngine::Section* s, const double* in, double* out,
                                                           int numFrames) noexcept
    {
        constexpr auto lag = SettledPair::lag;
        SettledPair pair (s, out);

        // A frame of A is settled at the latest settleEvery - 1 steps after its own, which is
        // before B's step for it (lag steps after), and at the end of each run of steps, so
        // also when a block shorter than the lag skips the steps in between.
        const auto settling = [] (int it)
        { return (it & (SettledPair::settleEvery - 1)) == SettledPair::settleEvery - 1; };
        const auto aloneA = std::min (lag, numFrames); // A steps [0, numFrames), B steps [lag, numFrames + lag)
        for (int it = 0; it < aloneA; ++it)
        {
            pair.step<0b1100> (in, it);
            if (settling (it))
                pair.settle();
        }
        pair.settle();
        for (int it = lag; it < numFrames; ++it)
        {
            pair.step<0> (in, it);
            if (settling (it))
                pair.settle();
        }
        pair.settle();
        for (int it = std::max (lag, numFrames); it < numFrames + lag; ++it)
        {
            pair.step<0b0011> (in, it);
            if (settling (it))
                pair.settle();
        }
        pair.settle();
        pair.storeStates();
    }

    /**
        One settled, saturating filter (the sections s[0], s[1]) over the frames of in two at a
        time: the recursion frame by frame, the tanh of both frames four wide, into out (the
        same memory or apart). Returns how many frames it ran: all but an odd last one.
    */
    __attribute__ ((target ("avx2"))) int runSettledSingle (AnalogEqEngine::Section* s, const double* in, double* out,
                                                            int numFrames) noexcept
    {
        SectionPair pair (s[0], s[1]);
        const auto drive = joinPairs (pair.drive, pair.drive), mix = joinPairs (pair.mix, pair.mix),
                   inverseDrive = joinPairs (pair.inverseDrive, pair.inverseDrive);
        UndecidedLanes undecided ({ s[0].mix, s[1].mix, s[0].mix, s[1].mix },
                                  { s[0].inverseDrive, s[1].inverseDrive, s[0].inverseDrive, s[1].inverseDrive });

        const auto evenFrames = numFrames & ~1;
        for (int first = 0; first < evenFrames; first += 2)
        {
            __m256d x, v;
            filterTwoFrames (pair, in, first, drive, x, v);
            int lanes = 0;
            const auto t = sectiontanh::quad (v, lanes);
            auto* o = out + 2 * first;
            _mm256_storeu_pd (
                o, _mm256_add_pd (x, _mm256_mul_pd (mix, _mm256_sub_pd (_mm256_mul_pd (t, inverseDrive), x))));
            undecided.note (v, x, lanes, o, o + 2);
            if ((first / 2) % UndecidedLanes::capacity == UndecidedLanes::capacity - 1)
                undecided.settle();
        }
        undecided.settle();
        return evenFrames;
    }

#endif
    /** The sibilance envelope on a frame's key pair (the mean magnitude, rising by 0.16 or
        falling by 0.012 of the difference, the rate picked by a lane mask: which way it moves
        changes from frame to frame, and a branch there mispredicts) and the duck of the frame,
        given as it came in, while the envelope is over the threshold. */
    struct SibilanceFollower
    {
        __m128 envelope;
        float threshold, slope;

        inline void step (double* frame, __m128d x, __m128d key) noexcept
        {
            const auto magnitudes = _mm_andnot_pd (_mm_set1_pd (-0.0), key);
            const auto sum = _mm_add_sd (magnitudes, _mm_unpackhi_pd (magnitudes, magnitudes));
            const auto e = _mm_cvtsd_ss (_mm_setzero_ps(), _mm_mul_sd (sum, _mm_set_sd (0.5)));
            const auto rising = _mm_cmpgt_ss (e, envelope);
            const auto rate =
                _mm_or_ps (_mm_and_ps (rising, _mm_set_ss (0.16f)), _mm_andnot_ps (rising, _mm_set_ss (0.012f)));
            envelope = _mm_add_ss (envelope, _mm_mul_ss (_mm_sub_ss (e, envelope), rate));

            const auto level = _mm_cvtss_f32 (envelope);
            if (level > threshold)
            {
                const auto g = (double) juce::jlimit (0.62f, 1.0f, 1.0f - (level - threshold) * slope);
                _mm_store_pd (frame, _mm_mul_pd (x, _mm_set1_pd (g)));
            }
        }
    };

#if ORVANE_AVX2_PATHS
    /** c0 + c1 x in each lane. */
    __attribute__ ((target ("avx2"), always_inline)) inline __m256d linearTerm (double c0, double c1,
                                                                                __m256d x) noexcept
    {
        return _mm256_add_pd (_mm256_mul_pd (_mm256_set1_pd (c1), x), _mm256_set1_pd (c0));
    }

    /** Each lane plus its neighbour (0 and 1, 2 and 3): a frame's two channels summed, in both lanes. */
    __attribute__ ((target ("avx2"), always_inline)) inline __m256d withNeighbour (__m256d x) noexcept
    {
        return _mm256_add_pd (x, _mm256_permute_pd (x, 0b0101));
    }

    /**
        tanh (v) for |v| <= 1, four at once, from the continued fraction
        v / (1 + v^2 / (3 + v^2 / (5 + ... / 17))) as one ratio v P(v^2) / Q(v^2): within 2^-55
        of tanh there, 2^-48 as evaluated (every coefficient positive, so the roundings stay
        small). Only the sibilance key's level uses it, where the level's float rounding is
        decided from it with a bound (see keyLevels).
    */
    __attribute__ ((target ("avx2"), always_inline)) inline __m256d smallTanh (__m256d v) noexcept
    {
        // Both polynomials by Estrin's scheme (every term positive, so no cancellation): half
        // the dependent steps of Horner's.
        const auto s = _mm256_mul_pd (v, v);
        const auto s2 = _mm256_mul_pd (s, s);
        const auto p = _mm256_add_pd (linearTerm (34459425.0, 4729725.0, s),
                                      _mm256_mul_pd (s2, _mm256_add_pd (linearTerm (135135.0, 990.0, s), s2)));
        const auto q = _mm256_add_pd (linearTerm (34459425.0, 16216200.0, s),
                                      _mm256_mul_pd (s2, _mm256_add_pd (linearTerm (945945.0, 13860.0, s),
                                                                        _mm256_mul_pd (_mm256_set1_pd (45.0), s2))));
        return _mm256_div_pd (_mm256_mul_pd (v, p), q);
    }

    /**
        The sibilance key's levels of two frames, (|kL| + |kR|) / 2 rounded to float as the
        envelope takes them, with k = x + mix (tanh (v) / drive - x) per lane and |v| <= 1 in
        every lane, without the library's exp.

        The keys are computed from smallTanh instead of sectionTanh. The two differ by less
        than 2^-43.7 of tanh (sectionTanh's own error near |v| = 1e-3, where e^2v - 1 cancels,
        dominates), and each of the key's and the level's operations may round differently by
        an ulp, so the exact level lies within a bound of the one computed here (tolerance
        covers the tanh, 2^-49 and 2^-50 the roundings, all with room). Where the whole
        interval rounds to one float, that float is the level the exact keys give, and the
        frame's keys are written as (level, level), from which the envelope takes exactly that
        level. A frame whose interval straddles a float rounding boundary (for the default
        tolerance about one in 10^5) gets its exact keys, with the library's tanh.
    */
    __attribute__ ((target ("avx2"), always_inline)) inline void
    keyLevels (__m256d v, __m256d x, __m256d mix, __m256d inverseDrive, double tolerance, const double (&mixes)[2],
               const double (&inverseDrives)[2], double* keys) noexcept
    {
        const auto signBit = _mm256_set1_pd (-0.0);
        const auto u = _mm256_mul_pd (smallTanh (v), inverseDrive);
        const auto k = _mm256_add_pd (x, _mm256_mul_pd (mix, _mm256_sub_pd (u, x)));

        const auto magnitudeK = _mm256_andnot_pd (signBit, k);
        const auto magnitudeU = _mm256_andnot_pd (signBit, u);
        const auto magnitudeMix = _mm256_andnot_pd (signBit, mix);
        const auto roundings = _mm256_add_pd (
            _mm256_mul_pd (magnitudeMix, _mm256_add_pd (magnitudeU, _mm256_andnot_pd (signBit, x))), magnitudeK);
        const auto keyBounds =
            _mm256_add_pd (_mm256_mul_pd (_mm256_mul_pd (magnitudeMix, magnitudeU), _mm256_set1_pd (tolerance)),
                           _mm256_mul_pd (roundings, _mm256_set1_pd (0x1p-49)));

        // Each frame's sums in both of its lanes.
        const auto level = _mm256_mul_pd (withNeighbour (magnitudeK), _mm256_set1_pd (0.5));
        const auto bound = _mm256_add_pd (_mm256_mul_pd (withNeighbour (keyBounds), _mm256_set1_pd (0.5)),
                                          _mm256_mul_pd (level, _mm256_set1_pd (0x1p-50)));
        const auto low = _mm256_cvtpd_ps (_mm256_sub_pd (level, bound));
        const auto high = _mm256_cvtpd_ps (_mm256_add_pd (level, bound));
        const auto same = _mm_movemask_ps (_mm_cmpeq_ps (low, high));
        const auto decided = (same & 1) | ((same >> 1) & 2); // frame 0 in lanes 0, 1; frame 1 in 2, 3

        _mm256_store_pd (keys, _mm256_cvtps_pd (low));

        if (decided != 3)
        {
            alignas (32) double arguments[4], inputs[4];
            _mm256_store_pd (arguments, v);
            _mm256_store_pd (inputs, x);
            for (int frame = 0; frame < 2; ++frame)
                if ((decided & (1 << frame)) == 0)
                    for (int lane = 2 * frame; lane < 2 * frame + 2; ++lane)
                        keys[lane] = inputs[lane]
                                     + mixes[lane % 2]
                                           * (sectionTanh (arguments[lane]) * inverseDrives[lane % 2] - inputs[lane]);
        }
    }

    /**
        The settled, saturating sibilance key two frames at a time, the envelope and duck
        following `lag` frames behind, so the key's recursion, the tanh and the envelope's own
        recursion all overlap. Two frames whose four tanh arguments are all within +-1 (most of
        them: the key is a band of the voice) give the envelope their levels from keyLevels;
        others take the four-wide tanh, whose undecided lanes are settled every few frames,
        before the envelope reads them (as in SettledPair). Runs the frames in pairs and
        returns how many it ran (an odd last frame is left to the caller).
    */
    __attribute__ ((target ("avx2"))) int runSibilanceWide (SectionPair& key, SibilanceFollower& follower,
                                                            double* frames, int numFrames, double tolerance) noexcept
    {
        constexpr int lag = 8;         // frames, even
        constexpr int ringFrames = 16; // a power of two, at least lag + the frames between settles
        constexpr int settlePairs = 4; // settle after every fourth pair (within UndecidedLanes::capacity)
        const auto evenFrames = numFrames & ~1;

        alignas (32) double ring[2 * ringFrames];

        const auto drive = joinPairs (key.drive, key.drive), mix = joinPairs (key.mix, key.mix),
                   inverseDrive = joinPairs (key.inverseDrive, key.inverseDrive);
        alignas (16) double mixes[2], inverseDrives[2];
        _mm_store_pd (mixes, key.mix);
        _mm_store_pd (inverseDrives, key.inverseDrive);
        UndecidedLanes undecided ({ mixes[0], mixes[1], mixes[0], mixes[1] },
                                  { inverseDrives[0], inverseDrives[1], inverseDrives[0], inverseDrives[1] });

        for (int first = 0; first < evenFrames + lag; first += 2)
        {
            if (first < evenFrames)
            {
                __m256d x, v;
                filterTwoFrames (key, frames, first, drive, x, v);
                auto* keys = ring + 2 * (first & (ringFrames - 1));
                const auto magnitude = _mm256_andnot_pd (_mm256_set1_pd (-0.0), v);
                if (_mm256_movemask_pd (_mm256_cmp_pd (magnitude, _mm256_set1_pd (1.0), _CMP_LE_OQ)) == 0xf)
                {
                    keyLevels (v, x, mix, inverseDrive, tolerance, mixes, inverseDrives, keys);
                }
                else
                {
                    int lanes = 0;
                    const auto t = sectiontanh::quad (v, lanes);
                    _mm256_store_pd (
                        keys,
                        _mm256_add_pd (x, _mm256_mul_pd (mix, _mm256_sub_pd (_mm256_mul_pd (t, inverseDrive), x))));
                    undecided.note (v, x, lanes, keys, keys + 2);
                }
                if (((first / 2) % settlePairs) == settlePairs - 1 || first + 2 >= evenFrames)
                    undecided.settle();
            }

            const auto late = first - lag;
            if (late >= 0)
                for (const auto f : { late, late + 1 })
                    follower.step (frames + 2 * f, _mm_load_pd (frames + 2 * f),
                                   _mm_load_pd (ring + 2 * (f & (ringFrames - 1))));
        }
        return evenFrames;
    }
#endif
} // namespace

double AnalogEqEngine::Section::process (double x) noexcept
{
    if (gliding)
    {
        current.b0 += (target.b0 - current.b0) * coefficientGlide;
        current.b1 += (target.b1 - current.b1) * coefficientGlide;
        current.b2 += (target.b2 - current.b2) * coefficientGlide;
        current.a1 += (target.a1 - current.a1) * coefficientGlide;
        current.a2 += (target.a2 - current.a2) * coefficientGlide;
        drive += (driveTarget - drive) * driveMixGlide;
        mix += (mixTarget - mix) * driveMixGlide;
        inverseDrive = 1.0 / drive;

        const auto near = [] (double a, double b) { return std::abs (a - b) < arrived; };
        if (near (current.b0, target.b0) && near (current.b1, target.b1) && near (current.b2, target.b2)
            && near (current.a1, target.a1) && near (current.a2, target.a2) && near (drive, driveTarget)
            && near (mix, mixTarget))
        {
            current = target;
            drive = driveTarget;
            mix = mixTarget;
            inverseDrive = 1.0 / drive;
            gliding = false;
        }
    }

    const auto y = biquadStep (x, current.b0, current.b1, current.b2, current.a1, current.a2, s1, s2);

    if (mix == 0.0)
        return x;

    return x + mix * (sectionTanh (drive * y) * inverseDrive - x);
}

void AnalogEqEngine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    sections.fill (Section {});
    allowWideKernels (true);

    setFilter (cup1, cookbook::peak (sampleRate, 350.0, 1.1, -6.0), 1.07, 1.0, true);
    setFilter (cup2, cookbook::peak (sampleRate, 2800.0, 0.9, 3.0), 1.08, 1.0, true);
    setFilter (cup3, cookbook::highShelf (sampleRate, 5000.0, 0.72, 5.0), 1.1, 1.0, true);
    setFilter (sibilanceKey, cookbook::bandPass (sampleRate, 6200.0, 0.85), 1.0, 1.0, true);
    setFeedbackNotches (0.0f, 0.0f, 0.0f, 16.0f, -8.0f, false);
}

void AnalogEqEngine::reset() noexcept
{
    for (auto& s : sections)
        s.s1 = s.s2 = 0.0;
}

void AnalogEqEngine::setFilter (int firstSection, const BiquadCoefficients& coefficients, double drive, double mix,
                                bool immediately) noexcept
{
    for (auto index : { firstSection, firstSection + 1 })
    {
        auto& s = sections[(size_t) index];
        const auto same = s.target.b0 == coefficients.b0 && s.target.b1 == coefficients.b1
                          && s.target.b2 == coefficients.b2 && s.target.a1 == coefficients.a1
                          && s.target.a2 == coefficients.a2 && s.driveTarget == drive && s.mixTarget == mix;
        s.target = coefficients;
        s.driveTarget = drive;
        s.mixTarget = mix;
        if (immediately)
        {
            s.current = coefficients;
            s.drive = drive;
            s.mix = mix;
            s.inverseDrive = 1.0 / drive;
            s.gliding = false;
        }
        else if (! same)
        {
            s.gliding = true;
        }
    }
}

void AnalogEqEngine::setFeedbackNotches (float f1, float f2, float f3, float q, float depthDb, bool enabled) noexcept
{
    const float frequencies[] = { f1, f2, f3 };
    for (int k = 0; k < 3; ++k)
    {
        const auto f = (double) frequencies[k];
        const auto& design = notchDesigns[(size_t) k].get (
            { sampleRate, f, (double) q, (double) depthDb },
            [&] { return cookbook::peak (sampleRate, std::max (30.0, f), std::max ((double) q, 0.2), depthDb); });
        setFilter (notch1 + 2 * k, design, 1.02, enabled && f > 0.0 ? 1.0 : 0.0);
    }
}

float AnalogEqEngine::runChannel (int first, int last, int channel, float x) noexcept
{
    auto value = (double) x;
    for (int index = first + (channel & 1); index <= last + 1; index += 2)
        value = sections[(size_t) index].process (value);
    return (float) value;
}

void AnalogEqEngine::processBlock (int firstFilter, int lastFilter, const double* in, double* out,
                                   int numFrames) noexcept
{
    if (numFrames <= 0)
        return;

    const auto bypassed = [this] (int index)
    {
        const auto& l = sections[(size_t) index];
        const auto& r = sections[(size_t) index + 1];
        return ! l.gliding && ! r.gliding && l.mix == 0.0 && r.mix == 0.0;
    };

    for (int index = firstFilter; index <= lastFilter;)
    {
        // Filters settled at mix 0 pass their input on: two or three in a row all filter the
        // same signal, so their recursions run side by side in one pass.
        auto run = 0;
        while (run < 3 && index + 2 * run <= lastFilter && bypassed (index + 2 * run))
            ++run;

        if (run >= 2)
        {
            if (in != out)
                std::copy (in, in + 2 * numFrames, out);
            runBypassed (index, run, out, numFrames);
            index += 2 * run;
        }
#if ORVANE_AVX2_PATHS
        else if (wideKernels && settledSaturating (index))
        {
            if (index + 2 <= lastFilter && settledSaturating (index + 2))
            {
                runSettledPair (sections.data() + index, in, out, numFrames);
                index += 4;
            }
            else
            {
                const auto done = runSettledSingle (sections.data() + index, in, out, numFrames);
                if (done < numFrames)
                {
                    auto store = [tail = out + 2 * done] (int i, __m128d value) { _mm_store_pd (tail + 2 * i, value); };
                    runFilter (sections[(size_t) index], sections[(size_t) index + 1], in + 2 * done, numFrames - done,
                               store);
                }
                index += 2;
            }
        }
#endif
        else
        {
            auto store = [out] (int i, __m128d value) { _mm_store_pd (out + 2 * i, value); };
            auto& left = sections[(size_t) index];
            auto& right = sections[(size_t) index + 1];
            if (in == out)
                runFilter<true> (left, right, in, numFrames, store);
            else
                runFilter (left, right, in, numFrames, store);
            index += 2;
        }
        in = out;
    }
}

bool AnalogEqEngine::settledSaturating (int filter) const noexcept
{
    const auto& l = sections[(size_t) filter];
    const auto& r = sections[(size_t) filter + 1];
    return ! l.gliding && ! r.gliding && l.mix != 0.0 && r.mix != 0.0;
}

void AnalogEqEngine::allowWideKernels (bool allowed) noexcept
{
    wideKernels = allowed && simd::hasAvx2();
}

void AnalogEqEngine::runBypassed (int firstFilter, int count, const double* in, int numFrames) noexcept
{
    auto* s = sections.data() + firstFilter;
    SectionPair first (s[0], s[1]), second (s[2], s[3]);
    if (count == 2)
    {
        for (int i = 0; i < numFrames; ++i)
        {
            const auto x = _mm_load_pd (in + 2 * i);
            first.filter (x);
            second.filter (x);
        }
        return;
    }

    SectionPair third (s[4], s[5]);
    for (int i = 0; i < numFrames; ++i)
    {
        const auto x = _mm_load_pd (in + 2 * i);
        first.filter (x);
        second.filter (x);
        third.filter (x);
    }
}

void AnalogEqEngine::processSibilance (double* frames, int numFrames, SibilanceControl& control) noexcept
{
    if (numFrames <= 0)
        return;

    auto envelope = control.envelope;
    const auto threshold = control.threshold;
    const auto slope = control.slope;
    const auto signMask = _mm_set1_pd (-0.0);

    auto& keyLeft = sections[(size_t) sibilanceKey];
    auto& keyRight = sections[(size_t) sibilanceKey + 1];
    const auto saturating = ! keyLeft.gliding && ! keyRight.gliding && keyLeft.mix != 0.0 && keyRight.mix != 0.0;
    if (! saturating)
    {
        // A key on its way to a new design: the general per-lane run.
        auto duck = [&] (int i, __m128d key)
        {
            const auto magnitudes = _mm_andnot_pd (signMask, key);
            const auto sum = _mm_cvtsd_f64 (_mm_add_sd (magnitudes, _mm_unpackhi_pd (magnitudes, magnitudes)));
            const auto e = (float) (sum * 0.5);
            envelope += (e - envelope) * (e > envelope ? 0.16f : 0.012f);
            if (envelope > threshold)
            {
                const auto g = (double) juce::jlimit (0.62f, 1.0f, 1.0f - (envelope - threshold) * slope);
                _mm_store_pd (frames + 2 * i, _mm_mul_pd (_mm_load_pd (frames + 2 * i), _mm_set1_pd (g)));
            }
        };
        runFilter (keyLeft, keyRight, frames, numFrames, duck);
        control.envelope = envelope;
        return;
    }

    // The key as designed, settled and saturating. Each frame is the saturated run's: the
    // filter, tanh (drive y) / drive mixed in, the envelope on the keys' mean magnitude and the
    // duck. Two things cost less: a frame whose two tanh arguments are both small takes their
    // series side by side under one branch, and the envelope picks its rise or fall rate by a
    // lane mask (which way it moves changes from frame to frame, a branch there mispredicts).
    SectionPair key (keyLeft, keyRight);
    SibilanceFollower follower { _mm_set_ss (envelope), threshold, slope };
    auto i = 0;
#if ORVANE_AVX2_PATHS
    if (wideKernels)
        i = runSibilanceWide (key, follower, frames, numFrames, keyTanhTolerance);
#endif
    const auto one = _mm_set1_pd (1.0);
    const auto smallLimit = _mm_set1_pd (1.0e-3);
    for (; i < numFrames; ++i)
    {
        const auto x = _mm_load_pd (frames + 2 * i);
        const auto y = key.filter (x);
        const auto v = _mm_mul_pd (key.drive, y);

        __m128d t; // sectionTanh's result in each lane, branch for branch
        if (_mm_movemask_pd (_mm_cmplt_pd (_mm_andnot_pd (signMask, v), smallLimit)) == 3)
        {
            const auto v2 = _mm_mul_pd (v, v);
            t = _mm_mul_pd (v,
                            _mm_sub_pd (one, _mm_mul_pd (v2, _mm_sub_pd (_mm_set1_pd (1.0 / 3.0),
                                                                         _mm_mul_pd (v2, _mm_set1_pd (2.0 / 15.0))))));
        }
        else
        {
            t = pairTanh (v);
        }
        const auto shaped = _mm_mul_pd (t, key.inverseDrive);
        follower.step (frames + 2 * i, x, _mm_add_pd (x, _mm_mul_pd (key.mix, _mm_sub_pd (shaped, x))));
    }

    control.envelope = _mm_cvtss_f32 (follower.envelope);
}

float AnalogEqEngine::processLive (int channel, float x) noexcept
{
    return runChannel (highPass1, air, channel, x);
}

float AnalogEqEngine::processCup (int channel, float x) noexcept
{
    return runChannel (cup1, cup3, channel, x);
}

float AnalogEqEngine::processFeedbackNotches (int channel, float x) noexcept
{
    return runChannel (notch1, notch3, channel, x);
}
} // namespace orvane
