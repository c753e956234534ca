#include "dsp/colour/Enhancers.h"

#include "dsp/chain/BlockContext.h"
#include "dsp/chain/MacroMapping.h"
#include "dsp/chain/ModuleSwitches.h"
#include "dsp/chain/ParameterSnapshot.h"
#include "dsp/chain/PieceView.h"
#include "dsp/chain/StagePlan.h"

#include "dsp/blocks/Biquad.h"
#include "dsp/blocks/FastTanh.h"
#include "dsp/blocks/FloatLanes.h"

#include "dsp/blocks/Units.h"

#include <cmath>

#include "dsp/blocks/Simd.h"

namespace orvane
{
AirExciter::Inputs AirExciter::Inputs::from (const PieceView& piece) noexcept
{
    const auto& s = piece.snapshot;
    Inputs in;
    in.air = piece.amounts.air;
    in.eqOn = s.eqOn;
    in.eqMix = s.eqMix;
    in.voiceMode = s.voiceMode;
    in.popFilter = s.popFilter;
    in.cupped = piece.context.cuppedFactor;
    return in;
}

namespace
{
    constexpr double airCutoffHz = 9800.0;
    constexpr double airQ = 0.707;
    constexpr double airEnvelopeSeconds = 0.026;
    constexpr double subSmootherRc = 0.00102680607; // about 155 Hz
    constexpr double kickDecaySeconds = 0.075;
    constexpr double kickPhaseStepNumerator = 314.159271; // 2 pi x 50 Hz
    constexpr int chunkSize = 64;                         // samples shaped per pass, on the stack

    //==============================================================================
    // The kick burst's sine, two phases at once. Only its float rounding is used, so a sine a
    // few double ulps from the library's gives the same float wherever the value is not right
    // at a float rounding boundary; there (and outside the range) the library decides.

#if ORVANE_SSE2
    struct SineSeries
    {
        static constexpr int terms = 8; // sin to x^15, cos to x^16
        double sine[terms] {}, cosine[terms + 1] {};

        constexpr SineSeries()
        {
            double term = 1.0; // x^k / k!, with the sign of its place in the series
            for (int k = 0; k <= 2 * terms; ++k)
            {
                if (k % 2 == 0)
                    cosine[k / 2] = term;
                else
                    sine[k / 2] = term;
                term = term / (k + 1) * (k % 2 == 1 ? -1.0 : 1.0);
            }
        }
    };
    constexpr SineSeries sineSeries;

    constexpr double largestPhase = 16.0; // well past 2 pi; beyond it the library's sine

    /** sin (x) for |x| <= largestPhase: x = j pi / 2 + r with |r| <= pi / 4 (pi / 2 split in
        three, the first two products exact), then +-sin r or +-cos r by their Taylor series:
        within a few double ulps of the exact sine. */
    inline __m128d sinePair (__m128d x) noexcept
    {
        constexpr double twoOverPi = 6.36619772367581382433e-01;
        constexpr double piOver2Hi = 1.57079632673412561417e+00;  // 33 significant bits
        constexpr double piOver2Mid = 6.07710050630396597660e-11; // 33 significant bits
        constexpr double piOver2Lo = 2.02226624879595063154e-21;
        constexpr double roundingShift = 6755399441055744.0; // 1.5 x 2^52: j in the low bits

        const auto shifted = _mm_add_pd (_mm_mul_pd (x, _mm_set1_pd (twoOverPi)), _mm_set1_pd (roundingShift));
        const auto j = _mm_sub_pd (shifted, _mm_set1_pd (roundingShift));
        auto r = _mm_sub_pd (x, _mm_mul_pd (j, _mm_set1_pd (piOver2Hi)));
        r = _mm_sub_pd (r, _mm_mul_pd (j, _mm_set1_pd (piOver2Mid)));
        r = _mm_sub_pd (r, _mm_mul_pd (j, _mm_set1_pd (piOver2Lo)));

        const auto r2 = _mm_mul_pd (r, r);
        auto s = _mm_set1_pd (sineSeries.sine[SineSeries::terms - 1]);
        for (int k = SineSeries::terms - 2; k >= 0; --k)
            s = _mm_add_pd (_mm_mul_pd (s, r2), _mm_set1_pd (sineSeries.sine[k]));
        s = _mm_mul_pd (s, r);
        auto c = _mm_set1_pd (sineSeries.cosine[SineSeries::terms]);
        for (int k = SineSeries::terms - 1; k >= 0; --k)
            c = _mm_add_pd (_mm_mul_pd (c, r2), _mm_set1_pd (sineSeries.cosine[k]));

        // j mod 4 picks sin r, cos r, -sin r, -cos r.
        const auto bits = _mm_castpd_si128 (shifted);
        const auto laneMask = [bits] (int bit)
        {
            const auto b = _mm_set1_epi32 (bit);
            const auto set = _mm_cmpeq_epi32 (_mm_and_si128 (bits, b), b);
            return _mm_castsi128_pd (_mm_shuffle_epi32 (set, _MM_SHUFFLE (2, 2, 0, 0)));
        };
        const auto odd = laneMask (1);
        const auto value = _mm_or_pd (_mm_and_pd (odd, c), _mm_andnot_pd (odd, s));
        return _mm_xor_pd (value, _mm_and_pd (laneMask (2), _mm_set1_pd (-0.0)));
    }
#endif

    /** (float) std::sin (phases[i]) for n phases. */
    void floatSines (const double* phases, float* sines, int n) noexcept
    {
        int i = 0;
#if ORVANE_SSE2
        const auto signMask = _mm_set1_pd (-0.0);
        for (; i + 2 <= n; i += 2)
        {
            const auto x = _mm_loadu_pd (phases + i);
            const auto v = sinePair (x);

            // A nudge of 2^-44 of the size either way (the sines differ by far less) that
            // changes the float, or a phase outside the range, leaves the lane to the library.
            const auto nudge =
                _mm_add_pd (_mm_mul_pd (_mm_andnot_pd (signMask, v), _mm_set1_pd (0x1p-44)), _mm_set1_pd (1.0e-30));
            const auto up = _mm_cvtpd_ps (_mm_add_pd (v, nudge));
            const auto down = _mm_cvtpd_ps (_mm_sub_pd (v, nudge));
            const auto inRange = _mm_cmple_pd (_mm_andnot_pd (signMask, x), _mm_set1_pd (largestPhase));
            const auto decided = (_mm_movemask_ps (_mm_cmpeq_ps (up, down)) & 3) & _mm_movemask_pd (inRange);

            alignas (16) float lanes[4];
            _mm_store_ps (lanes, _mm_cvtpd_ps (v));
            sines[i] = (decided & 1) != 0 ? lanes[0] : (float) std::sin (phases[i]);
            sines[i + 1] = (decided & 2) != 0 ? lanes[1] : (float) std::sin (phases[i + 1]);
        }
#endif
        for (; i < n; ++i)
            sines[i] = (float) std::sin (phases[i]);
    }
} // namespace

//==============================================================================
void AirExciter::prepare (double sampleRate)
{
    highPass.setCoefficients (bilinear::highPass (sampleRate, airCutoffHz, airQ));
    envelopeCoefficient = (float) (1.0 - std::exp (-1.0 / (airEnvelopeSeconds * juce::jmax (sampleRate, 1.0))));
    reset();
}

void AirExciter::reset() noexcept
{
    highPass.reset();
    envelopes = {};
}

float AirExciter::amountFor (const Inputs& in) noexcept
{
    const auto e = in.eqOn ? clamp01 (in.eqMix) : 1.0f;
    const auto v = in.voiceMode ? 0.72f : (in.popFilter ? 0.62f : 0.82f);
    const auto w = in.voiceMode ? 0.48f : 1.0f;
    const auto u = juce::jlimit (0.55f, 1.0f, 1.0f - 2.4f * in.cupped);
    return juce::jlimit (0.0f, 0.3f, (0.19f * in.air + 0.03f) * e * w * v * u);
}

float AirExciter::driveFor (float air) noexcept
{
    return 4.6f * air + 1.75f;
}

float AirExciter::levelGain (float envelope) noexcept
{
    const auto g = juce::jmin (1.0f, 340.0f * std::sqrt (juce::jmax (0.0f, envelope)));
    return g < levelGainFloor ? levelGainFloor : g;
}

void AirExciter::process (juce::AudioBuffer<float>& block, float amount, float drive) noexcept
{
    const auto numChannels = juce::jmin (block.getNumChannels(), 2);
    const auto numSamples = block.getNumSamples();
    const auto alpha = envelopeCoefficient;

    auto* left = block.getWritePointer (0);
    auto* right = numChannels > 1 ? block.getWritePointer (1) : nullptr;

    // The filter and the follower are recursions; the shaper runs four samples at a time
    // over each chunk they produced.
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto m = juce::jmin (chunkSize, numSamples - start);
        float h[2][chunkSize], e[2][chunkSize], g[chunkSize], t[chunkSize];

        // The followers run in the filter's loop, so the three recursions overlap; the gain
        // curve then goes over the chunk.
        auto envLeft = envelopes[0], envRight = envelopes[1];
        highPass.processThen (left + start, right != nullptr ? right + start : nullptr, h[0], h[1], m,
                              [&] (int i, float l, float r)
                              {
                                  envLeft += alpha * (l * l - envLeft);
                                  envRight += alpha * (r * r - envRight);
                                  e[0][i] = envLeft;
                                  e[1][i] = envRight;
                              });
        envelopes[0] = envLeft;
        if (numChannels > 1)
            envelopes[1] = envRight;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* x = (ch == 0 ? left : right) + start;
            auto j = 0;
#if ORVANE_SSE2
            // levelGain four at a time: the same min, max and correctly rounded root.
            const auto zero = _mm_setzero_ps(), one = _mm_set1_ps (1.0f), scale = _mm_set1_ps (340.0f),
                       floor = _mm_set1_ps (levelGainFloor), amounts = _mm_set1_ps (amount);
            for (; j + 4 <= m; j += 4)
            {
                const auto root = _mm_sqrt_ps (_mm_max_ps (_mm_loadu_ps (e[ch] + j), zero));
                const auto curve = _mm_max_ps (_mm_min_ps (_mm_mul_ps (scale, root), one), floor);
                _mm_storeu_ps (g + j, _mm_mul_ps (amounts, curve));
            }
#endif
            for (; j < m; ++j)
                g[j] = amount * levelGain (e[ch][j]);

            fastTanhScaled (h[ch], t, drive, m);
            for (int i = 0; i < m; ++i)
                x[i] += g[i] * (t[i] - 0.94f * h[ch][i]);
        }
    }
}

//==============================================================================
void SubHarmonics::prepare (double sampleRate) noexcept
{
    const auto dt = 1.0 / juce::jmax (1.0, sampleRate);
    coefficient = (float) (dt / (dt + subSmootherRc));
    reset();
}

void SubHarmonics::reset() noexcept
{
    smoothed = {};
}

float SubHarmonics::driveFor (float sub) noexcept
{
    return 3.4f * sub + 1.18f;
}

float SubHarmonics::amountFor (float sub, bool mixMasterChain) noexcept
{
    return (0.045f * sub + 0.01f) * (mixMasterChain ? 0.45f : 1.0f);
}

void SubHarmonics::process (juce::AudioBuffer<float>& block, float amount, float drive) noexcept
{
    const auto numChannels = juce::jmin (block.getNumChannels(), 2);
    const auto numSamples = block.getNumSamples();
    if (numChannels == 0)
        return;

    auto* left = block.getWritePointer (0);
    auto* right = numChannels > 1 ? block.getWritePointer (1) : nullptr;

    // Both smoothers side by side, left in lane 0, right in lane 1: the recursion is the
    // stage's cost, the shaper runs four samples at a time after it. A mono block runs its
    // signal through lane 1 as well and keeps only lane 0, so the right smoother stays as it was.
    auto s = FloatLanes::pair (smoothed[0], smoothed[1]);
    const auto c = FloatLanes::broadcast (coefficient);

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto m = juce::jmin (chunkSize, numSamples - start);
        float smooth[2][chunkSize], t[chunkSize];
        const auto* rightIn = right != nullptr ? right + start : left + start;
        for (int i = 0; i < m; ++i)
        {
            s = s + c * (loadPair (left + start, rightIn, i) - s);
            storePair (s, smooth[0], smooth[1], i);
        }

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* x = (ch == 0 ? left : right) + start;
            fastTanhScaled (smooth[ch], t, drive, m);
            for (int i = 0; i < m; ++i)
                x[i] += amount * (t[i] - smooth[ch][i]);
        }
    }

    smoothed[0] = s.lane0();
    if (right != nullptr)
        smoothed[1] = s.lane1();
}

//==============================================================================
void KickSubPulse::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    decayPerSample = std::exp (-1.0 / juce::jmax (1.0, kickDecaySeconds * sampleRate));
    reset();
}

void KickSubPulse::reset() noexcept
{
    phase = 0.0;
    envelope = 0.0f;
}

float KickSubPulse::levelFor (float sub) noexcept
{
    return 0.06f * juce::jmin (1.0f, 0.35f + 0.65f * sub);
}

void KickSubPulse::process (juce::AudioBuffer<float>& block, float punch, float mixCurve, float sub) noexcept
{
    const auto target = clamp01 (punch * mixCurve);
    const auto level = levelFor (sub);
    const auto step = kickPhaseStepNumerator / juce::jmax (1.0, sampleRate);
    const auto numSamples = block.getNumSamples();
    auto* left = block.getNumChannels() > 0 ? block.getWritePointer (0) : nullptr;
    auto* right = block.getNumChannels() > 1 ? block.getWritePointer (1) : nullptr;

    if (left == nullptr)
        return;

    // The phase and the envelope are recursions and run first; the sines of a chunk's phases
    // are independent of each other and run two at a time after them.
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto n = juce::jmin (chunkSize, numSamples - start);
        double phases[chunkSize];
        float envelopes[chunkSize], sines[chunkSize];

        for (int i = 0; i < n; ++i)
        {
            phase += step;
            if (phase > juce::MathConstants<double>::twoPi)
                phase -= juce::MathConstants<double>::twoPi;
            envelope = juce::jmax ((float) (envelope * decayPerSample), target);
            phases[i] = phase;
            envelopes[i] = envelope;
        }

        // Without a target the envelope only falls, so a chunk that starts at 0 stays there:
        // nothing to add, the phase has run on regardless.
        if (envelopes[0] == 0.0f)
            continue;

        floatSines (phases, sines, n);
        for (int i = 0; i < n; ++i)
        {
            if (envelopes[i] == 0.0f)
                continue;

            const auto p = sines[i] * envelopes[i] * level;
            left[start + i] += p;
            if (right != nullptr)
                right[start + i] += p;
        }
    }
}

void KickSubPulse::decay (int numSamples) noexcept
{
    envelope = (float) (envelope * std::pow (decayPerSample, (double) juce::jmax (0, numSamples)));
}
} // namespace orvane
