#pragma once

#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace drivertest
{
/** A beatbox-like test take: decaying low thumps and noisy snaps on a quiet noise floor.
    The right channel is the left at 0.9, so the one-sided-stereo rule never fires, whatever
    the block size (it judges each host block on its own). */
inline juce::AudioBuffer<float> percussiveTake (int numChannels, int numSamples, double sampleRate, int seed = 7)
{
    juce::AudioBuffer<float> take (numChannels, numSamples);
    juce::Random random (seed);
    const auto hitSpacing = (int) (sampleRate * 0.125);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto hit = i / hitSpacing;
        const auto t = (double) (i % hitSpacing) / sampleRate;
        const auto kick = (hit % 2 == 0)
                              ? 0.8 * std::exp (-t * 30.0) * std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * t)
                              : 0.0;
        const auto snap = (hit % 2 == 1) ? 0.4 * std::exp (-t * 60.0) * (random.nextDouble() * 2.0 - 1.0) : 0.0;
        const auto floor = 0.002 * (random.nextDouble() * 2.0 - 1.0);

        for (int ch = 0; ch < numChannels; ++ch)
            take.setSample (ch, i, (float) ((kick + snap + floor) * (ch == 0 ? 1.0 : 0.9)));
    }

    return take;
}

inline void set (KavriProcessor& processor, const char* id, float plainValue)
{
    orvane::params::writePlain (processor.apvts, id, plainValue);
}

/** Leaves the saturation, multiband, glue, makeup, air and sub stages in the chain but makes
    each of them exact unity (a blend, amount or toggle at 0). */
inline void neutraliseSaturationAndDynamics (KavriProcessor& processor)
{
    set (processor, "satpct", 0.0f);
    set (processor, "dynpct", 0.0f);
    set (processor, "makeuppct", 0.0f);
    set (processor, "subharmpct", 0.0f);
    set (processor, "airknobon", 0.0f);
}

/** Runs a whole signal through the processor in host blocks of blockSize (the last may be shorter). */
inline juce::AudioBuffer<float> run (KavriProcessor& processor, const juce::AudioBuffer<float>& input, int blockSize)
{
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    const auto numSamples = input.getNumSamples();

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const auto n = juce::jmin (blockSize, numSamples - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, n);
        processor.processBlock (block, midi);
    }

    return output;
}

/** The largest absolute difference between two buffers of the same shape. */
inline float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int startSample = 0)
{
    auto worst = 0.0f;
    for (int ch = 0; ch < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++ch)
        for (int i = startSample; i < juce::jmin (a.getNumSamples(), b.getNumSamples()); ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return worst;
}
} // namespace drivertest
