// The air exciter, the sub harmonics and the kick sub pulse against the plain per-sample loops
// they replaced: each channel on its own with the scalar tanh and root, and the burst with the
// library's sine.

#include <gtest/gtest.h>

#include "support/KernelTestSupport.h"
#include "dsp/blocks/Biquad.h"
#include "dsp/blocks/FastTanh.h"
#include "dsp/colour/Enhancers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

using kerneltest::compare;
using kerneltest::runInBlocks;
using kerneltest::sampleRates;
using kerneltest::stereoTake;

namespace
{
/** x += amount g (env) (tanh (drive h) - 0.94 h): h the 9.8 kHz high-pass of x, env a one-pole
    of h^2 (26 ms), g = max (0.16, min (1, 340 sqrt env)); the filter first, then each channel's
    follower and shaper on their own. */
class ReferenceAirExciter
{
public:
    explicit ReferenceAirExciter (double sampleRate)
        : coefficient ((float) (1.0 - std::exp (-1.0 / (0.026 * sampleRate))))
    {
        highPass.setCoefficients (orvane::bilinear::highPass (sampleRate, 9800.0, 0.707));
    }

    void process (juce::AudioBuffer<float>& block, float amount, float drive)
    {
        const auto channels = std::min (block.getNumChannels(), 2), n = block.getNumSamples();
        std::vector<float> h[2] { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
        highPass.process (block.getReadPointer (0), channels > 1 ? block.getReadPointer (1) : nullptr, h[0].data(),
                          h[1].data(), n);
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* x = block.getWritePointer (ch);
            auto& env = envelopes[(size_t) ch];
            for (int i = 0; i < n; ++i)
            {
                const auto v = h[ch][(size_t) i];
                env += coefficient * (v * v - env);
                const auto g = std::min (1.0f, 340.0f * std::sqrt (std::max (0.0f, env)));
                x[i] += amount * (g < 0.16f ? 0.16f : g) * (orvane::fastTanh (drive * v) - 0.94f * v);
            }
        }
    }

private:
    orvane::StereoBiquad highPass;
    std::array<float, 2> envelopes {};
    float coefficient;
};

/** x += amount (tanh (drive s) - s), s a one-pole of x with RC 1.0268 ms, channel by channel. */
class ReferenceSubHarmonics
{
public:
    explicit ReferenceSubHarmonics (double sampleRate)
    {
        const auto dt = 1.0 / sampleRate;
        coefficient = (float) (dt / (dt + 0.00102680607));
    }

    void process (juce::AudioBuffer<float>& block, float amount, float drive)
    {
        for (int ch = 0; ch < std::min (block.getNumChannels(), 2); ++ch)
        {
            auto* x = block.getWritePointer (ch);
            auto& s = smoothed[(size_t) ch];
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                s += coefficient * (x[i] - s);
                x[i] += amount * (orvane::fastTanh (drive * s) - s);
            }
        }
    }

    std::array<float, 2> smoothed {};
    float coefficient = 0.0f;
};

/** A 50 Hz sine burst whose envelope decays over 75 ms and jumps to its target. */
class ReferenceKickPulse
{
public:
    explicit ReferenceKickPulse (double rate)
        : sampleRate (rate)
        , decay (std::exp (-1.0 / std::max (1.0, 0.075 * rate)))
    {
    }

    void process (juce::AudioBuffer<float>& block, float punch, float mixCurve, float sub)
    {
        const auto target = std::clamp (punch * mixCurve, 0.0f, 1.0f);
        const auto level = 0.06f * std::min (1.0f, 0.35f + 0.65f * sub);
        const auto step = 314.159271 / sampleRate;
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            phase += step;
            if (phase > juce::MathConstants<double>::twoPi)
                phase -= juce::MathConstants<double>::twoPi;
            envelope = std::max ((float) (envelope * decay), target);
            if (envelope == 0.0f)
                continue;
            const auto p = (float) std::sin (phase) * envelope * level;
            for (int ch = 0; ch < std::min (block.getNumChannels(), 2); ++ch)
                block.getWritePointer (ch)[i] += p;
        }
    }

    double sampleRate, decay, phase = 0.0;
    float envelope = 0.0f;
};

std::string where (double rate, int channels)
{
    return std::to_string ((int) rate) + " Hz, " + std::to_string (channels) + " channel(s)";
}
} // namespace

TEST (AirExciterKernel, MatchesThePerChannelLoopBitForBit)
{
    for (const auto rate : sampleRates)
    {
        for (const auto channels : { 2, 1 })
        {
            orvane::AirExciter exciter;
            exciter.prepare (rate);
            ReferenceAirExciter reference (rate);

            auto audio = stereoTake (channels, rate);
            auto expected = audio;

            // Amount and drive move between blocks, as the knobs behind them do.
            const auto settings = [] (int index) {
                return std::pair { 0.04f + 0.03f * (float) (index % 3), 2.0f + 1.5f * (float) (index % 4) };
            };
            runInBlocks (audio, [&] (auto& block, int index)
                         { exciter.process (block, settings (index).first, settings (index).second); });
            runInBlocks (expected, [&] (auto& block, int index)
                         { reference.process (block, settings (index).first, settings (index).second); });

            const auto d = compare (audio, expected);
            EXPECT_EQ (d.differing, 0) << where (rate, channels) << ": " << d.describe();
            EXPECT_TRUE (d.finite) << where (rate, channels);
        }
    }
}

TEST (SubHarmonicsKernel, MatchesThePerChannelLoopBitForBit)
{
    for (const auto rate : sampleRates)
    {
        for (const auto channels : { 2, 1 })
        {
            orvane::SubHarmonics sub;
            sub.prepare (rate);
            ReferenceSubHarmonics reference (rate);

            auto audio = stereoTake (channels, rate);
            audio.applyGain (3.0f); // far enough into the tanh to make harmonics
            auto expected = audio;

            // Amount and drive move between blocks, as the Sub knob does.
            const auto settings = [] (int index) {
                return std::pair { 0.05f + 0.01f * (float) (index % 4), 1.2f + 0.9f * (float) (index % 3) };
            };
            runInBlocks (audio, [&] (auto& block, int index)
                         { sub.process (block, settings (index).first, settings (index).second); });
            runInBlocks (expected, [&] (auto& block, int index)
                         { reference.process (block, settings (index).first, settings (index).second); });

            const auto d = compare (audio, expected);
            EXPECT_EQ (d.differing, 0) << where (rate, channels) << ": " << d.describe();
            EXPECT_TRUE (d.finite) << where (rate, channels);
        }
    }
}

TEST (SubHarmonicsKernel, AMonoBlockLeavesTheRightSmootherAlone)
{
    orvane::SubHarmonics sub;
    sub.prepare (48000.0);
    ReferenceSubHarmonics reference (48000.0);

    // Stereo first, so both smoothers hold something; then mono; then stereo again.
    for (const auto channels : { 2, 1, 2 })
    {
        auto audio = stereoTake (channels, 48000.0, 0.3, 20 + channels);
        auto expected = audio;
        sub.process (audio, 0.08f, 2.0f);
        reference.process (expected, 0.08f, 2.0f);
        const auto d = compare (audio, expected);
        EXPECT_EQ (d.differing, 0) << channels << " channel(s): " << d.describe();
    }
}

TEST (KickSubPulseKernel, MatchesTheLibrarySineLoopBitForBit)
{
    for (const auto rate : sampleRates)
    {
        for (const auto channels : { 2, 1 })
        {
            orvane::KickSubPulse pulse;
            pulse.prepare (rate);
            ReferenceKickPulse reference (rate);

            auto audio = stereoTake (channels, rate, 3.0);
            auto expected = audio;

            // Kicks every few blocks with targets that vary, then long stretches of decay
            // (the envelope runs down to zero and the burst stops adding).
            const auto punch = [] (int index)
            { return index >= 10 && index % 40 < 30 && index % 5 == 0 ? 0.3f + 0.1f * (float) (index % 7) : 0.0f; };
            runInBlocks (audio, [&] (auto& block, int index) { pulse.process (block, punch (index), 0.9f, 0.4f); });
            runInBlocks (expected,
                         [&] (auto& block, int index) { reference.process (block, punch (index), 0.9f, 0.4f); });

            const auto d = compare (audio, expected);
            EXPECT_EQ (d.differing, 0) << where (rate, channels) << ": " << d.describe();
            EXPECT_TRUE (d.finite) << where (rate, channels);
            EXPECT_EQ (pulse.getEnvelope(), reference.envelope) << where (rate, channels);
            EXPECT_EQ (pulse.getPhase(), reference.phase) << where (rate, channels);
        }
    }
}

TEST (KickSubPulseKernel, SilenceGetsExactlyTheBurst)
{
    orvane::KickSubPulse pulse;
    pulse.prepare (48000.0);
    juce::AudioBuffer<float> block (2, 4800);
    block.clear();
    pulse.process (block, 1.0f, 1.0f, 1.0f);

    // Target 1 holds the envelope at 1: a plain sine at level 0.06, its phase one step on.
    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        const auto phase = std::fmod ((i + 1) * (314.159271 / 48000.0), juce::MathConstants<double>::twoPi);
        const auto expected = std::sin (phase) * 0.06;
        ASSERT_NEAR (block.getSample (0, i), expected, 1.0e-6) << "sample " << i;
        ASSERT_EQ (block.getSample (1, i), block.getSample (0, i)) << "sample " << i;
    }
}
