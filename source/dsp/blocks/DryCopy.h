// The shared dry copy: a stage that blends its result with its own input copies the block
// first and mixes back with it. Units: blend weights 0..1 (1 = fully processed).
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvane
{
/**
    Copies a block into the shared dry buffer for a stage that blends its result with its own
    input. The dry buffer grows when the block is wider or longer than it (it never shrinks,
    so steady state reuses its memory); a block flagged as silent gives a silent copy.
*/
void copyToDry (const juce::AudioBuffer<float>& block, juce::AudioBuffer<float>& dry);

/** block = wet x block + (1 - wet) x dry, channel by channel, over the first numChannels
    channels (a mono dry copy serves every channel). */
void mixWithDry (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& dry, float wet,
                 int numChannels) noexcept;

/** out = w out + (1 - w) dry for the first two channels (the dry copy's last channel stands in
    for missing ones); nothing happens when w is 0.999 or more. */
void blendWithDry (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& dry, float wetWeight) noexcept;
} // namespace orvane
