#include "dsp/output/OutputLimiter.h"

#include "dsp/blocks/Units.h"

#include "dsp/blocks/DryCopy.h"

#include <cmath>

namespace orvane
{
namespace
{
    constexpr float finalLowPassHz = 18000.0f;
} // namespace

void OutputLimiter::prepare (double sampleRate, int maximumBlockSize)
{
    preparedBlockSize = juce::jmax (1, maximumBlockSize);

    for (auto& filter : finalLowPass)
    {
        filter.prepare ({ sampleRate, 1, 1 });
        filter.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
        filter.setCutoffFrequency (cornerWithinNyquist (finalLowPassHz, sampleRate));
        filter.reset();
    }

    // Two 2x stages (4x the rate) of polyphase IIR half-bands at their steepest.
    for (auto* os : { &oversampler, &dryAligner })
    {
        *os = std::make_unique<juce::dsp::Oversampling<float>> (
            2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true);
        (*os)->initProcessing ((size_t) preparedBlockSize);
        (*os)->reset();
    }
    blending = false;
}

void OutputLimiter::reset() noexcept
{
    for (auto& filter : finalLowPass)
        filter.reset();
    for (auto* os : { oversampler.get(), dryAligner.get() })
        if (os != nullptr)
            os->reset();
    blending = false;
}

float OutputLimiter::getOversamplerDelay() const noexcept
{
    return oversampler != nullptr ? oversampler->getLatencyInSamples() : 0.0f;
}

float OutputLimiter::ceilingGain (const LimiterSettings& s) noexcept
{
    const auto c = s.limiterOn ? gainFromDb (s.ceilingDb) : 1.0f;
    return juce::jlimit (0.05f, 1.0f, c);
}

float OutputLimiter::softClip (float x, float ceiling, float knee) noexcept
{
    const auto magnitude = std::abs (x);
    if (magnitude <= knee)
        return x;

    const auto range = juce::jmax (0.0001f, ceiling - knee);
    const auto shaped = juce::jmin (ceiling, knee + range * std::tanh ((magnitude - knee) / range));
    return x < 0.0f ? -shaped : shaped;
}

void OutputLimiter::lowPass (juce::AudioBuffer<float>& block) noexcept
{
    const auto numChannels = juce::jmin (block.getNumChannels(), 2);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& filter = finalLowPass[(size_t) ch];
        auto* samples = block.getWritePointer (ch);
        for (int i = 0; i < block.getNumSamples(); ++i)
            samples[i] = filter.processSample (0, samples[i]);
    }
}

void OutputLimiter::limit (juce::AudioBuffer<float>& block, const LimiterSettings& s,
                           juce::AudioBuffer<float>& dry) noexcept
{
    const auto numChannels = juce::jmin (block.getNumChannels(), 2);
    const auto numSamples = block.getNumSamples();
    if (numChannels == 0 || numSamples == 0)
        return;

    const auto blend = clamp01 (s.blend);
    const auto blended = s.limiterOn && blend < 0.999f;
    if (blended)
    {
        // The unclipped copy goes through an oversampler of its own without clipping, so it
        // arrives exactly as late, with the same phase, as the clipped path it is mixed with.
        copyToDry (block, dry);
        if (dryAligner != nullptr && numSamples <= preparedBlockSize)
        {
            if (! blending)
                dryAligner->reset();
            auto dryBlock = juce::dsp::AudioBlock<float> (dry).getSubBlock (0, (size_t) numSamples)
                                .getSubsetChannelBlock (0, (size_t) numChannels);
            dryAligner->processSamplesUp (dryBlock);
            dryAligner->processSamplesDown (dryBlock);
        }
    }
    blending = blended;

    const auto ceiling = ceilingGain (s);
    const auto knee = ceiling * (s.limiterOn ? 0.78f : 0.94f);

    if (oversampler != nullptr && numSamples <= preparedBlockSize)
    {
        auto audio = juce::dsp::AudioBlock<float> (block).getSubsetChannelBlock (0, (size_t) numChannels);
        auto up = oversampler->processSamplesUp (audio);
        for (size_t ch = 0; ch < up.getNumChannels(); ++ch)
        {
            auto* samples = up.getChannelPointer (ch);
            for (size_t i = 0; i < up.getNumSamples(); ++i)
                samples[i] = softClip (samples[i], ceiling, knee);
        }
        oversampler->processSamplesDown (audio);
    }

    // The half-band filters can ring past the soft ceiling; nothing leaves above it.
    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::clip (block.getWritePointer (ch), block.getReadPointer (ch), -ceiling, ceiling,
                                           numSamples);

    if (! blended)
        return;

    mixWithDry (block, dry, blend, numChannels);
}
} // namespace orvane
