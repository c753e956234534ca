// The true-peak meter: the output reconstructed at sixteen times its rate and its largest
// magnitude, with a display fall of 0.4 dB per 512 samples at 48 kHz (the same time at any
// rate and block size). Chain: at the very end, after the output guard; measures only.
// Units: dBTP.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/output/TruePeakDetector.h"

#include <array>

namespace orvane
{
/**
    The true-peak meter: the largest magnitude of the output reconstructed between its samples
    (TruePeakDetector, sixteen positions per sample), held with a fall that depends on the time
    a block lasts: 0.4 x n / 512 x 48000 / fs dB for a block of n samples at fs, so the reading
    falls as fast at 44.1 or 96 kHz, and with blocks of 64 or 2048 samples, as with 512 at 48 kHz.
*/
class TruePeakMeter final
{
public:
    static constexpr float idleDb = -90.0f;
    static constexpr float fallDbPerSecond = 0.4f * 48000.0f / 512.0f; // 37.5 dB/s

    TruePeakMeter() = default;

    void prepare (double sampleRate, int maximumBlockSize);
    void reset() noexcept;

    /** The largest reconstructed magnitude of the block's first two channels (a mono block
        counts as both channels); a block flagged silent is measured as silence. Above floor
        the figure is exact; at or under it, it only says that the block stayed there. */
    float measurePeak (const juce::AudioBuffer<float>& block, float floor = 0.0f) noexcept;

    /** Measures the block and returns the new reading given the previous one, in dBTP. */
    float nextReading (const juce::AudioBuffer<float>& block, float previousDb) noexcept;

    /** How far the reading falls over a block of numSamples samples at the prepared rate, dB. */
    float fallOver (int numSamples) const noexcept;

private:
    TruePeakDetector detector;
    double sampleRate = 0.0; // 0 until prepared
    std::array<float, 256> silence {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TruePeakMeter)
};
} // namespace orvane
