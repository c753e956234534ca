// The reverbs inside the chain: which settings let a tail through, and the ducking measure the
// driver hands on.

#include <gtest/gtest.h>

#include "support/DriverTestHelpers.h"
#include "dsp/chain/ChainDriver.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

/** The audible part of a channel: a second-order 20 Hz high-pass, run in double. What the
    chain's 2 Hz offset blockers settle after a burst lies far below it. */
std::vector<double> audible (const juce::AudioBuffer<float>& audio, int channel)
{
    const auto w = std::tan (juce::MathConstants<double>::pi * 20.0 / rate);
    const auto norm = 1.0 / (1.0 + std::sqrt (2.0) * w + w * w);
    const auto b0 = norm, b1 = -2.0 * norm, b2 = norm;
    const auto a1 = 2.0 * (w * w - 1.0) * norm, a2 = (1.0 - std::sqrt (2.0) * w + w * w) * norm;
    std::vector<double> out ((size_t) audio.getNumSamples());
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const auto x = (double) audio.getSample (channel, i);
        const auto y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        out[(size_t) i] = y;
    }
    return out;
}

/** Energy of what is heard from the chain in the second after a short burst has ended. */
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
    {
        const auto heard = audible (out, ch);
        for (int i = (int) (0.5 * rate); i < (int) (1.5 * rate); ++i)
            energy += heard[(size_t) i] * heard[(size_t) i];
    }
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

TEST (ReverbChain, TheHostIsToldHowLongTheEngagedReverbsRing)
{
    // The tail is the longer engaged reverb's decay to -60 dB plus its pre-delay, from the
    // parameters themselves: the Live room's decay times the legacy "revdecay" scale (clamped
    // 0.3..8 s), the Flavour hall's times max(0.96, that scale) (0.3..45 s) and its own 1.28.
    const auto plain = [] (KavriProcessor& p, const char* id)
    { return (double) orvane::params::readPlain (p.apvts, id); };
    const auto legacyScale = [&] (KavriProcessor& p) { return std::clamp (plain (p, "revdecay") / 2.1, 0.78, 1.22); };
    const auto liveTail = [&] (KavriProcessor& p) {
        return std::clamp (plain (p, "revlivedecay") * legacyScale (p), 0.3, 8.0)
               + plain (p, "revlivepredelay") / 1000.0;
    };
    const auto flavourTail = [&] (KavriProcessor& p)
    {
        return std::clamp (std::max (0.96, legacyScale (p)) * plain (p, "revflavourdecay"), 0.3, 45.0) * 1.28
               + plain (p, "revflavourpredelay") / 1000.0;
    };

    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, float>> settings;
        int expected; // 0 none, 1 Live, 2 Flavour, 3 the longer of both
    };
    const std::vector<Case> cases = {
        { "both reverbs, a long hall", { { "live", 0.6f }, { "liveknobon", 1.0f }, { "revflavourdecay", 12.0f } }, 3 },
        { "both reverbs, a long room",
          { { "live", 0.6f }, { "liveknobon", 1.0f }, { "revlivedecay", 7.5f }, { "revflavourdecay", 1.0f } },
          3 },
        { "Live only", { { "live", 0.6f }, { "liveknobon", 1.0f }, { "flavourknobon", 0.0f } }, 1 },
        { "Flavour only", { { "liveknobon", 0.0f }, { "revflavourpredelay", 80.0f } }, 2 },
        { "both macros off", { { "flavourknobon", 0.0f }, { "liveknobon", 0.0f } }, 0 },
        { "reverb switch off", { { "reverbon", 0.0f } }, 0 },
        { "voice mode", { { "voicemode", 1.0f } }, 0 },
        { "revpct at 0", { { "revpct", 0.0f } }, 0 },
    };

    for (const auto& c : cases)
    {
        KavriProcessor processor;
        processor.loadMixCleanPreset();
        for (const auto& [id, value] : c.settings)
            drivertest::set (processor, id, value);

        const auto expected = c.expected == 0   ? 0.0
                              : c.expected == 1 ? liveTail (processor)
                              : c.expected == 2 ? flavourTail (processor)
                                                : std::max (liveTail (processor), flavourTail (processor));
        EXPECT_NEAR (processor.getTailLengthSeconds(), expected, 1.0e-5) << c.what;
    }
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

    // The switch's fade (a 20 ms time constant) shrinks the tail block by block; once the
    // factor is down to 0.001 the reverbs stop and nothing more is heard: what the chain's
    // 2 Hz offset blockers still settle lies below 20 Hz and under -60 dBFS (above 20 Hz,
    // under -100 dBFS).
    const auto first = out.getMagnitude (0, 0, 64);
    const auto middle = out.getMagnitude (0, 384, 64);
    EXPECT_GT (first, 0.0f);
    EXPECT_GT (middle, 0.05f * first);
    EXPECT_LT (middle, first);
    const auto heard = audible (out, 0);
    auto late = 0.0;
    for (auto i = (size_t) (0.2 * rate); i < (size_t) (0.3 * rate); ++i)
        late = std::max (late, std::abs (heard[i]));
    EXPECT_LT (late, 1.0e-5);
    EXPECT_LT (out.getMagnitude (0, (int) (0.2 * rate), (int) (0.1 * rate)), 1.0e-3f);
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
    snapshot.makeupScale = 0.0f;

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
