#include <gtest/gtest.h>

#include "dsp/ChainDriver.h"
#include "dsp/Enhancers.h"
#include "dsp/FastTanh.h"
#include "dsp/GlueCompressor.h"
#include "dsp/MacroMapping.h"
#include "dsp/MultibandDynamics.h"
#include "dsp/Saturation.h"

#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
constexpr double pi = 3.14159265358979323846;

//==============================================================================
// Signal helpers.

juce::AudioBuffer<float> sine (int numChannels, int numSamples, double hz, float amplitude)
{
    juce::AudioBuffer<float> out (numChannels, numSamples);
    for (int i = 0; i < numSamples; ++i)
        for (int ch = 0; ch < numChannels; ++ch)
            out.setSample (ch, i, amplitude * (float) std::sin (2.0 * pi * hz * i / fs));
    return out;
}

/** The complex amplitude of the component at hz over [start, start + length) of a channel. */
std::complex<double> component (const juce::AudioBuffer<float>& b, int ch, double hz, int start, int length)
{
    std::complex<double> sum;
    for (int i = start; i < start + length; ++i)
        sum += (double) b.getSample (ch, i) * std::polar (1.0, -2.0 * pi * hz * i / fs);
    return 2.0 * sum / (double) length;
}

/** Processes a buffer in place in pieces of blockSize. */
void inPieces (juce::AudioBuffer<float>& b, int blockSize, const std::function<void (juce::AudioBuffer<float>&)>& f)
{
    for (int start = 0; start < b.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> piece (b.getArrayOfWritePointers(), b.getNumChannels(), start,
                                        juce::jmin (blockSize, b.getNumSamples() - start));
        f (piece);
    }
}

float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    auto worst = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return worst;
}

//==============================================================================
// A chain in which every stage but the ones a test turns on is exact unity.

orvane::ParameterSnapshot neutralSnapshot (bool liveChain)
{
    orvane::ParameterSnapshot s;
    s.chainMode = liveChain ? 1 : 0;
    s.knobs.mixMasterChain = ! liveChain;
    s.knobs.gateOn = s.knobs.punchOn = s.knobs.airOn = false;
    s.eqOn = false;
    s.antiPopPct = 0.0f;
    s.inputGainDb = 0.0f;
    s.satPct = s.dynPct = s.makeupPct = s.subHarmPct = 0.0f;
    s.widthOn = s.reverbOn = false;
    return s;
}

juce::AudioBuffer<float> runChain (const orvane::ParameterSnapshot& s, const juce::AudioBuffer<float>& input,
                                   double rate = fs, orvane::BlockContext* lastContext = nullptr)
{
    orvane::ChainDriver chain ({});
    chain.prepare (rate, 256, s);
    auto out = input;
    inPieces (out, 256, [&] (auto& piece) { chain.process (piece, s); });
    if (lastContext != nullptr)
        *lastContext = chain.getContext();
    return out;
}

/** The first knob value whose mapped sub amount passes target (the mapping is monotonic). */
float subKnobFor (float target, bool liveChain)
{
    orvane::MacroKnobs knobs;
    knobs.subOn = true;
    knobs.mixMasterChain = ! liveChain;
    auto lo = 0.0f, hi = 1.0f;
    for (int i = 0; i < 60; ++i)
    {
        knobs.sub = 0.5f * (lo + hi);
        (orvane::mapMacros (knobs).sub < target ? lo : hi) = knobs.sub;
    }
    return hi;
}
} // namespace

//==============================================================================
// Where each stage runs in the chain.

TEST (SaturationChain, BeastSaturatorNeverActsInMixMaster)
{
    const auto input = sine (2, 4800, 220.0, 0.7f);

    for (const auto live : { false, true })
    {
        auto s = neutralSnapshot (live);
        s.satPct = 1.0f;
        s.knobs.beastOn = true;
        s.knobs.beast = 1.0f;

        s.mixMode = 0;
        const auto transparent = runChain (s, input);
        s.mixMode = 2;
        const auto totalBeast = runChain (s, input);

        if (live)
            EXPECT_GT (maxDifference (transparent, totalBeast), 0.05f) << "Live Performance applies Total Beast";
        else
            EXPECT_EQ (maxDifference (transparent, totalBeast), 0.0f) << "Mix / Master ignores the Beast Mode";

        // The body saturator and the satpct blend still act in both chains.
        EXPECT_GT (maxDifference (transparent, input), 1.0e-3f);
    }
}

TEST (SaturationChain, SatPctZeroLeavesTheDryCopy)
{
    const auto input = sine (2, 2400, 220.0, 0.7f);
    auto s = neutralSnapshot (true);
    s.mixMode = 2;
    s.knobs.beastOn = s.knobs.subOn = true;
    s.knobs.beast = s.knobs.sub = 1.0f;
    s.satPct = 0.0f;
    s.subHarmPct = 0.0f;

    // The output stage always runs, so the reference is the same chain with the saturation
    // switched fully off.
    auto off = s;
    off.saturationOn = false;
    EXPECT_EQ (maxDifference (runChain (s, input), runChain (off, input)), 0.0f);
}

TEST (SaturationChain, SubHarmonicsCutOffAtASubAmountOfThreeHundredths)
{
    // Sub amounts just either side of 0.03, everything else at unity: only the sub harmonics
    // can change the signal.
    const auto input = sine (2, 4800, 80.0, 0.5f);
    for (const auto live : { false, true })
    {
        auto s = neutralSnapshot (live);
        s.subHarmPct = 1.0f;

        // The output stage always runs: the reference is the chain with the Sub knob off.
        const auto reference = runChain (s, input);
        s.knobs.subOn = true;

        s.knobs.sub = subKnobFor (0.0299f, live);
        ASSERT_LT (orvane::mapMacros (s.knobs).sub, 0.03f);
        EXPECT_EQ (maxDifference (runChain (s, input), reference), 0.0f) << "live " << live;

        s.knobs.sub = subKnobFor (0.0301f, live);
        ASSERT_GT (orvane::mapMacros (s.knobs).sub, 0.03f);
        EXPECT_GT (maxDifference (runChain (s, input), reference), 1.0e-5f) << "live " << live;
    }
}

TEST (SaturationChain, BodyAmountCutOff)
{
    // A = m x 0.095 with Sub, Beast and Loud at 0: skipped at A <= 0.0008, i.e. m <= ~0.0084.
    EXPECT_NEAR (orvane::BodySaturator::amountFor (0.5f, 0.2f, 0.1f, 0.3f),
                 0.5 * (0.095 + 0.15 * 0.2 + 0.07 * 0.1 + 0.055 * 0.3), 1.0e-7);
    EXPECT_NEAR (orvane::BodySaturator::amountFor (1.0f, 1.0f, 1.0f, 1.0f), 0.37, 1.0e-6);
    EXPECT_NEAR (orvane::BodySaturator::driveFor (0.5f, 0.5f, 0.5f), 1.38 + 0.26 + 0.14 + 0.09, 1.0e-6);

    const auto input = sine (2, 2400, 150.0, 0.8f);
    const auto render = [&] (float amount)
    {
        orvane::BodySaturator body;
        body.prepare (fs);
        auto out = input;
        body.process (out, amount, 2.0f);
        return out;
    };

    EXPECT_EQ (maxDifference (render (0.0008f), input), 0.0f);
    EXPECT_EQ (maxDifference (render (orvane::BodySaturator::amountFor (0.0084f, 0, 0, 0)), input), 0.0f);
    EXPECT_GT (maxDifference (render (orvane::BodySaturator::amountFor (0.0085f, 0, 0, 0)), input), 0.0f);
}

TEST (SaturationChain, BeastDriveTablesAndWetDrySwitch)
{
    struct Case
    {
        int mixMode;
        float beast, sub, punch;
        double expected;
    } cases[] = {
        { 1, 1.0f, 0.0f, 0.0f, 2.22 },
        { 1, 0.5f, 0.5f, 0.5f, 1.0 + 0.61 + 0.39 + 0.61 },
        { 2, 1.0f, 1.0f, 1.0f, 1.0 + 2.05 + 1.18 + 2.08 },
        { 2, 0.0f, 0.5f, 0.25f, 1.0 + 0.59 + 0.52 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (orvane::BeastSaturator::driveFor (c.mixMode, c.beast, c.sub, c.punch), c.expected, 1.0e-5)
            << "mode " << c.mixMode << " beast " << c.beast;

    const auto atThree = orvane::BeastSaturator::weightsFor (3.0f);
    EXPECT_EQ (atThree.wet, 0.82f);
    EXPECT_EQ (atThree.dry, 0.18f);
    const auto above = orvane::BeastSaturator::weightsFor (std::nextafter (3.0f, 4.0f));
    EXPECT_EQ (above.wet, 0.90f);
    EXPECT_EQ (above.dry, 0.10f);
}

TEST (SaturationChain, ShaperTanhMatchesTheLibraryToTwoUlps)
{
    // Every shaper uses the vectorised tanh; it must be tanh to float precision, four lanes
    // and the scalar tail alike, and never leave the -1..1 range.
    std::vector<float> x;
    for (auto v = -12.0f; v < 12.0f; v += 3.3e-4f)
        x.push_back (v);
    x.insert (x.end(), { 0.0f, -0.0f, 0.625f, -0.625f, 9.0f, 1.0e-30f, 3.0e38f, -3.0e38f });
    std::vector<float> y (x.size());
    orvane::fastTanhScaled (x.data(), y.data(), 1.0f, (int) x.size());

    for (size_t i = 0; i < x.size(); ++i)
    {
        const auto exact = std::tanh ((double) x[i]);
        ASSERT_NEAR (y[i], exact, 1.0e-7 + 1.5e-7 * std::abs (exact)) << "x = " << x[i];
        ASSERT_EQ (y[i], orvane::fastTanh (x[i])) << "lanes and scalar differ at x = " << x[i];
        ASSERT_LE (std::abs (y[i]), 1.0f);
    }
    EXPECT_TRUE (std::isfinite (orvane::fastTanh (std::numeric_limits<float>::quiet_NaN())));
}

//==============================================================================
// Oversampled saturation.

namespace
{
/** Power outside the genuine odd harmonics of a 5 kHz tone (5 and 15 kHz), relative to the
    fundamental, in dB. With a 48000-sample window every component of the (periodic) output
    sits on an exact bin, so no window is needed. */
double aliasingDb (const juce::AudioBuffer<float>& out, int start)
{
    constexpr int n = 48000;
    auto total = 0.0;
    for (int i = start; i < start + n; ++i)
        total += (double) out.getSample (0, i) * out.getSample (0, i) / n;

    const auto fundamental = std::norm (component (out, 0, 5000.0, start, n)) / 2.0;
    const auto third = std::norm (component (out, 0, 15000.0, start, n)) / 2.0;
    auto mean = 0.0;
    for (int i = start; i < start + n; ++i)
        mean += out.getSample (0, i) / n;

    return 10.0 * std::log10 ((total - fundamental - third - mean * mean) / fundamental);
}
} // namespace

TEST (BeastSaturator, OversamplingKeepsAliasingOfAFiveKilohertzToneLow)
{
    const auto drive = orvane::BeastSaturator::driveFor (2, 1.0f, 1.0f, 1.0f); // the hottest Total Beast
    const auto input = sine (2, 72000, 5000.0, 1.0f);

    orvane::BeastSaturator beast;
    beast.prepare (480);
    auto oversampled = input;
    inPieces (oversampled, 480, [&] (auto& piece) { beast.process (piece, drive); });

    // The same shaper at the base rate, for scale.
    auto naive = input;
    const auto w = orvane::BeastSaturator::weightsFor (drive);
    for (int i = 0; i < naive.getNumSamples(); ++i)
    {
        const auto u = naive.getSample (0, i);
        naive.setSample (0, i, w.wet * std::tanh (drive * u) + w.dry * u);
    }

    const auto aliased = aliasingDb (oversampled, 24000);
    const auto aliasedNaive = aliasingDb (naive, 24000);
    RecordProperty ("aliasing_db", std::to_string (aliased));
    RecordProperty ("aliasing_base_rate_db", std::to_string (aliasedNaive));
    std::printf ("[ aliasing ] Total Beast, 5 kHz full scale, 48 kHz: %.1f dB (unoversampled %.1f dB)\n", aliased,
                 aliasedNaive);

    // Measured: -37.4 dB, against -15.0 dB without oversampling. What remains is mostly the
    // drive's harmonics beyond the 4x rate, folded before the half-band filters can act.
    EXPECT_LT (aliased, -35.0);
    EXPECT_LT (aliased, aliasedNaive - 20.0);
}

TEST (BeastSaturator, OversamplerDelayAndReportedLatency)
{
    // At a small level the shaper is unity (0.82 D u + 0.18 u with D = 1), so what remains is
    // the oversampler's own delay, which the chain's reported latency does not include.
    orvane::BeastSaturator beast;
    beast.prepare (256);
    const auto reported = beast.getOversamplerLatency();

    for (const auto hz : { 100.0, 1000.0, 5000.0 })
    {
        auto signal = sine (1, 48000, hz, 1.0e-3f);
        const auto input = signal;
        inPieces (signal, 256, [&] (auto& piece) { beast.process (piece, 1.0f); });

        const auto in = component (input, 0, hz, 24000, 24000);
        const auto out = component (signal, 0, hz, 24000, 24000);
        auto phase = std::arg (in / out);
        if (phase < 0.0)
            phase += 2.0 * pi;
        const auto delaySamples = phase / (2.0 * pi * hz / fs);
        const auto nullResidualDb = 20.0 * std::log10 (std::abs (1.0 - out / in));
        std::printf ("[ oversampler ] %6.0f Hz: delay %.2f samples (reported %.2f), gain %.4f, null residual "
                     "against the dry path %.1f dB\n",
                     hz, delaySamples, reported, std::abs (out / in), nullResidualDb);

        EXPECT_NEAR (std::abs (out / in), 1.0, 0.01) << hz << " Hz";
        EXPECT_GT (delaySamples, 0.5) << hz << " Hz";
        EXPECT_LT (delaySamples, 12.0) << hz << " Hz";
    }
}

//==============================================================================
// Enhancers.

TEST (AirExciter, LevelGainFloorsAtSixteenHundredthsOnSilentHighs)
{
    struct Case
    {
        float envelope;
        float expected;
    } cases[] = {
        { 0.0f, 0.16f },                         // silence above 9.8 kHz
        { 1.0e-8f, 0.16f },                      // 340 x 1e-4 = 0.034, floored
        { 1.0e-6f, 0.34f },                      // 340 x 1e-3
        { 1.0e-5f, 1.0f },                       // 1.075, capped
        { 0.2f / 340.0f * 0.2f / 340.0f, 0.2f }, // just above the floor
    };
    for (const auto& c : cases)
        EXPECT_NEAR (orvane::AirExciter::levelGain (c.envelope), c.expected, 1.0e-5) << "envelope " << c.envelope;

    // A hit with nothing above 9.8 kHz leaves the envelope near 0 and the gain at the floor.
    orvane::AirExciter exciter;
    exciter.prepare (fs);
    auto low = sine (2, 4800, 100.0, 0.8f);
    exciter.process (low, 0.2f, 3.0f);
    EXPECT_LT (exciter.getEnvelope (0), 1.0e-8f);
    EXPECT_EQ (orvane::AirExciter::levelGain (exciter.getEnvelope (0)), 0.16f);
}

TEST (AirExciter, AmountFactors)
{
    using Inputs = orvane::AirExciter::Inputs;
    struct Case
    {
        Inputs in;
        double expected;
    } cases[] = {
        { { 0.5f, true, 0.9f, false, false, 0.0f }, (0.19 * 0.5 + 0.03) * 0.9 * 0.82 },
        { { 0.5f, false, 0.2f, false, true, 0.0f }, (0.19 * 0.5 + 0.03) * 0.62 },
        { { 1.0f, true, 1.0f, true, true, 0.1f }, 0.22 * 0.48 * 0.72 * (1.0 - 0.24) },
        { { 1.0f, true, 1.0f, false, false, 1.0f }, 0.22 * 0.82 * 0.55 }, // cup factor bottoms out
        { { 1.0f, true, 1.5f, false, false, -1.0f }, 0.22 * 0.82 },       // eqpct and cup clamped
    };
    for (const auto& c : cases)
        EXPECT_NEAR (orvane::AirExciter::amountFor (c.in), c.expected, 1.0e-6) << "air " << c.in.air;
    EXPECT_NEAR (orvane::AirExciter::driveFor (0.5f), 4.05, 1.0e-6);
}

TEST (KickSubPulse, FiftyHertzBurstFollowsThePunchAndDecays)
{
    orvane::KickSubPulse pulse;
    pulse.prepare (fs);

    // P = 1, full mix curve, Sub 1: T = 1, L = 0.06; the envelope holds at 1.
    juce::AudioBuffer<float> block (2, 960);
    block.clear();
    pulse.process (block, 1.0f, 1.0f, 1.0f);
    for (int i = 0; i < 960; i += 37)
    {
        const auto expected = 0.06 * std::sin ((i + 1) * 314.159271 / fs);
        ASSERT_NEAR (block.getSample (0, i), expected, 2.0e-6) << i;
        ASSERT_EQ (block.getSample (1, i), block.getSample (0, i));
    }

    // No punch: the envelope decays with the 75 ms time constant while the sine runs on.
    const auto r = std::exp (-1.0 / (0.075 * fs));
    const auto phaseBefore = pulse.getPhase();
    block.clear();
    pulse.process (block, 0.0f, 1.0f, 0.0f);
    EXPECT_NEAR (pulse.getEnvelope(), std::pow (r, 960.0), 1.0e-4);
    const auto level = 0.06 * 0.35;
    EXPECT_NEAR (block.getSample (0, 99), std::sin (phaseBefore + 100 * 314.159271 / fs) * std::pow (r, 100.0) * level,
                 2.0e-6);

    // "adaptivehit" off: only the decay, over the whole block at once; the phase holds.
    const auto envelope = pulse.getEnvelope();
    const auto phase = pulse.getPhase();
    pulse.decay (480);
    EXPECT_NEAR (pulse.getEnvelope(), envelope * std::pow (r, 480.0), 1.0e-6);
    EXPECT_EQ (pulse.getPhase(), phase);

    // The target is P x mix curve, clamped to 1; a mono block gets channel 0 only.
    orvane::KickSubPulse half;
    half.prepare (fs);
    juce::AudioBuffer<float> mono (1, 48);
    mono.clear();
    half.process (mono, 0.8f, 0.5f, 0.0f);
    EXPECT_NEAR (half.getEnvelope(), 0.4, 1.0e-6);
}

//==============================================================================
// Multiband dynamics.

namespace
{
/** The analog Butterworth prototypes at the prewarped frequency: what a bilinear design with
    prewarping must give at f. */
double prototypeMagnitude (bool highPass, double f, double corner, double q)
{
    const auto omega = std::tan (pi * f / fs) / std::tan (pi * corner / fs);
    const auto denominator = std::abs (std::complex<double> (1.0 - omega * omega, omega / q));
    return (highPass ? omega * omega : 1.0) / denominator;
}

orvane::MultibandDynamics::Settings unitySettings (std::array<float, 3> gains)
{
    orvane::MultibandDynamics::Settings s;
    for (auto& c : s.compressors)
        c = { 0.0f, 1.0f, 10.0f, 100.0f }; // ratio 1: the compressors pass every band unchanged
    s.limitersEnabled = false;
    s.bandGains = gains;
    return s;
}

double bandGainAt (orvane::MultibandDynamics::Settings settings, double hz, float amplitude = 0.25f)
{
    orvane::MultibandDynamics engine;
    engine.prepare (fs, 256);
    auto signal = sine (2, 24000, hz, amplitude);
    const auto input = signal;
    inPieces (signal, 256,
              [&] (auto& piece)
              {
                  engine.apply (settings);
                  engine.process (piece);
              });
    return std::abs (component (signal, 1, hz, 12000, 12000)) / std::abs (component (input, 1, hz, 12000, 12000));
}
} // namespace

TEST (MultibandDynamics, BandSplitMatchesTheButterworthPrototypes)
{
    for (const auto voiceMode : { false, true })
    {
        const auto f1 = voiceMode ? 180.0 : 160.0;
        const auto f2 = voiceMode ? 3200.0 : 2900.0;

        for (const auto hz : { 40.0, 160.0, 500.0, 1000.0, 2900.0, 6000.0, 12000.0 })
        {
            const auto lp1 = prototypeMagnitude (false, hz, f1, 0.707);
            const auto hp1 = prototypeMagnitude (true, hz, f1, 0.707);
            const auto lp2 = prototypeMagnitude (false, hz, f2, 0.707);
            const auto hp2 = prototypeMagnitude (true, hz, f2, 0.707);

            auto settings = unitySettings ({ 1.0f, 0.0f, 0.0f });
            settings.crossoverLowHz = f1;
            settings.crossoverHighHz = f2;
            EXPECT_NEAR (bandGainAt (settings, hz), lp1, 2.0e-3) << "low band at " << hz << " voice " << voiceMode;
            settings.bandGains = { 0.0f, 1.0f, 0.0f };
            EXPECT_NEAR (bandGainAt (settings, hz), hp1 * lp2, 2.0e-3) << "mid band at " << hz;
            settings.bandGains = { 0.0f, 0.0f, 1.0f };
            EXPECT_NEAR (bandGainAt (settings, hz), hp1 * hp2, 2.0e-3) << "high band at " << hz;
        }
    }

    // The crossovers are not phase-compensated: the plain sum is not the input near f1.
    EXPECT_GT (std::abs (bandGainAt (unitySettings ({ 1.0f, 1.0f, 1.0f }), 160.0) - 1.0), 0.05);
}

TEST (MultibandDynamics, SteadySineAboveThresholdIsCompressedByTheBandRatio)
{
    struct Case
    {
        float ratio, thresholdDb;
    } cases[] = { { 4.0f, -24.0f }, { 2.0f, -20.0f }, { 1.5f, -30.0f } };

    for (const auto& c : cases)
    {
        auto settings = unitySettings ({ 0.0f, 1.0f, 0.0f });
        settings.compressors[orvane::MultibandDynamics::mid] = { c.thresholdDb, c.ratio, 1.0f, 165.0f };

        // A 1 kHz sine at -6 dBFS: the mid band passes it at |HP1 x LP2|; with a fast attack
        // and a slow release the peak envelope sits at the band's peak level.
        const auto bandLevelDb = 20.0
                                 * std::log10 (0.5 * prototypeMagnitude (true, 1000.0, 160.0, 0.707)
                                               * prototypeMagnitude (false, 1000.0, 2900.0, 0.707));
        const auto expectedOutDb = c.thresholdDb + (bandLevelDb - c.thresholdDb) / c.ratio;
        const auto measuredOutDb = 20.0 * std::log10 (0.5 * bandGainAt (settings, 1000.0, 0.5f));
        EXPECT_NEAR (measuredOutDb, expectedOutDb, 0.75) << "ratio " << c.ratio;
    }
}

TEST (MultibandDynamics, SettingsTables)
{
    using Engine = orvane::MultibandDynamics;

    // Live Performance, every macro at 0: the mapping's Live offsets leave smack at 0.06 and
    // air at 0.07, which reach the mid ratio and two band gains.
    orvane::MacroKnobs knobs;
    knobs.mixMasterChain = false;
    const auto amounts = orvane::mapMacros (knobs);
    ASSERT_NEAR (amounts.smack, 0.06f, 1.0e-6f);
    ASSERT_NEAR (amounts.air, 0.07f, 1.0e-6f);

    Engine::Inputs live;
    live.mixMasterChain = false;
    live.homeVenue = false;
    live.smack = amounts.smack;
    live.air = amounts.air;
    auto s = Engine::settingsFor (live);
    EXPECT_NEAR (s.compressors[Engine::low].ratio, 1.18, 1.0e-6);
    EXPECT_NEAR (s.compressors[Engine::mid].ratio, 1.28 + 0.10 * 0.06, 1.0e-6);
    EXPECT_NEAR (s.compressors[Engine::high].ratio, 1.32, 1.0e-6);
    EXPECT_NEAR (s.compressors[Engine::mid].attackMs, 22.0 - 14.2 * 0.06, 1.0e-5);
    EXPECT_EQ (s.compressors[Engine::low].releaseMs, 170.0f); // Stage venue
    EXPECT_EQ (s.bandGains[Engine::low], 1.0f);
    EXPECT_NEAR (s.bandGains[Engine::mid], 1.0 + 0.30 * 0.06, 1.0e-6);
    EXPECT_NEAR (s.bandGains[Engine::high], 1.0 + 0.16 * 0.07, 1.0e-6);
    EXPECT_TRUE (s.limitersEnabled);
    EXPECT_EQ (s.crossoverLowHz, 160.0);
    EXPECT_EQ (s.crossoverHighHz, 2900.0);

    // Mix / Master, Loud 1: LX = 0.62. (The high ratio's cap of 1.22 + 0.4 LX is never reached:
    // 0.52 x the raw ratio stays below it for every amount.)
    Engine::Inputs mm;
    mm.loud = 1.0f;
    mm.sub = 0.5f;
    mm.detail = 1.0f;
    mm.smart = 1.0f; // ignored in Mix / Master
    s = Engine::settingsFor (mm);
    EXPECT_FALSE (s.limitersEnabled);
    EXPECT_NEAR (s.compressors[Engine::low].thresholdDb, -22.0 + 3.5 * 0.62, 1.0e-5);
    EXPECT_NEAR (s.compressors[Engine::low].ratio, 1.12, 1.0e-6); // 0.52 x 1.5024 = 0.78, clamped up
    EXPECT_NEAR (s.compressors[Engine::mid].thresholdDb, -24.0 + 8.0 * 0.62, 1.0e-5);
    EXPECT_NEAR (s.compressors[Engine::high].ratio, 0.52 * (1.32 + 0.88 * 0.62 + 0.48), 1.0e-6);
    EXPECT_EQ (s.compressors[Engine::high].attackMs, 8.5f);
    EXPECT_EQ (s.compressors[Engine::low].releaseMs, 220.0f);
    EXPECT_NEAR (s.bandGains[Engine::low], 1.06, 1.0e-6);
    EXPECT_NEAR (s.bandGains[Engine::high], 1.10, 1.0e-6);
    // The limiter settings follow Limiter Speed and Sub even while the limiters sit out.
    EXPECT_NEAR (s.limiters[Engine::low].thresholdDb, -1.8 - 0.8, 1.0e-5);
    EXPECT_NEAR (s.limiters[Engine::low].releaseMs, 105.0, 1.0e-4);

    // Live voice mode, Loud 1, Beast 1, Home: clamps at the Live maxima and the voice columns.
    Engine::Inputs voice;
    voice.mixMasterChain = false;
    voice.voiceMode = true;
    voice.homeVenue = true;
    voice.lookahead = 2;
    voice.loud = voice.beast = voice.smart = voice.detail = voice.smack = 1.0f;
    s = Engine::settingsFor (voice);
    EXPECT_NEAR (s.compressors[Engine::low].ratio, 1.18 + 0.52 + 0.22 * 0.62, 1.0e-5);
    EXPECT_NEAR (s.compressors[Engine::mid].ratio, 1.28 + 0.72 + 0.38 + 0.24 * 0.62 + 0.10, 1.0e-5);
    EXPECT_NEAR (s.compressors[Engine::high].ratio, 1.32 + 0.88 + 0.55 + 0.48, 1.0e-5);
    EXPECT_EQ (s.compressors[Engine::mid].attackMs, 12.0f);
    EXPECT_EQ (s.compressors[Engine::high].attackMs, 4.2f);
    EXPECT_EQ (s.compressors[Engine::mid].releaseMs, 142.0f);
    EXPECT_EQ (s.compressors[Engine::high].releaseMs, 86.0f);
    EXPECT_EQ (s.crossoverLowHz, 180.0);
    EXPECT_EQ (s.crossoverHighHz, 3200.0);
    EXPECT_NEAR (s.limiters[Engine::mid].thresholdDb, -2.8, 1.0e-6);
    EXPECT_NEAR (s.limiters[Engine::high].thresholdDb, -3.2, 1.0e-6);
    EXPECT_NEAR (s.bandGains[Engine::mid], 1.22, 1.0e-6);
}

//==============================================================================
// Makeup gain and glue compressor.

TEST (MakeupGain, MicrophoneWeightsAndUnityAtZero)
{
    using orvane::MakeupGain;

    // "makeuppct" 0 is exactly unity, whatever else is set.
    for (const auto voice : { false, true })
        EXPECT_EQ (MakeupGain::gainFor ({ voice, true, 1, 1.0f, 1.0f, 0.0f }), 1.0f);

    // Through the chain: 0 makes the microphone weight irrelevant, and the gain reaches the
    // output. The output stage always runs (its final low-pass and clip), so the chain is
    // compared with itself rather than with the input.
    const auto input = sine (2, 960, 200.0, 0.1f);
    auto s = neutralSnapshot (false);
    s.mic = 1;
    s.knobs.loudOn = true;
    s.knobs.loudness = 0.5f;
    orvane::BlockContext context;
    const auto unity = runChain (s, input, fs, &context);
    EXPECT_EQ (context.makeupGain, 1.0f);
    auto otherMic = s;
    otherMic.mic = 7;
    EXPECT_EQ (maxDifference (runChain (otherMic, input), unity), 0.0f);

    s.makeupPct = 1.0f;
    const auto gained = runChain (s, input, fs, &context);
    EXPECT_GT (context.makeupGain, 1.05f);
    const auto rms = [] (const juce::AudioBuffer<float>& b) { return b.getRMSLevel (1, 480, 480); };
    EXPECT_NEAR (rms (gained) / rms (unity), context.makeupGain, 0.01 * context.makeupGain);

    // Weights by name, looked up through their "mic" indices.
    struct Mic
    {
        int index;
        double weight;
    } mics[] = { { 0, 0.0 },   { 1, 0.10 },  { 2, 0.0 },   { 3, 0.05 },  { 4, 0.04 },
                 { 5, 0.06 },  { 6, 0.03 },  { 7, 0.02 },  { 8, 0.06 },  { 9, 0.06 },
                 { 10, 0.05 }, { 11, 0.07 }, { 12, 0.05 }, { 13, 0.04 }, { 14, 0.0 } };
    for (const auto& mic : mics)
    {
        const auto loud = 0.5, sub = 0.25, pct = 0.62;
        const auto b = 1.02 + 0.2 * loud + 0.08 * sub;
        const auto m = 1.02 + 0.07 * sub + 0.05 * loud + 0.04 * mic.weight;
        EXPECT_NEAR (MakeupGain::gainFor ({ false, false, mic.index, (float) loud, (float) sub, (float) pct }),
                     1.0 + pct * (m * b - 1.0), 1.0e-6)
            << "mic " << mic.index;

        const auto bv = 1.04 + 0.18 * loud;
        const auto mv = 1.0 + 0.05 * mic.weight - 0.0033;
        EXPECT_NEAR (MakeupGain::gainFor ({ true, true, mic.index, (float) loud, (float) sub, 1.0f }), mv * bv, 1.0e-6)
            << "voice mode, mic " << mic.index;
    }
}

TEST (GlueCompressor, SkippedBesideTheMultibandStageFromItsDynPctThreshold)
{
    const auto input = sine (2, 2400, 300.0, 0.6f);

    struct Case
    {
        bool wildcardOnly;
        float dynPct;
        bool multibandRuns;
        double glueWeight; // 0: the glue is skipped
    } cases[] = {
        { false, 0.34f, true, 0.35 * 0.34 },
        { false, 0.36f, true, 0.0 },
        { false, 1.0f, true, 0.0 },
        { true, 0.5f, false, 0.5 }, // no multiband stage in wildcard-only mode: full weight
    };

    for (const auto& c : cases)
    {
        auto s = neutralSnapshot (false);
        s.dynPct = c.dynPct;
        s.wildcardMode = c.wildcardOnly;
        orvane::BlockContext context;
        runChain (s, input, fs, &context);
        EXPECT_EQ (context.multibandRan, c.multibandRuns) << "dynpct " << c.dynPct;
        EXPECT_NEAR (context.glueWeight, c.glueWeight, 1.0e-6) << "dynpct " << c.dynPct;
    }

    // Dynamics fully off: neither runs.
    auto off = neutralSnapshot (false);
    off.dynPct = 0.2f;
    off.dynamicsOn = false;
    orvane::BlockContext context;
    runChain (off, input, fs, &context);
    EXPECT_FALSE (context.multibandRan);
    EXPECT_EQ (context.glueWeight, 0.0f);

    const auto mm = orvane::GlueCompressor::settingsFor (0.5f, 1.0f, true);
    EXPECT_NEAR (mm.thresholdDb, 3.7 * 0.5 - 20.5, 1.0e-5);
    EXPECT_NEAR (mm.ratio, 1.12 + 0.14, 1.0e-6);
    const auto live = orvane::GlueCompressor::settingsFor (0.5f, 1.0f, false);
    EXPECT_NEAR (live.ratio, 1.26 + 0.31 + 0.17, 1.0e-6);
}

//==============================================================================
// Robustness across sample rates and layouts.

TEST (SaturationChain, EveryStageStaysFiniteAtOddRatesAndInMono)
{
    auto s = neutralSnapshot (true);
    s.satPct = s.dynPct = s.makeupPct = s.subHarmPct = 1.0f;
    s.mixMode = 2;
    s.knobs.airOn = s.knobs.subOn = s.knobs.beastOn = s.knobs.loudOn = true;
    s.knobs.air = s.knobs.sub = s.knobs.beast = s.knobs.loudness = 1.0f;

    for (const auto rate : { 8000.0, 22050.0, 44100.0, 192000.0 })
        for (const auto channels : { 1, 2 })
        {
            auto input = sine (channels, 4000, 60.0, 0.9f);
            input.addFrom (0, 0, sine (1, 4000, 7000.0, 0.3f), 0, 0, 4000);
            const auto out = runChain (s, input, rate);
            EXPECT_TRUE (std::isfinite (out.getMagnitude (0, 4000))) << rate << " Hz, " << channels << " ch";
            EXPECT_LT (out.getMagnitude (0, 4000), 4.0f) << rate << " Hz, " << channels << " ch";
            EXPECT_GT (out.getMagnitude (0, 3000, 1000), 0.05f) << rate << " Hz, " << channels << " ch";
        }
}
