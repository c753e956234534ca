// The sibilance control's block kernel against the plain per-frame loop: each key section
// sample by sample with the library's tanh, the envelope and the duck after it.

#include <gtest/gtest.h>

#include "support/KernelTestSupport.h"
#include "dsp/tone/AnalogEqEngine.h"

#include <cmath>
#include <string>
#include <vector>

using kerneltest::forEachBlock;
using kerneltest::sampleRates;
using kerneltest::stereoTake;

namespace
{
using orvane::AnalogEqEngine;

/** The control as documented, one frame at a time through the engine's own key sections. */
void referenceSibilance (AnalogEqEngine& engine, double* frames, int numFrames,
                         AnalogEqEngine::SibilanceControl& control)
{
    auto& left = engine.section (AnalogEqEngine::sibilanceKey);
    auto& right = engine.section (AnalogEqEngine::sibilanceKey + 1);
    for (int i = 0; i < numFrames; ++i)
    {
        const auto keyLeft = left.process (frames[2 * i]);
        const auto keyRight = right.process (frames[2 * i + 1]);
        const auto e = (float) ((std::abs (keyLeft) + std::abs (keyRight)) * 0.5);
        control.envelope += (e - control.envelope) * (e > control.envelope ? 0.16f : 0.012f);
        if (control.envelope > control.threshold)
        {
            const auto g =
                (double) juce::jlimit (0.62f, 1.0f, 1.0f - (control.envelope - control.threshold) * control.slope);
            frames[2 * i] *= g;
            frames[2 * i + 1] *= g;
        }
    }
}

/** The take as interleaved frames, scaled, with bursts of loud 7 kHz hiss (the esses). */
std::vector<double> sibilantFrames (double sampleRate, double gain, int seed)
{
    const auto take = stereoTake (2, sampleRate, 1.5, seed);
    const auto n = take.getNumSamples();
    std::vector<double> frames ((size_t) (2 * n));
    juce::Random random (seed + 1);
    const auto burst = (int) (0.09 * sampleRate);
    for (int i = 0; i < n; ++i)
    {
        const auto essing = (i / burst) % 3 == 1;
        const auto hiss = std::sin (2.0 * juce::MathConstants<double>::pi * 7000.0 * i / sampleRate);
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto ess = essing ? (0.5 + 0.1 * ch) * hiss * (0.7 + 0.3 * random.nextDouble()) : 0.0;
            frames[(size_t) (2 * i + ch)] = gain * (take.getSample (ch, i) + ess);
        }
    }
    return frames;
}

struct Case
{
    const char* name;
    double gain;
    double keyDrive, keyMix; // the key's design; 1, 1 as prepared
    bool glideKey;           // a new key design mid-take, reached by the glide
};

const Case cases[] = {
    { "as prepared", 1.0, 1.0, 1.0, false },
    { "quiet", 0.01, 1.0, 1.0, false },
    { "very hot (key past tanh's limit)", 60.0, 1.0, 1.0, false },
    { "key redesigned, gliding", 1.0, 1.0, 1.0, true },
    { "key driven and half mixed", 1.0, 2.5, 0.5, false },
};
} // namespace

TEST (SibilanceKernel, MatchesThePerFrameLoopBitForBit)
{
    // Both runs of the settled key: the four-wide one where the processor has AVX2 and the
    // two-lane one every machine has. The four-wide run takes the levels of quiet frames from
    // a fast tanh where a bound shows they round to the same float; wider tolerances send
    // about half (2^-26) or all (2^-12) of those frames to the exact keys instead.
    struct Run
    {
        bool wide;
        double tolerance; // 0: the engine's own
    };
    for (const auto& c : cases)
        for (const auto run : { Run { true, 0.0 }, Run { true, 0x1p-26 }, Run { true, 0x1p-12 }, Run { false, 0.0 } })
            for (const auto rate : sampleRates)
            {
                const auto wide = run.wide;
                AnalogEqEngine engine, reference;
                engine.prepare (rate);
                engine.allowWideKernels (wide);
                if (run.tolerance > 0.0)
                    engine.setKeyTanhTolerance (run.tolerance);
                reference.prepare (rate);
                for (auto* e : { &engine, &reference })
                    if (c.keyDrive != 1.0 || c.keyMix != 1.0)
                        e->setFilter (AnalogEqEngine::sibilanceKey, orvane::cookbook::bandPass (rate, 6200.0, 0.85),
                                      c.keyDrive, c.keyMix, true);

                const auto input = sibilantFrames (rate, c.gain, 5);
                auto frames = input, expected = input;
                const auto numFrames = (int) frames.size() / 2;
                AnalogEqEngine::SibilanceControl control, referenceControl;

                forEachBlock (numFrames,
                              [&] (int start, int n, int index)
                              {
                                  // The thresholds move between blocks, as the voice settings do.
                                  for (auto* s : { &control, &referenceControl })
                                  {
                                      s->threshold = index % 3 == 0 ? 0.05f : 0.075f;
                                      s->slope = index % 2 == 0 ? 2.8f : 3.6f;
                                  }
                                  if (c.glideKey && index == 6)
                                      for (auto* e : { &engine, &reference })
                                          e->setFilter (AnalogEqEngine::sibilanceKey,
                                                        orvane::cookbook::bandPass (rate, 5200.0, 1.1), 1.0, 1.0);

                                  engine.processSibilance (frames.data() + 2 * start, n, control);
                                  referenceSibilance (reference, expected.data() + 2 * start, n, referenceControl);
                              });

                const auto where = std::string (c.name) + " at " + std::to_string ((int) rate) + " Hz"
                                   + (wide ? "" : ", two lanes")
                                   + (run.tolerance > 0.0 ? ", tolerance " + std::to_string (run.tolerance) : "");
                int differing = 0, firstDiffering = -1, ducked = 0;
                for (size_t i = 0; i < frames.size(); ++i)
                {
                    ASSERT_TRUE (std::isfinite (frames[i])) << where << ", value " << i;
                    if (frames[i] != expected[i] && differing++ == 0)
                        firstDiffering = (int) i;
                }
                for (int i = 0; i < numFrames; ++i)
                    ducked += input[(size_t) (2 * i)] != frames[(size_t) (2 * i)] ? 1 : 0;

                EXPECT_EQ (differing, 0) << where << ": " << differing
                                         << " values differ from the per-frame loop, the first at " << firstDiffering;
                EXPECT_EQ (control.envelope, referenceControl.envelope) << where;
                if (c.gain >= 1.0)
                {
                    EXPECT_GT (ducked, numFrames / 20) << where << ": the esses should be ducked";
                }

                for (const int index : { (int) AnalogEqEngine::sibilanceKey, AnalogEqEngine::sibilanceKey + 1 })
                {
                    EXPECT_EQ (engine.section (index).s1, reference.section (index).s1) << where;
                    EXPECT_EQ (engine.section (index).current.b0, reference.section (index).current.b0) << where;
                    EXPECT_EQ (engine.section (index).gliding, reference.section (index).gliding) << where;
                }
            }
}

TEST (SibilanceKernel, SilenceStaysSilentAndTheEnvelopeFallsToZero)
{
    AnalogEqEngine engine;
    engine.prepare (48000.0);
    AnalogEqEngine::SibilanceControl control;
    control.envelope = 0.3f;

    std::vector<double> frames (2 * 48000, 0.0);
    for (int start = 0; start < 48000; start += 480)
        engine.processSibilance (frames.data() + 2 * start, 480, control);

    for (const auto v : frames)
        ASSERT_EQ (v, 0.0);
    EXPECT_LT (control.envelope, 1.0e-30f);
}
