// The true-peak meter: the output up-sampled four times and its largest sample, falling
// 0.4 dB per host block. Chain: at the very end, after the output guard; measures only.
// Units: dBTP.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/blocks/StereoOversampler.h"

namespace orvane
{
/**
    The true-peak meter: the largest sample of a 4x oversampled copy of the output, held with
    a fall of 0.4 dB per audio block.

    A host block longer than the prepared size is measured in prepared-size pieces (the
    oversampler is sized for them), and the fall still applies once per host block: the
    reading decays at the same rate per block whatever the host sends.
*/
class TruePeakMeter final
{
public:
    static constexpr float idleDb = -90.0f;
    static constexpr float fallPerBlockDb = 0.4f;

    TruePeakMeter() = default;

    void prepare (double sampleRate, int maximumBlockSize);
    void reset() noexcept;

    /** The largest oversampled magnitude of the block's first two channels (a mono block
        counts twice, as both channels); a block flagged silent is measured as silence. */
    float measurePeak (const juce::AudioBuffer<float>& block) noexcept;

    /** Measures the block and returns the new reading given the previous one, in dBTP. */
    float nextReading (const juce::AudioBuffer<float>& block, float previousDb) noexcept;

private:
    StereoOversampler oversampler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TruePeakMeter)
};
} // namespace orvane
