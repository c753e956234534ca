/*
 * Copies each channel of a block into the dry buffer, growing the dry buffer first without keeping
 * its old content; a block flagged cleared clears the whole dry buffer instead.
 */
#include "DryCopy.h"

namespace orvane
{
void copyToDry (const juce::AudioBuffer<float>& block, juce::AudioBuffer<float>& dry)
{
    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();

    // Each dimension takes the larger size and never shrinks, e.g. dry 2x512 with block 1x1024
    // becomes 2x1024.
    if (dry.getNumChannels() < numChannels || dry.getNumSamples() < numSamples)
        dry.setSize (juce::jmax (dry.getNumChannels(), numChannels), juce::jmax (dry.getNumSamples(), numSamples),
                     false, false, true);

    if (block.hasBeenCleared())
    {
        dry.clear();
        return;
    }

    for (int ch = 0; ch < numChannels; ++ch)
        dry.copyFrom (ch, 0, block, ch, 0, numSamples);
}
} // namespace orvane
