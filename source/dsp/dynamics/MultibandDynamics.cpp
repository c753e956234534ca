#include "dsp/dynamics/MultibandDynamics.h"

#include "dsp/chain/BlockContext.h"
#include "dsp/chain/MacroMapping.h"
#include "dsp/chain/ModuleSwitches.h"
#include "dsp/chain/ParameterSnapshot.h"
#include "dsp/chain/PieceView.h"
#include "dsp/chain/StagePlan.h"

// The eight-lane gain law is always inlined into the AVX2 kernel: no call passes its vectors
// by value, which is all GCC's ABI note is about.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <optional>

namespace orvane
{
namespace
{
    float clampTo (float v, float lo, float hi) noexcept
    {
        return v < lo ? lo : (v > hi ? hi : v);
    }
} // namespace

void MultibandDynamics::BandCompressors::set (int band, const lanes::CompressorDesign& design) noexcept
{
    if (band == high)
    {
        b.setAll (design);
        return;
    }
    a.setLane (2 * band, design);
    a.setLane (2 * band + 1, design);
}

void MultibandDynamics::prepare (double newSampleRate, int maximumBlockSize)
{
    juce::ignoreUnused (maximumBlockSize); // any block length is processed as it comes
    sampleRate = newSampleRate;

    // Every preparation starts from the same settings with silent envelopes, so a re-prepared
    // engine behaves as a new one; the limiters' output gains start at their targets.
    for (auto* c : { &compressors, &limiterFirst, &limiterSecond })
        c->envelopeA = c->envelopeB = Float4 {};

    const auto first = lanes::CompressorDesign::make (sampleRate, limiterFirstThresholdDb, limiterFirstRatio,
                                                      limiterFirstAttackMs, limiterFirstReleaseMs);
    for (int b = 0; b < numBands; ++b)
        limiterFirst.set (b, first);

    designedLowHz = designedHighHz = -1.0;
    dynamicsApplied = false;
    apply (settingsFor (Inputs {}));
    for (auto& gain : limiterOutputGains)
        gain.reset ((int) std::floor (limiterGainRampSeconds * sampleRate));
    reset();
}

void MultibandDynamics::reset() noexcept
{
    for (auto* section : { &lowPass1, &highPass1, &lowPass2, &highPass2 })
        section->reset();
}

float MultibandDynamics::limiterOutputGain (float thresholdDb) noexcept
{
    // Makes up the first stage's reduction at its threshold and the second stage's threshold.
    const auto firstStage = (float) std::pow (10.0, 10.0 * (1.0 - (double) (1.0f / limiterFirstRatio)) / 40.0);
    return firstStage * juce::Decibels::decibelsToGain (-thresholdDb, -100.0f);
}

namespace
{
    /** A band compressor's ratio law, the same in both chains: a base ratio that the loud amount
        (scaled by the chain), the smart amount, the beast amount (weighted by the chain and voice
        mode), the smack and the detail amounts raise. */
    struct RatioLaw
    {
        float base, perLoud, perSmart, perBeast, perSmack, perDetail, lowest;
    };

    constexpr std::array<RatioLaw, 3> ratioLaws { {
        { 1.18f, 0.52f, 0.0f, 0.22f, 0.0f, 0.0f, 1.12f },  // low
        { 1.28f, 0.72f, 0.38f, 0.24f, 0.10f, 0.0f, 1.1f }, // mid
        { 1.32f, 0.88f, 0.55f, 0.0f, 0.0f, 0.48f, 1.1f },  // high
    } };

    /** One band's compressor in one chain. The threshold rises with the scaled loud amount;
        the attack shortens with smack where perSmack is set; voice mode and the Stage venue
        have attack and release times of their own. */
    struct BandTuning
    {
        float thresholdDb, thresholdDbPerLoud, highestRatio;
        float attackMs, attackMsLessPerSmack, voiceAttackMs;
        float releaseMs, stageReleaseMs;
    };

    /** The band gains of the recombination: 1 plus these shares of the amounts. */
    struct BandGainLaw
    {
        float perSub, perDetail, perSmack, perSmart, perAir, perBeast;
    };

    struct ChainTuning
    {
        float loudScale;  // how much of the loud amount the thresholds and ratios see
        float ratioScale; // the whole ratio law, scaled
        float beastWeight;
        bool smartListens;
        bool limiters;
        std::array<BandTuning, 3> bands;
        std::optional<float> highRatioCapPerLoud; // the high ratio held to 1.22 plus this times the loud amount
        std::array<BandGainLaw, 3> gains;
        std::array<BandGainLaw, 3> voiceGains;
    };

    // clang-format off
    constexpr ChainTuning mixMasterTuning {
        0.62f, 0.52f, 0.35f, false, false,
        { {
            // threshold dB, per loud, highest ratio, attack ms, less per smack, voice attack, release ms, on Stage
            { -22.0f, 3.5f,  2.05f, 42.0f, 0.0f, 42.0f, 220.0f, 220.0f }, // low
            { -24.0f, 8.0f,  2.25f, 18.0f, 0.0f, 18.0f, 165.0f, 165.0f }, // mid
            { -23.0f, 8.0f,  2.45f, 8.5f,  0.0f, 8.5f,  145.0f, 145.0f }, // high
        } },
        0.4f,
        { {
            // sub, detail, smack, smart, air, beast
            { 0.12f, 0.0f,  0.0f, 0.0f, 0.0f,  0.0f }, // low
            { 0.0f,  0.12f, 0.0f, 0.0f, 0.0f,  0.0f }, // mid
            { 0.0f,  0.10f, 0.0f, 0.0f, 0.06f, 0.0f }, // high
        } },
        { {
            { 0.12f, 0.0f,  0.0f, 0.0f, 0.0f,  0.0f },
            { 0.0f,  0.12f, 0.0f, 0.0f, 0.0f,  0.0f },
            { 0.0f,  0.10f, 0.0f, 0.0f, 0.06f, 0.0f },
        } },
    };

    constexpr ChainTuning liveTuning {
        1.0f, 1.0f, 1.1f, true, true,
        { {
            { -24.0f, 7.2f,  3.35f, 40.0f, 0.0f,  28.0f, 198.0f, 170.0f },
            { -25.0f, 11.5f, 3.85f, 22.0f, 14.2f, 12.0f, 142.0f, 120.0f },
            { -24.0f, 12.0f, 4.55f, 3.15f, 0.0f,  4.2f,  86.0f,  86.0f },
        } },
        std::nullopt,
        { {
            { 0.52f, 0.0f,  0.0f,  0.0f,  0.0f,  0.22f },
            { 0.0f,  0.38f, 0.30f, 0.0f,  0.0f,  0.12f },
            { 0.0f,  0.30f, 0.0f,  0.15f, 0.16f, 0.05f },
        } },
        { {
            { 0.2f, 0.0f,  0.0f, 0.0f, 0.0f,  0.0f },
            { 0.0f, 0.18f, 0.0f, 0.0f, 0.0f,  0.04f },
            { 0.0f, 0.16f, 0.0f, 0.0f, 0.10f, 0.0f },
        } },
    };
    // clang-format on

    // Voice mode weighs the beast amount alike in both chains, and moves both crossovers up.
    constexpr float voiceBeastWeight = 0.62f;
    constexpr double crossoverLowHz = 160.0, crossoverHighHz = 2900.0;
    constexpr double voiceCrossoverLowHz = 180.0, voiceCrossoverHighHz = 3200.0;

    // The band limiters' thresholds below the Limiter Speed's base, and their releases.
    constexpr std::array<float, 3> limiterBaseDb { -1.0f, -1.8f, -2.8f }; // Punch, Balanced, Clamp
} // namespace

MultibandDynamics::Inputs MultibandDynamics::inputsFor (const PieceView& piece) noexcept
{
    const auto& a = piece.amounts;
    Inputs in;
    in.mixMasterChain = piece.flags.mixMasterChain;
    in.voiceMode = piece.snapshot.voiceMode;
    in.homeVenue = piece.flags.homeVenue;
    in.lookahead = piece.snapshot.lookahead;
    in.loud = a.loud;
    in.sub = a.sub;
    in.detail = a.detail;
    in.smack = a.smack;
    in.beast = a.beast;
    in.air = a.air;
    in.smart = a.smart;
    return in;
}

MultibandDynamics::Settings MultibandDynamics::settingsFor (const Inputs& in) noexcept
{
    const auto& chain = in.mixMasterChain ? mixMasterTuning : liveTuning;
    const auto voice = in.voiceMode;
    const auto stage = ! in.homeVenue && ! in.mixMasterChain;
    const auto smart = chain.smartListens ? in.smart : 0.0f;
    const auto scaledLoud = chain.loudScale * in.loud;
    const auto beastWeight = voice ? voiceBeastWeight : chain.beastWeight;

    Settings out;
    out.limitersEnabled = chain.limiters;
    out.crossoverLowHz = voice ? voiceCrossoverLowHz : crossoverLowHz;
    out.crossoverHighHz = voice ? voiceCrossoverHighHz : crossoverHighHz;

    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        const auto& tuning = chain.bands[b];
        const auto& law = ratioLaws[b];
        auto& c = out.compressors[b];
        c.thresholdDb = tuning.thresholdDb + tuning.thresholdDbPerLoud * scaledLoud;
        c.ratio = clampTo (chain.ratioScale
                               * (law.base + law.perLoud * scaledLoud + law.perSmart * smart
                                  + law.perBeast * beastWeight * in.beast + law.perSmack * in.smack
                                  + law.perDetail * in.detail),
                           law.lowest, tuning.highestRatio);
        c.attackMs = voice ? tuning.voiceAttackMs : tuning.attackMs - tuning.attackMsLessPerSmack * in.smack;
        c.releaseMs = stage ? tuning.stageReleaseMs : tuning.releaseMs;
    }
    if (chain.highRatioCapPerLoud.has_value())
        out.compressors[high].ratio =
            juce::jmin (out.compressors[high].ratio, 1.22f + *chain.highRatioCapPerLoud * scaledLoud);

    const auto base = limiterBaseDb[(size_t) juce::jlimit (0, 2, in.lookahead)];
    out.limiters[low] = { base - 0.8f, 70.0f + 70.0f * in.sub };
    out.limiters[mid] = { base, 50.0f };
    out.limiters[high] = { base - 0.4f, 45.0f };

    const auto& gains = voice ? chain.voiceGains : chain.gains;
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        const auto& g = gains[b];
        out.bandGains[b] = 1.0f + g.perSub * in.sub + g.perDetail * in.detail + g.perSmack * in.smack
                           + g.perSmart * in.smart + g.perAir * in.air + g.perBeast * in.beast;
    }
    return out;
}

void MultibandDynamics::apply (const Settings& settings) noexcept
{
    const auto previous = current;
    const auto force = ! dynamicsApplied;
    current = settings;
    dynamicsApplied = true;

    // The crossovers only change with the sample rate and voice mode; redesign them then.
    if (settings.crossoverLowHz != designedLowHz)
    {
        lowPass1.setCoefficients (bilinear::lowPass (sampleRate, settings.crossoverLowHz, crossoverQ));
        highPass1.setCoefficients (bilinear::highPass (sampleRate, settings.crossoverLowHz, crossoverQ));
        designedLowHz = settings.crossoverLowHz;
    }
    if (settings.crossoverHighHz != designedHighHz)
    {
        lowPass2.setCoefficients (bilinear::lowPass (sampleRate, settings.crossoverHighHz, crossoverQ));
        highPass2.setCoefficients (bilinear::highPass (sampleRate, settings.crossoverHighHz, crossoverQ));
        designedHighHz = settings.crossoverHighHz;
    }

    // Coefficients are only recomputed for the bands whose values changed.
    for (int b = 0; b < numBands; ++b)
    {
        const auto& c = settings.compressors[(size_t) b];
        const auto& was = previous.compressors[(size_t) b];
        if (force || c.thresholdDb != was.thresholdDb || c.ratio != was.ratio || c.attackMs != was.attackMs
            || c.releaseMs != was.releaseMs)
            compressors.set (
                b, lanes::CompressorDesign::make (sampleRate, c.thresholdDb, c.ratio, c.attackMs, c.releaseMs));

        // Kept current even while the limiters sit out, so switching chains picks them up set.
        // A new threshold moves the output gain along its ramp; the ramp only advances while
        // the limiters process.
        const auto& l = settings.limiters[(size_t) b];
        const auto& wasL = previous.limiters[(size_t) b];
        if (force || l.thresholdDb != wasL.thresholdDb || l.releaseMs != wasL.releaseMs)
        {
            limiterSecond.set (b, lanes::CompressorDesign::make (sampleRate, l.thresholdDb, limiterSecondRatio,
                                                                 limiterSecondAttackMs, l.releaseMs));
            limiterOutputGains[(size_t) b].setTarget (limiterOutputGain (l.thresholdDb));
        }
    }
}

//==============================================================================
/**
    The per-sample work, on local copies of the state so that it stays in registers.

    Per frame the crossovers run in double, both channels of each section in one register (the
    same operations as the stereo section runner, so the same results); their outputs, rounded
    to float, make the lanes A = low L, low R, mid L, mid R and B = high L, high R. Frames are
    taken in pairs so that the high band of two frames fills one B register for the gain law,
    which is where the time goes; the envelopes, the only recursions, step frame by frame.
*/
struct MultibandDynamics::Kernel
{
    using Float4 = lanes::Float4;
    using Float2 = lanes::Float2;
    using Double2 = lanes::Double2;

    // Copies of the crossovers for the block, so their states stay in registers.
    Section lp1, hp1, lp2, hp2;
    const BandCompressors& comp;
    const BandCompressors& lim1;
    const BandCompressors& lim2;
    Float4 compA, compB, lim1A, lim1B, lim2A, lim2B; // envelopes; B holds its two lanes twice
    Float4 gainsA, gainsB;                           // recombination gains
    lanes::GainLaw8 compWideA, lim1WideA, lim2WideA; // the A lanes' gain laws twice, for two frames at once
    bool wide;

    explicit Kernel (const MultibandDynamics& e) noexcept
        : lp1 (e.lowPass1)
        , hp1 (e.highPass1)
        , lp2 (e.lowPass2)
        , hp2 (e.highPass2)
        , comp (e.compressors)
        , lim1 (e.limiterFirst)
        , lim2 (e.limiterSecond)
        , compA (e.compressors.envelopeA)
        , compB (e.compressors.envelopeB)
        , lim1A (e.limiterFirst.envelopeA)
        , lim1B (e.limiterFirst.envelopeB)
        , lim2A (e.limiterSecond.envelopeA)
        , lim2B (e.limiterSecond.envelopeB)
        , compWideA (e.compressors.a)
        , lim1WideA (e.limiterFirst.a)
        , lim2WideA (e.limiterSecond.a)
        , wide (e.wideKernels)
    {
        const auto& g = e.current.bandGains;
        gainsA = Float4 { g[low], g[low], g[mid], g[mid] };
        gainsB = lanes::splat (g[high]);
    }

    void storeTo (MultibandDynamics& e) const noexcept
    {
        e.lowPass1 = lp1;
        e.highPass1 = hp1;
        e.lowPass2 = lp2;
        e.highPass2 = hp2;
        e.compressors.envelopeA = compA;
        e.compressors.envelopeB = compB;
        e.limiterFirst.envelopeA = lim1A;
        e.limiterFirst.envelopeB = lim1B;
        e.limiterSecond.envelopeA = lim2A;
        e.limiterSecond.envelopeB = lim2B;
    }

    /** One frame through the crossovers: a = low L, low R, mid L, mid R; the high L, high R. */
    Float4 split (float left, float right, Float2& highOut) noexcept
    {
        const auto x = Double2 { (double) left, (double) right };
        const auto lowBand = __builtin_convertvector(lp1.process (x), Float2);
        // The upper part is handed on in float, as it was stored between the sections.
        const auto upper = __builtin_convertvector(__builtin_convertvector(hp1.process (x), Float2), Double2);
        const auto midBand = __builtin_convertvector(lp2.process (upper), Float2);
        highOut = __builtin_convertvector(hp2.process (upper), Float2);
        return __builtin_shufflevector (lowBand, midBand, 0, 1, 2, 3);
    }

    /** A pair of frames' envelopes: a0's then a1's in lanes A (e0, e1), and in eB the high
        band's of both frames (lanes 0, 1 the first, 2, 3 the second). */
    __attribute__ ((always_inline)) static void followPair (Float4 a0, Float4 a1, Float4 b, Float4& envA, Float4& envB,
                                                            const BandCompressors& c, Float4& e0, Float4& e1,
                                                            Float4& eB) noexcept
    {
        envA = lanes::follow (envA, lanes::absolute (a0), c.a);
        e0 = envA;
        envA = lanes::follow (envA, lanes::absolute (a1), c.a);
        e1 = envA;

        // B: the first frame's envelope in lanes 0, 1, then, from it, the second's in 2, 3.
        const auto levelB = lanes::absolute (b);
        const auto first = lanes::follow (envB, levelB, c.b);
        const auto second = lanes::follow (__builtin_shufflevector (first, first, 0, 1, 0, 1), levelB, c.b);
        eB = __builtin_shufflevector (first, second, 0, 1, 6, 7);
        envB = __builtin_shufflevector (second, second, 2, 3, 2, 3);
    }

    /** One compressor per lane over a pair of frames: a0 then a1 in lanes A, and b = the high
        band of both frames (lanes 0, 1 the first, 2, 3 the second). */
    static void compressPair (Float4& a0, Float4& a1, Float4& b, Float4& envA, Float4& envB, const BandCompressors& c,
                              const lanes::GainLaw8&) noexcept
    {
        Float4 e0, e1, eB;
        followPair (a0, a1, b, envA, envB, c, e0, e1, eB);

        // The gain law is the expensive part; where every gain is 1 (most of the time for the
        // limiters) the frames pass unchanged, exactly as multiplied by 1.
        // The low and mid lanes and the high ones are tested apart: the bands cross their
        // thresholds at different times.
        if (! lanes::allLanes ((e0 < c.a.threshold) & (e1 < c.a.threshold)))
        {
            a0 = lanes::gainFor (e0, c.a) * a0;
            a1 = lanes::gainFor (e1, c.a) * a1;
        }
        if (! lanes::allBelow (eB, c.b))
            b = lanes::gainFor (eB, c.b) * b;
    }

#if ORVANE_AVX2_PATHS
    /** compressPair with both frames' A lanes through the gain law at once, in eight lanes (the
        same arithmetic lane for lane, so the same gains), where the processor has AVX2. */
    __attribute__ ((target ("avx2"))) static void compressPairWide (Float4& a0, Float4& a1, Float4& b, Float4& envA,
                                                                    Float4& envB, const BandCompressors& c,
                                                                    const lanes::GainLaw8& wideA) noexcept
    {
        Float4 e0, e1, eB;
        followPair (a0, a1, b, envA, envB, c, e0, e1, eB);

        if (! lanes::allLanes ((e0 < c.a.threshold) & (e1 < c.a.threshold)))
        {
            const auto both = lanes::gainFor (__builtin_shufflevector (e0, e1, 0, 1, 2, 3, 4, 5, 6, 7), wideA)
                              * __builtin_shufflevector (a0, a1, 0, 1, 2, 3, 4, 5, 6, 7);
            a0 = __builtin_shufflevector (both, both, 0, 1, 2, 3);
            a1 = __builtin_shufflevector (both, both, 4, 5, 6, 7);
        }
        if (! lanes::allBelow (eB, c.b))
            b = lanes::gainFor (eB, c.b) * b;
    }
#endif

    /** One frame: b holds the high band twice, as the envelope does. */
    static void compressOne (Float4& a, Float4& b, Float4& envA, Float4& envB, const BandCompressors& c) noexcept
    {
        envA = lanes::follow (envA, lanes::absolute (a), c.a);
        envB = lanes::follow (envB, lanes::absolute (b), c.b);
        if (lanes::allLanes ((envA < c.a.threshold) & (envB < c.b.threshold)))
            return;
        a = lanes::gainFor (envA, c.a) * a;
        b = lanes::gainFor (envB, c.b) * b;
    }

    /** The limiter's output gain, then its clip at full scale. */
    static Float4 finishLimiter (Float4 x, Float4 gain) noexcept
    {
        return lanes::maximum (lanes::minimum (x * gain, lanes::splat (1.0f)), lanes::splat (-1.0f));
    }

    /** (low gL + mid gM) + high gH for both channels of one frame, in lanes 0 and 1. */
    Float4 recombine (Float4 a, Float4 b) const noexcept
    {
        const auto w = a * gainsA;
        return (w + __builtin_shufflevector (w, w, 2, 3, 2, 3)) + b * gainsB;
    }

    using Compress = void (*) (Float4&, Float4&, Float4&, Float4&, Float4&, const BandCompressors&,
                               const lanes::GainLaw8&);

    template <bool limit, Compress compress = compressPair>
    __attribute__ ((always_inline)) void runPairs (const float* x0, const float* x1, float* y0, float* y1, int from,
                                                   int to, Float4 volA, Float4 volB) noexcept
    {
        for (int i = from; i + 1 < to; i += 2)
        {
            Float2 h0, h1;
            auto a0 = split (x0[i], x1[i], h0);
            auto a1 = split (x0[i + 1], x1[i + 1], h1);
            auto b = __builtin_shufflevector (h0, h1, 0, 1, 2, 3);

            compress (a0, a1, b, compA, compB, comp, compWideA);
            if constexpr (limit)
            {
                compress (a0, a1, b, lim1A, lim1B, lim1, lim1WideA);
                compress (a0, a1, b, lim2A, lim2B, lim2, lim2WideA);
                a0 = finishLimiter (a0, volA);
                a1 = finishLimiter (a1, volA);
                b = finishLimiter (b, volB);
            }

            const auto w0 = a0 * gainsA;
            const auto w1 = a1 * gainsA;
            const auto sums = __builtin_shufflevector (w0 + __builtin_shufflevector (w0, w0, 2, 3, 2, 3),
                                                       w1 + __builtin_shufflevector (w1, w1, 2, 3, 2, 3), 0, 1, 4, 5)
                              + b * gainsB;
            y0[i] = sums[0];
            y0[i + 1] = sums[2];
            if (y1 != nullptr)
            {
                y1[i] = sums[1];
                y1[i + 1] = sums[3];
            }
        }
    }

#if ORVANE_AVX2_PATHS
    template <bool limit>
    __attribute__ ((target ("avx2"))) void runPairsWide (const float* x0, const float* x1, float* y0, float* y1,
                                                         int from, int to, Float4 volA, Float4 volB) noexcept
    {
        runPairs<limit, compressPairWide> (x0, x1, y0, y1, from, to, volA, volB);
    }
#endif

    /** runPairs with the widest gain law allowed. */
    template <bool limit>
    void runPairsFastest (const float* x0, const float* x1, float* y0, float* y1, int from, int to, Float4 volA,
                          Float4 volB) noexcept
    {
#if ORVANE_AVX2_PATHS
        if (wide)
        {
            runPairsWide<limit> (x0, x1, y0, y1, from, to, volA, volB);
            return;
        }
#endif
        runPairs<limit> (x0, x1, y0, y1, from, to, volA, volB);
    }

    template <bool limit>
    void runOne (const float* x0, const float* x1, float* y0, float* y1, int i, Float4 volA, Float4 volB) noexcept
    {
        Float2 h;
        auto a = split (x0[i], x1[i], h);
        auto b = __builtin_shufflevector (h, h, 0, 1, 0, 1);

        compressOne (a, b, compA, compB, comp);
        if constexpr (limit)
        {
            compressOne (a, b, lim1A, lim1B, lim1);
            compressOne (a, b, lim2A, lim2B, lim2);
            a = finishLimiter (a, volA);
            b = finishLimiter (b, volB);
        }

        const auto sums = recombine (a, b);
        y0[i] = sums[0];
        if (y1 != nullptr)
            y1[i] = sums[1];
    }
};

void MultibandDynamics::process (juce::AudioBuffer<float>& block) noexcept
{
    const auto numChannels = juce::jmin (block.getNumChannels(), 2);
    const auto numSamples = block.getNumSamples();
    if (numChannels == 0 || numSamples == 0)
        return;

    const auto* x0 = block.getReadPointer (0);
    const auto* x1 = block.getReadPointer (numChannels - 1);
    auto* y0 = block.getWritePointer (0);
    auto* y1 = numChannels > 1 ? block.getWritePointer (1) : nullptr;

    Kernel kernel (*this);
    if (! current.limitersEnabled)
    {
        kernel.runPairsFastest<false> (x0, x1, y0, y1, 0, numSamples, Float4 {}, Float4 {});
        if ((numSamples & 1) != 0)
            kernel.runOne<false> (x0, x1, y0, y1, numSamples - 1, Float4 {}, Float4 {});
    }
    else
    {
        // While an output gain ramps, frames go one by one, each with its next ramp values.
        auto& g = limiterOutputGains;
        auto start = 0;
        while (start < numSamples && (g[low].isRamping() || g[mid].isRamping() || g[high].isRamping()))
        {
            const auto gl = g[low].next(), gm = g[mid].next(), gh = g[high].next();
            kernel.runOne<true> (x0, x1, y0, y1, start++, Float4 { gl, gl, gm, gm }, lanes::splat (gh));
        }

        const auto volA = Float4 { g[low].target, g[low].target, g[mid].target, g[mid].target };
        const auto volB = lanes::splat (g[high].target);
        kernel.runPairsFastest<true> (x0, x1, y0, y1, start, numSamples, volA, volB);
        if (((numSamples - start) & 1) != 0)
            kernel.runOne<true> (x0, x1, y0, y1, numSamples - 1, volA, volB);
    }
    kernel.storeTo (*this);
}
} // namespace orvane
