#include "dsp/output/TruePeakMeter.h"

#include "dsp/blocks/Units.h"

namespace orvane
{
void TruePeakMeter::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    detector.prepare (sampleRate, maximumBlockSize);
}

void TruePeakMeter::reset() noexcept
{
    detector.reset();
}

float TruePeakMeter::measurePeak (const juce::AudioBuffer<float>& block, float floor) noexcept
{
    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();
    if (sampleRate <= 0.0 || numChannels == 0 || numSamples == 0)
        return 0.0f;

    if (block.hasBeenCleared())
    {
        // Silence still carries the end of what came before it between its first samples.
        auto peak = 0.0f;
        for (int start = 0; start < numSamples; start += (int) silence.size())
        {
            const auto n = juce::jmin ((int) silence.size(), numSamples - start);
            peak = juce::jmax (peak, detector.process (silence.data(), silence.data(), n, floor));
        }
        return peak;
    }

    return detector.process (block.getReadPointer (0), numChannels > 1 ? block.getReadPointer (1) : nullptr, numSamples,
                             floor);
}

float TruePeakMeter::fallOver (int numSamples) const noexcept
{
    return sampleRate > 0.0 ? (float) ((double) fallDbPerSecond * numSamples / sampleRate) : 0.0f;
}

float TruePeakMeter::nextReading (const juce::AudioBuffer<float>& block, float previousDb) noexcept
{
    if (sampleRate <= 0.0)
        return idleDb;

    // Only a peak above where the reading falls to shows; what stays under it need not be
    // measured exactly. The floor sits a hundredth of a decibel lower, so that no rounding on
    // the way between gains and decibels can hide a peak that would have shown.
    const auto fallen = previousDb - fallOver (block.getNumSamples());
    const auto floor = gainFromDb (fallen - 0.01f);
    const auto peak = measurePeak (block, floor);
    const auto db = dbFromGain (juce::jmax (peak, 0.000001f));
    return juce::jmax (db, fallen);
}
} // namespace orvane
