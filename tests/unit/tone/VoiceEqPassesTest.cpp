// The voice EQ run as passes over the block against the sample loop it replaced: the same
// sections, trims and blend, one stereo frame at a time through every step, kept here as the
// reference with the tanh it used, so they must agree to the last bit.

#include <gtest/gtest.h>

#include "dsp/blocks/SectionTanh.h"
#include "dsp/blocks/Units.h"
#include "dsp/tone/VoiceEq.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
using Section = orvane::AnalogEqEngine::Section;

//==============================================================================
/** tanh as the sample loop computed it: the library's exp, the series near 0, 1 beyond 20. */
double referenceTanh (double v)
{
    const auto a = std::abs (v);
    if (a < 1.0e-3)
    {
        const auto v2 = v * v;
        return v * (1.0 - v2 * (1.0 / 3.0 - v2 * (2.0 / 15.0)));
    }
    if (a > 20.0)
        return v > 0.0 ? 1.0 : -1.0;
    const auto e = std::exp (2.0 * v);
    return (e - 1.0) / (e + 1.0);
}

/** One sample through a section as the sample loop did it. */
double referenceSection (Section& s, double x)
{
    if (s.gliding)
    {
        s.current.b0 += (s.target.b0 - s.current.b0) * 0.16;
        s.current.b1 += (s.target.b1 - s.current.b1) * 0.16;
        s.current.b2 += (s.target.b2 - s.current.b2) * 0.16;
        s.current.a1 += (s.target.a1 - s.current.a1) * 0.16;
        s.current.a2 += (s.target.a2 - s.current.a2) * 0.16;
        s.drive += (s.driveTarget - s.drive) * 0.09;
        s.mix += (s.mixTarget - s.mix) * 0.09;
        s.inverseDrive = 1.0 / s.drive;
        const auto near = [] (double a, double b) { return std::abs (a - b) < 1.0e-12; };
        if (near (s.current.b0, s.target.b0) && near (s.current.b1, s.target.b1) && near (s.current.b2, s.target.b2)
            && near (s.current.a1, s.target.a1) && near (s.current.a2, s.target.a2) && near (s.drive, s.driveTarget)
            && near (s.mix, s.mixTarget))
        {
            s.current = s.target;
            s.drive = s.driveTarget;
            s.mix = s.mixTarget;
            s.inverseDrive = 1.0 / s.drive;
            s.gliding = false;
        }
    }

    const auto y = s.current.b0 * x + s.s1;
    s.s1 = s.current.b1 * x - s.current.a1 * y + s.s2;
    s.s2 = s.current.b2 * x - s.current.a2 * y;
    if (s.mix == 0.0)
        return x;
    return x + s.mix * (referenceTanh (s.drive * y) * s.inverseDrive - x);
}

using Designs = juce::dsp::IIR::ArrayCoefficients<float>;

orvane::BiquadCoefficients framework (const std::array<float, 6>& design)
{
    return orvane::BiquadCoefficients::fromSinglePrecision (design);
}

float gain (double db)
{
    return juce::Decibels::decibelsToGain ((float) db);
}

/**
    The voice EQ's sample loop as it was: every stereo frame through the cupped correction,
    the wildcard filters or the tone sections, notches and sibilance control, the trims and the
    blend. Its sections take their designs from the bank under test (a design that changed
    starts a glide, as setting a filter does) and run on their own state; the trims are
    designed here from the same framework makers.
*/
struct ReferenceLoop
{
    explicit ReferenceLoop (const orvane::AnalogEqEngine& bank, double rate)
        : sampleRate (rate)
    {
        for (int i = 0; i < orvane::AnalogEqEngine::numSections; ++i)
            sections[(size_t) i] = bank.section (i);
    }

    void design (const orvane::ToneTargets& t, const orvane::VoiceEqDesign& d, const orvane::VoiceEq& tested)
    {
        const auto& bank = tested.getAnalogEq();
        for (int i = 0; i < orvane::AnalogEqEngine::numSections; ++i)
        {
            auto& s = sections[(size_t) i];
            const auto& designed = bank.section (i);
            const auto& c = designed.target;
            const auto same = s.target.b0 == c.b0 && s.target.b1 == c.b1 && s.target.b2 == c.b2 && s.target.a1 == c.a1
                              && s.target.a2 == c.a2 && s.driveTarget == designed.driveTarget
                              && s.mixTarget == designed.mixTarget;
            s.target = c;
            s.driveTarget = designed.driveTarget;
            s.mixTarget = designed.mixTarget;
            if (! same)
                s.gliding = true;
        }

        const auto sr = sampleRate;
        userLow.setCoefficients (framework (Designs::makeLowShelf (sr, 120.0f, 0.75f, gain (d.eqLowDb))));
        userMid.setCoefficients (framework (Designs::makePeakFilter (sr, 1250.0f, 0.9f, gain (d.eqMidDb))));
        userHigh.setCoefficients (framework (Designs::makeHighShelf (sr, 6200.0f, 0.72f, gain (d.eqHighDb))));
        const auto highPassHz = (float) std::clamp (t.highPassHz * 0.84 - 6.0, 40.0, 125.0);
        const auto airHz = (float) std::clamp (3000.0 * d.air + 7350.0, 7200.0, 11200.0);
        wildcardHighPass.setCoefficients (framework (Designs::makeHighPass (sr, highPassHz)));
        wildcardPresence.setCoefficients (framework (Designs::makePeakFilter (
            sr, (float) t.presenceHz, 0.9f, gain (std::clamp (0.6 * t.presenceDb, -6.0, 6.0)))));
        wildcardAir.setCoefficients (
            framework (Designs::makeHighShelf (sr, airHz, 0.76f, gain (std::clamp (0.56 * t.airDb, -4.0, 6.2)))));

        cuppedFactor = tested.getCuppedFactor();
        threshold = d.mixMasterChain ? 0.075f - 0.012f * d.air : 0.08f - 0.02f * d.smart;
        slope = 2.8f + 1.4f * d.smart;
    }

    void run (int first, int last, double& l, double& r)
    {
        for (int index = first; index <= last; index += 2)
        {
            l = referenceSection (sections[(size_t) index], l);
            r = referenceSection (sections[(size_t) index + 1], r);
        }
    }

    void process (juce::AudioBuffer<float>& block, const orvane::VoiceEqSettings& s)
    {
        using Bank = orvane::AnalogEqEngine;
        auto* left = block.getWritePointer (0);
        auto* right = block.getNumChannels() > 1 ? block.getWritePointer (1) : nullptr;
        const auto cup = s.eqPathActive && s.liveChain && cuppedFactor > 0.001f;
        const double c = cuppedFactor;
        const auto tone = s.eqPathActive && ! s.linearPhaseActive;
        const auto blend = s.linearPhaseActive ? 1.0f : orvane::clamp01 (s.eqMix);

        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const auto dryL = left[i];
            const auto dryR = right != nullptr ? right[i] : dryL;
            double l = dryL, r = dryR;
            if (cup)
            {
                auto cl = l, cr = r;
                run (Bank::cup1, Bank::cup3, cl, cr);
                l = c * cl + (1.0 - c) * l;
                r = c * cr + (1.0 - c) * r;
            }

            if (s.wildcardEq)
            {
                auto fl = (float) l, fr = (float) r;
                wildcardHighPass.processFrame (fl, fr);
                wildcardPresence.processFrame (fl, fr);
                wildcardAir.processFrame (fl, fr);
                l = fl;
                r = fr;
            }
            else if (s.eqPathActive)
            {
                if (tone)
                    run (Bank::highPass1, Bank::air, l, r);
                if (s.antiFeedbackActive)
                    run (Bank::notch1, Bank::notch3, l, r);
                if (! s.voiceMode)
                {
                    auto kl = l, kr = r;
                    run (Bank::sibilanceKey, Bank::sibilanceKey, kl, kr);
                    const auto e = (float) ((std::abs (kl) + std::abs (kr)) * 0.5);
                    envelope += (e - envelope) * (e > envelope ? 0.16f : 0.012f);
                    if (envelope > threshold)
                    {
                        const auto g = (double) juce::jlimit (0.62f, 1.0f, 1.0f - (envelope - threshold) * slope);
                        l *= g;
                        r *= g;
                    }
                }
            }

            auto outL = (float) l, outR = (float) r;
            if (tone)
            {
                userLow.processFrame (outL, outR);
                userMid.processFrame (outL, outR);
                userHigh.processFrame (outL, outR);
            }
            if (s.eqOn)
            {
                outL = dryL + (outL - dryL) * blend;
                outR = dryR + (outR - dryR) * blend;
            }
            left[i] = outL;
            if (right != nullptr)
                right[i] = outR;
        }
    }

    double sampleRate;
    std::array<Section, orvane::AnalogEqEngine::numSections> sections {};
    orvane::FloatStereoBiquad userLow, userMid, userHigh, wildcardHighPass, wildcardPresence, wildcardAir;
    float cuppedFactor = 0.0f, envelope = 0.0f, threshold = 0.075f, slope = 2.8f;
};

//==============================================================================
/** A beatbox-like test signal: noise bursts with a loud sibilant one, a low hum, a silent gap
    and a hot stretch that drives the sections' saturation hard. */
juce::AudioBuffer<float> testSignal (int channels, int length, double rate)
{
    juce::AudioBuffer<float> signal (channels, length);
    juce::Random random (20);
    for (int i = 0; i < length; ++i)
    {
        const auto t = i / rate;
        const auto phase = std::fmod (t, 0.25) / 0.25;
        const auto burst = std::exp (-18.0 * phase) * (std::fmod (t, 1.0) < 0.5 ? 0.5 : 1.6);
        const auto silent = t > 0.6 && t < 0.7;
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto hum = 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * (70.0 + 13.0 * ch) * t);
            const auto hiss = 0.45 * std::sin (2.0 * juce::MathConstants<double>::pi * 6200.0 * t) * (phase < 0.3);
            const auto value = burst * (random.nextFloat() * 2.0 - 1.0) + hum + hiss;
            signal.setSample (ch, i, silent ? 0.0f : (float) value);
        }
    }
    return signal;
}

struct LoopCase
{
    const char* name;
    double rate;
    int channels;
    bool liveChain, linearPhase, wildcard, antiFeedback, voiceMode, eqOn;
};

/** The design of block b: the tone, the notches, cupped and the trims move every few blocks,
    so glides start in the middle of runs of blocks and run across block boundaries. */
void designFor (int b, const LoopCase& c, orvane::ToneTargets& tone, orvane::VoiceEqDesign& design)
{
    const auto step = (b / 3) % 4;
    tone.highPassHz = (c.voiceMode ? 134.0 : 68.0) + 20.0 * (step == 2);
    tone.presenceHz = c.voiceMode ? 2200.0 : 2600.0;
    tone.presenceDb = 0.45 + 2.5 * (step == 1);
    tone.lowMidDb = -0.35 - 1.2 * (step == 3);
    tone.airHz = 8052.0 + 900.0 * (step == 2);
    tone.airDb = 0.07 + 3.0 * (step >= 2);
    tone.lowBodyDb = c.voiceMode ? 0.0 : 1.4 * (step == 1 || step == 3);

    design.eqLowDb = -2.0f + 3.0f * (step == 1);
    design.eqMidDb = 1.3f;
    design.eqHighDb = step == 3 ? 4.0f : 1.4f;
    design.notchHz[0] = step == 0 ? 0.0f : 1000.0f;
    design.notchHz[1] = 2500.0f;
    design.notchHz[2] = step == 2 ? 0.0f : 160.0f;
    design.stageVenue = (b / 5) % 2 == 0;
    design.antiFeedbackActive = c.antiFeedback;
    design.cupped = c.liveChain && b < 200; // moves the cupped factor up, then back down
    design.mixMasterChain = ! c.liveChain;
    design.air = 0.03f + 0.4f * (step == 2);
    design.smart = c.liveChain ? 0.2f : 0.0f;
}

/** Runs the voice EQ and the reference over the same take in blocks of the given sizes (in
    turn), designing each block as the driver does, and returns the largest difference. */
float largestDifference (const LoopCase& c, const std::vector<int>& blockSizes, float& largestMagnitude)
{
    orvane::VoiceEq eq;
    eq.prepare (c.rate);
    ReferenceLoop reference (eq.getAnalogEq(), c.rate);

    const auto length = (int) (1.2 * c.rate);
    auto tested = testSignal (c.channels, length, c.rate);
    auto expected = tested;

    orvane::VoiceEqSettings settings;
    settings.eqOn = c.eqOn;
    settings.eqPathActive = ! c.wildcard;
    settings.wildcardEq = c.wildcard;
    settings.linearPhaseActive = c.linearPhase;
    settings.liveChain = c.liveChain;
    settings.antiFeedbackActive = c.antiFeedback;
    settings.voiceMode = c.voiceMode;

    float worst = 0.0f;
    largestMagnitude = 0.0f;
    int b = 0;
    for (int start = 0; start < length; ++b)
    {
        const auto n = std::min (blockSizes[(size_t) b % blockSizes.size()], length - start);
        orvane::ToneTargets tone;
        orvane::VoiceEqDesign design;
        designFor (b, c, tone, design);
        settings.eqMix = b % 7 == 3 ? 0.4f : 0.9f;

        eq.design (tone, design);
        reference.design (tone, design, eq);

        juce::AudioBuffer<float> testedBlock (tested.getArrayOfWritePointers(), c.channels, start, n);
        juce::AudioBuffer<float> expectedBlock (expected.getArrayOfWritePointers(), c.channels, start, n);
        eq.process (testedBlock, settings);
        reference.process (expectedBlock, settings);
        start += n;
    }

    for (int ch = 0; ch < c.channels; ++ch)
        for (int i = 0; i < length; ++i)
        {
            const auto y = tested.getSample (ch, i);
            if (! std::isfinite (y))
                return std::numeric_limits<float>::infinity();
            worst = std::max (worst, std::abs (y - expected.getSample (ch, i)));
            largestMagnitude = std::max (largestMagnitude, std::abs (y));
        }
    return worst;
}
} // namespace

//==============================================================================
TEST (AnalogEqBlocks, FilterByFilterOverTheBlockIsTheOneSampleProcessExactly)
{
    // The block runner against each section's own one-sample process: equal to the last bit,
    // output and state, through glides that start and end inside the block, a section gliding
    // to mix 0 and one gliding up from it, a notch bypassed from the start, runs of two and three
    // bypassed filters (whose states still move), and left and right sections apart (the left
    // one run alone first).
    constexpr double rate = 48000.0;
    orvane::AnalogEqEngine bank, perSample;
    for (auto* b : { &bank, &perSample })
    {
        b->prepare (rate);
        b->setFilter (orvane::AnalogEqEngine::highPass1, orvane::cookbook::highPass (rate, 76.0, 0.707), 1.1, 1.0);
        b->setFilter (orvane::AnalogEqEngine::highPass2, orvane::cookbook::highPass (rate, 76.0, 0.707), 1.1, 1.0);
        b->setFilter (orvane::AnalogEqEngine::lowBody, orvane::cookbook::peak (rate, 96.0, 0.55, 2.0), 1.04, 1.0);
        b->setFilter (orvane::AnalogEqEngine::presence, orvane::cookbook::peak (rate, 2600.0, 0.78, 4.0), 1.09, 1.0);
        b->setFeedbackNotches (1000.0f, 0.0f, 160.0f, 16.0f, -8.0f, true);
        for (int i = 0; i < 37; ++i)
            b->processLive (0, 0.3f * (float) std::sin (0.1 * i));
    }

    juce::Random random (7);
    std::vector<double> frames (2 * 700), expected;
    for (auto& v : frames)
        v = 1.2 * (random.nextDouble() * 2.0 - 1.0);

    for (int pass = 0; pass < 4; ++pass)
    {
        for (auto* b : { &bank, &perSample })
        {
            if (pass == 1)
            {
                b->setFilter (orvane::AnalogEqEngine::highPass2, orvane::cookbook::highPass (rate, 120.0, 0.707), 1.1,
                              0.0);
                b->setFilter (orvane::AnalogEqEngine::lowMid, orvane::cookbook::peak (rate, 400.0, 0.82, -3.0), 1.05,
                              1.0);
                b->setFeedbackNotches (1250.0f, 2000.0f, 0.0f, 14.0f, -6.5f, true);
            }
            if (pass == 2) // settled at mix 0 by the last pass
            {
                b->setFilter (orvane::AnalogEqEngine::lowBody, orvane::cookbook::peak (rate, 96.0, 0.55, 0.0), 1.04,
                              0.0);
                b->setFeedbackNotches (1250.0f, 2000.0f, 0.0f, 14.0f, 0.0f, false);
            }
        }

        expected = frames;
        for (size_t i = 0; i < expected.size(); i += 2)
        {
            auto& l = expected[i];
            auto& r = expected[i + 1];
            for (int index = orvane::AnalogEqEngine::highPass1; index <= orvane::AnalogEqEngine::air; index += 2)
            {
                l = perSample.section (index).process (l);
                r = perSample.section (index + 1).process (r);
            }
            for (int index = orvane::AnalogEqEngine::notch1; index <= orvane::AnalogEqEngine::notch3; index += 2)
            {
                l = perSample.section (index).process (l);
                r = perSample.section (index + 1).process (r);
            }
        }

        std::vector<double> out (frames.size());
        const auto frameCount = (int) frames.size() / 2;
        const auto half = 257; // a block boundary inside the glides
        bank.processLiveBlock (frames.data(), out.data(), half);
        bank.processLiveBlock (frames.data() + 2 * half, out.data() + 2 * half, frameCount - half);
        bank.processNotchBlock (out.data(), out.data(), frameCount);

        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ (out[i], expected[i]) << "pass " << pass << ", frame " << i / 2 << (i % 2 ? " right" : " left");
        for (int index = 0; index < orvane::AnalogEqEngine::numSections; ++index)
        {
            const auto& a = bank.section (index);
            const auto& e = perSample.section (index);
            EXPECT_TRUE (a.s1 == e.s1 && a.s2 == e.s2 && a.current.b0 == e.current.b0 && a.current.a2 == e.current.a2
                         && a.mix == e.mix && a.drive == e.drive && a.gliding == e.gliding)
                << "section " << index << " after pass " << pass;
        }
        frames = out;
    }
}

TEST (VoiceEqLoop, PassesOverTheBlockMatchTheSampleLoop)
{
    // Every path of the loop, stereo and mono, 44.1 / 48 / 96 kHz, odd block sizes and blocks
    // longer than a chunk, with designs changing between blocks: every sample sees the same
    // operations, so the outputs are equal. (Not merely close: the float trims at the end
    // turn a last-bit change of their input into rounding noise some 80 dB below the signal.)
    const LoopCase cases[] = {
        { "live chain, every section", 48000.0, 2, true, false, false, true, false, true },
        { "live chain, 44.1 kHz mono", 44100.0, 1, true, false, false, true, false, true },
        { "live chain, 96 kHz, eqon off", 96000.0, 2, true, false, false, false, false, false },
        { "live chain, linear phase", 48000.0, 2, true, true, false, true, false, true },
        { "mix / master (sibilance only)", 48000.0, 2, false, true, false, false, false, true },
        { "mix / master, linear phase off", 44100.0, 2, false, false, false, false, false, true },
        { "voice mode", 48000.0, 2, false, false, false, false, true, true },
        { "wildcard EQ", 96000.0, 2, false, false, true, false, false, true },
        { "wildcard EQ mono", 48000.0, 1, true, false, true, false, false, true },
    };
    const std::vector<int> blockSizes[] = { { 256 }, { 1, 17, 300, 255, 1000, 64 } };

    for (const auto& c : cases)
        for (const auto& sizes : blockSizes)
        {
            float largest = 0.0f;
            const auto difference = largestDifference (c, sizes, largest);
            EXPECT_EQ (difference, 0.0f) << c.name << ", blocks of " << sizes.front()
                                         << (sizes.size() > 1 ? " and others" : "") << ": largest output " << largest;
            EXPECT_GT (largest, 0.1f) << c.name;
        }
}

TEST (VoiceEqLoop, SilenceStaysSilentInEveryPath)
{
    for (const auto live : { false, true })
    {
        orvane::VoiceEq eq;
        eq.prepare (48000.0);
        orvane::VoiceEqDesign design;
        design.mixMasterChain = ! live;
        design.antiFeedbackActive = live;
        design.notchHz[0] = 1000.0f;
        design.cupped = live;
        orvane::ToneTargets tone;
        tone.lowBodyDb = 1.0;

        orvane::VoiceEqSettings settings;
        settings.liveChain = live;
        settings.antiFeedbackActive = live;
        settings.linearPhaseActive = ! live;
        for (int b = 0; b < 300; ++b)
        {
            eq.design (tone, design);
            juce::AudioBuffer<float> block (2, 333);
            block.clear();
            eq.process (block, settings);
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ (block.getMagnitude (ch, 0, 333), 0.0f)
                    << (live ? "live" : "mix / master") << ", block " << b;
        }
        EXPECT_EQ (eq.getSibilanceEnvelope(), 0.0f);
    }
}

TEST (AnalogEqBlocks, FourLaneRunOfTwoSettledFiltersIsTheTwoLaneRun)
{
    // Where the processor allows, two settled, saturating filters in a row run together in four
    // lanes, the second some frames behind the first, and one on its own (the air shelf here)
    // two frames at a time. Against the two-lane run: the same
    // outputs and states to the last bit, driven hard (tanh far from its series, and near its
    // rounding ties), for blocks shorter and longer than that lag, in place and apart, with a
    // bypassed filter breaking the pairs and the mono case (a left lane alone).
    orvane::AnalogEqEngine wide, narrow;
    narrow.prepare (48000.0);
    wide.prepare (48000.0);
    narrow.allowWideKernels (false);
    if (! orvane::simd::hasAvx2())
        GTEST_SKIP() << "this processor has no AVX2: only the two-lane run exists here";

    constexpr double rate = 48000.0;
    for (auto* b : { &wide, &narrow })
    {
        b->setFilter (orvane::AnalogEqEngine::highPass1, orvane::cookbook::highPass (rate, 76.0, 0.707), 2.6, 1.0,
                      true);
        b->setFilter (orvane::AnalogEqEngine::highPass2, orvane::cookbook::highPass (rate, 90.0, 0.707), 1.1, 0.7,
                      true);
        b->setFilter (orvane::AnalogEqEngine::lowBody, orvane::cookbook::peak (rate, 96.0, 0.55, 2.0), 1.04, 0.0, true);
        b->setFilter (orvane::AnalogEqEngine::lowMid, orvane::cookbook::peak (rate, 400.0, 0.82, -3.0), 3.0, 1.0, true);
        b->setFilter (orvane::AnalogEqEngine::presence, orvane::cookbook::peak (rate, 2600.0, 0.78, 6.0), 1.9, 1.0,
                      true);
        b->setFilter (orvane::AnalogEqEngine::air, orvane::cookbook::highShelf (rate, 8000.0, 0.8, 4.0), 1.06, 1.0,
                      true);
    }

    juce::Random random (31);
    for (const auto frames : { 1, 3, 7, 8, 9, 15, 16, 17, 33, 256, 600 })
        for (const auto inPlace : { false, true })
        {
            std::vector<double> input ((size_t) (2 * frames));
            for (auto& v : input)
                v = 2.5 * (random.nextDouble() * 2.0 - 1.0);

            std::vector<double> outWide = input, outNarrow = input;
            if (inPlace)
            {
                wide.processLiveBlock (outWide.data(), outWide.data(), frames);
                narrow.processLiveBlock (outNarrow.data(), outNarrow.data(), frames);
            }
            else
            {
                wide.processLiveBlock (input.data(), outWide.data(), frames);
                narrow.processLiveBlock (input.data(), outNarrow.data(), frames);
            }

            for (size_t i = 0; i < outWide.size(); ++i)
                ASSERT_EQ (outWide[i], outNarrow[i]) << frames << " frames" << (inPlace ? " in place" : "")
                                                     << ", frame " << i / 2 << (i % 2 ? " right" : " left");
            for (int index = 0; index < orvane::AnalogEqEngine::numSections; ++index)
                ASSERT_TRUE (wide.section (index).s1 == narrow.section (index).s1
                             && wide.section (index).s2 == narrow.section (index).s2)
                    << "section " << index << " after " << frames << " frames";
        }

    // A filter redesigned mid-take glides frame by frame (breaking the pairs around it while
    // it does) and, once arrived, pairs again.
    for (int block = 0; block < 12; ++block)
    {
        for (auto* b : { &wide, &narrow })
            if (block % 4 == 0)
                b->setFilter (orvane::AnalogEqEngine::lowMid,
                              orvane::cookbook::peak (rate, 400.0 + 30.0 * block, 0.82, -3.0 + 0.5 * block), 3.0, 1.0);
        std::vector<double> input (2 * 256);
        for (auto& v : input)
            v = 2.5 * (random.nextDouble() * 2.0 - 1.0);
        auto outWide = input, outNarrow = input;
        wide.processLiveBlock (outWide.data(), outWide.data(), 256);
        narrow.processLiveBlock (outNarrow.data(), outNarrow.data(), 256);
        ASSERT_EQ (outWide, outNarrow) << "gliding, block " << block;
    }
    EXPECT_FALSE (wide.section (orvane::AnalogEqEngine::lowMid).gliding) << "the glide should have arrived";

    // Blocks shorter than the lag one after another: what the first filter left undecided
    // must be settled before the second reads it, even when the block ends first.
    for (int block = 0; block < 400; ++block)
    {
        const auto frames = 1 + 2 * (block % 4);
        std::vector<double> input ((size_t) (2 * frames));
        for (auto& v : input)
            v = 2.5 * (random.nextDouble() * 2.0 - 1.0);
        auto outWide = input, outNarrow = input;
        wide.processLiveBlock (outWide.data(), outWide.data(), frames);
        narrow.processLiveBlock (outNarrow.data(), outNarrow.data(), frames);
        ASSERT_EQ (outWide, outNarrow) << "short block " << block << " of " << frames << " frames";
    }

    // A mono bank: the right sections silent, as the voice EQ feeds a mono block's one channel
    // to both sides, the outputs still agree (the tanh series runs in the silent lanes).
    std::vector<double> mono (2 * 300);
    for (size_t i = 0; i < mono.size(); i += 2)
        mono[i] = 1.5 * (random.nextDouble() * 2.0 - 1.0);
    auto monoWide = mono, monoNarrow = mono;
    wide.processLiveBlock (monoWide.data(), monoWide.data(), 300);
    narrow.processLiveBlock (monoNarrow.data(), monoNarrow.data(), 300);
    EXPECT_EQ (monoWide, monoNarrow);
}
