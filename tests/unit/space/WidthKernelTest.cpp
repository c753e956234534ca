// The width stage's two-channel kernel against the per-frame loop it replaced, built from the
// framework's Linkwitz-Riley and first-order TPT filters.

#include <gtest/gtest.h>

#include "support/KernelTestSupport.h"
#include "dsp/space/WidthStage.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>

using kerneltest::compare;
using kerneltest::sampleRates;
using kerneltest::stereoTake;

namespace
{
/** The width stage as it ran before, one framework filter per channel and a dry copy. */
class ReferenceWidth
{
public:
    explicit ReferenceWidth (double rate)
    {
        for (auto& splitter : splitters)
        {
            splitter.prepare ({ rate, 1, 1 });
            splitter.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
            splitter.setCutoffFrequency (540.0f);
        }
        for (auto* allPass : { &allPassLeft, &allPassRight })
        {
            allPass->prepare ({ rate, 1, 1 });
            allPass->setType (juce::dsp::FirstOrderTPTFilterType::allpass);
        }
        allPassLeft.setCutoffFrequency (2920.0f);
        allPassRight.setCutoffFrequency (6550.0f);
        const auto dt = 1.0 / rate;
        // A one-pole coefficient dt / (dt + tau) with tau of 0.000677255041 s. At 48000 Hz, dt is
        // about 2.083e-5 and the coefficient is about 0.0298.
        smootherCoefficient = (float) (dt / (dt + 0.000677255041));
    }

    void process (juce::AudioBuffer<float>& block, const orvane::WidthSettings& s)
    {
        const auto numChannels = juce::jmin (block.getNumChannels(), 2);
        const auto n = block.getNumSamples();
        // Blend is clamped to [0, 1] and then scaled by onFactor, so a blend of 1.3 with onFactor
        // 0.5 ends up as 0.5.
        const auto blend = juce::jlimit (0.0f, 1.0f, s.blend) * s.onFactor;
        juce::AudioBuffer<float> dry;
        // The dry copy is taken before the in-place loop below overwrites the block, so the final
        // mix can still reach the unprocessed signal.
        dry.makeCopyOf (block); // a copy of a block would share its memory

        auto w = s.amount;
        // The correlation check runs only in the master-chain mode and only with two channels,
        // over the whole block before any sample is changed.
        if (s.mixMasterChain && numChannels >= 2)
        {
            double lr = 0.0, ll = 0.0, rr = 0.0;
            for (int i = 0; i < n; ++i)
            {
                const auto l = (double) block.getSample (0, i), r = (double) block.getSample (1, i);
                lr += l * r;
                ll += l * l;
                rr += r * r;
            }
            // Normalised L/R correlation. The 1e-12 keeps silence from dividing by zero and gives
            // c = 0.
            const auto c = juce::jlimit (-1.0, 1.0, lr / (std::sqrt (ll * rr) + 1.0e-12));
            // Highly correlated input has its width cut. For example, c = 0.95 scales w by 0.05 /
            // 0.095, about 0.526, while c = 1 scales it by about 1.053.
            if (c > 0.9)
                w = (float) (w * (c - 0.9) / (0.995 - 0.9));
        }
        // Voice mode takes precedence over beastMode. With k = 2.25 and w = 0.3, g comes out as
        // 1.675.
        const auto k = s.voiceMode ? 0.75f : (s.beastMode >= 2 ? 3.2f : (s.beastMode == 1 ? 2.7f : 2.25f));
        const auto g = 1.0f + k * w;
        const auto depth = 0.92f * w;

        auto* left = block.getWritePointer (0);
        auto* right = numChannels > 1 ? block.getWritePointer (1) : nullptr;
        for (int i = 0; i < n; ++i)
        {
            const auto xL = left[i];
            // A mono block feeds the left sample to both paths. Side is then zero, and only the
            // left channel is written back.
            const auto xR = right != nullptr ? right[i] : xL;
            float lowL, highL, lowR, highR;
            splitters[0].processSample (0, xL, lowL, highL);
            splitters[1].processSample (0, xR, lowR, highR);
            // Side is built from the high bands alone. The low bands go only into mid, so
            // everything below the split stays centred.
            const auto side = 0.5f * (highL - highR);
            smoother += smootherCoefficient * (side - smoother);
            // The slow, smoothed part of side passes through at unity, and only its fast deviation
            // from the smoother is multiplied by g.
            const auto widened = smoother + g * (side - smoother);
            // The gate is 1 for silence and falls to 0 once |side| reaches 1/26, about 0.0385. For
            // example, a side of 0.02 gives 0.48.
            const auto gate = juce::jlimit (0.0f, 1.0f, 1.0f - 26.0f * std::abs (side));
            // The two all-passes have different cutoffs, so the difference of their outputs adds
            // phase-shifted decorrelation to the side.
            const auto decor =
                0.5f * (allPassLeft.processSample (0, highL) - allPassRight.processSample (0, highR)) * gate * depth;
            const auto sideOut = widened + decor;
            const auto mid = 0.5f * (lowL + lowR) + 0.5f * (highL + highR);
            left[i] = mid + sideOut;
            if (right != nullptr)
                right[i] = mid - sideOut;
        }

        // A blend of 0.9995, as the test settings produce, counts as fully wet and skips the mix.
        if (blend >= 0.999f)
            return;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            // Each channel becomes wet × blend + dry × (1 − blend).
            juce::FloatVectorOperations::multiply (block.getWritePointer (ch), blend, n);
            juce::FloatVectorOperations::addWithMultiply (block.getWritePointer (ch), dry.getReadPointer (ch),
                                                          1.0f - blend, n);
        }
    }

private:
    std::array<juce::dsp::LinkwitzRileyFilter<float>, 2> splitters;
    juce::dsp::FirstOrderTPTFilter<float> allPassLeft, allPassRight;
    // The smoother and filter states persist across process calls, so splitting a take into blocks
    // continues the signal without resetting.
    float smootherCoefficient = 0.0f, smoother = 0.0f;
};

/** Amount, chain, modes and blend changing between blocks. */
orvane::WidthSettings widthSettingsFor (int blockIndex)
{
    orvane::WidthSettings s;
    const float amounts[] = { 0.3f, 0.05f, 1.0f, 0.6f, 0.22f };
    const float blends[] = { 0.55f, 1.0f, 0.0f, 0.6f, 1.3f, 0.9995f };
    // The moduli differ, so the setting combinations keep shifting between blocks. Block 5, for
    // example, gets amount 0.3, no master chain, beastMode 2 and an effective blend of 0.9995 ×
    // 0.5.
    s.amount = amounts[blockIndex % 5];
    s.mixMasterChain = (blockIndex / 3) % 2 == 0;
    s.voiceMode = blockIndex % 7 == 3;
    s.beastMode = blockIndex % 3;
    s.blend = blends[blockIndex % 6];
    s.onFactor = blockIndex % 11 == 5 ? 0.5f : 1.0f;
    return s;
}
} // namespace

TEST (WidthKernel, IsTheFrameworkSplittersAndAllPassesBitForBit)
{
    for (const auto rate : sampleRates)
        for (const auto channels : { 2, 1 })
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, " + std::to_string (channels) + " channel(s)");
            // A fresh stage and reference are made for each rate and channel count, so no filter
            // state carries over between cases.
            orvane::WidthStage stage;
            stage.prepare (rate);
            juce::AudioBuffer<float> dry;
            ReferenceWidth reference (rate);

            // Half the level, so the decorrelation's gate opens and closes.
            auto input = stereoTake (channels, rate);
            input.applyGain (0.5f);
            auto output = input, expected = input;
            kerneltest::runInBlocks (output, [&] (auto& block, int index)
                                     { stage.process (block, widthSettingsFor (index), dry); });
            kerneltest::runInBlocks (expected, [&] (auto& block, int index)
                                     { reference.process (block, widthSettingsFor (index)); });

            const auto difference = compare (output, expected);
            EXPECT_TRUE (difference.finite);
            // Exactly zero is required, so the kernel must match the framework filters to the bit
            // and not just to within a tolerance.
            EXPECT_EQ (difference.largest, 0.0f) << difference.describe();
            // This check stops the test from passing when both paths leave the input unchanged.
            EXPECT_GT (compare (expected, input).largest, 0.01f) << "the test drives the stage";
        }
}
