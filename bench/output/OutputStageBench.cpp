// Cost of the output stage and the loudness and true-peak meters, stage by stage, as a
// realtime factor (audio seconds per CPU second) at 48 kHz stereo in blocks of 256; and the
// whole chain (Mix Clean) with the loudness meter on and off.

#include "support/BenchSupport.h"

#include "dsp/output/LoudnessAnalyzer.h"
#include "dsp/output/OutputLimiter.h"
#include "dsp/output/OutputStage.h"
#include "dsp/output/TruePeakMeter.h"
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

namespace
{
using namespace orvane::bench;
// Each benchmark here cuts the one-second take of 48000 samples into blocks of this size: 187 full
// blocks of 256 and a last block of 128.
constexpr int blockSize = 256;

// Every stage is fed the same busyProgramme take, so the stage timings compare on equal input.
void runBlocks (benchmark::State& state, const BlockFunction& process)
{
    runTake (state, busyProgramme(), blockSize, process);
}

void autoGain (benchmark::State& state)
{
    orvane::OutputAutoGain gain;
    // The two numeric arguments scale with the block size: 5.12 and 2.56 at 256.
    runBlocks (state, [&] (juce::AudioBuffer<float>& block)
               { gain.process (block, 0.02 * blockSize, 0.01 * blockSize, benchRate); });
}

void loudnessMeasurement (benchmark::State& state)
{
    orvane::LoudnessAnalyzer analyzer;
    analyzer.prepare (benchRate);
    orvane::ShortTermLoudness shortTerm;
    runBlocks (state,
               [&] (juce::AudioBuffer<float>& block)
               {
                   analyzer.process (block);
                   // DoNotOptimize keeps the compiler from dropping the measurement, whose result
                   // is otherwise unused.
                   benchmark::DoNotOptimize (shortTerm.measure (block, true, benchRate));
               });
}

void truePeak (benchmark::State& state)
{
    orvane::TruePeakMeter meter;
    meter.prepare (benchRate, blockSize);
    // The reading is passed from block to block, starting from idleDb, so each call gets the
    // previous block's value. DoNotOptimize after the loop keeps that chain alive.
    auto reading = orvane::TruePeakMeter::idleDb;
    runBlocks (state, [&] (juce::AudioBuffer<float>& block) { reading = meter.nextReading (block, reading); });
    benchmark::DoNotOptimize (reading);
}

void listening (benchmark::State& state)
{
    orvane::ListeningSimulation simulation;
    simulation.prepare (benchRate);
    runBlocks (state, [&] (juce::AudioBuffer<float>& block) { simulation.process (block, 1); });
}

void limiter (benchmark::State& state)
{
    orvane::OutputLimiter stage;
    stage.prepare (benchRate, blockSize);
    // The dry buffer is allocated once, before runTake starts timing, so the allocation is not
    // counted.
    juce::AudioBuffer<float> dry (2, blockSize);
    orvane::LimiterSettings settings;
    runBlocks (state, [&] (juce::AudioBuffer<float>& block) { stage.process (block, settings, dry); });
}

void mixCleanChain (benchmark::State& state, bool meterOn)
{
    // The processor is built and prepared outside the timed loop. Only processBlock is measured.
    KavriProcessor processor;
    if (! meterOn)
    {
        // The meter also runs for any target but Custom.
        orvane::params::writePlain (processor.apvts, "loudnessmeter", 0.0f);
        // The parameters are written before prepareToPlay, so the chain is prepared with them. A
        // target of 0 is the case the benchmark name calls Custom.
        orvane::params::writePlain (processor.apvts, "outputtarget", 0.0f);
    }
    processor.prepareToPlay (benchRate, blockSize);
    juce::MidiBuffer midi;
    runBlocks (state, [&] (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); });
}
} // namespace

// Single stages report in microseconds and the whole chain in milliseconds.
BENCHMARK (autoGain)->Name ("stage/auto-gain")->Unit (benchmark::kMicrosecond);
BENCHMARK (loudnessMeasurement)->Name ("stage/loudness measurement")->Unit (benchmark::kMicrosecond);
BENCHMARK (truePeak)->Name ("stage/true peak (16x)")->Unit (benchmark::kMicrosecond);
BENCHMARK (listening)->Name ("stage/listening simulation")->Unit (benchmark::kMicrosecond);
BENCHMARK (limiter)->Name ("stage/final low-pass, limiter (4x) and true-peak hold")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (mixCleanChain, meterOn, true)->Name ("Mix Clean/meter on")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (mixCleanChain, meterOff, false)
    ->Name ("Mix Clean/meter off, Custom target")
    ->Unit (benchmark::kMillisecond);
