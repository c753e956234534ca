// The input stages' two-channel kernels against what they replaced: the framework's
// state-variable filter and noise gate, and the per-channel transient shaper loop.

#include <gtest/gtest.h>

#include "support/KernelTestSupport.h"
#include "dsp/blocks/Biquad.h"
#include "dsp/blocks/DecibelGains.h"
#include "dsp/input/AntiPopFilter.h"
#include "dsp/input/BeatGate.h"
#include "dsp/input/TransientShaper.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <limits>

using kerneltest::compare;
using kerneltest::runInBlocks;
using kerneltest::sampleRates;
using kerneltest::stereoTake;

using kerneltest::ulpOf;

namespace
{
//==============================================================================
/**
    The transient shaper as it ran before its lanes: the float detector a chunk ahead, then
    each channel's envelopes and gain in turn and the library's pow per sample.
*/
class ReferenceShaper
{
public:
    explicit ReferenceShaper (double rate)
        : sampleRate (rate)
    {
        detector.setCoefficients (orvane::bilinear::lowPass (sampleRate, 160.0, 0.707));
    }

    void process (juce::AudioBuffer<float>& block, const orvane::TransientSettings& s)
    {
        const auto onePole = [this] (double ms)
        { return (float) (1.0 - std::exp (-1.0 / (ms * sampleRate / 1000.0))); };
        const auto logCurve = [] (double x) { return x > 0.0 ? std::log10 (1.0 + 9.0 * std::min (x, 1.0)) : 0.0; };
        const auto clamp01 = [] (double x) { return x > 0.0 ? (x < 1.0 ? x : 1.0) : 0.0; };

        const auto attack = s.punchOn ? s.attack : 0.0f;
        const auto sustain = s.punchOn ? s.sustain : 1.0f;
        const auto active = s.punchOn && (attack > 1.0e-5f || sustain < 0.999f);
        const auto attackAmt =
            (float) clamp01 (1.16 * std::pow (std::min (std::pow (logCurve (attack), 0.54), 1.0), 0.82))
            * (s.mixMasterChain ? 0.4f : 1.0f);
        const auto sustainAmt = (float) std::pow (clamp01 (logCurve (sustain)), s.mixMasterChain ? 0.85 : 0.72);
        const auto sustainCoeff = onePole (5.0 + 195.0 * sustainAmt);

        const auto bandHz = juce::jlimit (70.0f, 340.0f, s.punchOn ? s.bandHz : 160.0f);
        if (std::abs (bandHz - designedHz) > 0.2f)
        {
            detector.setCoefficients (orvane::bilinear::lowPass (sampleRate, bandHz, 0.707));
            designedHz = bandHz;
        }

        const auto snap = s.punchOn ? s.snap : 0.58f;
        const auto p = snap < 0.0f ? 0.0f : std::pow (std::min (snap, 1.0f), 0.62f);
        const auto attackCoeff = onePole (2.4 - 2.2 * p), releaseCoeff = onePole (38.0 - 31.5 * p);
        const auto smooth = s.punchOn ? s.smooth : 0.4f;
        const auto slewCoeff = onePole (smooth < 0.0f ? 2.8 : 2.8 + 23.2 * std::pow (std::min (smooth, 1.0f), 0.88f));

        const auto ceilingValue = s.punchOn ? s.ceiling : 0.62f;
        const auto c = ceilingValue < 0.0f ? 0.0f : std::pow (std::min (ceilingValue, 1.0f), 0.72f);
        const auto boostScale = s.mixMasterChain ? 2.05f + 1.8f * c : 3.35f + 3.1f * c;
        const auto upperDb = s.mixMasterChain ? 2.2f + 2.0f * c : 3.5f + 3.9f * c;
        const auto lowerDb = s.mixMasterChain ? -2.8f : -4.2f;
        const auto cutDepth = s.mixMasterChain ? 0.12f : 0.18f + 0.42f * attackAmt;
        const auto sustainCut = (s.mixMasterChain ? 3.2f : 5.5f) * (1.0f - sustainAmt) * cutDepth;

        const auto numChannels = juce::jmin (block.getNumChannels(), 2);
        auto* left = block.getWritePointer (0);
        auto* right = numChannels > 1 ? block.getWritePointer (1) : nullptr;

        for (int start = 0; start < block.getNumSamples(); start += 64)
        {
            const auto n = juce::jmin (64, block.getNumSamples() - start);
            float detected[2][64];
            detector.process (left + start, right != nullptr ? right + start : nullptr, detected[0], detected[1], n);

            for (int ch = 0; ch < numChannels; ++ch)
            {
                auto* samples = (ch == 0 ? left : right) + start;
                auto& [e1, e2, g] = state[(size_t) ch];
                for (int i = 0; i < n; ++i)
                {
                    const auto d = std::abs (detected[ch][i]);
                    auto targetDb = 0.0f;
                    if (active)
                    {
                        e1 += (d - e1) * (e1 < d ? attackCoeff : releaseCoeff);
                        e2 += (d - e2) * sustainCoeff;
                        if (e1 > 4.0e-6f || e2 > 4.0e-6f)
                        {
                            const auto m = juce::jlimit (0.0f, 1.0f, 0.5f * std::max (e1 - e2, 0.0f) / (e2 + 2.5e-5f));
                            const auto b0 = juce::jlimit (0.0f, 1.0f, e2 / (e1 + 1.0e-6f));
                            const auto b1 = 1.0f - 0.8f * std::min (2.0f * m, 1.0f);
                            targetDb =
                                juce::jlimit (lowerDb, upperDb, m * attackAmt * boostScale - sustainCut * b1 * b0);
                        }
                    }
                    else
                    {
                        e1 -= e1 * releaseCoeff;
                        e2 -= e2 * sustainCoeff;
                    }
                    g += (targetDb - g) * slewCoeff;
                    samples[i] = samples[i] * juce::Decibels::decibelsToGain (g);
                }
            }
        }
    }

    float gainDb (int channel) const { return state[(size_t) channel][2]; }

private:
    double sampleRate;
    orvane::FloatStereoBiquad detector;
    float designedHz = 160.0f;
    std::array<std::array<float, 3>, 2> state {}; // e1, e2, g per channel
};

/** Settings that change between blocks: the shaper on and off, both chains, the band moving
    by less and more than the redesign step, and the controls across their ranges. */
orvane::TransientSettings shaperSettingsFor (int blockIndex)
{
    orvane::TransientSettings s;
    const auto phase = blockIndex % 24;
    s.punchOn = phase < 18;
    s.mixMasterChain = (blockIndex / 24) % 2 == 0;
    s.attack = phase < 6 ? 0.26f : (phase < 12 ? 1.0f : (phase < 15 ? 0.0f : 0.6f));
    s.sustain = phase < 6 ? 0.74f : (phase < 12 ? 0.0f : (phase < 15 ? 1.0f : 0.47f)); // 12..14: inactive
    s.bandHz = 160.0f + (phase % 3 == 0 ? 0.1f : 0.0f) + (phase >= 9 ? 120.0f : 0.0f);
    s.snap = phase % 2 == 0 ? 0.52f : 1.0f;
    s.smooth = phase % 4 == 0 ? 0.0f : 0.48f;
    s.ceiling = phase % 5 == 0 ? 1.0f : 0.42f;
    return s;
}
} // namespace

//==============================================================================
TEST (DecibelGains, AreTheLibraryPowersOfTenAndSilenceBelowMinusHundred)
{
    // Every gain must be within one float ulp of 10^(dB x 0.05) (the exponent rounded to float
    // as the scalar conversion rounds it), and the library's own value wherever its pow lies
    // within 1/64 ulp of exact, which a good library's does everywhere: then bit for bit.
    std::vector<float> decibels;
    for (auto db = -99.99f; db < 30.0f; db += 0.0037f)
        decibels.push_back (db);
    for (const auto db : { 0.0f, -0.0f, 1.0e-30f, -1.0e-30f, 6.0206f, -6.0206f, 120.0f, -99.999f })
        decibels.push_back (db);

    std::vector<float> gains (decibels.size());
    orvane::decibelsToGains (decibels.data(), gains.data(), (int) decibels.size());

    int libraryMisrounds = 0, differFromLibrary = 0;
    for (size_t i = 0; i < decibels.size(); ++i)
    {
        const auto exponent = decibels[i] * 0.05f;
        const auto rounded = (float) std::pow (10.0L, (long double) exponent);
        ASSERT_LE (std::abs (gains[i] - rounded), ulpOf (rounded)) << decibels[i] << " dB";

        const auto library = juce::Decibels::decibelsToGain (decibels[i]);
        libraryMisrounds += library != rounded ? 1 : 0;
        differFromLibrary += gains[i] != library ? 1 : 0;
    }
    std::printf ("dB to gain: the library's pow is not correctly rounded in %d of %d values\n", libraryMisrounds,
                 (int) decibels.size());
    EXPECT_EQ (differFromLibrary, 0) << "of " << decibels.size() << " gains";

    // Silence at and below -100 dB and for NaN; the vector body and the scalar tail agree
    // wherever a value lands.
    const float edge[] = { -100.0f, -100.5f, -1.0e9f, std::numeric_limits<float>::quiet_NaN(), -99.99f, 3.5f, 3.5f };
    float edgeGains[7];
    orvane::decibelsToGains (edge, edgeGains, 7);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (edgeGains[i], 0.0f) << "entry " << i;
    EXPECT_GT (edgeGains[4], 0.0f);
    EXPECT_EQ (edgeGains[5], edgeGains[6]) << "the fourth lane of the vector body and the scalar tail";
}

TEST (TransientShaperKernel, MatchesThePerChannelLoopBitForBit)
{
    // The envelopes and gain states are the same operations as before, so they must agree
    // exactly after every block. The dB to gain conversion is the library's pow wherever that
    // is within 1/64 ulp of exact (so the output agrees bit for bit), and never more than one
    // ulp of the gain away from it.
    for (const auto rate : sampleRates)
        for (const auto channels : { 2, 1 })
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, " + std::to_string (channels) + " channel(s)");
            juce::ScopedNoDenormals noDenormals;

            orvane::TransientShaper shaper;
            shaper.prepare (rate);
            ReferenceShaper reference (rate);

            const auto input = stereoTake (channels, rate);
            auto output = input, expected = input;
            int statesDiffering = 0;
            kerneltest::forEachBlock (input.getNumSamples(),
                                      [&] (int start, int n, int index)
                                      {
                                          auto block = kerneltest::blockOf (output, start, n);
                                          auto referenceBlock = kerneltest::blockOf (expected, start, n);
                                          shaper.process (block, shaperSettingsFor (index));
                                          reference.process (referenceBlock, shaperSettingsFor (index));
                                          for (int ch = 0; ch < channels; ++ch)
                                              statesDiffering += shaper.getGainDb (ch) != reference.gainDb (ch) ? 1 : 0;
                                      });

            EXPECT_EQ (statesDiffering, 0) << "the gain state in dB follows the same arithmetic";
            const auto difference = compare (output, expected);
            EXPECT_TRUE (difference.finite);
            EXPECT_EQ (difference.largest, 0.0f) << difference.describe();
            EXPECT_EQ (kerneltest::beyondAnUlpOfGain (input, output, expected), 0) << difference.describe();
            EXPECT_GT (compare (expected, input).largest, 0.01f) << "the test drives the shaper";
        }
}

TEST (TransientShaperKernel, SwitchedOffItSettlesAtUnityAndComesBackAsBefore)
{
    // Off long enough for the gain to glide all the way to exactly 0 dB (denormals flushed,
    // as on the audio thread), then on again: the same as the per-channel loop throughout.
    juce::ScopedNoDenormals noDenormals;
    constexpr double rate = 48000.0;
    orvane::TransientShaper shaper;
    shaper.prepare (rate);
    ReferenceShaper reference (rate);

    const auto input = stereoTake (2, rate, 6.0);
    auto output = input, expected = input;
    auto gainWhenOff = 1.0f;
    const auto settingsAt = [] (int start)
    {
        auto s = shaperSettingsFor (6);
        s.punchOn = start < 48000 || start >= 4 * 48000;
        return s;
    };
    kerneltest::forEachBlock (input.getNumSamples(),
                              [&] (int start, int n, int)
                              {
                                  auto block = kerneltest::blockOf (output, start, n);
                                  auto referenceBlock = kerneltest::blockOf (expected, start, n);
                                  shaper.process (block, settingsAt (start));
                                  reference.process (referenceBlock, settingsAt (start));
                                  if (! settingsAt (start).punchOn)
                                      gainWhenOff = shaper.getGainDb (0);
                              });

    EXPECT_LT (std::abs (gainWhenOff), 1.0e-7f) << "settled at unity";
    for (auto db = 1.0e-7f; db > 1.0e-30f; db *= 0.7f)
        for (const auto g : { db, -db })
            ASSERT_EQ (juce::Decibels::decibelsToGain (g), 1.0f) << g << " dB is a gain of exactly 1";

    const auto difference = compare (output, expected);
    EXPECT_EQ (difference.largest, 0.0f) << difference.describe();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 3 * 48000; i < 4 * 48000; ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i)) << "sample " << i;
    EXPECT_GT (compare (expected, input).largest, 0.01f);
}

TEST (TransientShaperKernel, SilenceStaysSilentAndAMonoBlockLeavesTheRightStateAlone)
{
    orvane::TransientShaper shaper;
    shaper.prepare (48000.0);
    auto settings = shaperSettingsFor (6);

    juce::AudioBuffer<float> silence (2, 1000);
    silence.clear();
    shaper.process (silence, settings);
    EXPECT_EQ (silence.getMagnitude (0, 0, 1000), 0.0f);
    EXPECT_EQ (silence.getMagnitude (1, 0, 1000), 0.0f);

    auto stereo = stereoTake (2, 48000.0, 0.3);
    shaper.process (stereo, settings);
    const auto rightGain = shaper.getGainDb (1);
    ASSERT_NE (rightGain, 0.0f);

    auto mono = stereoTake (1, 48000.0, 0.3, 5);
    shaper.process (mono, settings);
    EXPECT_EQ (shaper.getGainDb (1), rightGain);
    EXPECT_NE (shaper.getGainDb (0), shaper.getGainDb (1));
}

//==============================================================================
TEST (AntiPopKernel, IsTheFrameworkStateVariableHighPassBitForBit)
{
    // The framework filter with the dry copy blended back, as the stage ran before: cutoff
    // and blend change between blocks, including fully filtered and fully dry blocks.
    const float cutoffs[] = { 35.0f, 55.0f, 70.0f, 90.0f, 110.0f };
    const float blends[] = { 1.0f, 0.78f, 0.0f, 0.5f, 0.9995f, 0.3f, 1.2f };

    for (const auto rate : sampleRates)
        for (const auto channels : { 2, 1 })
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, " + std::to_string (channels) + " channel(s)");
            orvane::AntiPopFilter filter;
            filter.prepare (rate, 256);
            juce::AudioBuffer<float> dry;

            juce::dsp::StateVariableTPTFilter<float> reference;
            reference.prepare ({ rate, 256, 2 });
            reference.setType (juce::dsp::StateVariableTPTFilterType::highpass);

            const auto input = stereoTake (channels, rate);
            auto output = input, expected = input;
            runInBlocks (output, [&] (auto& block, int index)
                         { filter.process (block, cutoffs[index % 5], blends[index % 7], dry); });
            runInBlocks (
                expected,
                [&] (auto& block, int index)
                {
                    reference.setCutoffFrequency (cutoffs[index % 5]);
                    const auto a = juce::jlimit (0.0f, 1.0f, blends[index % 7]);
                    juce::AudioBuffer<float> original;
                    original.makeCopyOf (block); // a copy of a block would share its memory
                    juce::dsp::AudioBlock<float> audio (block);
                    reference.process (juce::dsp::ProcessContextReplacing<float> (audio));
                    if (a >= 0.999f)
                        return;
                    for (int ch = 0; ch < block.getNumChannels(); ++ch)
                    {
                        juce::FloatVectorOperations::multiply (block.getWritePointer (ch), a, block.getNumSamples());
                        juce::FloatVectorOperations::addWithMultiply (
                            block.getWritePointer (ch), original.getReadPointer (ch), 1.0f - a, block.getNumSamples());
                    }
                });

            const auto difference = compare (output, expected);
            EXPECT_TRUE (difference.finite);
            EXPECT_EQ (difference.largest, 0.0f) << difference.describe();
        }
}

//==============================================================================
TEST (GateKernel, IsTheFrameworkNoiseGateBitForBit)
{
    // The detector and ballistics are the same operations as the framework's. Its gain law
    // (level / threshold)^7 is formed in double, with the library's powf (which the framework
    // calls) taken near rounding ties: the same gains wherever that powf is within 1/64 ulp of
    // exact, and never more than one ulp of the gain away.
    const float thresholds[] = { -60.0f, -26.0f, -80.0f, -45.0f, -72.0f };

    for (const auto rate : sampleRates)
        for (const auto channels : { 2, 1 })
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, " + std::to_string (channels) + " channel(s)");
            juce::ScopedNoDenormals noDenormals;
            orvane::BeatGate gate;
            gate.prepare (rate, 256);

            juce::dsp::NoiseGate<float> reference;
            reference.prepare ({ rate, 256, 2 });
            reference.setRatio (8.0f);
            reference.setAttack (1.0f);
            reference.setRelease (55.0f);

            auto input = stereoTake (channels, rate);
            input.applyGain (0.05f); // hits from about -26 dBFS down to a -80 dBFS floor
            auto output = input, expected = input;
            runInBlocks (output, [&] (auto& block, int index) { gate.process (block, thresholds[index % 5]); });
            runInBlocks (expected,
                         [&] (auto& block, int index)
                         {
                             reference.setThreshold (thresholds[index % 5]);
                             juce::dsp::AudioBlock<float> audio (block);
                             reference.process (juce::dsp::ProcessContextReplacing<float> (audio));
                         });

            const auto difference = compare (output, expected);
            EXPECT_TRUE (difference.finite);
            auto gated = 0;
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    gated += std::abs (expected.getSample (ch, i)) < 0.5f * std::abs (input.getSample (ch, i)) ? 1 : 0;
            EXPECT_EQ (difference.largest, 0.0f) << difference.describe();
            EXPECT_EQ (kerneltest::beyondAnUlpOfGain (input, output, expected), 0) << difference.describe();
            EXPECT_GT (gated, input.getNumSamples() / 10) << "the test drives the gate's gain law";
        }
}
