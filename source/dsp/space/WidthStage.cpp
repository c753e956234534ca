#include "dsp/space/WidthStage.h"

#include "dsp/blocks/Units.h"

#include "dsp/blocks/DryCopy.h"

#include <cmath>

namespace orvane
{
namespace
{
    constexpr float splitHz = 540.0f;
    constexpr float allPassLeftHz = 2920.0f;
    constexpr float allPassRightHz = 6550.0f;
    constexpr double sideSmootherRc = 0.000677255041; // seconds: a corner near 235 Hz

    void prepareMono (juce::dsp::FirstOrderTPTFilter<float>& filter, double sampleRate, float cutoffHz)
    {
        filter.prepare ({ sampleRate, 1, 1 });
        filter.setType (juce::dsp::FirstOrderTPTFilterType::allpass);
        filter.setCutoffFrequency (cornerWithinNyquist (cutoffHz, sampleRate));
        filter.reset();
    }
} // namespace

void WidthStage::prepare (double sampleRate)
{
    for (auto& splitter : splitters)
    {
        splitter.prepare ({ sampleRate, 1, 1 });
        splitter.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
        splitter.setCutoffFrequency (cornerWithinNyquist (splitHz, sampleRate));
        splitter.reset();
    }

    prepareMono (allPassLeft, sampleRate, allPassLeftHz);
    prepareMono (allPassRight, sampleRate, allPassRightHz);

    const auto dt = 1.0 / sampleRate;
    sideSmootherCoefficient = (float) (dt / (dt + sideSmootherRc));
    sideSmoother = 0.0f;
}

void WidthStage::reset() noexcept
{
    for (auto& splitter : splitters)
        splitter.reset();
    allPassLeft.reset();
    allPassRight.reset();
    sideSmoother = 0.0f;
}

double WidthStage::correlation (const juce::AudioBuffer<float>& block) noexcept
{
    if (block.getNumChannels() < 2)
        return 1.0;

    const auto* left = block.getReadPointer (0);
    const auto* right = block.getReadPointer (1);
    double lr = 0.0, ll = 0.0, rr = 0.0;
    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        lr += (double) left[i] * right[i];
        ll += (double) left[i] * left[i];
        rr += (double) right[i] * right[i];
    }

    return juce::jlimit (-1.0, 1.0, lr / (std::sqrt (ll * rr) + 1.0e-12));
}

float WidthStage::guardedAmount (float amount, double c) noexcept
{
    if (c <= 0.9)
        return amount;
    return (float) (amount * (c - 0.9) / (0.995 - 0.9));
}

float WidthStage::sideGain (float amount, bool voiceMode, int beastMode) noexcept
{
    const auto k = voiceMode ? 0.75f : (beastMode >= 2 ? 3.2f : (beastMode == 1 ? 2.7f : 2.25f));
    return 1.0f + k * amount;
}

void WidthStage::process (juce::AudioBuffer<float>& block, const WidthSettings& settings,
                          juce::AudioBuffer<float>& dry) noexcept
{
    const auto numChannels = juce::jmin (block.getNumChannels(), 2);
    const auto numSamples = block.getNumSamples();
    if (numChannels == 0 || numSamples == 0)
        return;

    const auto blend = clamp01 (settings.blend) * settings.onFactor;
    const auto blended = blend < 0.999f;
    if (blended)
        copyToDry (block, dry);

    auto w = settings.amount;
    if (settings.mixMasterChain && numChannels >= 2)
        w = guardedAmount (w, correlation (block));

    const auto g = sideGain (w, settings.voiceMode, settings.beastMode);
    const auto depth = 0.92f * w;
    const auto coefficient = sideSmootherCoefficient;

    auto* left = block.getWritePointer (0);
    auto* right = numChannels > 1 ? block.getWritePointer (1) : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto xL = left[i];
        const auto xR = right != nullptr ? right[i] : xL;

        float lowL, highL, lowR, highR;
        splitters[0].processSample (0, xL, lowL, highL);
        splitters[1].processSample (0, xR, lowR, highR);

        const auto lowMono = 0.5f * (lowL + lowR);
        const auto highMid = 0.5f * (highL + highR);
        const auto side = 0.5f * (highL - highR);

        sideSmoother += coefficient * (side - sideSmoother);
        const auto widened = sideSmoother + g * (side - sideSmoother);

        // Decorrelation only where the side is quiet: a real stereo image keeps its own.
        const auto gate = juce::jlimit (0.0f, 1.0f, 1.0f - 26.0f * std::abs (side));
        const auto aL = allPassLeft.processSample (0, highL);
        const auto aR = allPassRight.processSample (0, highR);
        const auto decor = 0.5f * (aL - aR) * gate * depth;

        const auto s = widened + decor;
        const auto m = lowMono + highMid;
        left[i] = m + s;
        if (right != nullptr)
            right[i] = m - s;
    }

    if (! blended)
        return;

    mixWithDry (block, dry, blend, numChannels);
}
} // namespace orvane
