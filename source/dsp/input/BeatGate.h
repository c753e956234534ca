// The gate between hits: silences bleed and noise below a threshold set by the Gate macro.
// Chain: after the anti-pop high-pass, before the input gain. Units: threshold in dB.
#pragma once

#include <juce_dsp/juce_dsp.h>

namespace orvane
{
/** The noise gate between hits: the framework's gate with fixed ballistics and a threshold
    that the Gate macro sets per block. */
class BeatGate final
{
public:
    BeatGate() = default;

    void prepare (double sampleRate, int maximumBlockSize);
    void reset() noexcept;

    /** The Live Performance chain opens a wider threshold range: stage bleed is louder. */
    static float thresholdDbFor (float gateAmount, bool mixMasterChain) noexcept;

    void process (juce::AudioBuffer<float>& block, float thresholdDb);

private:
    juce::dsp::NoiseGate<float> gate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BeatGate)
};
} // namespace orvane
