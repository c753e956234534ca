#include <gtest/gtest.h>

#include "support/DriverTestHelpers.h"
#include "support/EqTestSupport.h"
#include "dsp/chain/MacroMapping.h"
#include "dsp/tone/VoiceEq.h"

#include <cmath>
#include <vector>

using namespace eqtest;

namespace
{
constexpr double fs = 48000.0;

orvane::MacroAmounts amountsWithEveryMacroAtZero (bool mixMasterChain)
{
    orvane::MacroKnobs knobs; // toggles off: every macro knob contributes 0
    knobs.transientSustain = 0.0f;
    knobs.mixMasterChain = mixMasterChain;
    return orvane::mapMacros (knobs);
}

/** Designs a voice EQ for these tone targets and lets its glides settle on silence. */
struct DesignedEq
{
    DesignedEq (const orvane::ToneTargets& tone, const orvane::VoiceEqDesign& design)
    {
        eq.prepare (fs);
        eq.design (tone, design);
        auto& bank = eq.getAnalogEq();
        for (int i = 0; i < 1000; ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                bank.processLive (ch, 0.0f);
                bank.processFeedbackNotches (ch, 0.0f);
            }
    }

    orvane::VoiceEq eq;
};

struct ExpectedCurve
{
    std::vector<Biquad> sections;

    double magnitudeAt (double hz) const
    {
        std::complex<double> h = 1.0;
        for (const auto& s : sections)
            h *= s.at (hz, fs);
        return std::abs (h);
    }
};

void expectMagnitudes (const std::function<double (double)>& process, const ExpectedCurve& expected, const char* what)
{
    // 0.01 dB: the float section output and the 1e-4 test impulse (tanh is linear there to
    // 1e-9) leave the response within a few thousandths of a dB of the formulas.
    for (const auto hz : { 30.0, 68.0, 76.0, 96.0, 134.0, 250.0, 400.0, 1000.0, 2200.0, 2600.0, 8052.0, 16000.0 })
        EXPECT_NEAR (db (measuredMagnitude (process, hz, fs)), db (expected.magnitudeAt (hz)), 0.01)
            << what << " at " << hz << " Hz";
}
} // namespace

//==============================================================================
TEST (VoiceTone, MixMasterFlatWithEveryMacroAtZeroIsTheWorkedCase)
{
    const auto amounts = amountsWithEveryMacroAtZero (true);
    ASSERT_NEAR (amounts.air, 0.03f, 1.0e-6f);

    orvane::VoiceToneInputs in;
    in.mixMasterChain = true;
    in.mic = 0;
    const auto t = orvane::computeToneTargets (in, amounts);

    EXPECT_DOUBLE_EQ (t.highPassHz, 68.0);
    EXPECT_TRUE (t.secondHighPass());
    EXPECT_DOUBLE_EQ (t.lowBodyDb, 0.0);
    EXPECT_FALSE (t.lowBodyActive());
    EXPECT_NEAR (t.lowMidDb, -0.35, 1.0e-9);
    EXPECT_NEAR (t.presenceDb, 0.45, 1.0e-9);
    EXPECT_DOUBLE_EQ (t.presenceHz, 2600.0);
    EXPECT_NEAR (t.airDb, 0.0705, 1.0e-7);
    EXPECT_NEAR (t.airHz, 8052.0, 1.0e-4);

    // Both high-passes at 68 Hz, no low body, the low-mid, presence and air sections.
    const ExpectedCurve curve { { highPass (68.0, 0.707, fs), highPass (68.0, 0.707, fs), peak (400.0, 0.82, -0.35, fs),
                                  peak (2600.0, 0.78, 0.45, fs), highShelf (8052.0, 0.72, 0.0705, fs) } };
    DesignedEq designed (t, {});
    for (int ch = 0; ch < 2; ++ch)
        expectMagnitudes ([&] (double x) { return designed.eq.getAnalogEq().processLive (ch, (float) x); }, curve,
                          ch == 0 ? "left" : "right");
}

TEST (VoiceTone, VoiceModeHasOneHighPassAt134HzOrAbove)
{
    const auto amounts = amountsWithEveryMacroAtZero (true);

    orvane::VoiceToneInputs in;
    in.voiceMode = true;
    in.popFilter = true; // the pop filter takes 4 Hz off: the lowest voice-mode corner
    in.mic = 0;
    const auto t = orvane::computeToneTargets (in, amounts);

    EXPECT_DOUBLE_EQ (t.highPassHz, 134.0);
    EXPECT_FALSE (t.secondHighPass());
    EXPECT_FALSE (t.lowBodyActive());

    // Hand-derived: presence 0.9 + 0.9 (pop filter) at 2200 Hz; low-mid -0.6 - 0.5; air
    // 2.05 x 0.03 + 0.6 at 8052 Hz.
    const ExpectedCurve curve { { highPass (134.0, 0.707, fs), peak (400.0, 0.82, -1.1, fs),
                                  peak (2200.0, 0.78, 1.8, fs), highShelf (8052.0, 0.72, 0.0615 + 0.6, fs) } };
    DesignedEq designed (t, {});
    expectMagnitudes ([&] (double x) { return designed.eq.getAnalogEq().processLive (0, (float) x); }, curve,
                      "voice mode");
}

TEST (VoiceTone, LiveStageChainWithANotch)
{
    const auto amounts = amountsWithEveryMacroAtZero (false);
    ASSERT_NEAR (amounts.smack, 0.06f, 1.0e-6f);
    ASSERT_NEAR (amounts.air, 0.07f, 1.0e-6f);

    orvane::VoiceToneInputs in;
    in.mixMasterChain = false;
    in.stageVenue = true;
    in.mic = 0;
    const auto t = orvane::computeToneTargets (in, amounts);
    EXPECT_DOUBLE_EQ (t.highPassHz, 76.0); // 50 Hz plus the stage lift of 26 Hz

    orvane::VoiceEqDesign design;
    design.mixMasterChain = false;
    design.stageVenue = true;
    design.antiFeedbackActive = true;
    design.notchHz[0] = 1000.0f;

    // Presence 0.8 + 1.62 x 0.06 at 2600 Hz, low-mid -1, air 4.2 x 0.07 at 3400 x 0.07 + 7950
    // Hz; the stage notch: 1000 Hz, Q 16, -8 dB.
    const ExpectedCurve curve { { highPass (76.0, 0.707, fs), highPass (76.0, 0.707, fs), peak (400.0, 0.82, -1.0, fs),
                                  peak (2600.0, 0.78, 0.8 + 1.62 * 0.06, fs),
                                  highShelf (3400.0 * 0.07 + 7950.0, 0.72, 4.2 * 0.07, fs),
                                  peak (1000.0, 16.0, -8.0, fs) } };
    DesignedEq designed (t, design);
    auto& bank = designed.eq.getAnalogEq();
    expectMagnitudes ([&] (double x) { return bank.processFeedbackNotches (0, bank.processLive (0, (float) x)); },
                      curve, "live stage");
}

TEST (VoiceTone, TheDriverDesignsTheSectionsFromTheParameters)
{
    // The Live stage case once more, set through the parameters: the sections the chain
    // designed must be the cookbook designs of the hand-derived targets.
    KavriProcessor processor;
    drivertest::set (processor, "chainmode", 1.0f);
    drivertest::set (processor, "lineareq", 0.0f);
    drivertest::set (processor, "mic", 0.0f);
    drivertest::set (processor, "venue", 0.0f);
    for (const auto* id :
         { "gate", "smack", "beast", "sub", "detail", "loudness", "width", "air", "smart", "live", "flavour" })
        drivertest::set (processor, id, 0.0f);
    drivertest::set (processor, "antifeedback", 1.0f);
    drivertest::set (processor, "fbfreq1", 9.0f);  // 1000 Hz
    drivertest::set (processor, "fbfreq2", 0.0f);  // off
    drivertest::set (processor, "fbfreq3", 18.0f); // 8000 Hz
    processor.prepareToPlay (fs, 256);
    drivertest::run (processor, drivertest::percussiveTake (2, 256, fs), 256);

    const auto& bank = processor.getChain().getVoiceEq().getAnalogEq();
    const auto expectSection = [&] (int index, const Biquad& b, double mix, const char* what)
    {
        const auto& s = bank.section (index);
        EXPECT_NEAR (s.target.b0, b.b0 / b.a0, 1.0e-9) << what;
        EXPECT_NEAR (s.target.b1, b.b1 / b.a0, 1.0e-9) << what;
        EXPECT_NEAR (s.target.b2, b.b2 / b.a0, 1.0e-9) << what;
        EXPECT_NEAR (s.target.a1, b.a1 / b.a0, 1.0e-9) << what;
        EXPECT_NEAR (s.target.a2, b.a2 / b.a0, 1.0e-9) << what;
        EXPECT_EQ (s.mixTarget, mix) << what;
    };

    for (int side = 0; side < 2; ++side)
    {
        expectSection (0 + side, highPass (76.0, 0.707, fs), 1.0, "high-pass 1");
        expectSection (2 + side, highPass (76.0, 0.707, fs), 1.0, "high-pass 2");
        expectSection (4 + side, peak (96.0, 0.55, 0.0, fs), 0.0, "low body");
        expectSection (6 + side, peak (400.0, 0.82, -1.0, fs), 1.0, "low-mid");
        expectSection (8 + side, peak (2600.0, 0.78, 0.8 + 1.62 * 0.06, fs), 1.0, "presence");
        expectSection (10 + side, highShelf (8188.0, 0.72, 0.294, fs), 1.0, "air");
        expectSection (20 + side, peak (1000.0, 16.0, -8.0, fs), 1.0, "notch 1");
        expectSection (22 + side, peak (30.0, 16.0, -8.0, fs), 0.0, "notch 2 (off)");
        expectSection (24 + side, peak (8000.0, 16.0, -8.0, fs), 1.0, "notch 3");
    }
}

//==============================================================================
TEST (VoiceEqLoop, SibilanceControlDucksLoudEssesOutsideVoiceMode)
{
    for (const auto voiceMode : { false, true })
    {
        orvane::VoiceEq eq;
        eq.prepare (fs);
        orvane::VoiceEqDesign design; // Mix / Master, air 0: threshold 0.075, slope 2.8
        eq.design ({}, design);

        // A loud 6.2 kHz tone: the key passes it whole, its envelope settles near 2/pi x 0.5.
        juce::AudioBuffer<float> block (2, 4800);
        for (int i = 0; i < 4800; ++i)
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, i, (float) (0.5 * std::sin (2.0 * pi * 6200.0 * i / fs)));
        const auto input = block;

        orvane::VoiceEqSettings settings;
        settings.linearPhaseActive = true; // only the loop's own controls act
        settings.voiceMode = voiceMode;
        eq.process (block, settings);

        const auto ratio = block.getMagnitude (0, 2400, 2400) / input.getMagnitude (0, 2400, 2400);
        if (voiceMode)
            EXPECT_FLOAT_EQ (ratio, 1.0f);
        else
            EXPECT_NEAR (ratio, 0.62f, 0.01f) << "the envelope is far above the threshold: the 0.62 floor";
    }
}

TEST (VoiceEqLoop, CoefficientJumpsGlideWithoutClicks)
{
    // A 150 Hz tone at 0.5 through the live curve while the tone settings jump as far as the
    // controls allow at once: the high-pass from 50 to 148 Hz, the low body from 0 to +2.45
    // dB and the presence by 9 dB. A sine of amplitude A at f never steps more than
    // A x 2 pi f / fs between samples; the output's amplitude stays below 1, so with the
    // glides the step stays below 1 x 2 pi 150 / 48000 = 0.0196 plus a 50% margin for the
    // short transition. Switching the coefficients at once instead must exceed the bound,
    // which shows the check can see a click.
    const auto bound = 1.5 * 2.0 * pi * 150.0 / fs;

    const auto largestStep = [] (bool immediately)
    {
        orvane::AnalogEqEngine bank;
        bank.prepare (fs);
        const auto designAll = [&] (double hp, double body, double presence, bool jump)
        {
            bank.setFilter (orvane::AnalogEqEngine::highPass1, orvane::cookbook::highPass (fs, hp, 0.707), 1.1, 1.0,
                            jump);
            bank.setFilter (orvane::AnalogEqEngine::highPass2, orvane::cookbook::highPass (fs, hp, 0.707), 1.1,
                            hp < 96.0 ? 1.0 : 0.0, jump);
            bank.setFilter (orvane::AnalogEqEngine::lowBody, orvane::cookbook::peak (fs, 96.0, 0.55, body), 1.04,
                            std::abs (body) > 0.02 ? 1.0 : 0.0, jump);
            bank.setFilter (orvane::AnalogEqEngine::lowMid, orvane::cookbook::peak (fs, 400.0, 0.82, -1.0), 1.05, 1.0,
                            jump);
            bank.setFilter (orvane::AnalogEqEngine::presence, orvane::cookbook::peak (fs, 2600.0, 0.78, presence), 1.09,
                            1.0, jump);
            bank.setFilter (orvane::AnalogEqEngine::air, orvane::cookbook::highShelf (fs, 8200.0, 0.72, 0.3), 1.06, 1.0,
                            jump);
        };

        designAll (50.0, 0.0, 0.9, true);
        double previous = 0.0, worst = 0.0;
        for (int i = 0; i < 24000; ++i)
        {
            if (i == 12000 + 37) // mid-cycle, away from a zero crossing
                designAll (148.0, 2.45, 9.9, immediately);
            const auto y = (double) bank.processLive (0, (float) (0.5 * std::sin (2.0 * pi * 150.0 * i / fs)));
            if (i > 6000)
                worst = std::max (worst, std::abs (y - previous));
            previous = y;
        }
        return worst;
    };

    EXPECT_LT (largestStep (false), bound);
    EXPECT_GT (largestStep (true), bound);
}

TEST (VoiceEqLoop, WildcardEqIsTheFrameworkHighPassPresenceAndAirShelf)
{
    // Wildcard-only mode with "eqon", Mix / Master, "mic" Flat, every macro at 0: the tone
    // targets of the worked case (f_hp 68, presence 0.45 dB at 2600 Hz, air 0.0705 dB, air
    // amount 0.03) become a Butterworth high-pass at 68 x 0.84 - 6 = 51.12 Hz, a peak at
    // 2600 Hz, Q 0.9, 0.6 x 0.45 dB and a high shelf at 3000 x 0.03 + 7350 = 7440 Hz, Q 0.76,
    // 0.56 x 0.0705 dB (the framework's shelf takes a Q, not a slope).
    const auto amounts = amountsWithEveryMacroAtZero (true);
    orvane::VoiceToneInputs in;
    in.mic = 0;
    const auto tone = orvane::computeToneTargets (in, amounts);

    orvane::VoiceEq eq;
    eq.prepare (fs);
    orvane::VoiceEqDesign design;
    design.air = amounts.air;
    eq.design (tone, design);

    constexpr int length = 1 << 15;
    juce::AudioBuffer<float> block (2, length);
    block.clear();
    block.setSample (0, 0, 1.0f);
    block.setSample (1, 0, 1.0f);
    orvane::VoiceEqSettings settings;
    settings.eqPathActive = false;
    settings.wildcardEq = true;
    settings.eqMix = 1.0f;
    eq.process (block, settings);

    const auto shelfQ = [] (double f, double q, double dbGain)
    {
        const auto w = 2.0 * pi * f / fs, c = std::cos (w), a = std::pow (10.0, dbGain / 40.0);
        const auto r = std::sqrt (a) * std::sin (w) / q;
        return Biquad { a * ((a + 1.0) + (a - 1.0) * c + r), -2.0 * a * ((a - 1.0) + (a + 1.0) * c),
                        a * ((a + 1.0) + (a - 1.0) * c - r), (a + 1.0) - (a - 1.0) * c + r,
                        2.0 * ((a - 1.0) - (a + 1.0) * c),   (a + 1.0) - (a - 1.0) * c - r };
    };
    const ExpectedCurve curve { { highPass (51.12, 1.0 / std::sqrt (2.0), fs), peak (2600.0, 0.9, 0.27, fs),
                                  shelfQ (7440.0, 0.76, 0.56 * 0.0705) } };

    // Float coefficients: 0.02 dB from 100 Hz up, 0.1 dB at the high-pass corner region.
    for (const auto hz : { 30.0, 51.12, 100.0, 400.0, 2600.0, 7440.0, 15000.0 })
    {
        std::complex<double> sum = 0.0;
        for (int n = 0; n < length; ++n)
            sum += (double) block.getSample (1, n) * std::exp (std::complex<double> (0.0, -2.0 * pi * hz / fs * n));
        EXPECT_NEAR (db (std::abs (sum)), db (curve.magnitudeAt (hz)), hz < 100.0 ? 0.1 : 0.02) << hz << " Hz";
    }
}
