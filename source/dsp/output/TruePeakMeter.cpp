#include "dsp/output/TruePeakMeter.h"

#include "dsp/blocks/Units.h"

#include <cmath>

namespace orvane
{
void TruePeakMeter::prepare (double, int maximumBlockSize)
{
    preparedBlockSize = juce::jmax (1, maximumBlockSize);
    scratch.setSize (2, preparedBlockSize, false, false, false);
    scratch.clear();

    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true);
    oversampler->initProcessing ((size_t) preparedBlockSize);
    oversampler->reset();
}

void TruePeakMeter::reset() noexcept
{
    if (oversampler != nullptr)
        oversampler->reset();
}

float TruePeakMeter::measurePeak (const juce::AudioBuffer<float>& block) noexcept
{
    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();
    if (oversampler == nullptr || numChannels == 0 || numSamples == 0)
        return 0.0f;

    const auto silent = block.hasBeenCleared();
    auto peak = 0.0f;

    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const auto n = juce::jmin (preparedBlockSize, numSamples - start);
        for (int ch = 0; ch < 2; ++ch)
        {
            if (silent)
                scratch.clear (ch, 0, n);
            else
                scratch.copyFrom (ch, 0, block, juce::jmin (ch, numChannels - 1), start, n);
        }

        auto piece = juce::dsp::AudioBlock<float> (scratch).getSubBlock (0, (size_t) n);
        const auto up = oversampler->processSamplesUp (piece);
        for (size_t ch = 0; ch < up.getNumChannels(); ++ch)
        {
            const auto range =
                juce::FloatVectorOperations::findMinAndMax (up.getChannelPointer (ch), (int) up.getNumSamples());
            peak = juce::jmax (peak, -range.getStart(), range.getEnd());
        }

        // No down-sampling: its result would go unused, and the up-sampling filters keep
        // their own state, so the readings are the same without it at half the cost.
    }

    return peak;
}

float TruePeakMeter::nextReading (const juce::AudioBuffer<float>& block, float previousDb) noexcept
{
    if (oversampler == nullptr)
        return idleDb;

    const auto peak = measurePeak (block);
    const auto db = dbFromGain (juce::jmax (peak, 0.000001f));
    return juce::jmax (db, previousDb - fallPerBlockDb);
}
} // namespace orvane
