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

    After a reset its estimate of the offset starts from zero, as any host's high-pass would:
    a take that begins with an offset begins with the blocker's step response to it. A host
    that primes the start (plays the take's first seconds, then restarts) gets the mean of
    what it played as the estimate instead, so the take starts clean. Both channels, double
    precision: the pole sits so close to z = 1 that float state would drift.
*/
class DcBlocker final
{
public:
    static constexpr double cornerHz = 2.0;

    void prepare (double sampleRate) noexcept;

    /** The estimate back to zero. */
    void reset() noexcept;

    /** Starts again with the mean of everything heard since prepare as the estimate: the
        offset of a take of which the first seconds were played (a primed start). */
    void restartFromMeanHeard() noexcept;

    /** Removes the offset from the first numChannels (at most two) channels in place. */
    void process (juce::AudioBuffer<float>& buffer, int numChannels) noexcept;

private:
    double step = 0.0; // the one-pole coefficient of the offset estimate
    std::array<double, 2> offset {};

    // Everything heard since prepare, for a long-term mean.
    std::array<double, 2> sumHeard {};
    double samplesHeard = 0.0;
};

/** The larger absolute sample of a channel; 0 for a missing channel or an empty buffer. */
float channelPeak (const juce::AudioBuffer<float>& buffer, int channel) noexcept;
} // namespace orvane
