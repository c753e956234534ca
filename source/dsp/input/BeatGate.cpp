#include "dsp/input/BeatGate.h"

namespace orvane
{
void BeatGate::prepare (double sampleRate, int maximumBlockSize)
{
    gate.prepare ({ sampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), 2 });
    gate.setRatio (8.0f);
    gate.setAttack (1.0f);
    gate.setRelease (55.0f);
    gate.reset();
}

void BeatGate::reset() noexcept
{
    gate.reset();
}

float BeatGate::thresholdDbFor (float gateAmount, bool mixMasterChain) noexcept
{
    return mixMasterChain ? -72.0f + 28.0f * gateAmount : -80.0f + 54.0f * gateAmount;
}

void BeatGate::process (juce::AudioBuffer<float>& block, float thresholdDb)
{
    const auto numChannels = juce::jmin (block.getNumChannels(), 2);
    if (numChannels == 0 || block.getNumSamples() == 0)
        return;

    gate.setThreshold (thresholdDb);
    auto audio = juce::dsp::AudioBlock<float> (block).getSubsetChannelBlock (0, (size_t) numChannels);
    gate.process (juce::dsp::ProcessContextReplacing<float> (audio));
}
} // namespace orvane
