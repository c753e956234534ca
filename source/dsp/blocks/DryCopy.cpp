/*
 * Before a stage runs, copyToDry copies the block into a dry buffer. Afterwards, mixWithDry or
 * blendWithDry crossfades the processed block back with that copy, channel by channel.
 */
#include "dsp/blocks/DryCopy.h"
#include "dsp/blocks/Units.h"

namespace orvane
{
void copyToDry (const juce::AudioBuffer<float>& block, juce::AudioBuffer<float>& dry)
{
    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();

    // setSize is only called when the dry buffer is too small. It keeps the larger of each
    // dimension, so the buffer never shrinks.
    if (dry.getNumChannels() < numChannels || dry.getNumSamples() < numSamples)
        dry.setSize (juce::jmax (dry.getNumChannels(), numChannels), juce::jmax (dry.getNumSamples(), numSamples),
                     false, false, true);

    // A silent block clears every dry channel instead of copying samples.
    if (block.hasBeenCleared())
    {
        dry.clear();
        return;
    }

    for (int ch = 0; ch < numChannels; ++ch)
        dry.copyFrom (ch, 0, block, ch, 0, numSamples);
}

void mixWithDry (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& dry, float wet,
                 int numChannels) noexcept
{
    const auto dryChannels = dry.getNumChannels();
    // Mixes only over the shorter of the two buffers.
    const auto numSamples = juce::jmin (block.getNumSamples(), dry.getNumSamples());
    if (dryChannels == 0)
        return;

    for (int ch = 0; ch < juce::jmin (numChannels, block.getNumChannels()); ++ch)
    {
        auto* y = block.getWritePointer (ch);
        // A channel the dry copy lacks reads its last channel, so a mono dry copy feeds channel 1
        // from channel 0.
        const auto* d = dry.getReadPointer (juce::jmin (ch, dryChannels - 1));
        juce::FloatVectorOperations::multiply (y, wet, numSamples);
        juce::FloatVectorOperations::addWithMultiply (y, d, 1.0f - wet, numSamples);
    }
}

void blendWithDry (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& dry, float wetWeight) noexcept
{
    const auto w = clamp01 (wetWeight);
    // At weights this close to 1, the processed block is left exactly as it is.
    if (w >= 0.999f)
        return;

    mixWithDry (block, dry, w, 2);
}
} // namespace orvane
