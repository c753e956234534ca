/*
 * Builds the test takes that the benchmarks share and runs the timed loop over them. Each take is
 * one second of stereo audio. A fixed Random seed makes the take the same on every run. runTake
 * keeps one work buffer. Before each timed pass it copies the take into that buffer without timing
 * the copy, then hands the buffer to the block function as in-place views of blockSize samples.
 * setRealtimeFactor then turns the iteration count into audio seconds per CPU second.
 */
#include "support/BenchSupport.h"

#include <cmath>

namespace orvane::bench
{
namespace
{
    constexpr double pi = 3.14159265358979323846;
}

juce::AudioBuffer<float> percussiveTake()
{
    juce::AudioBuffer<float> take (2, takeLength);
    juce::Random random (1234);
    // 48000 / 8 gives 6000 samples between hits.
    const auto spacing = (int) (benchRate / 8.0);
    for (int i = 0; i < takeLength; ++i)
    {
        // Hit numbers alternate, so even hits are kicks and odd hits are snaps. t restarts at 0 at
        // each hit, so every hit decays from its own onset.
        const auto hit = i / spacing;
        const auto t = (double) (i % spacing) / benchRate;
        const auto kick = hit % 2 == 0 ? 0.8 * std::exp (-t * 30.0) * std::sin (2.0 * pi * 60.0 * t) : 0.0;
        const auto snap = hit % 2 == 1 ? 0.4 * std::exp (-t * 60.0) * (random.nextDouble() * 2.0 - 1.0) : 0.0;
        // A noise floor of ±0.002 lies under the hits as well as between them.
        const auto value = (float) (kick + snap + 0.002 * (random.nextDouble() * 2.0 - 1.0));
        take.setSample (0, i, value);
        take.setSample (1, i, 0.9f * value);
    }
    return take;
}

juce::AudioBuffer<float> busyProgramme()
{
    juce::AudioBuffer<float> audio (2, takeLength);
    juce::Random random (99);
    for (int i = 0; i < takeLength; ++i)
    {
        // t restarts every 6000 samples, so a hit decays from its start eight times a second.
        const auto t = (double) (i % 6000) / benchRate;
        const auto hit = 1.2 * std::exp (-t * 25.0) * std::sin (2.0 * pi * 70.0 * t);
        const auto noise = 0.2 * (random.nextDouble() * 2.0 - 1.0);
        audio.setSample (0, i, (float) (hit + noise));
        // The right channel weights the hit and the noise differently from the left, so the two
        // channels are correlated but not identical.
        audio.setSample (1, i, (float) (0.8 * hit + 0.9 * noise));
    }
    return audio;
}

juce::AudioBuffer<float> noiseTake (float peak)
{
    juce::AudioBuffer<float> take (2, takeLength);
    juce::Random random (99);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < takeLength; ++i)
            take.setSample (ch, i, peak * (random.nextFloat() * 2.0f - 1.0f));
    return take;
}

juce::AudioBuffer<float> burstTake()
{
    juce::AudioBuffer<float> take (2, takeLength);
    juce::Random random (99);
    for (int i = 0; i < takeLength; ++i)
    {
        // Only the first 600 samples of each 6000 are noise. The other 5400 samples are silent.
        const auto hit = (i % 6000) < 600 ? 0.5f * (random.nextFloat() * 2.0f - 1.0f) : 0.0f;
        take.setSample (0, i, hit);
        take.setSample (1, i, 0.9f * hit);
    }
    return take;
}

void runTake (benchmark::State& state, const juce::AudioBuffer<float>& take, int blockSize,
              const BlockFunction& process)
{
    // Denormals stay off for the whole run, including the untimed copies.
    juce::ScopedNoDenormals noDenormals;
    const auto length = take.getNumSamples();
    // The work buffer is allocated once, so the timed loop does not allocate for the audio.
    juce::AudioBuffer<float> work (take.getNumChannels(), length);

    for (auto _ : state)
    {
        // The block function overwrites the audio in place. The take is therefore restored before
        // each pass, and the copy is kept out of the timing.
        state.PauseTiming();
        work.makeCopyOf (take, true);
        state.ResumeTiming();

        for (int start = 0; start < length; start += blockSize)
        {
            // The block points into work at offset start, with no copy, so processing it changes
            // work directly. The last block is shorter when length is not a multiple of blockSize.
            juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), work.getNumChannels(), start,
                                            juce::jmin (blockSize, length - start));
            process (block);
        }
        // These two calls make the writes to work observable, so the optimizer cannot drop the
        // processing.
        benchmark::DoNotOptimize (work.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    // With takeLength 48000, each iteration counts as 1.0 second of audio.
    setRealtimeFactor (state, length / benchRate);
}

// For example, 100 iterations of 1.0 s of audio in 0.25 s of CPU time give a realtime factor of
// 400.
void setRealtimeFactor (benchmark::State& state, double audioSecondsPerIteration)
{
    // kIsRate divides by the CPU time the iterations took.
    state.counters["realtime"] =
        benchmark::Counter ((double) state.iterations() * audioSecondsPerIteration, benchmark::Counter::kIsRate);
}
} // namespace orvane::bench
