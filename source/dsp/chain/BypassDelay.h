// The bypassed signal: the conditioned input delayed by the latency the host compensates, so
// bypass never moves the audio in time. Chain: replaces the whole chain while bypassed.
// Units: samples.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace orvane
{
/**
    Keeps the bypassed signal in time with the processed one: while the host compensates a
    reported latency, the bypassed audio must arrive exactly that late too.

    Every block's conditioned input is written, bypassed or not, so switching into bypass
    continues seamlessly from where the processed signal was.
*/
class BypassDelay final
{
public:
    static constexpr int maximumDelay = 128;

    BypassDelay() = default;

    void reset() noexcept;

    /** Records the block without changing it. */
    void write (const juce::AudioBuffer<float>& block) noexcept;

    /** Records the block and replaces it with the input of delaySamples earlier. */
    void writeAndDelay (juce::AudioBuffer<float>& block, int delaySamples) noexcept;

private:
    static constexpr int historyLength = 256; // a power of two above maximumDelay
    static constexpr int mask = historyLength - 1;
    static_assert (historyLength > maximumDelay, "the history must hold the longest delay");

    std::array<std::array<float, historyLength>, 2> history {};
    int writePosition = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BypassDelay)
};
} // namespace orvane
