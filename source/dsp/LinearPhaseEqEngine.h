#pragma once

#include <juce_dsp/juce_dsp.h>

namespace orvane
{
/**
    The linear-phase EQ: one 257-tap FIR run by the framework's convolution, plus a dry path
    delayed by the same 128 samples so that the "eqpct" blend never combs.

    Until a tone curve is designed the convolution holds a unit impulse at tap 128, i.e. a pure
    128-sample delay, so latency is real from the first block.
*/
class LinearPhaseEqEngine final
{
public:
    static constexpr int numTaps = 257;
    static constexpr int latencySamples = (numTaps - 1) / 2;

    LinearPhaseEqEngine() = default;

    /** Loads the identity response and prepares the convolution with it, so the first block
        after this call is already delayed (the response is installed here, not later by the
        framework's loader thread). Message thread, audio stopped. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Clears the convolution's history and the dry ring. */
    void reset() noexcept;

    /** Filters a block in place and blends it with its latency-aligned dry signal;
        eqPct 1 is wet only. The block must not be longer than the prepared size. */
    void process (juce::AudioBuffer<float>& block, float eqPct, juce::AudioBuffer<float>& dryCopy) noexcept;

    /** Called for every block in which the mode does not run, so that coming back starts
        from a cleared dry history. */
    void markInactive() noexcept { wasActive = false; }

private:
    void loadIdentityResponse();

    double sampleRate = 44100.0;
    int preparedBlockSize = 0;
    juce::dsp::Convolution convolution;

    juce::AudioBuffer<float> ring; // delayed dry path
    juce::int64 written = 0;       // W: samples appended since the mode became active
    bool wasActive = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinearPhaseEqEngine)
};
} // namespace orvane
