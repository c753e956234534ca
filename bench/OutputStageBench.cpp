// Cost of the width stage, the output stage and the loudness meter, stage by stage, as a
// realtime factor (audio seconds per CPU second) at 48 kHz stereo in blocks of 256; and the
// whole chain (Mix Clean) with the loudness meter on and off.

#include <benchmark/benchmark.h>

#include "dsp/output/LoudnessAnalyzer.h"
#include "dsp/output/OutputLimiter.h"
#include "dsp/output/OutputStage.h"
#include "dsp/output/TruePeakMeter.h"
#include "dsp/space/WidthStage.h"
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <functional>

namespace
{
// Measures each output-side stage, and the full processor, by feeding one fixed second of
// programme() audio through it in 256-sample blocks. Each benchmark builds and prepares its stage
// outside the timed loop. It then hands runBlocks a lambda that calls the stage once per block.
// runBlocks restores the untouched audio before each iteration and reports a realtime counter.
// Stages that return a reading feed it into the next call and keep the last value alive with
// DoNotOptimize.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int length = 48000; // one second per iteration

/** A loud, busy stereo programme: the limiter and the gates all have work. */
juce::AudioBuffer<float> programme()
{
    juce::AudioBuffer<float> audio (2, length);
    // A fixed seed gives identical noise on every run, so timings compare like with like.
    juce::Random random (99);
    for (int i = 0; i < length; ++i)
    {
        // i % 6000 restarts the decay every 6000 samples, which is eight hits a second at 48 kHz;
        // at i = 6600, t = 600 / 48000 = 12.5 ms.
        const auto t = (double) (i % 6000) / sampleRate;
        // The hit starts at 1.2, above full scale, and exp(-25 t) cuts it to about 8 % by t = 0.1
        // s.
        const auto hit = 1.2 * std::exp (-t * 25.0) * std::sin (2.0 * juce::MathConstants<double>::pi * 70.0 * t);
        const auto noise = 0.2 * (random.nextDouble() * 2.0 - 1.0);
        audio.setSample (0, i, (float) (hit + noise));
        // The right channel mixes hit and noise in other proportions than the left, so left minus
        // right is not zero and stereo stages see a side signal.
        audio.setSample (1, i, (float) (0.8 * hit + 0.9 * noise));
    }
    return audio;
}

/** Runs one second of the programme through a block function, in blocks of 256. */
void runBlocks (benchmark::State& state, const std::function<void (juce::AudioBuffer<float>&)>& processBlock)
{
    // Denormals are flushed to zero for the whole run, so decaying tails don't add slow denormal
    // arithmetic to the timings.
    juce::ScopedNoDenormals noDenormals;
    const auto source = programme();
    juce::AudioBuffer<float> work (2, length);

    for (auto _ : state)
    {
        // The copy back from source is left out of the measured time. Restoring it each iteration
        // makes every pass process the same unprocessed audio rather than the last pass's output.
        state.PauseTiming();
        work.makeCopyOf (source, true);
        state.ResumeTiming();

        for (int start = 0; start < length; start += blockSize)
        {
            // The block refers into work's own channels at offset start, so stages write in place
            // and no audio is allocated per block. 48000 / 256 gives 187 full blocks and a last
            // one of 128 samples.
            juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), 2, start,
                                            juce::jmin (blockSize, length - start));
            processBlock (block);
        }
        // Keeps the processed output observable, so the optimiser cannot drop the work.
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }

    // kIsRate divides the audio seconds processed by the measured CPU time: 200 one-second
    // iterations in 2 CPU seconds report 100.
    state.counters["realtime"] =
        benchmark::Counter ((double) state.iterations() * length / sampleRate, benchmark::Counter::kIsRate);
}

void widthStage (benchmark::State& state)
{
    orvane::WidthStage stage;
    stage.prepare (sampleRate);
    // Allocated once at the largest block size, so no buffer is created inside the timed loop.
    juce::AudioBuffer<float> dry (2, blockSize);
    orvane::WidthSettings settings;
    settings.amount = 0.6f;
    runBlocks (state, [&] (juce::AudioBuffer<float>& block) { stage.process (block, settings, dry); });
}

void autoGain (benchmark::State& state)
{
    orvane::OutputAutoGain gain;
    // Both per-block figures scale with blockSize: 5.12 and 2.56 at 256. The final 128-sample
    // block gets the same values.
    runBlocks (state, [&] (juce::AudioBuffer<float>& block)
               { gain.process (block, 0.02 * blockSize, 0.01 * blockSize, sampleRate); });
}

void loudnessMeasurement (benchmark::State& state)
{
    orvane::LoudnessAnalyzer analyzer;
    analyzer.prepare (sampleRate);
    // Starts at -70 and is fed back every block, so each short-term value builds on the one
    // before, as a running meter does.
    auto shortTerm = -70.0f;
    runBlocks (state,
               [&] (juce::AudioBuffer<float>& block)
               {
                   analyzer.process (block);
                   shortTerm = orvane::LoudnessAnalyzer::nextShortTermLufs (shortTerm, block);
               });
    // Keeps the final reading alive, so the meter calls cannot be optimised away.
    benchmark::DoNotOptimize (shortTerm);
}

void truePeak (benchmark::State& state)
{
    orvane::TruePeakMeter meter;
    meter.prepare (sampleRate, blockSize);
    // Starts from the meter's idle reading; each block's reading becomes the previous one for the
    // next call.
    auto reading = orvane::TruePeakMeter::idleDb;
    runBlocks (state, [&] (juce::AudioBuffer<float>& block) { reading = meter.nextReading (block, reading); });
    benchmark::DoNotOptimize (reading);
}

void listening (benchmark::State& state)
{
    orvane::ListeningSimulation simulation;
    simulation.prepare (sampleRate);
    runBlocks (state, [&] (juce::AudioBuffer<float>& block) { simulation.process (block, 1); });
}

void limiter (benchmark::State& state)
{
    orvane::OutputLimiter stage;
    stage.prepare (sampleRate, blockSize);
    juce::AudioBuffer<float> dry (2, blockSize);
    // Left at the defaults LimiterSettings gives it.
    orvane::LimiterSettings settings;
    runBlocks (state, [&] (juce::AudioBuffer<float>& block) { stage.process (block, settings, dry); });
}

void mixCleanChain (benchmark::State& state, bool meterOn)
{
    // A whole processor in its constructed state with no preset loaded; the meter-on case runs
    // with whatever parameters it starts with.
    KavriProcessor processor;
    if (! meterOn)
    {
        // The meter also runs for any target but Custom.
        orvane::params::writePlain (processor.apvts, "loudnessmeter", 0.0f);
        // Both writes happen before prepareToPlay, so every timed block runs with them in place.
        orvane::params::writePlain (processor.apvts, "outputtarget", 0.0f);
    }
    processor.prepareToPlay (sampleRate, blockSize);
    juce::MidiBuffer midi;
    runBlocks (state, [&] (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); });
}
} // namespace

BENCHMARK (widthStage)->Name ("stage/width")->Unit (benchmark::kMicrosecond);
BENCHMARK (autoGain)->Name ("stage/auto-gain")->Unit (benchmark::kMicrosecond);
BENCHMARK (loudnessMeasurement)->Name ("stage/loudness measurement")->Unit (benchmark::kMicrosecond);
BENCHMARK (truePeak)->Name ("stage/true peak (4x)")->Unit (benchmark::kMicrosecond);
BENCHMARK (listening)->Name ("stage/listening simulation")->Unit (benchmark::kMicrosecond);
BENCHMARK (limiter)->Name ("stage/final low-pass and limiter (4x)")->Unit (benchmark::kMicrosecond);
// BENCHMARK_CAPTURE passes true or false as meterOn, and Name replaces the generated name.
BENCHMARK_CAPTURE (mixCleanChain, meterOn, true)->Name ("Mix Clean/meter on")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (mixCleanChain, meterOff, false)
    ->Name ("Mix Clean/meter off, Custom target")
    ->Unit (benchmark::kMillisecond);
