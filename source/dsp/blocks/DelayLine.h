// A whole-sample delay for both channels: the bypassed signal held back by the reported
// latency, the Beast's delay carried where its oversampler does not run. Units: samples.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace orvane
{
/**
    Delays the first two channels by a whole number of samples, up to maximumDelay. Writing
    without reading keeps the history current, so a path that starts reading later continues
    seamlessly from where the signal was.
*/
class DelayLine final
{
public:
    // The linear-phase EQ's 128 samples, the oversamplers' few and the limiter's true-peak
    // hold (about a millisecond, so its samples grow with the rate), with room to spare up to
    // 768 kHz.
    static constexpr int maximumDelay = 2048;

    DelayLine() = default;

    void reset() noexcept;

    /** Records the block without changing it. */
    void write (const juce::AudioBuffer<float>& block) noexcept;

    /** Records the block and replaces it with the input of delaySamples earlier. */
    void writeAndDelay (juce::AudioBuffer<float>& block, int delaySamples) noexcept;

private:
    static constexpr int historyLength = 4096; // a power of two above maximumDelay
    static constexpr int mask = historyLength - 1;
    static_assert (historyLength > maximumDelay, "the history must hold the longest delay");

    std::array<std::array<float, historyLength>, 2> history {};
    int writePosition = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayLine)
};
} // namespace orvane
