#pragma once

#include <juce_dsp/juce_dsp.h>

namespace orvane
{
/**
    Second-order low-pass by the bilinear transform with prewarping, written straight into an
    existing coefficient object: filters redesigned on the audio thread allocate nothing.
    The object must already hold a second-order design.
*/
void designLowPassInPlace (juce::dsp::IIR::Coefficients<float>& coefficients, double sampleRate, double cutoffHz,
                           double q) noexcept;

/** A new second-order coefficient object (for prepare time), designed as above. */
juce::dsp::IIR::Coefficients<float>::Ptr makeLowPass (double sampleRate, double cutoffHz, double q);
} // namespace orvane
