#pragma once

// Shared pieces of the tests that hold a stage's two-channel kernel against a plain reference
// (the framework's own class, or the per-channel loop it replaced): a take whose channels
// differ, a block schedule with odd and long blocks, and the comparison.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace kerneltest
{
constexpr double sampleRates[] = { 44100.0, 48000.0, 96000.0 };

/** Block lengths in turn: single samples, odd lengths, a chunk boundary either side, and
    blocks far longer than a host's usual 256 or 512. */
constexpr int blockSchedule[] = { 256, 1, 7, 64, 65, 300, 1023, 4096, 129, 2 };

/**
    Beatbox-like hits with channels that differ: low thumps louder on the left, noisy snaps
    with their own noise per channel, a quiet floor, and half a second of digital silence in
    the middle (so envelopes and gates fall all the way and start again).
*/
inline juce::AudioBuffer<float> stereoTake (int numChannels, double sampleRate, double seconds = 2.0, int seed = 11)
{
    const auto numSamples = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> take (numChannels, numSamples);
    juce::Random random (seed);
    const auto spacing = (int) (sampleRate * 0.125);
    const auto silenceFrom = numSamples / 2, silenceTo = silenceFrom + (int) (0.5 * sampleRate);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto hit = i / spacing;
        const auto t = (double) (i % spacing) / sampleRate;
        const auto kick =
            hit % 2 == 0 ? std::exp (-t * 30.0) * std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * t) : 0.0;
        const auto decay = hit % 2 == 1 ? std::exp (-t * 60.0) : 0.0;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto snap = 0.4 * decay * (random.nextDouble() * 2.0 - 1.0);
            const auto floor = 0.002 * (random.nextDouble() * 2.0 - 1.0);
            const auto value = (ch == 0 ? 0.8 : 0.55) * kick + snap + floor;
            take.setSample (ch, i, i >= silenceFrom && i < silenceTo ? 0.0f : (float) value);
        }
    }
    return take;
}

/** Calls fn (start, length, index) for each block of the schedule over numSamples. */
inline void forEachBlock (int numSamples, const std::function<void (int, int, int)>& fn)
{
    int index = 0;
    for (int start = 0; start < numSamples; ++index)
    {
        const auto length = blockSchedule[(size_t) index % std::size (blockSchedule)];
        const auto n = juce::jmin (length, numSamples - start);
        fn (start, n, index);
        start += n;
    }
}

/** A block of the audio, sharing its memory. */
inline juce::AudioBuffer<float> blockOf (juce::AudioBuffer<float>& audio, int start, int length)
{
    return { audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length };
}

/** Runs process over the audio in place, in the schedule's block lengths; the callback gets
    the block and its index (for settings that change between blocks). */
inline void runInBlocks (juce::AudioBuffer<float>& audio,
                         const std::function<void (juce::AudioBuffer<float>&, int)>& process)
{
    forEachBlock (audio.getNumSamples(),
                  [&] (int start, int n, int index)
                  {
                      auto block = blockOf (audio, start, n);
                      process (block, index);
                  });
}

/** The float one ulp above |x| minus |x|. */
inline float ulpOf (float x)
{
    const auto a = std::abs (x);
    return std::nextafter (a, std::numeric_limits<float>::infinity()) - a;
}

/**
    Counts the samples where a kernel's output differs from the reference's by more than one
    ulp of the gain the reference applied (reference / input) times |input|, plus the
    rounding of the output itself: what a gain one ulp off can do.
*/
inline int beyondAnUlpOfGain (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                              const juce::AudioBuffer<float>& reference)
{
    int beyond = 0;
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const auto x = input.getSample (ch, i), y = reference.getSample (ch, i);
            const auto gain = x != 0.0f ? y / x : 1.0f;
            const auto allowed = ulpOf (gain) * std::abs (x) + ulpOf (y);
            beyond += std::abs (output.getSample (ch, i) - y) > allowed ? 1 : 0;
        }
    return beyond;
}

/** The largest |a - b| over all channels and samples, and where it is. */
struct Difference
{
    float largest = 0.0f;
    int channel = -1, sample = -1;
    int differing = 0; // samples that differ at all
    int first = -1;    // the first of them
    bool finite = true;

    std::string describe() const
    {
        return "largest difference " + std::to_string (largest) + " at channel " + std::to_string (channel)
               + ", sample " + std::to_string (sample) + "; " + std::to_string (differing)
               + " samples differ, the first at sample " + std::to_string (first);
    }
};

inline Difference compare (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    Difference d;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const auto x = a.getSample (ch, i), y = b.getSample (ch, i);
            d.finite = d.finite && std::isfinite (x);
            const auto diff = std::abs (x - y);
            if (diff != 0.0f && d.differing++ == 0)
                d.first = i;
            if (diff > d.largest)
                d = { diff, ch, i, d.differing, d.first, d.finite };
        }
    return d;
}
} // namespace kerneltest
