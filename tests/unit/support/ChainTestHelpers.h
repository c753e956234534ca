#pragma once

// Signals, a piecewise runner and a chain with every stage at exact unity, for the tests of
// single stages driven through the chain driver.

#include "dsp/chain/ChainDriver.h"

#include <complex>
#include <functional>

namespace chaintest
{
constexpr double fs = 48000.0;
constexpr double pi = 3.14159265358979323846;

//==============================================================================
// Signal helpers.

inline juce::AudioBuffer<float> sine (int numChannels, int numSamples, double hz, float amplitude)
{
    juce::AudioBuffer<float> out (numChannels, numSamples);
    for (int i = 0; i < numSamples; ++i)
        for (int ch = 0; ch < numChannels; ++ch)
            out.setSample (ch, i, amplitude * (float) std::sin (2.0 * pi * hz * i / fs));
    return out;
}

/** The complex amplitude of the component at hz over [start, start + length) of a channel. */
inline std::complex<double> component (const juce::AudioBuffer<float>& b, int ch, double hz, int start, int length)
{
    std::complex<double> sum;
    for (int i = start; i < start + length; ++i)
        sum += (double) b.getSample (ch, i) * std::polar (1.0, -2.0 * pi * hz * i / fs);
    return 2.0 * sum / (double) length;
}

/** Processes a buffer in place in pieces of blockSize. */
inline void inPieces (juce::AudioBuffer<float>& b, int blockSize,
                      const std::function<void (juce::AudioBuffer<float>&)>& f)
{
    for (int start = 0; start < b.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> piece (b.getArrayOfWritePointers(), b.getNumChannels(), start,
                                        juce::jmin (blockSize, b.getNumSamples() - start));
        f (piece);
    }
}

//==============================================================================
// A chain in which every stage but the ones a test turns on is exact unity.

inline orvane::ParameterSnapshot neutralSnapshot (bool liveChain)
{
    orvane::ParameterSnapshot s;
    s.chainMode = liveChain ? 1 : 0;
    s.knobs.mixMasterChain = ! liveChain;
    s.knobs.gateOn = s.knobs.punchOn = s.knobs.airOn = false;
    s.eqOn = false;
    s.antiPopMix = 0.0f;
    s.inputGainDb = 0.0f;
    s.saturationMix = s.dynamicsMix = s.makeupScale = s.subHarmonicsAmount = 0.0f;
    s.widthOn = s.reverbOn = false;
    return s;
}

inline juce::AudioBuffer<float> runChain (const orvane::ParameterSnapshot& s, const juce::AudioBuffer<float>& input,
                                          double rate = fs, orvane::BlockContext* lastContext = nullptr)
{
    orvane::ChainDriver chain ({});
    chain.prepare (rate, 256, s);
    auto out = input;
    inPieces (out, 256, [&] (auto& piece) { chain.process (piece, s); });
    if (lastContext != nullptr)
        *lastContext = chain.getContext();
    return out;
}

} // namespace chaintest
