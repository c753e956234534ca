#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include "dsp/blocks/StereoOversampler.h"

#include <cmath>
#include <cstdio>
#include <vector>

// The stereo oversampler against the framework's own half-band polyphase IIR oversampler at
// maximum quality, which the limiter, the Beast saturator and the true-peak meter used before:
// the same design, the same latency figure and the same samples, up and down.

namespace
{
using Oversampler = orvane::StereoOversampler;
using Lanes = Oversampler::Lanes;
using FrameworkOversampler = juce::dsp::Oversampling<float>;

std::unique_ptr<FrameworkOversampler> frameworkOversampler (int maximumBlockSize)
{
    auto os =
        std::make_unique<FrameworkOversampler> (2, 2, FrameworkOversampler::filterHalfBandPolyphaseIIR, true, false);
    os->initProcessing ((size_t) maximumBlockSize);
    return os;
}

/** A loud, busy test signal at the given rate: two tones, a burst of noise that runs past
    full scale, then a quiet tail and silence, so the flush of tiny states is exercised too. */
juce::AudioBuffer<float> programme (double sampleRate, int numSamples)
{
    juce::AudioBuffer<float> audio (2, numSamples);
    juce::Random random (7);
    const auto silenceFrom = numSamples * 3 / 4;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = i / sampleRate;
        const auto tones = 0.6 * std::sin (2.0 * juce::MathConstants<double>::pi * 997.0 * t)
                           + 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 15100.0 * t);
        const auto noise = (i / 500) % 3 == 0 ? 1.4 * (random.nextDouble() * 2.0 - 1.0) : 0.0;
        const auto fade = i < numSamples / 2 ? 1.0 : std::pow (1.0e-4, (double) (i - numSamples / 2) / numSamples);
        const auto l = i < silenceFrom ? fade * (tones + noise) : 0.0;
        const auto r = i < silenceFrom ? fade * (0.7 * tones - noise) : 0.0;
        audio.setSample (0, i, (float) l);
        audio.setSample (1, i, (float) r);
    }
    return audio;
}

/** Something nonlinear between up and down, the same for both implementations. */
float shape (float x) noexcept
{
    return x > 0.8f ? 0.8f + 0.5f * (x - 0.8f) : x * (1.0f - 0.05f * x * x);
}

float frameSample (const Lanes* frames, int frame, int channel)
{
    return frames[frame / 2][(frame % 2) * 2 + channel];
}

struct Mismatch
{
    double worst = 0.0;
    int where = -1;

    void note (float expected, float actual, int position)
    {
        const auto d = std::abs ((double) expected - (double) actual);
        if (d > worst || (std::isnan (actual) != std::isnan (expected) && where < 0))
        {
            worst = std::isnan (actual) != std::isnan (expected) ? 1.0e9 : d;
            where = position;
        }
    }
};

struct Case
{
    double sampleRate;
    int blockSize;
    int numChannels;
};

/** Runs the programme through both oversamplers in blocks; resetAt > 0 resets both there. */
void compareWithFramework (const Case& c, int resetAt, Mismatch& up, Mismatch& down)
{
    constexpr int prepared = 512;
    const auto length = (int) c.sampleRate / 4;
    const auto input = programme (c.sampleRate, length);

    auto reference = frameworkOversampler (prepared);
    Oversampler ours;
    ours.prepare (prepared);

    auto expected = input;
    auto actual = input;

    for (int start = 0; start < length; start += c.blockSize)
    {
        if (resetAt > 0 && start >= resetAt && start - c.blockSize < resetAt)
        {
            reference->reset();
            ours.reset();
        }

        const auto n = juce::jmin (c.blockSize, length - start);

        juce::dsp::AudioBlock<float> block (expected);
        auto piece = block.getSubBlock ((size_t) start, (size_t) n).getSubsetChannelBlock (0, (size_t) c.numChannels);
        auto upReference = reference->processSamplesUp (piece);

        auto* left = actual.getWritePointer (0, start);
        auto* right = c.numChannels > 1 ? actual.getWritePointer (1, start) : nullptr;
        auto* frames = ours.processUp (left, right, n);

        for (int ch = 0; ch < c.numChannels; ++ch)
            for (int k = 0; k < 4 * n; ++k)
                up.note (upReference.getSample (ch, k), frameSample (frames, k, ch), 4 * start + k);

        for (int ch = 0; ch < (int) upReference.getNumChannels(); ++ch)
            for (int k = 0; k < 4 * n; ++k)
                upReference.setSample (ch, k, shape (upReference.getSample (ch, k)));
        for (int j = 0; j < 2 * n; ++j)
            for (int lane = 0; lane < 4; ++lane)
                frames[j][lane] = shape (frames[j][lane]);

        reference->processSamplesDown (piece);
        ours.processDown (left, right, n);
    }

    for (int ch = 0; ch < c.numChannels; ++ch)
        for (int i = 0; i < length; ++i)
            down.note (expected.getSample (ch, i), actual.getSample (ch, i), i);
}
} // namespace

TEST (StereoOversampler, CoefficientsAreTheFrameworksMaximumQualityDesign)
{
    // The framework's 2-stage maximum-quality oversampler designs stage n with transition
    // widths 0.10 (up) and 0.12 (down), halved for the first stage, and stopbands of -90 and
    // -75 dB raised by 10 dB per stage.
    struct Design
    {
        const char* name;
        float transitionWidth, stopbandDb;
        const float* direct;
        size_t numDirect;
        const float* delayed;
        size_t numDelayed;
    };
    namespace C = orvane::halfband;
    const Design designs[] = {
        { "first up", 0.10f * 0.5f, -90.0f, C::firstUpDirect, std::size (C::firstUpDirect), C::firstUpDelayed,
          std::size (C::firstUpDelayed) },
        { "first down", 0.12f * 0.5f, -75.0f, C::firstDownDirect, std::size (C::firstDownDirect), C::firstDownDelayed,
          std::size (C::firstDownDelayed) },
        { "second up", 0.10f, -80.0f, C::secondUpDirect, std::size (C::secondUpDirect), C::secondUpDelayed,
          std::size (C::secondUpDelayed) },
        { "second down", 0.12f, -65.0f, C::secondDownDirect, std::size (C::secondDownDirect), C::secondDownDelayed,
          std::size (C::secondDownDelayed) },
    };

    for (const auto& d : designs)
    {
        const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (
            d.transitionWidth, d.stopbandDb);
        // The delayed branch starts with its plain one-sample delay, which the polyphase
        // structure realises by interleaving.
        ASSERT_EQ ((size_t) structure.directPath.size(), d.numDirect) << d.name;
        ASSERT_EQ ((size_t) structure.delayedPath.size(), d.numDelayed + 1) << d.name;
        for (size_t k = 0; k < d.numDirect; ++k)
            EXPECT_EQ (structure.directPath.getObjectPointer ((int) k)->coefficients[0], d.direct[k])
                << d.name << " direct section " << k << ": framework "
                << juce::String (structure.directPath.getObjectPointer ((int) k)->coefficients[0], 10);
        for (size_t k = 0; k < d.numDelayed; ++k)
            EXPECT_EQ (structure.delayedPath.getObjectPointer ((int) k + 1)->coefficients[0], d.delayed[k])
                << d.name << " delayed section " << k << ": framework "
                << juce::String (structure.delayedPath.getObjectPointer ((int) k + 1)->coefficients[0], 10);
    }

    const auto reference = frameworkOversampler (64);
    std::printf ("[ latency ] framework %.17g, ours %.17g base-rate samples\n",
                 (double) reference->getLatencyInSamples(), (double) Oversampler::latencyInSamples());
    EXPECT_EQ (Oversampler::latencyInSamples(), reference->getLatencyInSamples());
    EXPECT_EQ (reference->getOversamplingFactor(), (size_t) Oversampler::factor);
}

TEST (StereoOversampler, SamplesMatchTheFrameworkBitForBit)
{
    // Stereo and mono, odd and even block sizes (one sample up to the prepared size), at the
    // three usual rates; with and without a reset in the middle. The same arithmetic in the
    // same order gives the same floats: any difference is a fault.
    const Case cases[] = {
        { 44100.0, 512, 2 }, { 44100.0, 1, 2 },  { 44100.0, 333, 2 }, { 44100.0, 97, 1 },
        { 48000.0, 256, 2 }, { 48000.0, 7, 2 },  { 48000.0, 255, 1 }, { 48000.0, 512, 1 },
        { 96000.0, 480, 2 }, { 96000.0, 31, 2 }, { 96000.0, 1, 1 },   { 96000.0, 129, 1 },
    };

    for (const auto& c : cases)
        for (const auto resetAt : { 0, (int) c.sampleRate / 10 })
        {
            Mismatch up, down;
            compareWithFramework (c, resetAt, up, down);
            const auto label = juce::String (c.sampleRate / 1000.0, 1) + " kHz, blocks of " + juce::String (c.blockSize)
                               + (c.numChannels == 2 ? ", stereo" : ", mono")
                               + (resetAt > 0 ? ", reset at " + juce::String (resetAt) : juce::String());
            EXPECT_EQ (up.worst, 0.0) << label << ": up-sampled frames differ from the framework's by " << up.worst
                                      << ", worst at frame " << up.where;
            EXPECT_EQ (down.worst, 0.0) << label << ": down-sampled output differs from the framework's by "
                                        << down.worst << ", worst at sample " << down.where;
        }
}

TEST (StereoOversampler, MonoBlocksLeaveTheRightChannelAsItWas)
{
    // Stereo, then a stretch of mono blocks, then stereo again: the right channel carries on
    // as if the mono blocks had not happened, the left one as if every block had been stereo.
    const auto input = programme (48000.0, 6000);

    Oversampler switching, stereoOnly;
    switching.prepare (256);
    stereoOnly.prepare (256);
    auto a = input, b = input;
    juce::AudioBuffer<float> rightAlone (1, 6000);
    rightAlone.copyFrom (0, 0, input, 1, 0, 6000);

    for (int start = 0; start < 6000; start += 200)
    {
        const auto mono = start >= 2000 && start < 4000;
        auto* l = a.getWritePointer (0, start);
        switching.processUp (l, mono ? nullptr : a.getWritePointer (1, start), 200);
        switching.processDown (l, mono ? nullptr : a.getWritePointer (1, start), 200);
        stereoOnly.processUp (b.getWritePointer (0, start), b.getWritePointer (1, start), 200);
        stereoOnly.processDown (b.getWritePointer (0, start), b.getWritePointer (1, start), 200);
    }

    for (int i = 0; i < 6000; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << "left, sample " << i;

    // The right channel of the switching one against a stereo run fed only the stereo blocks.
    Oversampler rightOnly;
    rightOnly.prepare (256);
    juce::AudioBuffer<float> c (2, 4000);
    c.copyFrom (0, 0, input, 0, 0, 2000);
    c.copyFrom (1, 0, input, 1, 0, 2000);
    c.copyFrom (0, 2000, input, 0, 4000, 2000);
    c.copyFrom (1, 2000, input, 1, 4000, 2000);
    for (int start = 0; start < 4000; start += 200)
    {
        rightOnly.processUp (c.getWritePointer (0, start), c.getWritePointer (1, start), 200);
        rightOnly.processDown (c.getWritePointer (0, start), c.getWritePointer (1, start), 200);
    }
    for (int i = 0; i < 2000; ++i)
    {
        ASSERT_EQ (a.getSample (1, i), c.getSample (1, i)) << "right, sample " << i;
        ASSERT_EQ (a.getSample (1, 4000 + i), c.getSample (1, 2000 + i)) << "right, sample " << 4000 + i;
    }
}
