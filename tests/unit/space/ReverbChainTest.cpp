// The reverbs inside the chain: which settings let a tail through, and the ducking measure the
// driver hands on.

#include <gtest/gtest.h>

#include "support/DriverTestHelpers.h"
#include "dsp/chain/ChainDriver.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

/** Energy of what leaves the chain in the second after a short burst has ended. */
double tailEnergyAfterBurst (KavriProcessor& processor)
{
    juce::AudioBuffer<float> signal (2, (int) rate * 2);
    signal.clear();
    const auto burst = drivertest::percussiveTake (2, (int) (0.25 * rate), rate);
    for (int ch = 0; ch < 2; ++ch)
        signal.copyFrom (ch, 0, burst, ch, 0, burst.getNumSamples());

    const auto out = drivertest::run (processor, signal, blockSize);
    auto energy = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = (int) (0.5 * rate); i < (int) (1.5 * rate); ++i)
            energy += (double) out.getSample (ch, i) * out.getSample (ch, i);
    return energy;
}
} // namespace

TEST (ReverbChain, TailsRunOnlyWhereTheStageAndTheirMacrosAllowThem)
{
    // Mix Clean runs the Flavour hall; "live" is added so that both reverbs are heard.
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, float>> settings;
        bool tail;
    };
    const std::vector<Case> cases = {
        { "both reverbs", {}, true },
        { "Live only", { { "flavourknobon", 0.0f } }, true },
        { "Flavour only", { { "liveknobon", 0.0f } }, true },
        { "both macros off", { { "flavourknobon", 0.0f }, { "liveknobon", 0.0f } }, false },
        { "reverb switch off", { { "reverbon", 0.0f } }, false },
        { "voice mode", { { "voicemode", 1.0f } }, false },
        { "wildcard only", { { "wildcardmode", 1.0f }, { "wildcardhybridfx", 0.0f } }, false },
        { "wildcard with hybrid FX", { { "wildcardmode", 1.0f }, { "wildcardhybridfx", 1.0f } }, true },
        { "revpct at 0", { { "revpct", 0.0f } }, false },
    };

    auto reference = 0.0;
    for (const auto& c : cases)
    {
        KavriProcessor processor;
        processor.loadMixCleanPreset();
        drivertest::set (processor, "live", 0.6f);
        drivertest::set (processor, "liveknobon", 1.0f);
        for (const auto& [id, value] : c.settings)
            drivertest::set (processor, id, value);
        processor.prepareToPlay (rate, blockSize);

        const auto energy = tailEnergyAfterBurst (processor);
        if (reference == 0.0)
            reference = energy;

        if (c.tail)
            EXPECT_GT (energy, 1.0e-3 * reference) << c.what;
        else
            EXPECT_LT (energy, 1.0e-4 * reference) << c.what;
    }
    EXPECT_GT (reference, 1.0e-4);
}

TEST (ReverbChain, SwitchingReverbOffFadesTheTailInsteadOfCuttingIt)
{
    KavriProcessor processor;
    processor.loadMixCleanPreset();
    drivertest::set (processor, "flavour", 1.0f);
    processor.prepareToPlay (rate, 64);

    // Build a tail, then switch off with the tail sounding.
    juce::AudioBuffer<float> burst = drivertest::percussiveTake (2, (int) (0.5 * rate), rate);
    drivertest::run (processor, burst, 64);
    drivertest::set (processor, "reverbon", 0.0f);

    juce::AudioBuffer<float> silence (2, (int) (0.3 * rate));
    silence.clear();
    const auto out = drivertest::run (processor, silence, 64);

    // The switch's fade (a 20 ms time constant, per block) shrinks the tail block by block; once
    // the factor is down to 0.001 the reverbs stop and nothing more comes out but what the
    // input's 2 Hz DC blocker still settles, far under -120 dBFS.
    const auto first = out.getMagnitude (0, 0, 64);
    const auto middle = out.getMagnitude (0, 384, 64);
    EXPECT_GT (first, 0.0f);
    EXPECT_GT (middle, 0.05f * first);
    EXPECT_LT (middle, first);
    EXPECT_LT (out.getMagnitude (0, (int) (0.2 * rate), (int) (0.1 * rate)), 1.0e-6f);
}

TEST (ReverbChain, TheDriverMeasuresDuckLevelAndEnergyBeforeTheReverbsEvenWhenTheyAreSkipped)
{
    // Wildcard-only mode with dynamics, EQ and makeup off: nothing before the reverbs changes the block, and
    // the reverbs themselves are skipped, yet the measurement is there for the auto-gain.
    orvane::ParameterSnapshot snapshot;
    snapshot.wildcardMode = true;
    snapshot.wildcardHybridFx = false;
    snapshot.dynamicsOn = false;
    snapshot.eqOn = false;
    snapshot.makeupPct = 0.0f;

    struct Case
    {
        float amplitude;
        bool voiceMode;
        float duck;
    };
    for (const auto c : { Case { 0.02f, false, 0.12f }, Case { 0.02f, true, 0.08f }, Case { 0.3f, false, 0.96f } })
    {
        snapshot.voiceMode = c.voiceMode;
        orvane::ChainDriver chain ({});
        chain.prepare (rate, 128, snapshot);

        // A square wave (RMS equals amplitude). The ducking level is measured over analysis
        // windows of 512 samples at 48 kHz: read at the end of the second one, which the delay
        // the chain carries for the oversamplers no longer reaches.
        juce::AudioBuffer<float> block (2, 128);
        for (int pass = 0; pass < 8; ++pass)
        {
            for (int i = 0; i < 128; ++i)
            {
                const auto sign = i % 2 == 0 ? 1.0f : -1.0f;
                block.setSample (0, i, sign * c.amplitude);
                block.setSample (1, i, sign * 0.5f * c.amplitude);
            }
            chain.process (block, snapshot);
        }

        EXPECT_NEAR (chain.getContext().duckLevel, c.duck, 1.0e-6f);
        const auto a = (double) c.amplitude;
        EXPECT_NEAR (chain.getContext().preReverbEnergySum, 128.0 * (a * a + 0.25 * a * a) / 2.0, 1.0e-9);
    }
}
