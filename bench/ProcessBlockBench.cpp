// Realtime factor of processBlock (seconds of audio processed per CPU second, one thread) for
// every factory preset at 48 kHz stereo, on a fixed percussive take.

#include <benchmark/benchmark.h>

#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

namespace
{
// Times the full processor for each factory preset at three block sizes, then prints a summary
// grid after the normal console output. main registers one benchmark per preset and block size,
// named by TableReporter::benchmarkName. Each runs processTake, which loads the preset, prepares
// the processor and pushes the percussive take through processBlock block by block. The reporter
// stores each run's realtime counter by name, and printTable looks up the same names to fill the
// grid. Registration and lookup must therefore build names the same way.
constexpr double sampleRate = 48000.0;
constexpr int takeLength = 48000; // one second per iteration

// Pairs a table label with a pointer to the processor's loader, so one loop can load any preset.
struct Preset
{
    const char* name;
    void (KavriProcessor::*load)();
};

// The order here sets both the order of registration and the order of rows in the printed grid.
const Preset presets[] = {
    { "Mix Clean", &KavriProcessor::loadMixCleanPreset },
    { "Mix YouTube Punch", &KavriProcessor::loadMixYouTubePunchPreset },
    { "Mix Streaming Safe", &KavriProcessor::loadMixStreamingSafePreset },
    { "Mix Minimal", &KavriProcessor::loadMixMinimalPreset },
    { "Beatbox Tight", &KavriProcessor::loadBeatboxTightPreset },
};

const int blockSizes[] = { 64, 256, 1024 };

/** Kick-like thumps and noisy snaps, eight hits a second, the same on every run. */
juce::AudioBuffer<float> percussiveTake()
{
    juce::AudioBuffer<float> take (2, takeLength);
    juce::Random random (1234);
    // 6000 samples at 48 kHz, so a hit falls every 125 ms.
    const auto spacing = (int) (sampleRate / 8.0);
    for (int i = 0; i < takeLength; ++i)
    {
        const auto hit = i / spacing;
        const auto t = (double) (i % spacing) / sampleRate;
        // Even-numbered hits are 60 Hz kick thumps and odd ones noise snaps: i = 7000 is hit 1, a
        // snap 1000 samples (about 21 ms) in.
        const auto kick = hit % 2 == 0
                              ? 0.8 * std::exp (-t * 30.0) * std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * t)
                              : 0.0;
        const auto snap = hit % 2 == 1 ? 0.4 * std::exp (-t * 60.0) * (random.nextDouble() * 2.0 - 1.0) : 0.0;
        // A noise floor of up to ±0.002 lies under every sample, so the gaps between hits are not
        // digital silence.
        const auto value = (float) (kick + snap + 0.002 * (random.nextDouble() * 2.0 - 1.0));
        take.setSample (0, i, value);
        take.setSample (1, i, 0.9f * value);
    }
    return take;
}

void processTake (benchmark::State& state, const Preset& preset, int blockSize)
{
    KavriProcessor processor;
    (processor.*preset.load)();
    processor.prepareToPlay (sampleRate, blockSize);

    const auto take = percussiveTake();
    juce::AudioBuffer<float> work (2, takeLength);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        // The restore copy is untimed and makes every iteration process the same fresh take.
        state.PauseTiming();
        work.makeCopyOf (take, true);
        state.ResumeTiming();

        for (int start = 0; start < takeLength; start += blockSize)
        {
            // At 1024 the last block is 896 samples, since 48000 = 46 × 1024 + 896; at 64 the take
            // splits evenly into 750 blocks.
            juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), 2, start,
                                            juce::jmin (blockSize, takeLength - start));
            processor.processBlock (block, midi);
        }
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }

    // kIsRate divides by the CPU time the iterations took: audio seconds per CPU second.
    state.counters["realtime"] =
        benchmark::Counter ((double) state.iterations() * takeLength / sampleRate, benchmark::Counter::kIsRate);
}

/** The usual console output, plus one compact preset x block size table at the end. */
class TableReporter final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        // Passes the runs on to the normal console output first, then keeps each realtime value; a
        // name reported again overwrites the earlier value.
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            const auto counter = run.counters.find ("realtime");
            if (counter != run.counters.end())
                factors[run.benchmark_name()] = counter->second.value;
        }
    }

    void printTable() const
    {
        std::printf ("\nRealtime factor (audio seconds per CPU second), 48 kHz stereo\n");
        // The column headers are written out by hand and must match blockSizes.
        std::printf ("%-20s %10s %10s %10s\n", "preset", "64", "256", "1024");
        for (const auto& preset : presets)
        {
            std::printf ("%-20s", preset.name);
            for (const auto size : blockSizes)
            {
                const auto found = factors.find (benchmarkName (preset, size));
                // A missing entry, for example one left out by a benchmark filter, prints as 0.
                std::printf (" %10.0f", found != factors.end() ? found->second : 0.0);
            }
            std::printf ("\n");
        }

        // Benchmarks of single stages (their own files) follow, one line each.
        bool header = false;
        // std::map iterates in name order, so these lines come out sorted alphabetically.
        for (const auto& [name, factor] : factors)
        {
            // rfind from position 0 is a starts-with test; preset runs were already shown in the
            // grid.
            if (name.rfind ("processBlock/", 0) == 0)
                continue;
            if (! header)
                std::printf ("\nSingle stages, realtime factor\n");
            header = true;
            std::printf ("%-42s %10.0f\n", name.c_str(), factor);
        }
    }

    // Static, so main can build registration names before any reporter exists.
    static std::string benchmarkName (const Preset& preset, int blockSize)
    {
        return std::string ("processBlock/") + preset.name + "/" + std::to_string (blockSize);
    }

private:
    // Realtime factor per benchmark name, filled by ReportRuns and read by printTable.
    std::map<std::string, double> factors;
};
} // namespace

int main (int argc, char** argv)
{
    // JUCE stays initialised from before the first processor is built until main returns.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    for (const auto& preset : presets)
        for (const auto size : blockSizes)
            benchmark::RegisterBenchmark (TableReporter::benchmarkName (preset, size).c_str(),
                                          [&preset, size] (benchmark::State& state)
                                          { processTake (state, preset, size); })
                ->Unit (benchmark::kMillisecond);

    // Flags are parsed after registration. printTable runs only once every benchmark has reported.
    benchmark::Initialize (&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printTable();
    benchmark::Shutdown();
    return 0;
}
