#include "dsp/input/AntiPopFilter.h"

#include "dsp/blocks/Units.h"

#include "dsp/blocks/DryCopy.h"

namespace orvane
{
namespace
{
    constexpr float baseCutoffHz = 35.0f;
}

void AntiPopFilter::prepare (double sampleRate, int maximumBlockSize)
{
    filter.prepare ({ sampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), 2 });
    filter.setType (juce::dsp::StateVariableTPTFilterType::highpass);
    filter.setCutoffFrequency (baseCutoffHz);
    filter.reset();
}

void AntiPopFilter::reset() noexcept
{
    filter.reset();
}

float AntiPopFilter::cutoffFor (bool popFilter, bool stageVenue) noexcept
{
    const auto cutoff = (popFilter ? 70.0f : baseCutoffHz) + (stageVenue ? 20.0f : 0.0f);
    return juce::jlimit (35.0f, 110.0f, cutoff);
}

void AntiPopFilter::process (juce::AudioBuffer<float>& block, float cutoffHz, float blend,
                             juce::AudioBuffer<float>& dry)
{
    const auto numChannels = juce::jmin (block.getNumChannels(), 2);
    const auto numSamples = block.getNumSamples();
    if (numChannels == 0 || numSamples == 0)
        return;

    filter.setCutoffFrequency (cutoffHz);

    const auto a = clamp01 (blend);
    const auto fullyFiltered = a >= 0.999f;
    if (! fullyFiltered)
        copyToDry (block, dry);

    auto audio = juce::dsp::AudioBlock<float> (block).getSubsetChannelBlock (0, (size_t) numChannels);
    filter.process (juce::dsp::ProcessContextReplacing<float> (audio));

    if (fullyFiltered)
        return;

    mixWithDry (block, dry, a, numChannels);
}
} // namespace orvane
