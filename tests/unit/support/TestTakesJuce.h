#pragma once

// The generated takes as the framework's buffers, for the tests that hand them to the chain.

#include "support/TestTakes.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace testtakes
{
/** Both channels of a take in a two-channel buffer (one channel: the left alone). */
inline juce::AudioBuffer<float> toBuffer (const Take& take, int numChannels = 2)
{
    juce::AudioBuffer<float> buffer (numChannels, take.numSamples());
    for (int ch = 0; ch < numChannels; ++ch)
        buffer.copyFrom (ch, 0, (ch == 0 ? take.left : take.right).data(), take.numSamples());
    return buffer;
}

/** The channels of a buffer as a take, for the plain references. */
inline Take fromBuffer (const juce::AudioBuffer<float>& buffer, double sampleRate, int startSample = 0)
{
    Take take;
    take.sampleRate = sampleRate;
    const auto n = buffer.getNumSamples() - startSample;
    const auto* left = buffer.getReadPointer (0, startSample);
    const auto* right = buffer.getReadPointer (buffer.getNumChannels() > 1 ? 1 : 0, startSample);
    take.left.assign (left, left + n);
    take.right.assign (right, right + n);
    return take;
}
} // namespace testtakes
