/*
 * Checks the input stage's transient shaper, beat gate and anti-pop filter, partly through their
 * static curve functions compared with closed-form expressions and partly by running audio. The
 * shaper tests build 50 ms of silence followed by an 80 Hz tone. gainRange feeds it through in
 * 32-sample pieces written back into the same buffer and reads the shaper's gain in dB after each
 * piece. The gate and anti-pop tests drive a whole KavriProcessor: parameters are set through the
 * set helper, saturation and dynamics are neutralised, and the processor is prepared and run in
 * 256-sample blocks.
 */
#include <gtest/gtest.h>

#include "support/DriverTestHelpers.h"
#include "dsp/input/AntiPopFilter.h"
#include "dsp/input/BeatGate.h"
#include "dsp/input/TransientShaper.h"

#include <cmath>

using drivertest::maxDifference;
using drivertest::percussiveTake;
using drivertest::run;
using drivertest::set;

namespace
{
// 48 kHz throughout, so 2400 samples are 50 ms, 4800 are 100 ms and 9600 are 200 ms.
constexpr double rate = 48000.0;

/** Silence, then a loud low thump with a sharp onset, then a steady tone. */
juce::AudioBuffer<float> onsetThenTone (int numSamples)
{
    juce::AudioBuffer<float> signal (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = (double) i / rate;
        // Offsetting t by 0.05 s starts the sine at zero phase exactly at sample 2400, where the
        // silence ends. Both channels carry the same samples.
        const auto value = i < 2400 ? 0.0 : 0.7 * std::sin (2.0 * juce::MathConstants<double>::pi * 80.0 * (t - 0.05));
        signal.setSample (0, i, (float) value);
        signal.setSample (1, i, (float) value);
    }
    return signal;
}

/** Runs the shaper over a signal in 256-sample blocks and returns the largest and smallest
    gain state it passed through, in dB. */
std::pair<float, float> gainRange (orvane::TransientShaper& shaper, juce::AudioBuffer<float>& signal,
                                   const orvane::TransientSettings& settings, int startSample = 0)
{
    auto highest = -1000.0f, lowest = 1000.0f;
    // Steps 32 samples at a time, and the last piece may be shorter. Channel 0's gain is read
    // after every piece but counted only from startSample on, so any earlier settling is ignored.
    for (int start = 0; start < signal.getNumSamples(); start += 32)
    {
        // The piece points into signal's own memory, so the shaper processes the caller's buffer
        // in place.
        juce::AudioBuffer<float> piece (signal.getArrayOfWritePointers(), 2, start,
                                        juce::jmin (32, signal.getNumSamples() - start));
        shaper.process (piece, settings);
        if (start >= startSample)
        {
            highest = juce::jmax (highest, shaper.getGainDb (0));
            lowest = juce::jmin (lowest, shaper.getGainDb (0));
        }
    }
    return { highest, lowest };
}

// Punch on, with attack, sustain and snap at full and no smoothing; callers then lower single
// fields.
orvane::TransientSettings punchy (bool mixMaster, float ceiling)
{
    orvane::TransientSettings s;
    s.punchOn = true;
    s.attack = 1.0f;
    s.sustain = 1.0f;
    s.snap = 1.0f;
    s.smooth = 0.0f;
    s.ceiling = ceiling;
    s.mixMasterChain = mixMaster;
    return s;
}
} // namespace

//==============================================================================
TEST (TransientShaper, InactiveAtAttackZeroAndSustainOne)
{
    orvane::TransientShaper shaper;
    shaper.prepare (rate);

    // Attack 0 with sustain 1 must leave every sample unchanged bit for bit, checked against a
    // copy taken before processing.
    auto settings = punchy (false, 0.62f);
    settings.attack = 0.0f;
    settings.sustain = 1.0f;

    auto signal = onsetThenTone (9600);
    const auto original = signal;
    gainRange (shaper, signal, settings);
    EXPECT_EQ (maxDifference (signal, original), 0.0f);
}

TEST (TransientShaper, ASharpOnsetIsBoostedAtMostByTheUpperLimit)
{
    struct Case
    {
        bool mixMaster;
        float ceiling;
    } cases[] = { { true, 0.0f }, { true, 1.0f }, { false, 0.0f }, { false, 0.62f }, { false, 1.0f } };

    for (const auto& c : cases)
    {
        // Worked example, Mix / Master at ceiling 0: cc is 0 and the limit is 2.2 dB. The onset
        // can reach 0.4 x 2.05 = 0.82 dB, so the peak must lie above 0.41 dB and at most at 2.2
        // dB. Outside Mix / Master at ceiling 1, the limit is 7.4 dB and the reachable boost is
        // 6.45 dB.
        const auto cc = std::pow (c.ceiling, 0.72);
        const auto upperDb = c.mixMaster ? 2.2 + 2.0 * cc : 3.5 + 3.9 * cc;
        // At full attack the onset term m x A x K can reach A x K (m is at most 1).
        const auto attackAmt = c.mixMaster ? 0.4 : 1.0;
        const auto boostScale = c.mixMaster ? 2.05 + 1.8 * cc : 3.35 + 3.1 * cc;
        const auto reachable = std::min (upperDb, attackAmt * boostScale);

        orvane::TransientShaper shaper;
        shaper.prepare (rate);
        auto signal = onsetThenTone (9600);
        const auto [highest, lowest] = gainRange (shaper, signal, punchy (c.mixMaster, c.ceiling));
        juce::ignoreUnused (lowest);

        // The lower bound of half the reachable boost shows the onset was actually lifted. The
        // upper bound allows only float rounding past the limit.
        EXPECT_GT (highest, 0.5f * (float) reachable) << "the onset is lifted, ceiling " << c.ceiling;
        EXPECT_LE (highest, (float) upperDb + 1.0e-4f) << "mix " << c.mixMaster << " ceiling " << c.ceiling;
    }
}

TEST (TransientShaper, ASteadyLevelOnlyGetsTheSustainCut)
{
    orvane::TransientShaper shaper;
    shaper.prepare (rate);
    auto settings = punchy (true, 0.62f);
    settings.sustain = 0.0f; // S = 0: the deepest sustain cut

    // A steady level after silence: once both envelopes agree, m = 0, B0 = B1 = 1 and the
    // gain settles at -k x (1 - S) x q = -3.2 x 0.12 dB in the Mix / Master chain.
    juce::AudioBuffer<float> signal (2, 48000);
    signal.clear();
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (signal.getWritePointer (ch, 4800), 0.5f, 48000 - 4800);

    // Counting only from sample 36000 leaves 0.65 s after the step at 4800 for the envelopes to
    // agree. Both extremes must then sit at -0.384 dB.
    const auto [highest, lowest] = gainRange (shaper, signal, settings, 36000);
    EXPECT_NEAR (highest, -3.2f * 0.12f, 1.0e-3f);
    EXPECT_NEAR (lowest, -3.2f * 0.12f, 1.0e-3f);
}

TEST (TransientShaper, GainGlidesBackToUnityWhenSwitchedOff)
{
    orvane::TransientShaper shaper;
    shaper.prepare (rate);
    auto settings = punchy (false, 1.0f);
    settings.sustain = 0.0f;

    auto signal = onsetThenTone (4800);
    gainRange (shaper, signal, settings);
    // ASSERT rather than EXPECT: if the first pass left the gain at 0 dB, the glide back checked
    // below would prove nothing.
    ASSERT_GT (std::abs (shaper.getGainDb (0)), 0.1f);

    // With punch off, the same shaper keeps its state, and 200 ms more audio must bring both
    // channels back to 0 dB.
    settings.punchOn = false;
    auto tail = onsetThenTone (9600);
    gainRange (shaper, tail, settings);
    EXPECT_NEAR (shaper.getGainDb (0), 0.0f, 1.0e-3f);
    EXPECT_NEAR (shaper.getGainDb (1), 0.0f, 1.0e-3f);
}

TEST (TransientShaper, TheDetectorIsRedesignedOnlyPastAFifthOfAHertz)
{
    // Each render starts a fresh shaper at 160 Hz, then changes the band for a second pass and
    // returns that pass. A 0.15 Hz change must give identical output, and 220 Hz must change it.
    const auto render = [] (float secondBandHz)
    {
        orvane::TransientShaper shaper;
        shaper.prepare (rate);
        auto settings = punchy (false, 0.62f);
        settings.bandHz = 160.0f;
        auto first = onsetThenTone (4800);
        gainRange (shaper, first, settings);
        settings.bandHz = secondBandHz;
        auto second = onsetThenTone (4800);
        gainRange (shaper, second, settings);
        return second;
    };

    const auto reference = render (160.0f);
    EXPECT_EQ (maxDifference (render (160.15f), reference), 0.0f);
    EXPECT_GT (maxDifference (render (220.0f), reference), 1.0e-4f);
}

TEST (TransientShaper, DerivedAmountsFollowTheirCurves)
{
    // l maps 0 to 0 and 1 to 1 on a logarithmic curve. The attack amount is capped at 1, then
    // scaled by 0.4 in Mix / Master.
    const auto l = [] (double x) { return std::log10 (1.0 + 9.0 * x); };

    EXPECT_NEAR (orvane::TransientShaper::attackAmount (0.5f, true),
                 0.4 * std::min (1.0, 1.16 * std::pow (std::pow (l (0.5), 0.54), 0.82)), 1.0e-6);
    EXPECT_NEAR (orvane::TransientShaper::attackAmount (0.5f, false),
                 std::min (1.0, 1.16 * std::pow (std::pow (l (0.5), 0.54), 0.82)), 1.0e-6);
    EXPECT_NEAR (orvane::TransientShaper::sustainAmount (0.3f, true), std::pow (l (0.3), 0.85), 1.0e-6);
    EXPECT_NEAR (orvane::TransientShaper::sustainAmount (0.3f, false), std::pow (l (0.3), 0.72), 1.0e-6);
    // The 0.3 does not enter the expected value. It is the Mix / Master upper limit from the onset
    // test, evaluated at ceiling 0.62.
    EXPECT_NEAR (orvane::TransientShaper::boostLimitDb (0.3f, false, true), 2.2 + 2.0 * std::pow (0.62, 0.72), 1.0e-5)
        << "the off state uses the 0.62 ceiling";
}

//==============================================================================
TEST (Gate, ThresholdFollowsTheGateAmountPerChain)
{
    // The second argument moves the threshold at the same amount: 0.5 gives -58 dB with true and
    // -53 dB with false.
    EXPECT_FLOAT_EQ (orvane::BeatGate::thresholdDbFor (0.0f, true), -72.0f);
    EXPECT_FLOAT_EQ (orvane::BeatGate::thresholdDbFor (0.5f, true), -58.0f);
    EXPECT_FLOAT_EQ (orvane::BeatGate::thresholdDbFor (0.5f, false), -53.0f);
    EXPECT_FLOAT_EQ (orvane::BeatGate::thresholdDbFor (1.0f, false), -26.0f);
}

TEST (Gate, AnAmountOfAHundredthOrLessLeavesTheAudioAlone)
{
    // Mix / Master with little else acting; the same chain with the gate switched off is the
    // reference.
    const auto render = [] (float gateKnob, bool gateOn = true)
    {
        // Each render builds its own processor in Mix / Master with EQ, punch, flavour and input
        // gain off, so the gate is the main stage left acting.
        KavriProcessor processor;
        set (processor, "chainmode", 0.0f);
        set (processor, "eqon", 0.0f);
        set (processor, "punchknobon", 0.0f);
        set (processor, "inputgain", 0.0f);
        set (processor, "gateknobon", gateOn ? 1.0f : 0.0f);
        set (processor, "gate", gateKnob);
        set (processor, "flavourknobon", 0.0f);
        drivertest::neutraliseSaturationAndDynamics (processor);
        processor.prepareToPlay (rate, 256);

        auto quiet = percussiveTake (2, 9600, rate);
        quiet.applyGain (0.0004f); // hits near -70 dB, the floor far below the threshold
        // Returns the output together with the scaled input, which the gating check uses as its
        // RMS reference.
        return std::make_pair (run (processor, quiet, 256), quiet);
    };

    // M(0.0007) is about 0.009: bypassed. M(0.003) is about 0.03: gating.
    const auto [bypassed, input] = render (0.0007f);
    // At 0.0007 the output must match, sample for sample, the same render with the gate switched
    // off.
    EXPECT_EQ (maxDifference (bypassed, render (0.0007f, false).first), 0.0f);

    const auto [gated, sameInput] = render (0.003f);
    // At 0.003 the gate must pull the channel-0 RMS over the whole take below 70% of the input's.
    EXPECT_LT (gated.getRMSLevel (0, 0, 9600), 0.7f * sameInput.getRMSLevel (0, 0, 9600));
}

//==============================================================================
TEST (AntiPop, CutoffFollowsPopFilterAndVenue)
{
    // The second flag adds 20 Hz either way: 35 to 55 Hz and 70 to 90 Hz.
    EXPECT_EQ (orvane::AntiPopFilter::cutoffFor (false, false), 35.0f);
    EXPECT_EQ (orvane::AntiPopFilter::cutoffFor (true, false), 70.0f);
    EXPECT_EQ (orvane::AntiPopFilter::cutoffFor (false, true), 55.0f);
    EXPECT_EQ (orvane::AntiPopFilter::cutoffFor (true, true), 90.0f);
}

// A blend of 0 must leave the first block untouched while the filter state still advances, so that
// a later fully filtered block matches a filter that ran at full blend throughout.
TEST (AntiPop, BlendZeroLeavesTheBlockButTheFilterKeepsListening)
{
    const auto take = percussiveTake (2, 1024, rate);
    juce::AudioBuffer<float> dry;

    orvane::AntiPopFilter blended, reference;
    blended.prepare (rate, 512);
    reference.prepare (rate, 512);

    auto first = take;
    juce::AudioBuffer<float> firstHalf (first.getArrayOfWritePointers(), 2, 0, 512);
    blended.process (firstHalf, 55.0f, 0.0f, dry);
    EXPECT_EQ (maxDifference (first, take, 0), 0.0f);

    auto referenceFirst = take;
    juce::AudioBuffer<float> referenceHalf (referenceFirst.getArrayOfWritePointers(), 2, 0, 512);
    reference.process (referenceHalf, 55.0f, 1.0f, dry);

    // Second half fully filtered by both: identical only if the state advanced at blend 0.
    auto a = take, b = take;
    juce::AudioBuffer<float> aHalf (a.getArrayOfWritePointers(), 2, 512, 512);
    juce::AudioBuffer<float> bHalf (b.getArrayOfWritePointers(), 2, 512, 512);
    blended.process (aHalf, 55.0f, 1.0f, dry);
    reference.process (bHalf, 55.0f, 1.0f, dry);
    // Both filters saw the same first half, one at blend 0 and one at full blend. Equal second
    // halves therefore show that the blend changes only the output, not the state.
    EXPECT_EQ (maxDifference (a, b, 512), 0.0f);
}

TEST (AntiPop, RunsOnlyInTheLiveChain)
{
    // A 12 Hz rumble: far under the anti-pop corner (35 Hz here), far above the input's 2 Hz
    // DC blocker, which both chains share.
    const auto render = [] (bool liveChain, float antiPopMix = 1.0f)
    {
        // Each render turns off the other stages that could touch a 12 Hz tone, then runs one
        // second of rumble in 256-sample blocks.
        KavriProcessor processor;
        set (processor, "chainmode", liveChain ? 1.0f : 0.0f);
        set (processor, "eqon", 0.0f);
        set (processor, "lineareq", 0.0f);
        set (processor, "gateknobon", 0.0f);
        set (processor, "punchknobon", 0.0f);
        set (processor, "inputgain", 0.0f);
        set (processor, "antipoppct", antiPopMix);
        set (processor, "flavourknobon", 0.0f);
        drivertest::neutraliseSaturationAndDynamics (processor);
        processor.prepareToPlay (rate, 256);

        juce::AudioBuffer<float> rumble (2, 48000);
        for (int i = 0; i < rumble.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                rumble.setSample (ch, i,
                                  0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 12.0 * i / rate));
        return run (processor, rumble, 256);
    };

    // The last quarter second, samples 36000 to 48000, is measured after the filters have settled.
    const auto lastQuarter = [] (const juce::AudioBuffer<float>& b) { return b.getRMSLevel (0, 36000, 12000); };
    // RMS of a sine with amplitude 0.5, about 0.354.
    const auto input = 0.5f / std::sqrt (2.0f);

    const auto mix = render (false);
    // In Mix / Master, antipoppct at 1 and at 0 must render identically.
    EXPECT_EQ (maxDifference (mix, render (false, 0.0f)), 0.0f)
        << "Mix / Master never filters, whatever antipoppct says";
    EXPECT_NEAR (lastQuarter (mix), input, 0.12f * input); // within a dB: the loudness match still acts

    const auto live = render (true);
    // In the live chain the rumble's RMS must fall below a fifth of the input's.
    EXPECT_LT (lastQuarter (live), 0.2f * input) << "the live chain takes out the rumble";
}
