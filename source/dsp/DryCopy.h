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
} // namespace orvane
