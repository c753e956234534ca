#include "dsp/chain/ChannelConditioning.h"

#include <cmath>

namespace orvane
{
void zeroNonFiniteSamples (juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    if (buffer.hasBeenCleared())
        return;

    const auto channels = juce::jmin (numChannels, buffer.getNumChannels());
    const auto numSamples = buffer.getNumSamples();

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }
}

void conditionChannels (juce::AudioBuffer<float>& buffer, int numInputChannels) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    if (numInputChannels < 1 || numSamples < 1 || buffer.getNumChannels() < 2)
        return;

    if (numInputChannels == 1)
    {
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);
        return;
    }

    double sumLeft = 0.0, sumRight = 0.0;
    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (1);
    for (int i = 0; i < numSamples; ++i)
    {
        sumLeft += std::abs ((double) left[i]);
        sumRight += std::abs ((double) right[i]);
    }

    if (sumLeft > 1.0e-7 && sumRight < 0.01 * sumLeft)
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);
    else if (sumRight > 1.0e-7 && sumLeft < 0.01 * sumRight)
        buffer.copyFrom (0, 0, buffer, 1, 0, numSamples);
}

void DcBlocker::prepare (double sampleRate) noexcept
{
    step = 1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * cornerHz / juce::jmax (1.0, sampleRate));
    reset();
}

void DcBlocker::reset() noexcept
{
    offset = {};
}

void DcBlocker::process (juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    const auto channels = juce::jmin (numChannels, buffer.getNumChannels(), (int) offset.size());
    const auto numSamples = buffer.getNumSamples();
    if (channels < 1 || numSamples < 1 || step <= 0.0)
        return;

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);
        auto dc = offset[(size_t) ch];
        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = (double) samples[i];
            dc += step * (x - dc);
            samples[i] = (float) (x - dc);
        }
        offset[(size_t) ch] = dc;
    }
}

float channelPeak (const juce::AudioBuffer<float>& buffer, int channel) noexcept
{
    if (channel < 0 || channel >= buffer.getNumChannels() || buffer.getNumSamples() == 0)
        return 0.0f;
    return buffer.getMagnitude (channel, 0, buffer.getNumSamples());
}
} // namespace orvane
