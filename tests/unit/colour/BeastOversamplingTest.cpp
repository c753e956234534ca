/*
 * Runs orvane::BeastSaturator and ReferenceBeast over the same synthetic take and requires
 * bit-identical output. The first test varies sample rate, channel count, block size and drive per
 * block, and resets both halfway through. The second feeds the saturator one block longer than it
 * was prepared for. The third checks its readiness and latency before and after prepare.
 */
#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include "dsp/blocks/FastTanh.h"
#include "dsp/colour/Saturation.h"

#include <cmath>

// The Beast saturator against its straightforward version on the framework's oversampler, kept
// here as the reference: the same samples, block for block.

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

/** The Beast saturator as it was: the framework's oversampler, every up-sampled sample of the
    block's channels shaped by wet tanh (D u) + dry u. */
class ReferenceBeast
{
public:
    // Two channels, factor 2 (four times the rate), half-band polyphase IIR. initProcessing sizes
    // the buffers for maximumBlockSize, so process must never get a longer block; the second test
    // cuts the reference's input into prepared-size pieces for this reason.
    explicit ReferenceBeast (int maximumBlockSize)
        : oversampler (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false)
    {
        oversampler.initProcessing ((size_t) maximumBlockSize);
        oversampler.reset();
    }

    void reset() { oversampler.reset(); }

    void process (juce::AudioBuffer<float>& block, float drive)
    {
        // At most the first two channels go through, matching the two channels the oversampler was
        // built for.
        auto base = juce::dsp::AudioBlock<float> (block).getSubsetChannelBlock (
            0, (size_t) juce::jmin (block.getNumChannels(), 2));
        auto up = oversampler.processSamplesUp (base);
        // Per-block wet and dry weights, computed once and applied to every up-sampled sample.
        const auto w = orvane::BeastSaturator::weightsFor (drive);
        for (size_t ch = 0; ch < base.getNumChannels(); ++ch)
            for (size_t i = 0; i < up.getNumSamples(); ++i)
            {
                const auto u = up.getSample ((int) ch, (int) i);
                up.setSample ((int) ch, (int) i, w.wet * orvane::fastTanh (drive * u) + w.dry * u);
            }
        // Writes the down-sampled result back through base, which views the caller's block, so
        // processing is in place.
        oversampler.processSamplesDown (base);
    }

private:
    juce::dsp::Oversampling<float> oversampler;
};

// A kick restarting every 4000 samples, a noise hat in the first 300 of every 2000 samples
// (opposite sign on channel 1), a steady 3 kHz tone, and silence over the last tenth. Random is
// seeded with 5, so each call gives the same samples.
juce::AudioBuffer<float> take (double sampleRate, int numChannels, int numSamples)
{
    juce::AudioBuffer<float> audio (numChannels, numSamples);
    juce::Random random (5);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = (double) (i % 4000) / sampleRate;
        const auto kick = 0.9 * std::exp (-t * 30.0) * std::sin (2.0 * pi * 60.0 * t);
        const auto hat = (i % 2000) < 300 ? 0.3 * (random.nextDouble() * 2.0 - 1.0) : 0.0;
        const auto tone = 0.2 * std::sin (2.0 * pi * 3000.0 * i / sampleRate);
        const auto quiet = i > numSamples * 9 / 10;
        for (int ch = 0; ch < numChannels; ++ch)
            audio.setSample (ch, i, quiet ? 0.0f : (float) (kick + (ch == 0 ? hat : -hat) + tone));
    }
    return audio;
}
} // namespace

TEST (BeastOversampling, MatchesTheFrameworkVersionSampleForSample)
{
    struct Case
    {
        double sampleRate;
        int numChannels;
        int blockSize;
    } cases[] = {
        { 44100.0, 2, 512 }, { 44100.0, 1, 77 },  { 48000.0, 2, 256 }, { 48000.0, 2, 1 },
        { 48000.0, 1, 511 }, { 96000.0, 2, 333 }, { 96000.0, 1, 512 },
    };

    for (const auto& c : cases)
    {
        // A third of a second, e.g. 14700 samples at 44.1 kHz.
        const auto length = (int) c.sampleRate / 3;
        const auto input = take (c.sampleRate, c.numChannels, length);

        orvane::BeastSaturator beast;
        beast.prepare (512);
        ReferenceBeast reference (512);

        auto actual = input, expected = input;
        auto index = 0;
        for (int start = 0; start < length; start += c.blockSize, ++index)
        {
            // True for exactly one block: the first whose start reaches the midpoint. With 14700
            // samples and blocks of 512 the midpoint is 7350, so the reset lands at start 7680,
            // since 7168 is still below it.
            if (start >= length / 2 && start - c.blockSize < length / 2)
            {
                beast.reset();
                reference.reset();
            }
            // Small and Total Beast drives, below and above the wet / dry switch at 3.
            const auto drive = orvane::BeastSaturator::driveFor (1 + index % 2, (float) (index % 5) / 4.0f, 0.4f,
                                                                 index % 3 == 0 ? 1.0f : 0.0f);
            // The last block may be short (14700 = 28 × 512 + 364).
            const auto n = juce::jmin (c.blockSize, length - start);
            // A view into the whole buffer from start, so each block's output stays in place for
            // the final comparison.
            juce::AudioBuffer<float> a (actual.getArrayOfWritePointers(), c.numChannels, start, n);
            juce::AudioBuffer<float> e (expected.getArrayOfWritePointers(), c.numChannels, start, n);
            beast.process (a, drive);
            reference.process (e, drive);
        }

        for (int ch = 0; ch < c.numChannels; ++ch)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (actual.getSample (ch, i), expected.getSample (ch, i))
                    << c.sampleRate << " Hz, " << c.numChannels << " channel(s), blocks of " << c.blockSize
                    << ": channel " << ch << ", sample " << i;
    }
}

TEST (BeastOversampling, BlockLongerThanPreparedGoesThroughInPreparedPieces)
{
    const auto input = take (48000.0, 2, 4000);
    const auto drive = orvane::BeastSaturator::driveFor (2, 0.8f, 0.5f, 0.3f);

    orvane::BeastSaturator beast;
    beast.prepare (256);
    auto actual = input;
    beast.process (actual, drive); // one block of 4000

    ReferenceBeast reference (256);
    auto expected = input;
    // Splitting the reference at 256 samples gives the boundaries the saturator must use inside
    // its single 4000-sample call.
    for (int start = 0; start < 4000; start += 256)
    {
        juce::AudioBuffer<float> e (expected.getArrayOfWritePointers(), 2, start, juce::jmin (256, 4000 - start));
        reference.process (e, drive);
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4000; ++i)
            ASSERT_EQ (actual.getSample (ch, i), expected.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}

TEST (BeastOversampling, LatencyIsTheFrameworkFigureOncePrepared)
{
    orvane::BeastSaturator beast;
    // Before prepare the saturator reports no latency.
    EXPECT_FALSE (beast.isReady());
    EXPECT_EQ (beast.getOversamplerLatency(), 0.0f);
    beast.prepare (128);
    EXPECT_TRUE (beast.isReady());
    // Built with the same settings as ReferenceBeast, so its figure is the one the saturator must
    // report.
    juce::dsp::Oversampling<float> reference (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true,
                                              false);
    EXPECT_EQ (beast.getOversamplerLatency(), reference.getLatencyInSamples());
}
