// The input made a proper stereo pair before anything else: non-finite samples zeroed, mono
// copied to both sides, a practically one-sided recording made dual mono.
// Chain: the very first stage, before bypass and the captures. Units: plain samples.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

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

/** The larger absolute sample of a channel; 0 for a missing channel or an empty buffer. */
float channelPeak (const juce::AudioBuffer<float>& buffer, int channel) noexcept;
} // namespace orvane
