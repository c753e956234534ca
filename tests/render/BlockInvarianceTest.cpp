// The same take with the same settings must sound the same whatever block sizes the host sends
// and whatever its sample rate: a user who mixes at 64 samples and bounces at 1024, or moves a
// session from 48 to 96 kHz, must get the same master. Each factory preset renders the demo
// groove at a range of host block sizes (and a sequence of odd sizes, and blocks longer than
// prepared) and at other rates, and its loudness is compared with the 48 kHz / 512 render.

#include <gtest/gtest.h>

#include "DemoGroove.h"
#include "processor/PluginProcessor.h"

#include <ebur128.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr double referenceRate = 48000.0;
constexpr double grooveSeconds = 16.0;
constexpr double settledAfterSeconds = 3.0;
constexpr double shortTermStepSeconds = 0.1;

struct Preset
{
    const char* name;
    void (KavriProcessor::*load)();
};

const Preset presets[] = {
    { "Mix Clean", &KavriProcessor::loadMixCleanPreset },
    { "YouTube Punch", &KavriProcessor::loadMixYouTubePunchPreset },
    { "Streaming Safe", &KavriProcessor::loadMixStreamingSafePreset },
    { "Minimal", &KavriProcessor::loadMixMinimalPreset },
    { "Beatbox Tight", &KavriProcessor::loadBeatboxTightPreset },
};

/** How a host cuts the take into blocks: the size it prepares for and the sizes it sends. */
struct HostBlocks
{
    const char* name;
    int preparedSize;
    std::vector<int> sizes; // repeated until the take ends
};

const std::vector<HostBlocks>& blockPatterns()
{
    static const std::vector<HostBlocks> patterns {
        { "32", 32, { 32 } },
        { "128", 128, { 128 } },
        { "2048", 2048, { 2048 } },
        { "4096", 4096, { 4096 } },
        { "17/511/1000...", 4096, { 17, 511, 1000, 64, 333, 4096, 1, 2048 } },
        { "1000 into 256", 256, { 1000 } }, // longer than prepared: the chain cuts them itself
    };
    return patterns;
}

/** The demo groove, made at 48 kHz and resampled: the same take at every rate. */
juce::AudioBuffer<float> grooveAt (double rate)
{
    const auto original = orvane::render::generateDemoGroove (referenceRate, grooveSeconds);
    if (rate == referenceRate)
        return original;

    const auto ratio = referenceRate / rate; // input samples per output sample
    const auto frames = (int) std::floor (original.getNumSamples() / ratio) - 64;
    juce::AudioBuffer<float> out (original.getNumChannels(), frames);
    for (int ch = 0; ch < original.getNumChannels(); ++ch)
    {
        juce::WindowedSincInterpolator interpolator;
        interpolator.process (ratio, original.getReadPointer (ch), out.getWritePointer (ch), frames);
    }
    return out;
}

struct Loudness
{
    double integrated = 0.0;
    std::vector<double> shortTerm; // every shortTermStepSeconds, from the start
};

Loudness measure (const juce::AudioBuffer<float>& audio, double rate)
{
    const auto channels = (unsigned) audio.getNumChannels();
    std::unique_ptr<ebur128_state, void (*) (ebur128_state*)> state (
        ebur128_init (channels, (unsigned long) rate, EBUR128_MODE_I | EBUR128_MODE_S),
        [] (ebur128_state* s) { ebur128_destroy (&s); });

    Loudness result;
    const auto step = (int) std::lround (shortTermStepSeconds * rate);
    std::vector<float> interleaved ((size_t) step * channels);
    for (int start = 0; start + step <= audio.getNumSamples(); start += step)
    {
        for (int i = 0; i < step; ++i)
            for (unsigned ch = 0; ch < channels; ++ch)
                interleaved[(size_t) i * channels + ch] = audio.getSample ((int) ch, start + i);
        ebur128_add_frames_float (state.get(), interleaved.data(), (size_t) step);

        double shortTerm = -HUGE_VAL;
        ebur128_loudness_shortterm (state.get(), &shortTerm);
        result.shortTerm.push_back (shortTerm);
    }
    ebur128_loudness_global (state.get(), &result.integrated);
    return result;
}

/** Renders the groove through a fresh processor with a preset, blocks cut as the host would. */
Loudness render (const Preset& preset, double rate, const HostBlocks& blocks)
{
    auto audio = grooveAt (rate);

    KavriProcessor processor;
    (processor.*preset.load)();
    processor.setNonRealtime (true);
    processor.prepareToPlay (rate, blocks.preparedSize);

    juce::MidiBuffer midi;
    std::size_t next = 0;
    for (int start = 0; start < audio.getNumSamples();)
    {
        const auto n = juce::jmin (blocks.sizes[next++ % blocks.sizes.size()], audio.getNumSamples() - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
        processor.processBlock (block, midi);
        start += n;
    }
    processor.releaseResources();
    return measure (audio, rate);
}

/** The largest short-term difference once both renders have settled. */
double worstShortTermDeviation (const Loudness& a, const Loudness& b)
{
    const auto from = (std::size_t) std::lround (settledAfterSeconds / shortTermStepSeconds);
    const auto count = std::min (a.shortTerm.size(), b.shortTerm.size());
    auto worst = 0.0;
    for (auto i = from; i < count; ++i)
        if (std::isfinite (a.shortTerm[i]) && std::isfinite (b.shortTerm[i]))
            worst = std::max (worst, std::abs (a.shortTerm[i] - b.shortTerm[i]));
    return worst;
}

/** Prints the table the comparison is made of when ORVANE_PRINT_INVARIANCE is set. */
void printRow (const char* preset, const char* configuration, const Loudness& measured, const Loudness& reference)
{
    if (std::getenv ("ORVANE_PRINT_INVARIANCE") == nullptr)
        return;
    std::printf ("| %s | %s | %.2f | %+.2f | %.2f |\n", preset, configuration, measured.integrated,
                 measured.integrated - reference.integrated, worstShortTermDeviation (measured, reference));
}

class BlockInvariance : public ::testing::TestWithParam<Preset>
{
protected:
    static Loudness reference (const Preset& preset) { return render (preset, referenceRate, { "512", 512, { 512 } }); }
};

TEST_P (BlockInvariance, HostBlockSizesChangeNothingAudible)
{
    const auto& preset = GetParam();
    const auto ref = reference (preset);
    printRow (preset.name, "48 kHz / 512", ref, ref);

    for (const auto& blocks : blockPatterns())
    {
        const auto measured = render (preset, referenceRate, blocks);
        printRow (preset.name, blocks.name, measured, ref);
        EXPECT_NEAR (measured.integrated, ref.integrated, 0.1) << preset.name << ", blocks " << blocks.name;
        EXPECT_LE (worstShortTermDeviation (measured, ref), 0.5) << preset.name << ", blocks " << blocks.name;
    }
}

TEST_P (BlockInvariance, SampleRatesChangeOnlyWhatTheDesignsAtEachRateDo)
{
    // Nothing in the chain steps by blocks any more, at any rate: at 96 kHz blocks of 32 give
    // what blocks of 512 give, as at 48 kHz.
    const auto& preset = GetParam();
    const auto ref = reference (preset);

    for (const auto rate : { 44100.0, 96000.0, 192000.0 })
    {
        const auto measured = render (preset, rate, { "", 512, { 512 } });
        const auto label = juce::String (rate / 1000.0, 1) + " kHz";
        printRow (preset.name, label.toRawUTF8(), measured, ref);

        if (rate == 96000.0)
        {
            const auto small = render (preset, rate, { "", 32, { 32 } });
            EXPECT_NEAR (small.integrated, measured.integrated, 0.1)
                << preset.name << " at " << label << ", blocks of 32";
            EXPECT_LE (worstShortTermDeviation (small, measured), 0.5)
                << preset.name << " at " << label << ", blocks of 32";
        }

        // Between rates, what remains is the sample-domain design of the stages themselves, not
        // their timing: the 257-tap linear-phase EQ resolves half as finely at each doubling of
        // the rate, the band limiters catch more of each peak between the samples of a lower
        // rate, per-sample smoothers (the sibilance follower) run faster in time, and the
        // K-weighting itself reads the same take about 0.07 LU apart at 48 and 192 kHz. Those
        // keep the 96 and 192 kHz masters within about 0.5 and 0.8 LU of 48 kHz (per-block steps
        // had put them 0.8 and 1.7 LU away).
        const auto tolerance = rate < 50000.0 ? 0.2 : (rate < 100000.0 ? 0.6 : 0.85);
        EXPECT_NEAR (measured.integrated, ref.integrated, tolerance) << preset.name << " at " << label;
        EXPECT_LE (worstShortTermDeviation (measured, ref), rate < 50000.0 ? 0.5 : 1.2)
            << preset.name << " at " << label;
    }
}

INSTANTIATE_TEST_SUITE_P (FactoryPresets, BlockInvariance, ::testing::ValuesIn (presets),
                          [] (const auto& testParam)
                          { return juce::String (testParam.param.name).removeCharacters (" ").toStdString(); });
} // namespace
