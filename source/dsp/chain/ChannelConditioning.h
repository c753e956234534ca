// The input made a proper stereo pair before anything else: non-finite samples zeroed, mono
// copied to both sides, a practically one-sided recording made dual mono, a DC offset removed.
// Chain: the very first stage, before bypass and the captures. Units: plain samples, Hz.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace orvane
{
/** Replaces NaN and infinite samples of the first numChannels channels with 0. */
void zeroNonFiniteSamples (juce::AudioBuffer<float>& buffer, int numChannels) noexcept;

/**
    Makes the input a proper stereo pair: a mono input is copied to the second channel, and a
    stereo recording with one side practically empty (under 1% of the other side's absolute
    sum) becomes dual mono from the live side.
*/
void conditionChannels (juce::AudioBuffer<float>& buffer, int numInputChannels) noexcept;

/**
    Takes a DC offset out of the conditioned input: a first-order high-pass at 2 Hz, which
    moves nothing at 20 Hz and above by more than 0.05 dB. A take recorded with an offset
    would otherwise keep it through the whole chain, lose that much headroom at the limiter
    and start with a step.

    Its estimate of the offset starts from the first sample after a reset, so a take that
    begins with an offset does not begin with a step either. Both channels, double precision:
    the pole sits so close to z = 1 that float state would drift.
*/
class DcBlocker final
{
public:
    static constexpr double cornerHz = 2.0;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** Removes the offset from the first numChannels (at most two) channels in place. */
    void process (juce::AudioBuffer<float>& buffer, int numChannels) noexcept;

private:
    double step = 0.0; // the one-pole coefficient of the offset estimate
    std::array<double, 2> offset {};
};

/** The larger absolute sample of a channel; 0 for a missing channel or an empty buffer. */
float channelPeak (const juce::AudioBuffer<float>& buffer, int channel) noexcept;
} // namespace orvane
