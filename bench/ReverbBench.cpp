// Realtime factor of each reverb on its own (audio seconds per CPU second, one thread) at
// 48 kHz stereo, in the blocks the stage gets, with the parameters set once per block as the
// chain does.

#include <benchmark/benchmark.h>

#include "dsp/space/ReverbStage.h"

namespace
{
// Measures the reverb on its own in live and flavour setups at block sizes 64, 256 and 1024.
// reverbCost prepares, configures and resets one ModernReverb according to the flavour flag, and
// builds a burst-and-silence input. In each timed iteration it restores that input and processes
// it block by block, sending the parameters again before each block. The two thin wrappers choose
// the flavour for registration.
constexpr double benchRate = 48000.0;
constexpr int benchLength = 48000; // one second per iteration

void reverbCost (benchmark::State& state, bool flavour)
{
    // range(0) is the Arg given at registration: 64, 256 or 1024.
    const auto blockSize = (int) state.range (0);

    orvane::ModernReverb reverb;
    reverb.prepare (benchRate, blockSize, flavour ? orvane::flavourReverbSize : orvane::liveReverbSize);
    reverb.setSettings (flavour ? orvane::flavourReverbSettings() : orvane::liveReverbSettings());
    reverb.reset();

    juce::AudioBuffer<float> take (2, benchLength);
    juce::Random random (99);
    for (int i = 0; i < benchLength; ++i)
    {
        // A 600-sample noise burst (12.5 ms) opens every 6000 samples, followed by 5400 samples of
        // silence.
        const auto hit = (i % 6000) < 600 ? 0.5f * (random.nextFloat() * 2.0f - 1.0f) : 0.0f;
        take.setSample (0, i, hit);
        take.setSample (1, i, 0.9f * hit);
    }

    juce::AudioBuffer<float> work (2, benchLength);
    for (auto _ : state)
    {
        state.PauseTiming();
        // The restore is untimed, so each iteration starts from the same dry input.
        work.makeCopyOf (take, true);
        state.ResumeTiming();

        for (int start = 0; start < benchLength; start += blockSize)
        {
            // Keeps the last block inside the take; at 1024 it is 896 samples.
            const auto n = std::min (blockSize, benchLength - start);
            juce::dsp::AudioBlock<float> block (work.getArrayOfWritePointers(), 2, (size_t) start, (size_t) n);
            if (flavour)
                reverb.setParameters (2.56f, 14.0f, 7200.0f, 220.0f, 19800.0f);
            else
                reverb.setParameters (1.6f, 10.5f, 7200.0f, 105.0f, 19850.0f);
            reverb.process (block, flavour ? 0.02f : 0.015f, 0.6f);
        }
        benchmark::DoNotOptimize (work.getReadPointer (0));
        // ClobberMemory forces the writes into work to count as done before the iteration ends.
        benchmark::ClobberMemory();
    }

    state.counters["realtime"] =
        benchmark::Counter ((double) state.iterations() * benchLength / benchRate, benchmark::Counter::kIsRate);
}

void liveReverb (benchmark::State& state)
{
    reverbCost (state, false);
}
void flavourReverb (benchmark::State& state)
{
    reverbCost (state, true);
}
} // namespace

// Each Arg becomes a separate run and reaches reverbCost through state.range(0).
BENCHMARK (liveReverb)->Arg (64)->Arg (256)->Arg (1024)->Unit (benchmark::kMillisecond);
BENCHMARK (flavourReverb)->Arg (64)->Arg (256)->Arg (1024)->Unit (benchmark::kMillisecond);
