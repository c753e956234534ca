// The whole chain: processBlock's realtime factor (audio seconds per CPU second, one thread)
// for every factory preset at 48 kHz stereo and blocks of 64, 256 and 1024 on a fixed
// percussive take; and the time single blocks take while a host automates the EQ trims and
// Smack, whose worst blocks show the spikes a steady average hides.

#include "support/BenchSupport.h"

#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
using namespace orvane::bench;

// Times the full processor in two ways: whole-take throughput for each factory preset at 64, 256
// and 1024, and per-block times for two presets with and without parameter automation. main
// registers processTake runs named by benchmarkName and blockTimes runs under blockTime/ names,
// then runs them through a TableReporter. processTake hands the prepared processor, with its
// preset loaded, to runTake. blockTimes drives the blocks itself, so it can time each processBlock
// call and sort those times into percentile counters. The reporter fills a preset-by-size grid
// from the processBlock/ names and lists the other runs below it.
struct Preset
{
    const char* name;
    void (KavriProcessor::*load)();
};

// main picks presets[0] and presets[4] by index for block timing, so reordering this array changes
// which presets get block times.
const Preset presets[] = {
    { "Mix Clean", &KavriProcessor::loadMixCleanPreset },
    { "Mix YouTube Punch", &KavriProcessor::loadMixYouTubePunchPreset },
    { "Mix Streaming Safe", &KavriProcessor::loadMixStreamingSafePreset },
    { "Mix Minimal", &KavriProcessor::loadMixMinimalPreset },
    { "Beatbox Tight", &KavriProcessor::loadBeatboxTightPreset },
};

// These are also the grid's columns; printTable's header spells the sizes out by hand.
const int blockSizes[] = { 64, 256, 1024 };

// Used both to register and to look up grid cells, which keeps the two sides matching.
std::string benchmarkName (const Preset& preset, int blockSize)
{
    return std::string ("processBlock/") + preset.name + "/" + std::to_string (blockSize);
}

void processTake (benchmark::State& state, const Preset& preset, int blockSize)
{
    KavriProcessor processor;
    (processor.*preset.load)();
    // The preset is loaded first, so preparation sees its parameters.
    processor.prepareToPlay (benchRate, blockSize);
    juce::MidiBuffer midi;
    runTake (state, percussiveTake(), blockSize,
             [&] (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); });
}

/** Times every block on its own, steady or with "eqlow", "eqmid", "eqhigh" and "smack" (all
    of which move the linear-phase EQ's target) changing every block as host automation does, and reports the median,
   the 99th percentile and the worst block in microseconds beside the realtime factor. */
void blockTimes (benchmark::State& state, const Preset& preset, int blockSize, bool automated)
{
    KavriProcessor processor;
    (processor.*preset.load)();
    processor.prepareToPlay (benchRate, blockSize);
    juce::MidiBuffer midi;

    // Denormals are flushed to zero while the blocks are timed.
    juce::ScopedNoDenormals noDenormals;
    const auto take = percussiveTake();
    juce::AudioBuffer<float> work (2, takeLength);
    std::vector<double> times;
    // Reserves room for 64 iterations' worth of blocks, one more per iteration than full blocks,
    // to cover a shorter last block.
    times.reserve ((size_t) (takeLength / blockSize + 1) * 64);
    // Never reset between iterations, so the sweep continues where the last iteration stopped.
    auto blockIndex = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        work.makeCopyOf (take, true);
        state.ResumeTiming();

        for (int start = 0; start < takeLength; start += blockSize)
        {
            if (automated)
            {
                // A slow sweep, a new value every block, as a drawn automation curve sends.
                const auto phase = (float) (blockIndex % 400) / 400.0f;
                // sweep falls from 1 to 0 and back over 400 blocks. At block 100, phase 0.25 gives
                // sweep 0.5, so eqlow, eqmid and eqhigh are 0 and smack is 0.5.
                const auto sweep = 2.0f * std::abs (phase - 0.5f);
                orvane::params::writePlain (processor.apvts, "eqlow", -6.0f + 12.0f * sweep);
                orvane::params::writePlain (processor.apvts, "eqmid", 6.0f - 12.0f * sweep);
                orvane::params::writePlain (processor.apvts, "eqhigh", -3.0f + 6.0f * sweep);
                orvane::params::writePlain (processor.apvts, "smack", 0.2f + 0.6f * sweep);
            }
            ++blockIndex;

            juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), 2, start,
                                            juce::jmin (blockSize, takeLength - start));
            // Only processBlock sits between the two clock reads. Parameter writes are outside
            // each block time but inside the benchmark's own timing and realtime factor.
            const auto begin = std::chrono::steady_clock::now();
            processor.processBlock (block, midi);
            const auto end = std::chrono::steady_clock::now();
            // Recording stops once the reserved space is full, so push_back never reallocates in
            // the timed loop; blocks after that go unrecorded.
            if (times.size() < times.capacity())
                times.push_back (std::chrono::duration<double, std::micro> (end - begin).count());
        }
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }

    // Set before the early return, so the realtime counter exists even when no block was timed.
    setRealtimeFactor (state, takeLength / benchRate);
    if (times.empty())
        return;
    std::sort (times.begin(), times.end());
    // The index is q × size, truncated and capped at the last element: with 1000 times, 0.5 picks
    // index 500 and 0.99 picks index 990.
    const auto at = [&] (double q) { return times[(size_t) std::min ((double) times.size() - 1, q * times.size())]; };
    state.counters["p50_us"] = at (0.5);
    state.counters["p99_us"] = at (0.99);
    // After sorting, the last element is the slowest block.
    state.counters["max_us"] = times.back();
}

/** The usual console output, plus one compact preset x block size table at the end. */
class TableReporter final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        // Console output first, then each run's realtime value is stored by name; a later run with
        // the same name overwrites it.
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
        // If nothing reported a realtime counter, nothing is printed.
        if (factors.empty())
            return;

        // The grid is printed only if at least one processBlock run exists, so a filter that kept
        // only blockTime runs skips it.
        bool any = false;
        for (const auto& preset : presets)
            for (const auto size : blockSizes)
                any = any || factors.count (benchmarkName (preset, size)) > 0;

        if (any)
        {
            std::printf ("\nRealtime factor (audio seconds per CPU second), 48 kHz stereo\n");
            std::printf ("%-20s %10s %10s %10s\n", "preset", "64", "256", "1024");
            for (const auto& preset : presets)
            {
                std::printf ("%-20s", preset.name);
                for (const auto size : blockSizes)
                {
                    const auto found = factors.find (benchmarkName (preset, size));
                    if (found != factors.end())
                        std::printf (" %10.0f", found->second);
                    else
                        std::printf (" %10s", "-");
                }
                std::printf ("\n");
            }
        }

        bool header = false;
        // The map iterates in name order. blockTime runs also carry a realtime counter, so they
        // are listed here.
        for (const auto& [name, factor] : factors)
        {
            if (name.rfind ("processBlock/", 0) == 0)
                continue;
            if (! header)
                std::printf ("\nOther benchmarks, realtime factor\n");
            header = true;
            std::printf ("%-46s %10.0f\n", name.c_str(), factor);
        }
    }

private:
    std::map<std::string, double> factors;
};
} // namespace

int main (int argc, char** argv)
{
    // JUCE stays initialised from before the first processor is built until main returns.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    for (const auto& preset : presets)
        for (const auto size : blockSizes)
            benchmark::RegisterBenchmark (benchmarkName (preset, size).c_str(),
                                          [&preset, size] (benchmark::State& state)
                                          { processTake (state, preset, size); })
                ->Unit (benchmark::kMillisecond);

    // Loops over copies of the first and fifth presets: 2 × 3 × 2 = 12 blockTime benchmarks.
    for (const auto& preset : { presets[0], presets[4] })
        for (const auto size : { 32, 64, 256 })
            for (const auto automated : { false, true })
            {
                const auto name = std::string ("blockTime/") + preset.name + "/" + std::to_string (size)
                                  + (automated ? "/automated" : "/steady");
                // Captured by value because the loop variable refers into the initializer list's
                // temporary array, which is gone by the time the benchmark runs.
                benchmark::RegisterBenchmark (name.c_str(), [preset, size, automated] (benchmark::State& state)
                                              { blockTimes (state, preset, size, automated); })
                    ->Unit (benchmark::kMillisecond);
            }

    // Flags are parsed after registration. The table is printed only after all runs have reported.
    benchmark::Initialize (&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printTable();
    benchmark::Shutdown();
    return 0;
}
