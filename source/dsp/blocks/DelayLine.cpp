/*
 * Keeps a ring of the last 4096 samples for up to two channels. write and writeAndDelay both store
 * the block at writePosition and move it on by the block length, wrapped by the mask, so the two
 * calls share one timeline and may alternate from block to block.
 */
#include "dsp/blocks/DelayLine.h"

namespace orvane
{
void DelayLine::reset() noexcept
{
    for (auto& channel : history)
        channel.fill (0.0f);
    writePosition = 0;
}

void DelayLine::write (const juce::AudioBuffer<float>& block) noexcept
{
    // Channels beyond the two in the history are neither recorded nor delayed.
    const auto numChannels = juce::jmin (block.getNumChannels(), (int) history.size());
    const auto numSamples = block.getNumSamples();

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* in = block.getReadPointer (ch);
        auto& line = history[(size_t) ch];
        for (int i = 0; i < numSamples; ++i)
            line[(size_t) ((writePosition + i) & mask)] = in[i];
    }

    writePosition = (writePosition + numSamples) & mask;
}

void DelayLine::writeAndDelay (juce::AudioBuffer<float>& block, int delaySamples) noexcept
{
    // Limits the delay to 0..2048, well inside the 4096-sample ring.
    const auto delay = juce::jlimit (0, maximumDelay, delaySamples);
    const auto numChannels = juce::jmin (block.getNumChannels(), (int) history.size());
    const auto numSamples = block.getNumSamples();

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* samples = block.getWritePointer (ch);
        auto& line = history[(size_t) ch];
        for (int i = 0; i < numSamples; ++i)
        {
            const auto position = writePosition + i;
            line[(size_t) (position & mask)] = samples[i];
            // Reading after writing makes a delay of 0 return the sample just stored. The mask
            // wraps a negative index: with writePosition 10 and delay 100, it reads index 4006.
            samples[i] = line[(size_t) ((position - delay) & mask)];
        }
    }

    writePosition = (writePosition + numSamples) & mask;
}
} // namespace orvane
