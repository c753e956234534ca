#include <gtest/gtest.h>

#include "dsp/chain/ChainDriver.h"
#include "dsp/colour/Enhancers.h"
#include "dsp/blocks/FastTanh.h"
#include "dsp/dynamics/GlueCompressor.h"
#include "dsp/chain/MacroMapping.h"
#include "dsp/dynamics/MultibandDynamics.h"
#include "dsp/colour/Saturation.h"

#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <vector>

#include "support/ChainTestHelpers.h"
#include "support/DriverTestHelpers.h"

using namespace chaintest;
using drivertest::maxDifference;

namespace
{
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
        s.saturationMix = 1.0f;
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

TEST (SaturationChain, SaturationMixZeroLeavesTheDryCopy)
{
    const auto input = sine (2, 2400, 220.0, 0.7f);
    auto s = neutralSnapshot (true);
    s.mixMode = 2;
    s.knobs.beastOn = s.knobs.subOn = true;
    s.knobs.beast = s.knobs.sub = 1.0f;
    s.saturationMix = 0.0f;
    s.subHarmonicsAmount = 0.0f;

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
        s.subHarmonicsAmount = 1.0f;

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
    // Every shaper uses the vectorised tanh; it must be tanh to float precision, eight lanes
    // (where the processor has AVX2), four lanes and the scalar tail alike, and never leave
    // the -1..1 range.
    std::vector<float> x;
    for (auto v = -12.0f; v < 12.0f; v += 3.3e-4f)
        x.push_back (v);
    x.insert (x.end(), { 0.0f, -0.0f, 0.625f, -0.625f, 9.0f, 1.0e-30f, 3.0e38f, -3.0e38f });
    std::vector<float> y (x.size()), four (x.size());
    orvane::fastTanhScaled (x.data(), y.data(), 1.0f, (int) x.size());
    orvane::fasttanh::scaledFourLanes (x.data(), four.data(), 1.0f, (int) x.size());

    for (size_t i = 0; i < x.size(); ++i)
    {
        const auto exact = std::tanh ((double) x[i]);
        ASSERT_NEAR (y[i], exact, 1.0e-7 + 1.5e-7 * std::abs (exact)) << "x = " << x[i];
        ASSERT_EQ (y[i], orvane::fastTanh (x[i])) << "lanes and scalar differ at x = " << x[i];
        ASSERT_EQ (four[i], y[i]) << "four lanes and the machine's widest differ at x = " << x[i];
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

TEST (BeastSaturator, OversamplerDelayIsItsFigureAtLowFrequencies)
{
    // At a small level the shaper is unity (0.82 D u + 0.18 u with D = 1), so what remains is
    // the oversampler's own delay: its figure (4.43 samples, which the chain's latency counts)
    // at low frequencies, a little more toward the top.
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
        EXPECT_NEAR (delaySamples, reported, hz < 2000.0 ? 0.01 : 0.1) << hz << " Hz";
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
// Robustness across sample rates and layouts.

TEST (SaturationChain, EveryStageStaysFiniteAtOddRatesAndInMono)
{
    auto s = neutralSnapshot (true);
    s.saturationMix = s.dynamicsMix = s.makeupScale = s.subHarmonicsAmount = 1.0f;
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
