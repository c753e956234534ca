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

    s.makeupScale = 1.0f;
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

TEST (GlueCompressor, SkippedBesideTheMultibandStageFromItsDynamicsMixThreshold)
{
    const auto input = sine (2, 2400, 300.0, 0.6f);

    struct Case
    {
        bool wildcardOnly;
        float dynamicsMix;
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
        s.dynamicsMix = c.dynamicsMix;
        s.wildcardMode = c.wildcardOnly;
        orvane::BlockContext context;
        runChain (s, input, fs, &context);
        EXPECT_EQ (context.multibandRan, c.multibandRuns) << "dynpct " << c.dynamicsMix;
        EXPECT_NEAR (context.glueWeight, c.glueWeight, 1.0e-6) << "dynpct " << c.dynamicsMix;
    }

    // Dynamics fully off: neither runs.
    auto off = neutralSnapshot (false);
    off.dynamicsMix = 0.2f;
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
