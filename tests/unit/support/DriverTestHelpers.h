#pragma once

#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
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

/** The linear-phase EQ's delay, while it runs. */
constexpr int linearPhaseLatency = 128;

/** The delay the chain carries in every block for its two 4x oversamplers (the limiter's and
    the Beast's): each the framework's half-band IIR design, whose impulse comes out at its
    low-frequency delay figure rounded up to the next whole sample. */
inline int oversamplerLatency()
{
    juce::dsp::Oversampling<float> os (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    return 2 * (int) std::ceil ((double) os.getLatencyInSamples());
}

/** The delay of the limiter's true-peak hold, carried in every block as well: its detector's
    reconstruction window (96 taps: half of it, and one sample more either side for its first
    pass, less the sample it ends on), then the look-ahead
    the gain slides down over (1 ms, less the sample it lands on) and the hold either side of
    an over (0.05 ms), each rounded to whole samples at the rate. */
inline int truePeakHoldLatency (double sampleRate)
{
    const auto attack = std::max (1, (int) std::lround (0.001 * sampleRate));
    const auto hold = std::max (1, (int) std::lround (0.00005 * sampleRate));
    return 96 / 2 + 1 + attack - 1 + hold;
}

/** Everything the chain delays by in every block, whatever its settings: the two
    oversamplers and the true-peak hold. */
inline int carriedLatency (double sampleRate)
{
    return oversamplerLatency() + truePeakHoldLatency (sampleRate);
}

/** The input as the chain takes it in: its DC offset removed by a one-pole tracker at 2 Hz,
    per channel, in double, starting from 0. */
inline juce::AudioBuffer<float> withoutDc (const juce::AudioBuffer<float>& input, double sampleRate)
{
    auto out = input;
    const auto k = 1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * 2.0 / sampleRate);
    for (int ch = 0; ch < juce::jmin (2, out.getNumChannels()); ++ch)
    {
        double dc = 0.0;
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const auto x = (double) out.getSample (ch, i);
            dc += k * (x - dc);
            out.setSample (ch, i, (float) (x - dc));
        }
    }
    return out;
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
