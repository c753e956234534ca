// With "limiteron", the whole plug-in's output stays within 0.1 dB of the effective ceiling
// between its samples as well as on them: every factory preset, at 44.1, 48 and 96 kHz, in
// host blocks of changing sizes, for the inputs that make a limiter overshoot most. The true
// peak is read by the plain 16x reconstruction of the test support.

#include <gtest/gtest.h>

#include "support/DriverTestHelpers.h"
#include "support/TestTakesJuce.h"
#include "support/TruePeakReference.h"

#include <string>
#include <vector>

using drivertest::set;

namespace
{
struct Preset
{
    const char* name;
    void (KavriProcessor::*load)();
};

const Preset presets[] = {
    { "Mix Clean", &KavriProcessor::loadMixCleanPreset },
    { "YT Punch", &KavriProcessor::loadMixYouTubePunchPreset },
    { "Streaming Safe", &KavriProcessor::loadMixStreamingSafePreset },
    { "Minimal", &KavriProcessor::loadMixMinimalPreset },
    { "Beatbox Tight", &KavriProcessor::loadBeatboxTightPreset },
};

/** The ceiling the limiter holds: the output target's (none for Custom, -0.8 Live PA,
    -1.0 YouTube, -1.2 Streaming Safe, -2.0 Broadcast) or "limiterceiling", whichever is lower. */
double effectiveCeilingDb (KavriProcessor& p)
{
    const double targetCeilings[] = { 0.0, -0.8, -1.0, -1.2, -2.0 };
    const auto target = juce::jlimit (0, 4, (int) std::lround (p.apvts.getRawParameterValue ("outputtarget")->load()));
    return std::min (targetCeilings[target], (double) p.apvts.getRawParameterValue ("limiterceiling")->load());
}

/** Host blocks of changing sizes: short, the prepared size, odd, longer than prepared. */
constexpr int hostBlocks[] = { 64, 512, 333, 1024, 17, 512, 200 };

juce::AudioBuffer<float> render (KavriProcessor& p, const juce::AudioBuffer<float>& input)
{
    auto output = input;
    juce::MidiBuffer midi;
    auto index = 0;
    for (int start = 0; start < output.getNumSamples(); ++index)
    {
        const auto n = juce::jmin (hostBlocks[(size_t) index % std::size (hostBlocks)], output.getNumSamples() - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, n);
        p.processBlock (block, midi);
        start += n;
    }
    return output;
}

struct Input
{
    const char* name;
    testtakes::Take take;
};

std::vector<Input> inputs (double rate, double ceilingDb)
{
    constexpr double seconds = 0.75;
    testtakes::GrooveOptions clipped;
    clipped.seconds = seconds;
    clipped.peakDb = 0.0;
    clipped.driveDb = 6.0;

    testtakes::GrooveOptions atCeiling;
    atCeiling.seconds = seconds;
    atCeiling.peakDb = ceilingDb;
    atCeiling.seed = 4;

    // Each followed by silence, so the output holds the end of it too.
    constexpr double after = 0.1;
    return { { "a clipped take", testtakes::groove (rate, clipped).withSilenceAfter (after) },
             { "a full-scale square at 997 Hz", testtakes::square (rate, seconds).withSilenceAfter (after) },
             { "a hot sine sweep", testtakes::sweep (rate, seconds, 30.0, 0.45 * rate, 1.0).withSilenceAfter (after) },
             { "a take at the ceiling", testtakes::groove (rate, atCeiling).withSilenceAfter (after) } };
}
} // namespace

TEST (TruePeakLimit, EveryPresetHoldsItsCeilingBetweenTheSamples)
{
    const tpreference::Interpolator reference (128, 10.0);
    for (const auto& preset : presets)
        for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        {
            KavriProcessor probe;
            (probe.*preset.load)();
            const auto ceilingDb = effectiveCeilingDb (probe);

            for (const auto& input : inputs (rate, ceilingDb))
            {
                KavriProcessor processor;
                (processor.*preset.load)();
                set (processor, "limiteron", 1.0f);
                set (processor, "limpct", 1.0f);
                processor.prepareToPlay (rate, 512);

                const auto output = render (processor, testtakes::toBuffer (input.take));
                const auto out = testtakes::fromBuffer (output, rate);
                const auto truePeakDb = tpreference::decibels (reference.peak (out.left, out.right));
                EXPECT_LE (truePeakDb, ceilingDb + 0.1) << preset.name << " at " << rate << " Hz, " << input.name
                                                        << ": " << truePeakDb << " dBTP for a ceiling of " << ceilingDb;
            }
        }
}
