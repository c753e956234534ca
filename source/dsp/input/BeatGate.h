// The gate between hits: silences bleed and noise below a threshold set by the Gate macro.
// Chain: after the anti-pop high-pass, before the input gain. Units: threshold in dB.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/blocks/DesignMemo.h"

namespace orvane
{
/**
    The noise gate between hits, with fixed ballistics and a threshold that the Gate macro
    sets per block.

    It computes what the framework's NoiseGate computes: an RMS level (a one-pole on the
    square that attacks at once and releases in 50 ms), peak ballistics on that level
    (attack 1 ms, release 55 ms) and the gain law of ratio 8 (below the threshold
    (level / threshold)^7, above it unity), with both channels side by side in one register.
*/
class BeatGate final
{
public:
    static constexpr int ratio = 8;

    BeatGate() = default;

    void prepare (double sampleRate, int maximumBlockSize);
    void reset() noexcept;

    /** The Live Performance chain opens a wider threshold range: stage bleed is louder. */
    static float thresholdDbFor (float gateAmount, bool mixMasterChain) noexcept;

    /** Gates the first two channels of the block in place. */
    void process (juce::AudioBuffer<float>& block, float thresholdDb) noexcept;

private:
    float rmsAttack = 0.0f, rmsRelease = 0.0f;           // the level detector's coefficients
    float envelopeAttack = 0.0f, envelopeRelease = 0.0f; // the ballistics' coefficients
    float meanSquare[2] {}, envelope[2] {};              // left and right
    DesignMemo<float, 1> thresholdGain;                  // the threshold's linear level

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BeatGate)
};
} // namespace orvane
