#include "dsp/colour/Saturation.h"
#include "dsp/blocks/DryCopy.h"

#include "dsp/blocks/FastTanh.h"
#include "dsp/blocks/Biquad.h"

#include "dsp/blocks/Units.h"

#include <cmath>

namespace orvane
{
namespace
{
    constexpr double bodyCutoffHz = 415.0;
    constexpr double bodyQ = 0.72;
    constexpr int beastOversamplingStages = 2; // 2^2 = 4x
    constexpr int chunkSize = 64;              // samples shaped per pass, on the stack
} // namespace

//==============================================================================
void BodySaturator::prepare (double sampleRate)
{
    lowPass.setCoefficients (bilinear::lowPass (sampleRate, bodyCutoffHz, bodyQ));
    reset();
}

void BodySaturator::reset() noexcept
{
    lowPass.reset();
}

float BodySaturator::amountFor (float mix, float sub, float beast, float loud) noexcept
{
    return mix * clamp01 (0.095f + 0.15f * sub + 0.07f * beast + 0.055f * loud);
}

float BodySaturator::driveFor (float sub, float beast, float loud) noexcept
{
    return 1.38f + 0.52f * sub + 0.28f * beast + 0.18f * loud;
}

void BodySaturator::process (juce::AudioBuffer<float>& block, float amount, float drive) noexcept
{
    if (! (amount > minimumAmount))
        return;

    const auto numChannels = juce::jmin (block.getNumChannels(), 2);
    const auto numSamples = block.getNumSamples();

    auto* left = block.getWritePointer (0);
    auto* right = numChannels > 1 ? block.getWritePointer (1) : nullptr;

    // The filter is a recursion, the shaper is not: filter a chunk, then shape it four
    // samples at a time.
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto m = juce::jmin (chunkSize, numSamples - start);
        float f[2][chunkSize], t[chunkSize];
        lowPass.process (left + start, right != nullptr ? right + start : nullptr, f[0], f[1], m);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* x = (ch == 0 ? left : right) + start;
            fastTanhScaled (f[ch], t, drive, m);
            for (int i = 0; i < m; ++i)
                x[i] += amount * (t[i] - 0.935f * f[ch][i]);
        }
    }
}

//==============================================================================
void BeastSaturator::prepare (int maximumBlockSize)
{
    for (auto* os : { &oversampler, &carrier })
    {
        *os = std::make_unique<juce::dsp::Oversampling<float>> (
            2, beastOversamplingStages, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
        (*os)->initProcessing ((size_t) juce::jmax (1, maximumBlockSize));
        (*os)->reset();
    }
}

void BeastSaturator::reset() noexcept
{
    for (auto* os : { oversampler.get(), carrier.get() })
        if (os != nullptr)
            os->reset();
}

void BeastSaturator::upAndDown (juce::dsp::Oversampling<float>& os, juce::AudioBuffer<float>& block) noexcept
{
    const auto numChannels = (size_t) juce::jmin (block.getNumChannels(), 2);
    if (numChannels == 0 || block.getNumSamples() == 0)
        return;

    auto base = juce::dsp::AudioBlock<float> (block).getSubsetChannelBlock (0, numChannels);
    os.processSamplesUp (base);
    os.processSamplesDown (base);
}

void BeastSaturator::processUnshaped (juce::AudioBuffer<float>& block) noexcept
{
    if (oversampler != nullptr)
        upAndDown (*oversampler, block);
}

void BeastSaturator::carry (juce::AudioBuffer<float>& block) noexcept
{
    if (carrier != nullptr)
        upAndDown (*carrier, block);
}

void BeastSaturator::restartWetPath() noexcept
{
    if (oversampler != nullptr)
        oversampler->reset();
}

float BeastSaturator::driveFor (int mixMode, float beast, float sub, float punch) noexcept
{
    static constexpr float a[] = { 1.22f, 2.05f };
    static constexpr float b[] = { 0.78f, 1.18f };
    static constexpr float c[] = { 1.22f, 2.08f };
    const auto t = mixMode == 2 ? 1 : 0;
    return 1.0f + a[t] * beast + b[t] * sub + c[t] * punch;
}

BeastSaturator::Weights BeastSaturator::weightsFor (float drive) noexcept
{
    return drive <= 3.0f ? Weights { 0.82f, 0.18f } : Weights { 0.90f, 0.10f };
}

void BeastSaturator::process (juce::AudioBuffer<float>& block, float drive) noexcept
{
    if (oversampler == nullptr)
        return;

    const auto numChannels = (size_t) juce::jmin (block.getNumChannels(), 2);
    if (numChannels == 0 || block.getNumSamples() == 0)
        return;

    auto base = juce::dsp::AudioBlock<float> (block).getSubsetChannelBlock (0, numChannels);
    auto up = oversampler->processSamplesUp (base);

    const auto weights = weightsFor (drive);
    const auto wet = weights.wet;
    const auto dry = weights.dry;
    const auto numUp = up.getNumSamples();

    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        auto* u = up.getChannelPointer (ch);
        for (size_t start = 0; start < numUp; start += (size_t) chunkSize)
        {
            const auto m = (int) juce::jmin ((size_t) chunkSize, numUp - start);
            float t[chunkSize];
            fastTanhScaled (u + start, t, drive, m);
            for (int i = 0; i < m; ++i)
                u[start + (size_t) i] = wet * t[i] + dry * u[start + (size_t) i];
        }
    }

    oversampler->processSamplesDown (base);
}

float BeastSaturator::getOversamplerLatency() const noexcept
{
    return oversampler != nullptr ? oversampler->getLatencyInSamples() : 0.0f;
}

//==============================================================================
void blendWithDry (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& dry, float wetWeight) noexcept
{
    const auto w = clamp01 (wetWeight);
    if (w >= 0.999f)
        return;

    mixWithDry (block, dry, w, 2);
}
} // namespace orvane
